#include "VarneCore/Editing/MarkdownTableEditing.h"

#include "QStringPrinting.h"
#include "TableTestHelpers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace TableTestHelpers;
using MarkdownTableEditing::Move;
using MarkdownTableEditing::Reorder;

namespace {

std::optional<QString> moved(Move move, const QString &source)
{
    const Marked input = markedTable(source);
    return shown(MarkdownTableEditing::apply(move, input.text, input.selection));
}

} // namespace

TEST(MarkdownTableEditing, TabAndShiftTabMoveBetweenCells)
{
    const struct {
        Move move;
        QString input;
        QString expected;
    } cases[] = {
        // Tab re-aligns and selects the next cell's text.
        {Move::nextCell, lines({u"| a‸ | b |", u"|---|---|", u"| 1 | 2 |"}),
         lines({u"| a   | «b»   |", u"| --- | --- |", u"| 1   | 2   |"})},
        // From the header's last cell to the first body cell.
        {Move::nextCell, lines({u"| a | b‸ |", u"|---|---|", u"| 1 | 2 |"}),
         lines({u"| a   | b   |", u"| --- | --- |", u"| «1»   | 2   |"})},
        // The last cell of the last row appends a row and lands in its empty first cell.
        {Move::nextCell, lines({u"| a | b |", u"|---|---|", u"| 1 | 2‸ |", u"", u"after"}),
         lines({u"| a   | b   |", u"| --- | --- |", u"| 1   | 2   |", u"| ‸    |     |", u"", u"after"})},
        // So does the last header cell of a table without body rows.
        {Move::nextCell, lines({u"| a | b‸ |", u"|---|---|"}),
         lines({u"| a   | b   |", u"| --- | --- |", u"| ‸    |     |"})},
        // A caret on the delimiter line acts as if it were on the header.
        {Move::nextCell, lines({u"| a | b |", u"|-‸--|---|", u"| 1 | 2 |"}),
         lines({u"| a   | «b»   |", u"| --- | --- |", u"| 1   | 2   |"})},
        // Shift-Tab in the first header cell stays there, re-aligned.
        {Move::previousCell, lines({u"|‸ a | b |", u"|---|---|"}), lines({u"| «a»   | b   |", u"| --- | --- |"})},
        // From the first body cell to the header's last cell.
        {Move::previousCell, lines({u"| a | b |", u"|---|---|", u"| ‸1 | 2 |"}),
         lines({u"| a   | «b»   |", u"| --- | --- |", u"| 1   | 2   |"})},
        {Move::previousCell, lines({u"| a | b |", u"|---|---|", u"| 1 | 2 |", u"| 3 | ‸4 |"}),
         lines({u"| a   | b   |", u"| --- | --- |", u"| 1   | 2   |", u"| «3»   | 4   |"})},
        // The whole cell text is selected, inner blanks included; an escaped pipe stays in its cell.
        {Move::nextCell, lines({u"| ‸q | x y |", u"|---|---|"}), lines({u"| q   | «x y» |", u"| --- | --- |"})},
        {Move::previousCell, lines({u"| a \\| b | c‸ |", u"|---|---|"}),
         lines({u"| «a \\| b» | c   |", u"| ------ | --- |"})},
        // Lines without outer pipes.
        {Move::previousCell, lines({u"a | b‸", u"--|--"}), lines({u"| «a»   | b   |", u"| --- | --- |"})},
        // Wide characters count two columns when padding.
        {Move::nextCell, lines({u"| 日本‸ | b |", u"|---|---|"}), lines({u"| 日本 | «b»   |", u"| ---- | --- |"})},
    };
    for (const auto &c : cases)
        EXPECT_EQ(moved(c.move, c.input), c.expected) << c.input.toStdString();
}

TEST(MarkdownTableEditing, ReturnMovesDownAndLeavesFromABlankRow)
{
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        // From the header to the same column of the first body row.
        {lines({u"| a | b‸ |", u"|---|---|", u"| 1 | 2 |"}), lines({u"| a   | b   |", u"| --- | --- |", u"| 1   | «2»   |"})},
        // A header without body rows gains one.
        {lines({u"| a | b‸ |", u"|---|---|"}), lines({u"| a   | b   |", u"| --- | --- |", u"|     | ‸    |"})},
        // A non-blank last row appends a row in the same column.
        {lines({u"| a | b |", u"|---|---|", u"| 1 | 2‸ |"}),
         lines({u"| a   | b   |", u"| --- | --- |", u"| 1   | 2   |", u"|     | ‸    |"})},
        // A blank row goes, and the caret leaves the table onto an empty line.
        {lines({u"| a | b |", u"|---|---|", u"| 1 | 2 |", u"|  ‸ |  |"}),
         lines({u"| a   | b   |", u"| --- | --- |", u"| 1   | 2   |", u"‸"})},
        // Also from the middle of the table, and with text after it.
        {lines({u"| a | b |", u"|---|---|", u"| \t |‸  |", u"| 3 | 4 |", u"", u"after"}),
         lines({u"| a   | b   |", u"| --- | --- |", u"| 3   | 4   |", u"‸", u"", u"after"})},
    };
    for (const auto &c : cases)
        EXPECT_EQ(moved(Move::nextRow, c.input), c.expected) << c.input.toStdString();
}

TEST(MarkdownTableEditing, ReturnAtTheEndOfARowIsAPlainNewLine)
{
    // The rows stay as typed: a table typed without outer pipes, row by row, is never rewritten
    // under the writer, whose next row would land in another column.
    for (const QString &input : {
             lines({u"a | b", u"--|--‸"}),
             lines({u"a | b", u"--|--", u"1 | 2‸"}),
             lines({u"a | b", u"--|--", u"1 | 2  ‸  "}),
             lines({u"a | b‸", u"--|--", u"1 | 2"}),
             lines({u"| a | b", u"| - | -", u"| 1 | 2 \\|‸"}),
             lines({u"| a | b |", u"|---|---|", u"| 1 | 2 |‸", u"after"}),
             lines({u"| a | b |", u"|---|---|‸"}),
             u"a | b\r\n--|--\r\n1 | 2‸\r\n"_s,
         })
        EXPECT_EQ(moved(Move::nextRow, input), std::nullopt) << input.toStdString();
    // Inside a row's cells Return still moves down.
    EXPECT_EQ(moved(Move::nextRow, lines({u"a | b", u"--|--", u"1‸ | 2"})),
              lines({u"| a   | b   |", u"| --- | --- |", u"| 1   | 2   |", u"| ‸    |     |"}));
}

TEST(MarkdownTableEditing, ARowLongerThanTheHeaderLeavesTheTableAlone)
{
    // Rewriting keeps the header's columns only: the text past them would be lost.
    const QString longer = lines({u"| a | b |", u"|---|---|", u"| 1 | 2 | 3 |", u"| x‸ | y |"});
    const Marked marked = markedTable(longer);
    for (const Move move : {Move::nextCell, Move::previousCell, Move::nextRow})
        EXPECT_EQ(MarkdownTableEditing::apply(move, marked.text, marked.selection), std::nullopt);
    EXPECT_EQ(MarkdownTableEditing::format(marked.text, marked.selection), std::nullopt);
    EXPECT_EQ(MarkdownTableEditing::availableReorders(marked.text, marked.selection), std::nullopt);
    // An empty cell past the last column holds nothing to lose.
    EXPECT_EQ(moved(Move::nextCell, lines({u"| a | b |", u"|---|---|", u"| 1‸ | 2 | |"})),
              lines({u"| a   | b   |", u"| --- | --- |", u"| 1   | «2»   |"}));
}

TEST(MarkdownTableEditing, CarriageReturnsAreKeptAndNeverAdded)
{
    // Every rewritten line keeps its "\r"; the last only when it had one.
    EXPECT_EQ(moved(Move::nextCell, u"| a‸ | b |\r\n|---|---|\r\n| 1 | 2 |"_s),
              u"| a   | «b»   |\r\n| --- | --- |\r\n| 1   | 2   |"_s);
    EXPECT_EQ(moved(Move::nextCell, u"| a | b |\r\n|---|---|\r\n| 1 | 2‸ |\r\nafter"_s),
              u"| a   | b   |\r\n| --- | --- |\r\n| 1   | 2   |\r\n| ‸    |     |\r\nafter"_s);
    // Leaving the table adds a CRLF line before the text that follows, and ends a CRLF table
    // at the end of the text with CRLF.
    EXPECT_EQ(moved(Move::nextRow, u"| a | b |\r\n|---|---|\r\n| ‸ |  |\r\nafter"_s),
              u"| a   | b   |\r\n| --- | --- |\r\n‸\r\nafter"_s);
    EXPECT_EQ(moved(Move::nextRow, u"| a | b |\r\n|---|---|\r\n| ‸ |  |"_s),
              u"| a   | b   |\r\n| --- | --- |\r\n‸"_s);
    // A table without them gains none.
    const std::optional<QString> plain = moved(Move::nextRow, lines({u"| a | b |", u"|---|---|", u"| 1‸ | 2 |"}));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->contains(u'\r'));
}

TEST(MarkdownTableEditing, NoResultOutsideATable)
{
    for (const QString &input : {
             u"plain ‸text"_s,
             lines({u"| a | b |", u"|---|---|", u"", u"after‸"}),
             lines({u"| a | b‸ |", u"| x | y |"}),              // no delimiter row
             lines({u"```", u"| a | b‸ |", u"|---|---|", u"```"}), // fenced code
             u""_s,
         }) {
        const Marked marked = markedTable(input);
        EXPECT_FALSE(MarkdownTableEditing::apply(Move::nextCell, marked.text, marked.selection)) << input.toStdString();
        EXPECT_FALSE(MarkdownTableEditing::format(marked.text, marked.selection)) << input.toStdString();
        EXPECT_FALSE(MarkdownTableEditing::availableReorders(marked.text, marked.selection)) << input.toStdString();
    }
}

TEST(MarkdownTableEditing, FormatRealignsAndSelectsTheCaretCell)
{
    const Marked input = markedTable(lines({u"Intro", u"", u"|a|bb|", u"|:--|--:|", u"|1|2‸2|"}));
    EXPECT_EQ(shown(MarkdownTableEditing::format(input.text, input.selection)),
              lines({u"Intro", u"", u"| a   | bb  |", u"| :-- | --: |", u"| 1   | «22»  |"}));
}

TEST(MarkdownTableEditing, AvailableReorders)
{
    using Set = QSet<Reorder>;
    const struct {
        QString input;
        Set expected;
    } cases[] = {
        {lines({u"| a‸ |", u"|---|", u"| 1 |"}), Set{}},
        {lines({u"| a |", u"|---|", u"| 1‸ |"}), Set{}},
        {lines({u"| a | b‸ |", u"|---|---|", u"| 1 | 2 |"}), Set{Reorder::moveColumnLeft}},
        {lines({u"| a | b |", u"|---|---|", u"| 1‸ | 2 |", u"| 3 | 4 |"}),
         Set{Reorder::moveRowDown, Reorder::moveColumnRight}},
        {lines({u"| a | b |", u"|---|---|", u"| 1 | 2 |", u"| 3 | ‸4 |"}),
         Set{Reorder::moveRowUp, Reorder::moveColumnLeft}},
    };
    for (const auto &c : cases) {
        const Marked input = markedTable(c.input);
        EXPECT_EQ(MarkdownTableEditing::availableReorders(input.text, input.selection), c.expected)
            << c.input.toStdString();
    }
}

TEST(MarkdownTableEditing, ReorderMovesTheCaretsRowOrColumn)
{
    const Marked input = markedTable(lines({u"| a | b |", u"|---|--:|", u"| 1 | 2 |", u"| 3 | ‸4 |"}));
    EXPECT_EQ(shown(MarkdownTableEditing::reorder(Reorder::moveRowUp, input.text, input.selection)),
              lines({u"| a   | b   |", u"| --- | --: |", u"| 3   | «4»   |", u"| 1   | 2   |"}));
    EXPECT_EQ(shown(MarkdownTableEditing::reorder(Reorder::moveColumnLeft, input.text, input.selection)),
              lines({u"| b   | a   |", u"| --: | --- |", u"| 2   | 1   |", u"| «4»   | 3   |"}));
    EXPECT_FALSE(MarkdownTableEditing::reorder(Reorder::moveRowDown, input.text, input.selection));
    EXPECT_FALSE(MarkdownTableEditing::reorder(Reorder::moveColumnRight, input.text, input.selection));
}

TEST(MarkdownTableEditing, EditClampsTheLandingCell)
{
    const Marked input = markedTable(lines({u"| a | b |", u"|---|---|", u"| 1 | ‸2 |"}));
    const auto result = MarkdownTableEditing::edit(
        input.text, input.selection, [](MarkdownTableEditing::Cell caret) { return MarkdownTableEditing::Cell{caret.row + 5, caret.column + 5}; },
        [](MarkdownTable &table, qsizetype, qsizetype) { table.deleteColumn(0); });
    EXPECT_EQ(shown(result), lines({u"| b   |", u"| --- |", u"| «2»   |"}));
}

TEST(MarkdownTableEditing, CellIndex)
{
    const struct {
        const char16_t *line;
        qsizetype offset;
        qsizetype columns;
        qsizetype expected;
    } cases[] = {
        {u"a | b", 4, 2, 1},       // no outer pipes
        {u"| a | b |", 6, 2, 1},   // outer pipes
        {u" | a | b |", 7, 2, 1},  // one blank before the pipe
        {u"| a | b |", 9, 2, 1},   // past the last pipe: clamped
        {u"| a | b |", 0, 2, 0},
        {u"| a \\| b | c", 9, 2, 0}, // an escaped pipe does not count
        {u"| a \\\\| b", 8, 2, 1},   // a pipe after two backslashes does
        {u"| a | b |", -3, 2, 0},
        {u"| a | b |", 100, 2, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MarkdownTableEditing::cellIndex(QStringView(c.line), c.offset, c.columns), c.expected)
            << QString::fromUtf16(c.line).toStdString() << " at " << c.offset;
}
