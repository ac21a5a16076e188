#include "MarkedText.h"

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
