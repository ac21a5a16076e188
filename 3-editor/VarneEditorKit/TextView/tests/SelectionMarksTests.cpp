#include "MarkedText.h"

#include "VarneEditorKit/Styling/EditorStylingScope.h"
#include "VarneEditorKit/TextView/SelectionMarks.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char16_t *notation;
    TextRange selection;
    const char16_t *kept;
};

} // namespace

TEST(SelectionMarks, KeepsTheMarkersOfWhatReachesPastTheSelection)
{
    const SplitCase cases[] = {
        // "old te" of "bold text": bold goes on before the selection; its closing stays.
        {u"Some ⟦**⟧bold⟦**⟧ text", {8, 8}, u"**"},
        // "Some bo": bold goes on after it; its opening stays.
        {u"Some ⟦**⟧bold⟦**⟧ text", {0, 9}, u"**"},
        // A construct wholly inside, wholly outside or holding the selection is nobody's to keep.
        {u"Some ⟦**⟧bold⟦**⟧ text", {5, 8}, u""},
        {u"Some ⟦**⟧bold⟦**⟧ text", {0, 3}, u""},
        {u"Some ⟦**⟧bold⟦**⟧ text", {8, 2}, u""},
        // Nested: the selection starts inside both and ends after them.
        {u"⟦**⟧a ⟦*⟧b c⟦*⟧ d⟦**⟧ e", {7, 8}, u"***"},
        // A link half selected keeps its hidden address; a code span its backtick.
        {u"⟦[⟧link⟦](http://x.org)⟧ and", {3, 21}, u"](http://x.org)"},
        {u"x ⟦`⟧code⟦`⟧ y", {0, 5}, u"`"},
        // Across paragraphs: each end's paragraph is read.
        {u"a ⟦*⟧one⟦*⟧\n\nb ⟦~~⟧two⟦~~⟧ c", {4, 12}, u"*~~"},
        // Shown markers (Source mode, a caret beside them) are text like any other.
        {u"Some **bold** text", {8, 8}, u""},
        // Nested constructs: each keeps its own markers, once ("***" of bold in italic, the
        // backtick of code in strike).
        {u"I use ⟦***⟧really⟦***⟧ often.", {11, 10}, u"***"},
        {u"See ⟦**⟧bold ⟦*⟧nested⟦***⟧ end.", {15, 8}, u"***"},
        {u"It was ⟦~~`⟧svn log⟦`~~⟧ is gone.", {11, 10}, u"`~~"},
        {u"A ⟦*⟧b ⟦**⟧c⟦**⟧ d⟦*⟧ e", {4, 4}, u"**"},
        // Underline tags: the closing one of an underline going on before the selection.
        {u"or ⟦<u>⟧under line⟦</u>⟧ here.", {9, 14}, u"</u>"},
        {u"or ⟦<u>⟧under line⟦</u>⟧ here.", {0, 8}, u"<u>"},
        // An empty selection, or one past the text, holds nothing.
        {u"Some ⟦**⟧bold⟦**⟧ text", {8, 0}, u""},
        {u"Some ⟦**⟧bold⟦**⟧ text", {8, 80}, u""},
    };
    for (const SplitCase &c : cases) {
        const MarkedText m = marked(c.notation);
        const std::string where = QString::fromUtf16(c.notation).toStdString() + " at " + std::to_string(c.selection.location)
                                  + "+" + std::to_string(c.selection.length);
        EXPECT_EQ(SelectionMarks::kept(c.selection, m.text, m.attributes), QString::fromUtf16(c.kept)) << where;
    }
}

// A reference link is read with the document's definitions, as the styling reads it.
TEST(SelectionMarks, KeepsAReferenceLinksHiddenLabel)
{
    const MarkedText m = marked(u"It follows ⟦[⟧the changelog guide⟦][guide]⟧, and more.\n\n[guide]: https://x.org");
    const SelectionMarks::Parse parse = [&](TextRange range) {
        EditorStylingScope::Local local =
            EditorStylingScope::around(m.text, range, EditorStylingScope::parseStartOf(m.text));
        return SelectionMarks::Parsed{local.range, std::move(local.tree)};
    };
    // "gelog guide" and on past the link.
    const TextRange selection{20, 24};
    EXPECT_EQ(SelectionMarks::kept(selection, m.text, m.attributes, parse), u"][guide]"_qs);
    const QList<TextRange> kept = SelectionMarks::keptRanges(selection, m.text, m.attributes, parse);
    EXPECT_EQ(SelectionMarks::withoutKept(selection, m.text, kept), u"gelog guide, and"_qs);
}
