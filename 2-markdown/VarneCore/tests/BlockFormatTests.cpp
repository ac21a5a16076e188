/*
 * Checks how a Markdown line maps to a block format and back, and how inline marks and HTML
 * underline tags are recognised. Most formats are tied to a line prefix: one group of cases reads
 * the format from a line, another applies a format and expects the prefix to be added, swapped or
 * removed. Formats that produce a whole block are checked through their insertion, a text plus a
 * caret offset. The tests share no state and can run in any order.
 */
#include "VarneCore/Markdown/BlockFormat.h"

#include "QStringPrinting.h"
#include "VarneCore/Markdown/InlineMark.h"
#include "VarneCore/Markdown/VarneInlineHTML.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(BlockFormat, Vocabulary)
{
    const QList<BlockFormat> all = BlockFormat::allCases();
    ASSERT_EQ(all.size(), 14);
    EXPECT_EQ(all.first(), BlockFormat::paragraph);
    EXPECT_EQ(all.last(), BlockFormat::table);
    for (BlockFormat format : all) {
        EXPECT_EQ(BlockFormat::fromRaw(format.rawValue()), format);
        EXPECT_EQ(format.id(), format.rawValue());
    }
    EXPECT_FALSE(BlockFormat::fromRaw(u"Heading1").has_value());
    EXPECT_EQ(BlockFormat(BlockFormat::bulletList).title(), u"Bulleted List"_s);
    EXPECT_EQ(BlockFormat(BlockFormat::heading5).symbol(), u"textformat.size.smaller"_s);
    // An empty prefix and a missing one mean different things: a paragraph is a line format that
    // adds nothing, while a divider is not a line format at all.
    EXPECT_EQ(BlockFormat(BlockFormat::paragraph).linePrefix(), u""_s);
    EXPECT_FALSE(BlockFormat(BlockFormat::divider).linePrefix().has_value());
    EXPECT_EQ(BlockFormat(BlockFormat::heading6).headingLevel(), 6);
    EXPECT_FALSE(BlockFormat(BlockFormat::quote).headingLevel().has_value());
    EXPECT_EQ(BlockFormat(BlockFormat::task).searchKeywords(),
              (QStringList{u"todo"_s, u"checkbox"_s, u"check"_s, u"tick"_s, u"to do"_s}));
    EXPECT_EQ(BlockFormat::paragraphStyles().size(), 7);
    // The order matters as well as the content. Longer prefixes come first, so a search that takes
    // the first match finds "- [ ] " (6 units) before "- " (2 units), and the empty prefix, which
    // matches every line, comes last.
    EXPECT_EQ(BlockFormat::allLinePrefixes(),
              (QStringList{u"###### "_s, u"##### "_s, u"- [ ] "_s, u"#### "_s, u"### "_s, u"## "_s, u"1. "_s, u"# "_s,
                           u"- "_s, u"> "_s, u""_s}));
}

TEST(BlockFormat, Insertions)
{
    const auto code = BlockFormat(BlockFormat::codeBlock).insertion();
    ASSERT_TRUE(code);
    EXPECT_EQ(code->text, u"```\n\n```"_s);
    EXPECT_EQ(code->text.size(), 8);
    // Offset 4 skips the three backticks and the first line break, which puts the caret on the
    // empty line between the fences.
    EXPECT_EQ(code->caretOffset, 4);
    EXPECT_EQ(BlockFormat(BlockFormat::divider).insertion(), (BlockFormat::Insertion{u"---\n"_s, 4}));
    const auto table = BlockFormat(BlockFormat::table).insertion();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->text, u"| Column | Column |\n| --- | --- |\n|  |  |\n"_s);
    // The three rows take 20, 14 and 8 units with their line breaks. Caret offset 2 lies just
    // after the first "| ", in front of the first header word.
    EXPECT_EQ(table->text.size(), 42);
    EXPECT_EQ(table->caretOffset, 2);
    EXPECT_FALSE(BlockFormat(BlockFormat::heading1).insertion().has_value());
}

TEST(BlockFormat, FormatOfALine)
{
    struct Case {
        QString line;
        std::optional<BlockFormat> format;
    };
    // Leading spaces are skipped but a tab is not, and the blank after the marker is required. A
    // ticked "- [x]" box counts as a bullet because only "- [ ] " marks a task. An empty line
    // gives no format rather than a paragraph. In the last row the combining accent joins the
    // blank before it, so "- " is no longer matched.
    const QList<Case> cases = {
        {u"   ## Title"_s, BlockFormat::heading2},
        {u"\t## Title"_s, std::nullopt},
        {u"- [ ] buy"_s, BlockFormat::task},
        {u"- [x] buy"_s, BlockFormat::bulletList},
        {u"12. Step"_s, BlockFormat::numberedList},
        {u"1.Step"_s, std::nullopt},
        {u"#Title"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u"A plain sentence."_s, std::nullopt},
        {u"> quote"_s, BlockFormat::quote},
        {u"###### six"_s, BlockFormat::heading6},
        {u"####### seven"_s, std::nullopt},
        {u"1. one"_s, BlockFormat::numberedList},
        {u"- \u0301x"_s, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BlockFormat::of(c.line), c.format) << c.line.toStdString();
}

TEST(BlockFormat, Apply)
{
    struct Case {
        BlockFormat format;
        QString line;
        QString result;
    };
    // Applying the format a line already has takes the prefix off, whatever the number in "3.
    // Item". Another format replaces the prefix after the indentation, so "  > quoted" becomes "
    // quoted". The ticked task is read as a bullet: "- " goes, "- [ ] " is added and "[x]" stays
    // as text. Table, code block and divider leave the line unchanged.
    const QList<Case> cases = {
        {BlockFormat::heading1, u"# Title"_s, u"Title"_s},
        {BlockFormat::heading2, u"# Title"_s, u"## Title"_s},
        {BlockFormat::paragraph, u"  > quoted"_s, u"  quoted"_s},
        {BlockFormat::numberedList, u"3. Item"_s, u"Item"_s},
        {BlockFormat::bulletList, u"3. Item"_s, u"- Item"_s},
        {BlockFormat::task, u"- [x] done"_s, u"- [ ] [x] done"_s},
        {BlockFormat::table, u"# keep"_s, u"# keep"_s},
        {BlockFormat::codeBlock, u"x"_s, u"x"_s},
        {BlockFormat::divider, u"x"_s, u"x"_s},
        {BlockFormat::quote, u"  plain"_s, u"  > plain"_s},
        {BlockFormat::numberedList, u"1. one"_s, u"one"_s},
        {BlockFormat::paragraph, u"text"_s, u"text"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BlockFormat::apply(c.format, c.line), c.result) << c.line.toStdString();
}

TEST(InlineMark, SharedMarks)
{
    EXPECT_EQ(InlineMark::bold, InlineMark(u"**"_s));
    EXPECT_EQ(InlineMark::italic.opening, u"*"_s);
    EXPECT_EQ(InlineMark::underline, InlineMark(u"<u>"_s, u"</u>"_s));
    EXPECT_EQ(InlineMark::strikethrough.closing, u"~~"_s);
    EXPECT_EQ(InlineMark::highlight.opening, u"=="_s);
    EXPECT_EQ(InlineMark::code, InlineMark(u"`"_s, u"`"_s));
    EXPECT_FALSE(InlineMark::bold == InlineMark::italic);
}

TEST(VarneInlineHTML, UnderlineTag)
{
    // The result has three states: true for an opening tag, false for a closing one, and no value
    // for anything else. Case, spaces and tabs around the tag are ignored, but an attribute or a
    // line break rules it out.
    EXPECT_EQ(VarneInlineHTML::underlineTag(u"<u>"), true);
    EXPECT_EQ(VarneInlineHTML::underlineTag(u"<U>"), true);
    EXPECT_EQ(VarneInlineHTML::underlineTag(u" \t<u> "), true);
    EXPECT_EQ(VarneInlineHTML::underlineTag(u"</U>"), false);
    EXPECT_EQ(VarneInlineHTML::underlineTag(u"<u class=x>"), std::nullopt);
    EXPECT_EQ(VarneInlineHTML::underlineTag(u"<b>"), std::nullopt);
    EXPECT_EQ(VarneInlineHTML::underlineTag(u"<u>\n"), std::nullopt);
}
