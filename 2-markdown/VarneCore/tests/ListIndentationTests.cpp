/*
 * These tests run the list functions on texts split into lines and compare whole results, so a
 * change to a line that should stay untouched also fails. An empty optional means that no edit is
 * offered, which is different from an edit that changes nothing. Moving an item and numbering its
 * list are checked as separate steps: indenting the second item of "1. a", "2. b" leaves it as "2.
 * b", and the numbers are settled by the renumbering functions tested further down. Lines are
 * counted from zero throughout.
 */
#include "VarneCore/Editing/ListIndentation.h"
#include "VarneCore/Editing/OrderedListRenumbering.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Splits at the line feed alone, so a text with CRLF endings keeps "\r" at the end of its lines
// and a blank line arrives as "\r". The code under test has to treat such a line as blank.
QList<QString> splitLines(const QString &text) { return text.split(u'\n'); }

// Passes an empty optional through, so that a refused edit can't be mistaken for an empty text.
std::optional<QString> joined(const std::optional<QList<QString>> &result)
{
    if (!result)
        return std::nullopt;
    return result->join(u'\n');
}

} // namespace

// A marker is held as its indent and then its sign with all the whitespace after it, so the two
// lengths add up to the column where the content starts. Without whitespace after the sign there
// is no marker, which keeps "1.5 cups" and "*emphasis*" plain text. A task box belongs to the
// content.
TEST(ListIndentation, Markers)
{
    using ListIndentation::Marker;
    const struct {
        const char16_t *line;
        std::optional<Marker> marker;
    } cases[] = {
        {u"- a", Marker{u""_s, u"- "_s}},
        {u"  *\tb", Marker{u"  "_s, u"*\t"_s}},
        {u"\t12. c", Marker{u"\t"_s, u"12. "_s}},
        {u"3)  d", Marker{u""_s, u"3)  "_s}},
        {u"- [ ] a", Marker{u""_s, u"- "_s}},
        {u"1.5 cups", std::nullopt},
        {u"*emphasis*", std::nullopt},
        {u"-", std::nullopt},
        {u"-x", std::nullopt},
        {u"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ListIndentation::marker(c.line), c.marker) << QString::fromUtf16(c.line).toStdString();
    // Both indent and marker go, but the task box stays.
    EXPECT_EQ(ListIndentation::markerRemoved(u"  - [ ] a"), u"[ ] a"_s);
    EXPECT_EQ(ListIndentation::markerRemoved(u"plain"), std::nullopt);
}

TEST(ListIndentation, IndentAndOutdent)
{
    // An item moves in by the width of the marker it goes under: "10. " is four wide, so "11. b"
    // gets four spaces. It needs an item of its own level above it, so "  - b" right below "- a"
    // can't go deeper. Moving out, a bullet that lands in a numbered list takes the next number
    // ("1. a" gives "2. b"), unless the number above is already the largest 64-bit one; then the
    // bullet stays.
    const struct {
        const char16_t *text;
        qsizetype line;
        bool deeper;
        std::optional<QString> expected;
    } cases[] = {
        {u"- a\n  - b\n- c", 2, true, u"- a\n  - b\n  - c"_s},
        {u"- a\n- b", 0, true, std::nullopt},
        {u"- a\n- b", 1, true, u"- a\n  - b"_s},
        {u"- a\n  - b", 1, true, std::nullopt},
        {u"1. a\n2. b", 1, true, u"1. a\n   2. b"_s},
        {u"10. a\n11. b", 1, true, u"10. a\n    11. b"_s},
        {u"- a\n\n- b", 2, true, u"- a\n\n  - b"_s},
        {u"- a\r\n\r\n- b", 2, true, u"- a\r\n\r\n  - b"_s},
        {u"plain\n- b", 1, true, std::nullopt},
        {u"- a\n  - b", 1, false, u"- a\n- b"_s},
        {u"1. a\n   - b", 1, false, u"1. a\n2. b"_s},
        {u"- a\n   1. b", 1, false, u"- a\n- b"_s},
        {u"* a\n  + b", 1, false, u"* a\n+ b"_s},
        {u"  - b", 0, false, u"- b"_s},
        {u"text\n  - b", 1, false, u"text\n- b"_s},
        {u"- a\n\n\n  - b", 3, false, u"- a\n\n\n- b"_s},
        {u"- a\n\t- b", 1, false, u"- a\n- b"_s},
        {u"- a\n  - b\r", 1, false, u"- a\n- b\r"_s},
        {u"1. a\r\n\r\n   - b", 2, false, u"1. a\r\n\r\n2. b"_s},
        {u"- a", 0, false, std::nullopt},
        {u"plain", 0, false, std::nullopt},
        {u"- a", 5, false, std::nullopt},
        {u"- a", -1, true, std::nullopt},
        {u"9223372036854775807. a\n   - b", 1, false, u"9223372036854775807. a\n- b"_s},
        {u"9223372036854775806. a\n   - b", 1, false, u"9223372036854775806. a\n9223372036854775807. b"_s},
    };
    for (const auto &c : cases) {
        // The line index is passed on unchecked: the rows with 5 and -1 expect an empty result for
        // a line outside the text.
        const QList<QString> input = splitLines(QString::fromUtf16(c.text));
        const auto result = c.deeper ? ListIndentation::indented(input, c.line) : ListIndentation::outdented(input, c.line);
        EXPECT_EQ(joined(result), c.expected) << QString::fromUtf16(c.text).toStdString() << " line " << c.line;
    }
}

TEST(ListIndentation, ParentAdoptionAndBackspace)
{
    using ListIndentation::Marker;
    // The item found for "  - c" is "  - b", the one it would go under when indented, and not the
    // outer "- a".
    EXPECT_EQ(ListIndentation::parent(2, splitLines(u"- a\n  - b\n  - c"_s)), (Marker{u"  "_s, u"- "_s}));
    EXPECT_EQ(ListIndentation::parent(2, splitLines(u"- a\n  - b\n  - c"_s), 2), std::nullopt);
    // A plain line gets no parent, even right below an item.
    EXPECT_EQ(ListIndentation::parent(1, splitLines(u"- a\nplain"_s)), std::nullopt);

    // The marker takes the kind of list it joins, with that list's delimiter. Only a change of
    // kind rewrites it: "7. " stays 7 after "4. ", and "+ " stays among "- " items.
    EXPECT_EQ(ListIndentation::adopted(u"- "_s, Marker{u""_s, u"4. "_s}), u"5. "_s);
    EXPECT_EQ(ListIndentation::adopted(u"- "_s, Marker{u""_s, u"4) "_s}), u"5) "_s);
    EXPECT_EQ(ListIndentation::adopted(u"7. "_s, Marker{u""_s, u"4. "_s}), u"7. "_s);
    EXPECT_EQ(ListIndentation::adopted(u"3) "_s, Marker{u""_s, u"* "_s}), u"* "_s);
    EXPECT_EQ(ListIndentation::adopted(u"+ "_s, Marker{u""_s, u"- "_s}), u"+ "_s);
    EXPECT_EQ(ListIndentation::adopted(u"- "_s, std::nullopt), u"- "_s);
    // This number is beyond 64 bits, so there is no next one to take and the bullet stays.
    EXPECT_EQ(ListIndentation::adopted(u"- "_s, Marker{u""_s, u"99999999999999999999. "_s}), u"- "_s);

    using Outcome = ListIndentation::BackspaceOutcome;
    // The last argument is the caret's offset in the line. Backspace acts only where the marker
    // ends, which is 4 for "  - item"; 3 and 5 give nothing. An indented item moves out, one at
    // the margin loses its marker.
    EXPECT_EQ(ListIndentation::backspace(splitLines(u"- item"_s), 0, 2), Outcome::removeMarker);
    EXPECT_EQ(ListIndentation::backspace(splitLines(u"  - item"_s), 0, 4), Outcome::outdent);
    EXPECT_EQ(ListIndentation::backspace(splitLines(u"  - item"_s), 0, 3), std::nullopt);
    EXPECT_EQ(ListIndentation::backspace(splitLines(u"  - item"_s), 0, 5), std::nullopt);
    EXPECT_EQ(ListIndentation::backspace(splitLines(u"item"_s), 0, 0), std::nullopt);
    EXPECT_EQ(ListIndentation::backspace(splitLines(u"- a"_s), 1, 2), std::nullopt);
}

// A run is renumbered only if its numbers counted up by one before the edit, so a list written as
// 1, 1, 1 keeps its style.
TEST(OrderedListRenumbering, RenumbersRunsThatWereInSequence)
{
    const struct {
        const char16_t *text;
        qsizetype line;
        std::optional<qsizetype> edited;
        // Empty both when the run was out of sequence and when its numbers are already right. A
        // line that gets a new number also gets a single space after it ("5.    x" becomes "3.
        // x"), while "2.   b" keeps its spacing.
        std::optional<QString> expected;
    } cases[] = {
        {u"1. a\n2. \n2. b\n3. c", 1, 1, u"1. a\n2. \n3. b\n4. c"_s},
        {u"1. a\n1. b\n1. c", 1, std::nullopt, std::nullopt},
        {u"1. a\n1. b\n1. c", 1, 1, std::nullopt},
        {u"3. a\n4. \n4. b", 1, 1, u"3. a\n4. \n5. b"_s},
        {u"1. a\n1. b", 1, 1, std::nullopt},
        {u"1. a\n\n2. b\n\n2. c", 4, 4, u"1. a\n\n2. b\n\n3. c"_s},
        {u"1. a\r\n\r\n2. b\r\n\r\n2. c", 4, 4, u"1. a\r\n\r\n2. b\r\n\r\n3. c"_s},
        {u"1. a\n   - x\n2. b\n2. c", 3, 3, u"1. a\n   - x\n2. b\n3. c"_s},
        {u"1. a\ntext\n1. b", 2, 2, std::nullopt},
        {u"1) a\n2) b\n2) c", 2, 2, u"1) a\n2) b\n3) c"_s},
        {u"1. a\n2. b\n5.    x", 2, 2, u"1. a\n2. b\n3. x"_s},
        {u"1. a\n2.   b\n2. c", 2, 2, u"1. a\n2.   b\n3. c"_s},
        {u"1. a\n2. b", 1, 1, std::nullopt},
        {u"2. a\n3. b\n  1. x\n  2. y", 0, 0, std::nullopt},
        // Numbers at the end of the 64-bit range never overflow: the run stays as it is.
        {u"9223372036854775806. a\n9223372036854775807. b\n9223372036854775807. c", 2, 2, std::nullopt},
        {u"9223372036854775807. a\n9223372036854775807. b\n1. c", 1, std::nullopt, std::nullopt},
        {u"9223372036854775805. a\n1. \n9223372036854775806. b\n9223372036854775807. c", 1, 1, std::nullopt},
        {u"9223372036854775807. a\n1. b\n2. c", 0, 0, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(joined(OrderedListRenumbering::renumbered(splitLines(QString::fromUtf16(c.text)), c.line, c.edited)),
                  c.expected)
            << QString::fromUtf16(c.text).toStdString();
}

TEST(OrderedListRenumbering, ItemsAndRuns)
{
    using OrderedListRenumbering::Item;
    const QList<QString> input = splitLines(u"1. a\n   - x\n  2)\tb\n12345678901234567890. big\n3. c"_s);
    // The fields are line, indent, number, delimiter and content; the whitespace after the
    // delimiter is in none of them.
    EXPECT_EQ(OrderedListRenumbering::item(0, input), (Item{0, u""_s, 1, u'.', u"a"_s}));
    EXPECT_EQ(OrderedListRenumbering::item(2, input), (Item{2, u"  "_s, 2, u')', u"b"_s}));
    EXPECT_EQ(OrderedListRenumbering::item(1, input), std::nullopt);
    // Twenty digits don't fit in 64 bits, so the line counts as no item.
    EXPECT_EQ(OrderedListRenumbering::item(3, input), std::nullopt);
    EXPECT_EQ(OrderedListRenumbering::item(9, input), std::nullopt);
    // U+0661 is a digit in Unicode but not in ASCII, and doesn't number a list.
    EXPECT_EQ(OrderedListRenumbering::item(0, splitLines(u"\u0661. a"_s)), std::nullopt);

    const QList<Item> run = OrderedListRenumbering::run(4, splitLines(u"1. a\n   - x\n2. b\n\n3. c\ntext\n4. d"_s));
    ASSERT_EQ(run.size(), 3);
    EXPECT_EQ(run[0].line, 0);
    EXPECT_EQ(run[2].line, 4);
    EXPECT_TRUE(OrderedListRenumbering::run(1, splitLines(u"1. a\n   - x"_s)).isEmpty());
}
