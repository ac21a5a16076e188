/*
 * Checks how headings in Markdown text become outline items and foldable sections. Both are
 * computed from the same kind of source string, and the expected values are offsets into it,
 * counted in UTF-16 units. An item covers its heading alone, while a section adds a body that
 * reaches to the next heading of the same or higher rank. The printers at the top let a failed
 * comparison show these offsets.
 */
#include "VarneCore/Markdown/MarkdownOutline.h"
#include "VarneCore/Markdown/MarkdownSections.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of the
// type it prints. Moved into the unnamed namespace below, it would no longer be found and failures
// would show raw bytes.
void PrintTo(const MarkdownSection &s, std::ostream *os)
{
    *os << "{" << s.index << ", h" << s.level << " \"" << s.title.toStdString() << "\", heading {"
        << s.heading.location << ", " << s.heading.length << "}, body {" << s.body.location << ", "
        << s.body.length << "}}";
}

void PrintTo(const MarkdownOutlineItem &item, std::ostream *os)
{
    *os << "{" << item.id << ", h" << item.level << " \"" << item.title.toStdString() << "\", {"
        << item.range.location << ", " << item.range.length << "}}";
}

namespace {

TEST(OutlineTest, ItemsAreTopLevelHeadings)
{
    // Five headings are written but three are expected: the one in the quote and the one in the
    // list are nested in other blocks and left out.
    const QString text = "# A *b*  \n\ntext\n\n> # quoted\n\n- # listed\n\n## Second\n\n#   \n";
    const QList<MarkdownOutlineItem> items = MarkdownOutline::items(text);
    ASSERT_EQ(items.size(), 3);
    // The range {0, 7} covers "# A *b*" without its trailing blanks, and the title loses the
    // emphasis marks.
    EXPECT_EQ(items[0], (MarkdownOutlineItem{0, 1, "A b", {0, 7}}));
    EXPECT_EQ(items[1].id, 1);
    EXPECT_EQ(items[1].level, 2);
    EXPECT_EQ(items[1].title, "Second");
    EXPECT_EQ(items[1].location(), text.indexOf("## Second"));
    // A heading without text gets a placeholder title, so the outline has something to show.
    EXPECT_EQ(items[2].title, "Untitled heading");

    // The second argument moves the range locations and nothing else, which suits text cut from a
    // longer document. Ids still start at 0.
    const QList<MarkdownOutlineItem> shifted = MarkdownOutline::items(text, 100);
    ASSERT_EQ(shifted.size(), items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        MarkdownOutlineItem expected = items[i];
        expected.range.location += 100;
        EXPECT_EQ(shifted[i], expected);
    }
    EXPECT_TRUE(MarkdownOutline::items("plain text\n").isEmpty());
    EXPECT_TRUE(MarkdownSections::sections("plain text\n").isEmpty());
}

TEST(OutlineTest, SectionsRunToTheNextHeadingOfTheSameOrHigherRank)
{
    const QString text = "# A\na\n## B\nb\n# C";
    const QList<MarkdownSection> sections = MarkdownSections::sections(text);
    // The last heading starts at 13, so A's body is {4, 9} and B's is {11, 2}. B's section lies
    // wholly inside A's body.
    const qsizetype c = text.indexOf("# C");
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0], (MarkdownSection{0, 1, "A", {0, 3}, {4, c - 4}}));
    EXPECT_EQ(sections[1], (MarkdownSection{1, 2, "B", {6, 4}, {11, c - 11}}));
    // The text ends with this heading, so its body is an empty range at the end of the text, and
    // that makes it unfoldable.
    EXPECT_EQ(sections[2], (MarkdownSection{2, 1, "C", {c, 3}, {text.size(), 0}}));
    EXPECT_FALSE(sections[2].isFoldable());

    // Where sections overlap, the innermost one, which is also the last in order, is returned.
    EXPECT_EQ(MarkdownSections::section(6, text)->index, 1);     // B's heading: A holds it too
    EXPECT_EQ(MarkdownSections::section(c, text)->index, 2);     // A's and B's ends are included
    EXPECT_EQ(MarkdownSections::section(2, text)->index, 0);
    // Text before the first heading belongs to no section.
    EXPECT_EQ(MarkdownSections::section(1, "x\n# A\nb"), std::nullopt);
}

TEST(OutlineTest, SectionEdgeCases)
{
    // A heading straight before one of the same rank folds nothing.
    const auto adjacent = MarkdownSections::sections("# A\n# B\nbody");
    ASSERT_EQ(adjacent.size(), 2);
    EXPECT_FALSE(adjacent[0].isFoldable());
    // The body would start at 4, just after the line end, but B starts there too, so its length is
    // 0.
    EXPECT_EQ(adjacent[0].body, (TextRange{4, 0}));

    // A heading in a quote neither makes a section nor ends one.
    const QString quoted = "# A\n\n> # Q\n\ntext";
    const auto quotedSections = MarkdownSections::sections(quoted);
    ASSERT_EQ(quotedSections.size(), 1);
    // The body begins right after the heading's line end and takes in the blank line and the whole
    // quote.
    EXPECT_EQ(quotedSections[0].body, (TextRange{4, quoted.size() - 4}));

    // Setext: the heading is the text line; the body starts with the underline.
    const QString setext = "Title\n=====\nbody";
    const auto setextSections = MarkdownSections::sections(setext);
    ASSERT_EQ(setextSections.size(), 1);
    EXPECT_EQ(setextSections[0].heading, (TextRange{0, 5}));
    EXPECT_EQ(setextSections[0].body, (TextRange{6, setext.size() - 6}));

    // The platform's line ends: CR LF, lone CR.
    const QString crlf = "# A\r\nbody\r\n# B\rmore";
    // Line ends belong to no heading. A's body starts at 5, after both units of CR LF, and its 6
    // units are "body" with its own CR LF. After the lone CR at 14, B's body starts at 15.
    const auto crlfSections = MarkdownSections::sections(crlf);
    ASSERT_EQ(crlfSections.size(), 2);
    EXPECT_EQ(crlfSections[0].heading, (TextRange{0, 3}));
    EXPECT_EQ(crlfSections[0].body, (TextRange{5, 6}));
    EXPECT_EQ(crlfSections[1].heading, (TextRange{11, 3}));
    EXPECT_EQ(crlfSections[1].body, (TextRange{15, 4}));
}

} // namespace
