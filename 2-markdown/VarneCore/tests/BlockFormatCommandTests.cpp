/*
 * Checks the block format command on short texts in which "|" stands for the caret and "«»"
 * enclose a selection. Most tests are tables of input and expected output: the run helper applies
 * the command and returns the new text with its selection marked, so text and caret are compared
 * together. Other tests call the line helpers, the table template and the format query directly.
 * The last one generates documents and parses the results, which ties the command to the Markdown
 * parser instead of to expected strings.
 */
#include "EditingTestHelpers.h"
#include "MarkdownNodeTestHelpers.h"

#include "VarneCore/Editing/BlockFormatCommand.h"
#include "VarneCore/Markdown/MarkdownEditingContext.h"
#include "VarneCore/Editing/MinimalEdit.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include "Platform/TextLines.h"

#include <gtest/gtest.h>

#include <random>

using namespace EditingTestHelpers;
using namespace Qt::StringLiterals;
using Mode = BlockFormatCommand::Mode;

namespace {

// The text after the command with the selection shown, checked against the result's own
// replacement so that both views of the edit agree.
QString run(BlockFormat format, const QString &markedText, Mode mode = Mode::set)
{
    const MarkedText input = marked(markedText);
    // The result describes the edit twice, as a whole new text and as a replacement for a range of
    // the old one; a caller may use either, so a difference between them is a failure in every
    // case run here.
    const BlockFormatCommand::Result result = BlockFormatCommand::apply(format, input.text, input.selection, mode);
    EXPECT_EQ(applied(input.text, result.editedRange, result.replacement), result.text) << markedText.toStdString();
    return showingSelection(result.text, result.selection);
}

} // namespace

TEST(BlockFormatCommand, LineRuleSetsTogglesAndMovesTheSelection)
{
    // The rows fix these rules. Toggling removes a marker only when all selected lines have it;
    // otherwise it is set on each. A selection ending at the start of a line leaves that line
    // alone. A caret inside the old marker lands behind the new one. Selected empty lines get a
    // marker too, and every numbered line gets "1. ". A ticked task is a bullet item to the
    // command, so making it a task leaves "[x]" in the text. Closing "#" marks go only when
    // turning to body text.
    const struct {
        BlockFormat format;
        Mode mode;
        const char16_t *input;
        const char16_t *expected;
    } cases[] = {
        {BlockFormat::bulletList, Mode::set, u"Hel|lo", u"- Hel|lo"},
        {BlockFormat::bulletList, Mode::toggle, u"- Hel|lo", u"Hel|lo"},
        {BlockFormat::task, Mode::toggle, u"- [x] done|", u"- [ ] [x] done|"},
        {BlockFormat::quote, Mode::toggle, u"«> a\nb»", u"> «a\n> b»"},
        {BlockFormat::quote, Mode::toggle, u"> «a\n> b»", u"«a\nb»"},
        {BlockFormat::heading2, Mode::set, u"#| T", u"## |T"},
        {BlockFormat::bulletList, Mode::set, u"«Hello\n»World", u"- «Hello\n»World"},
        {BlockFormat::numberedList, Mode::set, u"«a\nb\nc»", u"1. «a\n1. b\n1. c»"},
        {BlockFormat::numberedList, Mode::toggle, u"3. It|em", u"It|em"},
        {BlockFormat::bulletList, Mode::set, u"«a\n\nb»", u"- «a\n- \n- b»"},
        {BlockFormat::bulletList, Mode::set, u"|", u"- |"},
        {BlockFormat::heading1, Mode::toggle, u"## Title ##|", u"# Title ##|"},
        {BlockFormat::heading2, Mode::toggle, u"## Title ##|", u"Title ##|"},
        {BlockFormat::paragraph, Mode::toggle, u"## Title ##|", u"Title|"},
        {BlockFormat::paragraph, Mode::set, u"  > quo|ted", u"  quo|ted"},
        {BlockFormat::quote, Mode::set, u"a\r\n|b\r\nc", u"a\r\n> |b\r\nc"},
        {BlockFormat::bulletList, Mode::set, u"«a\r\nb»\r\n", u"- «a\r\n- b»\r\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run(c.format, QString::fromUtf16(c.input), c.mode), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.input).toStdString() << " with " << c.format.rawValue().toStdString();
}

TEST(BlockFormatCommand, SetextHeadingsBehaveLikeTheirHashEquivalent)
{
    // An underlined heading loses its underline whatever format is set. Its text lines are joined
    // with a space for a hash heading, which has room for one line only, but stay separate as body
    // text. A caret standing in the underline moves to the end of the title, as in the row giving
    // "### Title|".
    const struct {
        BlockFormat format;
        Mode mode;
        const char16_t *input;
        const char16_t *expected;
    } cases[] = {
        {BlockFormat::heading1, Mode::toggle, u"Tit|le\n=====", u"Tit|le"},
        {BlockFormat::heading2, Mode::set, u"Tit|le\n=====", u"## Tit|le"},
        {BlockFormat::paragraph, Mode::set, u"Tit|le\n=====", u"Tit|le"},
        {BlockFormat::heading3, Mode::set, u"Title\n==|===\n\nNext", u"### Title|\n\nNext"},
        {BlockFormat::heading2, Mode::set, u"Multi\nli|ne\n---", u"## Multi li|ne"},
        {BlockFormat::paragraph, Mode::set, u"Multi\nli|ne\n---\nafter", u"Multi\nli|ne\nafter"},
        // A paragraph line right below the underline stays (the parse's range runs over it).
        {BlockFormat::heading2, Mode::set, u"Tit|le\n=====\nNext", u"## Tit|le\nNext"},
        {BlockFormat::heading2, Mode::set, u"Multi\r\nli|ne\r\n---\r\nnext", u"## Multi li|ne\r\nnext"},
        // Only the heading asked for changes: the breaks below it stay, though the first now underlines.
        {BlockFormat::paragraph, Mode::set, u"x|\n---\n---\n---\n", u"x|\n---\n---\n"},
        {BlockFormat::paragraph, Mode::set, u"x|\n===\n===\n", u"x|\n===\n"},
        {BlockFormat::heading2, Mode::set, u"x|\n---\n---\n", u"## x|\n---\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run(c.format, QString::fromUtf16(c.input), c.mode), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.input).toStdString();

    // The edit is the smallest difference from the text passed in.
    const auto result = BlockFormatCommand::apply(BlockFormat::heading1, u"Title\n====="_s, {2, 0}, Mode::toggle);
    // "Title" takes offsets 0 to 4, so the cut starts at the line break, 5, and covers it and the
    // five "=" signs, 6 in all.
    EXPECT_EQ(result.editedRange, (TextRange{5, 6}));
    EXPECT_EQ(result.replacement, QString());
}

TEST(BlockFormatCommand, BodyTextFromASetextHeadingAboveManyBreaksKeepsThem)
{
    // Each converted heading used to make the next break its underline and convert again,
    // once per line, until the stack ran out.
    const QString breaks = u"---\n"_s.repeated(4000);
    // The first break line underlines "x"; the other 3,999 are breaks, and each would become an
    // underline if the command went on after its first change.
    const QString text = u"x\n"_s + breaks;
    const auto result = BlockFormatCommand::apply(BlockFormat::paragraph, text, {0, 0});
    EXPECT_EQ(result.text, u"x\n"_s + breaks.sliced(4));
    // One "---" and its line break make 4. The lines are all alike, so the location is not fixed
    // here; applying the edit, below, shows that it leads to the same text.
    EXPECT_EQ(result.editedRange.length, 4);
    EXPECT_EQ(applied(text, result.editedRange, result.replacement), result.text);
}

TEST(BlockFormatCommand, InsertsBlocksWithAGapInTheTextsOwnLineEnding)
{
    // The gap completes one empty line before the block: two line ends after text, one after a
    // finished line, none at the start or below an empty line. A selection is replaced by the code
    // block, with the caret between the fences. Where the text has CRLF, the gap and the block's
    // own lines use it too.
    const struct {
        BlockFormat format;
        const char16_t *input;
        const char16_t *expected;
    } cases[] = {
        {BlockFormat::divider, u"Text|", u"Text\n\n---\n|"},
        {BlockFormat::divider, u"|", u"---\n|"},
        {BlockFormat::divider, u"a\n\n|b", u"a\n\n---\n|b"},
        {BlockFormat::codeBlock, u"a|", u"a\n\n```\n|\n```"},
        {BlockFormat::codeBlock, u"x «sel» y", u"x \n\n```\n|\n``` y"},
        {BlockFormat::table, u"|", u"| |Column | Column |\n| --- | --- |\n|  |  |\n"},
        {BlockFormat::divider, u"Text\r\n|", u"Text\r\n\r\n---\r\n|"},
        {BlockFormat::codeBlock, u"a\r\nb|", u"a\r\nb\r\n\r\n```\r\n|\r\n```"},
        {BlockFormat::table, u"a\r\n\r\n|", u"a\r\n\r\n| |Column | Column |\r\n| --- | --- |\r\n|  |  |\r\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run(c.format, QString::fromUtf16(c.input), Mode::toggle), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.input).toStdString();
}

TEST(BlockFormatCommand, TableTemplateAndInsertion)
{
    // The second argument counts the header row, with at least one body row kept: 3 gives two body
    // rows, while 1 and 0 give one. A column count of 0 is raised to 1.
    const auto three = BlockFormatCommand::tableTemplate(3, 1);
    EXPECT_EQ(three.text, u"| Column 1 | Column 2 | Column 3 |\n| --- | --- | --- |\n|  |  |  |\n"_s);
    // The selection skips the leading "| " and covers the 8 characters of "Column 1", ready to be
    // typed over.
    EXPECT_EQ(three.selected, (TextRange{2, 8}));
    EXPECT_EQ(BlockFormatCommand::tableTemplate(0, 0).text, u"| Column 1 |\n| --- |\n|  |\n"_s);
    EXPECT_EQ(BlockFormatCommand::tableTemplate(1, 3).text, u"| Column 1 |\n| --- |\n|  |\n|  |\n"_s);

    const auto inserted = BlockFormatCommand::insertTable(2, 2, u"ab"_s, {2, 0});
    EXPECT_EQ(inserted.text, u"ab\n\n| Column 1 | Column 2 |\n| --- | --- |\n|  |  |\n"_s);
    // The edited range refers to the old text: an insertion at its end that replaces nothing.
    EXPECT_EQ(inserted.editedRange, (TextRange{2, 0}));
    // The offset is 2 for "ab", 2 for the gap and 2 for the leading "| ".
    EXPECT_EQ(inserted.selection, (TextRange{6, 8}));
    EXPECT_EQ(inserted.text.sliced(inserted.selection.location, inserted.selection.length), u"Column 1"_s);

    const auto crlf = BlockFormatCommand::insertTable(1, 1, u"a\r\n"_s, {3, 0});
    EXPECT_EQ(crlf.text, u"a\r\n\r\n| Column 1 |\r\n| --- |\r\n|  |\r\n"_s);
    // Here "a" with its CRLF takes 3 units and the gap only one more CRLF, 2 units, so the name
    // starts at 3 + 2 + 2 = 7.
    EXPECT_EQ(crlf.selection, (TextRange{7, 8}));
}

TEST(BlockFormatCommand, BlockGap)
{
    // The location counts UTF-16 units, so a CRLF moves it by two. A location past the end gives
    // no gap, and neither does a text that is only an empty line above. A lone carriage return is
    // not taken for a line end, so the full gap follows it.
    const struct {
        const char16_t *text;
        qsizetype location;
        const char16_t *gap;
    } cases[] = {
        {u"a", 0, u""}, {u"a\n\n", 3, u""}, {u"a\n", 2, u"\n"}, {u"a", 1, u"\n\n"},
        {u"\n", 1, u""}, {u"a", 5, u""},    {u"a\r\n", 3, u"\r\n"}, {u"a\r\n\r\n", 5, u""},
        {u"a\r", 2, u"\n\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BlockFormatCommand::blockGap(c.location, QStringView(c.text)), QString::fromUtf16(c.gap))
            << QString::fromUtf16(c.text).toStdString() << " at " << c.location;
}

TEST(BlockFormatCommand, CurrentFormat)
{
    // Only an unticked box counts as a task; a ticked one is reported as a bullet item. A caret in
    // a setext underline belongs to the heading, while a line of dashes below an empty line is a
    // divider and has no format. The table row uses "«»" for its caret because its text is full of
    // "|" characters.
    const struct {
        const char16_t *input;
        std::optional<BlockFormat> format;
    } cases[] = {
        {u"Title\n==|===", BlockFormat::heading1},
        {u"Title\n--|-", BlockFormat::heading2},
        {u"Title\n---\nNe|xt", std::nullopt},
        {u"## T|", BlockFormat::heading2},
        {u"```\nco|de\n```", BlockFormat::codeBlock},
        {u"a\n\n---|", std::nullopt},
        {u"| a | b |\n| --- | --- |\n| 1 | «»2 |", BlockFormat::table},
        {u"> q|", BlockFormat::quote},
        {u"- [ ] t|", BlockFormat::task},
        {u"- [x] t|", BlockFormat::bulletList},
        {u"7. s|", BlockFormat::numberedList},
        {u"«- a\nplain»", BlockFormat::bulletList},
        {u"plain|", std::nullopt},
        // A bullet item's line decides alone; what only a parse tells apart still is parsed.
        {u"Intro\n- ite|m\nmore", BlockFormat::bulletList},
        {u"  - nest|ed", BlockFormat::bulletList},
        {u"+ plus|", std::nullopt}, // the format names "- " items only
        {u"Foo\n- ba|r\n---", BlockFormat::bulletList},
        {u"| a | b |\n| --- | --- |\n- x | «»y", BlockFormat::bulletList},
        {u"* * |*", std::nullopt},
        {u"    - co|de", BlockFormat::codeBlock},
        {u"```\n- in fen|ce\n```", BlockFormat::codeBlock},
    };
    for (const auto &c : cases) {
        const MarkedText input = marked(QString::fromUtf16(c.input));
        EXPECT_EQ(BlockFormatCommand::currentFormat(input.text, input.selection), c.format)
            << input.text.toStdString();
        // Where a bullet item's line answers without a parse, it answers alike.
        if (const auto format = BlockFormatCommand::bulletItemFormat(input.text, input.selection);
            format && !MarkdownEditingContext::isInsideFence(input.text, input.selection.location)) {
            // The answer has two layers: an empty outer value means that a parse is needed, while
            // an empty inner one means that the line was enough and has no format, as for "+
            // plus". Fenced text is left out above, since a single line cannot show that it stands
            // in a fence.
            EXPECT_EQ(*format, c.format) << input.text.toStdString();
        }
    }
    // Tells only whether the line alone gave an answer, not which one, so an answer of no format
    // still counts.
    const auto answered = [](const char16_t *input) {
        const MarkedText m = marked(QString::fromUtf16(input));
        return BlockFormatCommand::bulletItemFormat(m.text, m.selection).has_value();
    };
    // These must be left to the parse: a caret at the line's very start, a line with "|" that
    // might belong to a table, a divider made of stars, an indent of four spaces, a selection that
    // is not empty, and a list line between front matter fences.
    for (const char16_t *parsed : {u"|- at the start", u"- a | b|", u"* * |*", u"    - co|de", u"- «a»", u"---\n- t|ag\n---\nBody"})
        EXPECT_FALSE(answered(parsed)) << QString::fromUtf16(parsed).toStdString();
    for (const char16_t *lineAlone : {u"Intro\n- ite|m", u"  - nest|ed", u"+ plus|"})
        EXPECT_TRUE(answered(lineAlone)) << QString::fromUtf16(lineAlone).toStdString();
    // Body text is active where no other format is found, so isActive has to treat the empty
    // answer of currentFormat as paragraph.
    EXPECT_TRUE(BlockFormatCommand::isActive(BlockFormat::paragraph, u"plain"_s, {2, 0}));
    EXPECT_FALSE(BlockFormatCommand::isActive(BlockFormat::paragraph, u"# T"_s, {2, 0}));
    EXPECT_TRUE(BlockFormatCommand::isActive(BlockFormat::heading1, u"# T"_s, {2, 0}));
}

TEST(BlockFormatCommand, LineHelpers)
{
    // The prefix length covers the indent and all nested markers, whereas stripping takes off one
    // marker and keeps the indent: "> > - a" has a prefix of 6 but loses only its first "> ". An
    // indent without a marker still counts, 2 for "  plain". A tab in front hides the marker, and
    // "1.x" has none because the space is missing.
    const struct {
        const char16_t *line;
        qsizetype prefix;
        const char16_t *stripped;
    } cases[] = {
        {u"> > - a", 6, u"> - a"}, {u"12. x", 4, u"x"},      {u"1. x", 3, u"x"},
        {u"   ## T", 6, u"   T"},  {u"plain", 0, u"plain"}, {u"  plain", 2, u"  plain"},
        {u"\t- a", 0, u"\t- a"},   {u"- [x] a", 2, u"[x] a"}, {u"- [ ] a", 6, u"a"},
        {u"> 3. x", 5, u"3. x"},   {u"1.x", 0, u"1.x"},
    };
    for (const auto &c : cases) {
        const QStringView line(c.line);
        EXPECT_EQ(BlockFormatCommand::prefixLength(line), c.prefix) << line.toString().toStdString();
        EXPECT_EQ(BlockFormatCommand::stripped(line), QString::fromUtf16(c.stripped)) << line.toString().toStdString();
    }
    EXPECT_EQ(BlockFormatCommand::setting(BlockFormat::paragraph, u"## Title ##"), u"Title"_s);
    // The carriage return belongs to the line end, so it must survive while the closing marks
    // before it are removed.
    EXPECT_EQ(BlockFormatCommand::setting(BlockFormat::paragraph, u"## Title ##\r"), u"Title\r"_s);
    EXPECT_EQ(BlockFormatCommand::setting(BlockFormat::heading1, u"  - a"), u"  # a"_s);
    // A divider is inserted as a block and is no line style, so the line comes back unchanged.
    EXPECT_EQ(BlockFormatCommand::setting(BlockFormat::divider, u"- a"), u"- a"_s);
    EXPECT_EQ(BlockFormatCommand::setting(BlockFormat::bulletList, u"# Title #"), u"- Title #"_s);
}

// Setting a heading level on any line of a generated text parses back as a heading of that level
// holding the caret.
TEST(BlockFormatCommand, HeadingLevelRoundTripsThroughTheParse)
{
    const QStringList shapes = {
        u"plain words here"_s, u"- bullet item"_s, u"> quoted line"_s, u"# old heading"_s,
        u"### three #"_s, u"1. numbered"_s, u"- [ ] task"_s, u"12. twelve"_s, u""_s, u"  two spaces"_s,
    };
    // The fixed seed gives the same 200 documents on every run, so a failure can be repeated.
    // Adding or moving a call to random() changes all the documents after it.
    std::mt19937 random(20240611);
    for (int round = 0; round < 200; ++round) {
        QStringList lines;
        const int count = 1 + int(random() % 5);
        for (int i = 0; i < count; ++i)
            lines.append(shapes[random() % shapes.size()]);
        const int target = int(random() % count);
        // Some rounds make the target line the text of a setext heading.
        if (random() % 4 == 0 && !lines[target].isEmpty()) {
            lines[target] = u"Setext title"_s;
            // The underline goes in behind the target line, so the target's index and the caret
            // offset summed up below stay right.
            lines.insert(target + 1, random() % 2 ? u"===="_s : u"----"_s);
        }
        const QString text = lines.join(u'\n');
        qsizetype caret = 0;
        for (int i = 0; i < target; ++i)
            caret += lines[i].size() + 1;
        // The added 1 lets the caret also stand at the end of the line, and keeps the divisor
        // above zero for an empty one.
        caret += random() % (lines[target].size() + 1);

        const int level = 1 + int(random() % 6);
        // The level itself is the index, so the list must hold heading levels 1 to 6 at those
        // positions, with body text at 0.
        const BlockFormat format = BlockFormat::paragraphStyles()[level];
        const auto result = BlockFormatCommand::apply(format, text, {caret, 0});
        // A heading on the caret's line, at any depth (an indented line may sit in a list item);
        // a closing "#" run lies outside the heading's own range, so lines are compared.
        QList<int> levels;
        VarneMarkdown::parse(result.text).forEachNode([&](const MarkdownNode &node) {
            // This local range hides the list of source lines of the same name. Widening the node
            // to whole lines also catches a caret in the marker or behind the heading's text.
            const TextRange lines = TextLines::lineRange(result.text, node.range);
            if (node.is(MarkdownNode::Type::heading) && lines.location <= result.selection.location
                && result.selection.location <= lines.end())
                levels.append(node.kind.level());
        });
        // Comparing the whole list fails when the caret's line holds no heading or a wrong level,
        // and also when more than one heading is found there.
        EXPECT_EQ(levels, QList<int>({level})) << text.toStdString() << " -> " << result.text.toStdString();
    }
}
