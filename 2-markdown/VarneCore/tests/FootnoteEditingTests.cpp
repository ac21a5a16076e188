/*
 * Pins down how FootnoteEditing finds footnote markers in Markdown text, numbers new ones, and
 * moves between a reference and its definition. Input is plain text plus offsets, with ranges
 * given as a start and a length, and no test shares state with another. The insertion cases run
 * the returned edit through applied and compare the whole resulting text, while the navigation
 * cases compare caret positions counted from the string literals. Changing a literal therefore
 * means recounting the offsets beside it.
 */
#include "VarneCore/Editing/FootnoteEditing.h"

#include "EditingTestHelpers.h"
#include "QStringPrinting.h"

#include <gtest/gtest.h>

namespace {

using FootnoteEditing::Action;
using FootnoteEditing::Definition;
using FootnoteEditing::Reference;

using EditingTestHelpers::applied;

TEST(FootnoteEditing, ListsReferencesAndDefinitions)
{
    // The range of a definition includes its colon, hence length 5 for [^1]: at 17, and the third
    // number, 23, is where its words start, past one space or tab. The indented [^3]: is not taken
    // as a definition, so its first four characters count as a reference. A label that is empty or
    // starts with a space gives neither.
    const QString text = "A[^1] b[^note].\n\n[^1]: One\n[^note]:\tTwo\n  [^3]: indented\n[^ 1] [^]";
    EXPECT_EQ(FootnoteEditing::definitions(text),
              (QList<Definition>{{"1", {17, 5}, 23}, {"note", {27, 8}, 36}}));
    EXPECT_EQ(FootnoteEditing::references(text),
              (QList<Reference>{{"1", {1, 4}}, {"note", {7, 7}}, {"3", {42, 4}}}));
}

TEST(FootnoteEditing, NextLabel)
{
    // The next label is the highest whole-number label plus one, whether it stands in a reference
    // or a definition; labels such as a1 are passed over. Signs count, so -10 and -3 give -2, not
    // 1. The result is text, which lets it go past the 64-bit range.
    const struct {
        QString text;
        const char *label;
    } cases[] = {
        {"no notes", "1"},
        {"[^1] [^3] [^note]", "4"},
        {"[^note]", "1"},
        {"[^a1]", "1"},
        {"[^007]", "8"},
        {"[^+3]", "4"},
        {"[^-2]", "-1"},
        {"[^-1]", "0"},
        {"[^-10] [^-3]", "-2"},
        {"x\n[^5]: only a definition", "6"},
        {"[^99]", "100"},
        // Labels never overflow the next one.
        {"[^9223372036854775807]", "9223372036854775808"},
        {"[^99999999999999999999999] [^2]", "100000000000000000000000"},
        {"[^-9223372036854775809]", "-9223372036854775808"},
        {"[^00000]", "1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(FootnoteEditing::nextLabel(c.text), c.label);
    }
}

TEST(FootnoteEditing, InsertsAReferenceAndAnEmptyDefinition)
{
    // Five characters of text plus twelve inserted ones put the caret at 17, after the space that
    // follows the new definition's colon.
    const EditorEdit hello = FootnoteEditing::insert(u"Hello", TextRange{5, 0});
    EXPECT_EQ(hello.range, (TextRange{5, 0}));
    EXPECT_EQ(hello.replacement, "[^1]\n\n[^1]: ");
    EXPECT_EQ(hello.selection, (TextRange{17, 0}));

    const EditorEdit empty = FootnoteEditing::insert(u"", TextRange{0, 0});
    EXPECT_EQ(empty.replacement, "[^1]\n\n[^1]: ");
    EXPECT_EQ(empty.selection, (TextRange{12, 0}));

    // Final line feeds are folded into one blank line before a first definition, but a definition
    // that follows another gets a single line break. The line ends of the text are reused, so a CR
    // LF body gets CR LF around the new definition.
    const struct {
        const char *name;
        QString text;
        TextRange selection;
        QString result;
    } cases[] = {
        {"one final line feed", "Hello\n", {5, 0}, "Hello[^1]\n\n[^1]: "},
        {"two final line feeds", "Hello\n\n", {5, 0}, "Hello[^1]\n\n[^1]: "},
        {"in the middle", "One two\nthree", {3, 0}, "One[^1] two\nthree\n\n[^1]: "},
        {"after the selection", "One two", {0, 3}, "One[^1] two\n\n[^1]: "},
        {"after a definition", "Text[^1].\n\n[^1]: First", {9, 0}, "Text[^1].[^2]\n\n[^1]: First\n[^2]: "},
        {"after a definition and a line feed", "A[^1]\n\n[^1]: First\n", {1, 0},
         "A[^2][^1]\n\n[^1]: First\n[^2]: "},
        {"CRLF", "Text[^1].\r\n\r\n[^1]: First", {9, 0}, "Text[^1].[^2]\r\n\r\n[^1]: First\r\n[^2]: "},
        {"CRLF body", "One\r\ntwo", {3, 0}, "One[^1]\r\ntwo\r\n\r\n[^1]: "},
        {"selection past the end", "Hi", {1, 50}, "Hi[^1]\n\n[^1]: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const EditorEdit edit = FootnoteEditing::insert(c.text, c.selection);
        EXPECT_EQ(applied(c.text, edit), c.result);
        EXPECT_EQ(edit.selection, (TextRange{c.result.size(), 0}));
        // The edit runs from the end of the selection to the end of the text, so one replacement
        // carries both the reference and the definition.
        EXPECT_EQ(edit.range.end(), c.text.size());
    }
}

TEST(FootnoteEditing, NavigatesBetweenReferenceAndDefinition)
{
    const QString text = "See[^2] and[^1].\n\n[^1]: One\n[^2]: Two words\n";
    // text positions: "[^2]" at 3..7, "[^1]" at 11..15, "[^1]:" at 18, "[^2]:" at 28.
    EXPECT_EQ(FootnoteEditing::target(text, 3), (TextRange{34, 0}));
    EXPECT_EQ(FootnoteEditing::target(text, 5), (TextRange{34, 0}));
    // Offset 7 is just past the closing bracket and still counts as being on the reference, which
    // is looser than clickTarget.
    EXPECT_EQ(FootnoteEditing::target(text, 7), (TextRange{34, 0}));
    EXPECT_EQ(FootnoteEditing::target(text, 1), std::nullopt);
    // From inside a definition, its words included, the caret goes to the end of the matching
    // reference: 3 + 4 = 7.
    EXPECT_EQ(FootnoteEditing::target(text, 40), (TextRange{7, 0}));
    EXPECT_EQ(FootnoteEditing::target(text, 20), (TextRange{15, 0}));
    EXPECT_EQ(FootnoteEditing::target(text, -1), std::nullopt);
    EXPECT_EQ(FootnoteEditing::target(text, text.size() + 1), std::nullopt);

    EXPECT_EQ(FootnoteEditing::insertOrNavigate(text, TextRange{5, 0}), Action::makeMove({34, 0}));
    EXPECT_EQ(FootnoteEditing::insertOrNavigate(text, TextRange{40, 0}), Action::makeMove({7, 0}));
    // A selection always inserts.
    const Action withSelection = FootnoteEditing::insertOrNavigate(text, TextRange{3, 4});
    // The selection covers [^2] itself, from 3 to 7, where a bare caret would have moved to the
    // definition.
    EXPECT_EQ(withSelection.kind, Action::Kind::edit);
    EXPECT_EQ(withSelection.edit.range.location, 7);

    // A reference without a definition gets a new footnote.
    const QString orphan = "Text[^9] here";
    const Action inserted = FootnoteEditing::insertOrNavigate(orphan, TextRange{6, 0});
    EXPECT_EQ(inserted, Action::makeEdit(FootnoteEditing::insert(orphan, TextRange{6, 0})));
}

TEST(FootnoteEditing, ClickTargets)
{
    const QString text = "See[^2].\n\n[^2]: Two\n";
    // A click must hit a character of the marker: 3 to 6 for the reference, 10 to 14 for the
    // definition with its colon.
    EXPECT_EQ(FootnoteEditing::clickTarget(text, 3), (TextRange{16, 0}));
    EXPECT_EQ(FootnoteEditing::clickTarget(text, 6), (TextRange{16, 0}));
    EXPECT_EQ(FootnoteEditing::clickTarget(text, 7), std::nullopt); // just after the reference
    EXPECT_EQ(FootnoteEditing::clickTarget(text, 10), (TextRange{7, 0}));
    EXPECT_EQ(FootnoteEditing::clickTarget(text, 14), (TextRange{7, 0}));
    EXPECT_EQ(FootnoteEditing::clickTarget(text, 15), std::nullopt); // after the colon
    EXPECT_EQ(FootnoteEditing::clickTarget(text, 99), std::nullopt);
}

TEST(FootnoteEditing, ReferenceUnderAPosition)
{
    const QString text = "[^1]: words [^2]\nA note[^1] here.";
    // Offsets 0 and 2 lie in the marker that opens a definition, which is no reference, though the
    // [^2] among that definition's words is one.
    EXPECT_EQ(FootnoteEditing::reference(0, text), std::nullopt);
    EXPECT_EQ(FootnoteEditing::reference(2, text), std::nullopt);
    EXPECT_EQ(FootnoteEditing::reference(13, text), (Reference{"2", {12, 4}}));
    EXPECT_EQ(FootnoteEditing::reference(23, text), (Reference{"1", {23, 4}}));
    EXPECT_EQ(FootnoteEditing::reference(26, text), (Reference{"1", {23, 4}}));
    EXPECT_EQ(FootnoteEditing::reference(27, text), std::nullopt);
    EXPECT_EQ(FootnoteEditing::reference(text.size(), text), std::nullopt);
    EXPECT_EQ(FootnoteEditing::reference(-1, text), std::nullopt);
}

TEST(FootnoteEditing, WordsOfADefinition)
{
    // Lines indented by four spaces or a tab continue the definition and are joined with single
    // spaces; the unindented "Not part" ends it.
    const QString text = "Body[^n].\n\n[^n]: First line\n    second line\n\tthird\nNot part\n[^e]:\n[^s]:   \n";
    EXPECT_EQ(FootnoteEditing::words(u"n", text), "First line second line third");
    // A definition without words gives an empty string, while a label without a definition gives
    // no value, so the two can be told apart.
    EXPECT_EQ(FootnoteEditing::words(u"e", text), "");
    EXPECT_EQ(FootnoteEditing::words(u"s", text), "");
    EXPECT_EQ(FootnoteEditing::words(u"x", text), std::nullopt);
    EXPECT_EQ(FootnoteEditing::words(u"n", u"[^n]: last"), "last");
}

} // namespace
