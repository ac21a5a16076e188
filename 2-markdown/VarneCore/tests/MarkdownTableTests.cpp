/*
 * Checks the table model from single lines up to whole texts. Lines are split into cells and
 * tested as delimiter rows, parse() builds header, alignments and rows from them, and rendered()
 * writes them out again, padded unless that would make the text far too large. The round-trip test
 * ties both ends together: what rendered() writes must parse to an equal table. The editing
 * operations change a parsed table in place, and the block tests find which lines of a text form a
 * table.
 */
#include "VarneCore/Markdown/MarkdownTable.h"

#include "QStringPrinting.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using ColumnAlignment = MarkdownTable::Alignment;

TEST(MarkdownTable, SplitCells)
{
    struct Case {
        QString line;
        QStringList cells;
    };
    // An outer pipe opens no cell of its own, but two pipes in a row enclose an empty one, so "| a
    // ||" has two cells and "|" none. Blanks, tabs and the \r around a cell are dropped, while the
    // backslash of an escaped pipe stays in the text.
    const QList<Case> cases = {
        {u"| a | | b |"_s, {u"a"_s, u""_s, u"b"_s}},
        {u"|"_s, {}},
        {u""_s, {}},
        {u"| a ||"_s, {u"a"_s, u""_s}},
        {u"a | b"_s, {u"a"_s, u"b"_s}},
        {u"\t| a \\| b | c |\r"_s, {u"a \\| b"_s, u"c"_s}},
        {u"| a\\\\| b |"_s, {u"a\\\\| b"_s}}, // the second backslash escapes the pipe
        {u"| ends \\"_s, {u"ends \\"_s}},
        {u"| x\\y |"_s, {u"x\\y"_s}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MarkdownTable::splitCells(c.line), c.cells) << c.line.toStdString();
}

TEST(MarkdownTable, RowTests)
{
    for (const QString &yes : {u"-"_s, u"--"_s, u"---"_s, u"|:--|--:|"_s, u"| :-: |"_s, u"--- | ---\r"_s})
        EXPECT_TRUE(MarkdownTable::isDelimiterRow(yes)) << yes.toStdString();
    // ":-" is refused although "-", ":--" and ":-:" pass, and one bad cell spoils the row, as the
    // empty one in "| --- | |" does.
    for (const QString &no : {u":-"_s, u"::"_s, u"|"_s, u"| --- | |"_s, u"| -x- |"_s, u":::"_s})
        EXPECT_FALSE(MarkdownTable::isDelimiterRow(no)) << no.toStdString();
    EXPECT_TRUE(MarkdownTable::isTableRow(u"  a | b \r"));
    EXPECT_FALSE(MarkdownTable::isTableRow(u"plain"));
    EXPECT_EQ(MarkdownTable::withoutCarriageReturn(u"a\r"), u"a"_s);
    EXPECT_EQ(MarkdownTable::withoutCarriageReturn(u"a\r\r"), u"a\r"_s);
}

TEST(MarkdownTable, Parse)
{
    // The first fails on its ":-" cell, the second has no delimiter row, and the header "|" of the
    // third has no cells.
    EXPECT_FALSE(MarkdownTable::parse({u"| a | b |"_s, u"|:-|--|"_s}));
    EXPECT_FALSE(MarkdownTable::parse({u"| a | b |"_s}));
    EXPECT_FALSE(MarkdownTable::parse({u"|"_s, u"---"_s}));

    const auto table = MarkdownTable::parse({u"| a | b |"_s, u"|:--|--|"_s});
    ASSERT_TRUE(table);
    EXPECT_EQ(table->alignments, (QList<ColumnAlignment>{ColumnAlignment::left, ColumnAlignment::none}));
    EXPECT_TRUE(table->rows.isEmpty());

    // The header's three cells fix the width of the table. The missing third alignment becomes
    // none, the cell 4 is dropped, the row x is filled up with empty cells, and an empty line
    // counts as a blank row.
    const auto ragged = MarkdownTable::parse(
        {u"| a | b | c |"_s, u"| :-: | --: |"_s, u"| 1 | 2 | 3 | 4 |"_s, u"| x |"_s, u""_s});
    ASSERT_TRUE(ragged);
    EXPECT_EQ(ragged->alignments, (QList<ColumnAlignment>{ColumnAlignment::centre, ColumnAlignment::right, ColumnAlignment::none}));
    EXPECT_EQ(ragged->rows, (QList<QStringList>{{u"1"_s, u"2"_s, u"3"_s}, {u"x"_s, u""_s, u""_s}, {u""_s, u""_s, u""_s}}));

    // A header needs no pipe here, and the delimiter cells past its single column are ignored.
    const auto extra = MarkdownTable::parse({u"a"_s, u"--- | :-- | --:"_s});
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->alignments, QList<ColumnAlignment>{ColumnAlignment::none});
}

TEST(MarkdownTable, DisplayWidth)
{
    EXPECT_EQ(MarkdownTable::displayWidth(u"日本"), 4);
    // The string has two characters, but the combining accent takes no column of its own.
    EXPECT_EQ(MarkdownTable::displayWidth(u"e\u0301"), 1);
    EXPECT_EQ(MarkdownTable::displayWidth(u"😀"), 2);
    EXPECT_EQ(MarkdownTable::displayWidth(u"🤖"), 2);
    EXPECT_EQ(MarkdownTable::displayWidth(u"❤"), 1);
    EXPECT_EQ(MarkdownTable::displayWidth(u"한글"), 4);
    EXPECT_EQ(MarkdownTable::displayWidth(u"ab"), 2);
    EXPECT_EQ(MarkdownTable::displayWidth(u""), 0);
}

TEST(MarkdownTable, Rendered)
{
    MarkdownTable table{{u"a"_s, u"b"_s}, {ColumnAlignment::none, ColumnAlignment::right}, {{u"1"_s, u"2"_s}}};
    // Columns are at least three wide, enough for --- and --:. Alignment shows in the delimiter
    // row only: the cells of the right-aligned column are still padded on the right.
    EXPECT_EQ(table.rendered(), (QStringList{u"| a   | b   |"_s, u"| --- | --: |"_s, u"| 1   | 2   |"_s}));

    table.alignments = {ColumnAlignment::left, ColumnAlignment::centre};
    table.rows = {{u"long cell"_s, u"x"_s}};
    EXPECT_EQ(table.rendered(),
              (QStringList{u"| a         | b   |"_s, u"| :-------- | :-: |"_s, u"| long cell | x   |"_s}));

    // A table built by hand with missing cells is brought to shape first.
    const MarkdownTable uneven{{u"a"_s, u"b"_s}, {}, {{u"1"_s}}};
    EXPECT_EQ(uneven.rendered(), (QStringList{u"| a   | b   |"_s, u"| --- | --- |"_s, u"| 1   |     |"_s}));
}

TEST(MarkdownTable, RenderedStaysUnpaddedWhenPaddingWouldMultiplyTheText)
{
    // One long cell over many short rows: padding every row to it gives 1000 x 1000 characters.
    MarkdownTable tall{{u"h"_s}, {ColumnAlignment::right}, QList<QStringList>(1000, {u"x"_s})};
    tall.rows[500][0] = u"y"_s.repeated(1000);
    const QStringList lines = tall.rendered();
    ASSERT_EQ(lines.size(), 1002);
    EXPECT_EQ(lines[0], u"| h |"_s);
    EXPECT_EQ(lines[1], u"| --: |"_s);
    EXPECT_EQ(lines[2], u"| x |"_s);
    EXPECT_EQ(lines[502], u"| "_s + tall.rows[500][0] + u" |"_s);
    EXPECT_EQ(MarkdownTable::parse(lines), tall);

    // A table that stays small when padded is aligned, however sparse.
    MarkdownTable sparse{{u"a long header cell"_s, u"b"_s}, {ColumnAlignment::none, ColumnAlignment::none},
                         QList<QStringList>(30, {QString(), QString()})};
    const QStringList aligned = sparse.rendered();
    // The header cell is 18 wide, so the empty cell shows 20 blanks, one more at each side. All 32
    // lines together stay under a thousand characters.
    EXPECT_EQ(aligned[2], u"|                    |     |"_s);

    // Over a million characters when padded, the cells stay unpadded whatever the ratio.
    const MarkdownTable wide{{u"h"_s.repeated(2000)}, {ColumnAlignment::none}, QList<QStringList>(600, {u"z"_s.repeated(1000)})};
    // Padded to 2000 columns, 602 lines would pass 1.2 million characters, though that is only
    // about twice the unpadded text.
    EXPECT_EQ(wide.rendered()[2], u"| "_s + u"z"_s.repeated(1000) + u" |"_s);
}

TEST(MarkdownTable, RoundTripsThroughRendered)
{
    const QList<QStringList> tables = {
        {u"| name | note |"_s, u"|:--|--:|"_s, u"| a \\| b | 日本 |"_s, u"| 😀 emoji | ends \\ |"_s},
        {u"|x|"_s, u"|-|"_s, u"|é|"_s},
        {u"| 한글 | 🤖 | e\u0301 |"_s, u"| :-: | --- | ---: |"_s, u"| | | |"_s},
    };
    for (const QStringList &lines : tables) {
        const auto table = MarkdownTable::parse(lines);
        ASSERT_TRUE(table) << lines.join(u'\n').toStdString();
        const QStringList written = table->rendered();
        EXPECT_EQ(MarkdownTable::parse(written), table) << written.join(u'\n').toStdString();
        // Rendering settles after one pass: writing the parsed output again changes nothing.
        EXPECT_EQ(MarkdownTable::parse(written)->rendered(), written);
    }
    const QStringList cjk = MarkdownTable::parse(tables[0])->rendered();
    // "😀 emoji" is 2 + 1 + 5 = 8 columns wide and sets the first column. In the last line the
    // blank before the pipe keeps the closing backslash from escaping it.
    EXPECT_EQ(cjk, (QStringList{u"| name     | note   |"_s, u"| :------- | -----: |"_s, u"| a \\| b   | 日本   |"_s,
                                u"| 😀 emoji | ends \\ |"_s}));
}

TEST(MarkdownTable, RowAndColumnOperations)
{
    MarkdownTable table = *MarkdownTable::parse({u"| a | b |"_s, u"| --- | :-: |"_s, u"| 1 | 2 |"_s, u"| 3 | 4 |"_s});
    const MarkdownTable original = table;

    // Two rows and two columns have the indexes 0 and 1, so the 2 in each call is out of range and
    // changes nothing, unlike the inserts below, which clamp.
    table.deleteRow(2);
    table.moveRow(0, 2);
    table.moveColumn(0, 2);
    table.setAlignment(ColumnAlignment::right, 2);
    EXPECT_EQ(table, original);

    table.insertRow(-5);
    EXPECT_EQ(table.rows.first(), (QStringList{u""_s, u""_s}));
    table.insertRow(99);
    EXPECT_EQ(table.rows.size(), 4);
    EXPECT_EQ(table.rows.last(), (QStringList{u""_s, u""_s}));
    table.deleteRow(0);
    // The rows were blank, 1, 3, blank; once the first is gone, the trailing blank one has index
    // 2.
    table.deleteRow(2);
    EXPECT_EQ(table, original);

    table.moveRow(1, 0);
    EXPECT_EQ(table.rows, (QList<QStringList>{{u"3"_s, u"4"_s}, {u"1"_s, u"2"_s}}));

    table.insertColumn(1);
    EXPECT_EQ(table.header, (QStringList{u"a"_s, u""_s, u"b"_s}));
    EXPECT_EQ(table.alignments, (QList<ColumnAlignment>{ColumnAlignment::none, ColumnAlignment::none, ColumnAlignment::centre}));
    EXPECT_EQ(table.rows[0], (QStringList{u"3"_s, u""_s, u"4"_s}));
    // The column is taken out and put in at the target, not swapped: a, blank, b becomes b, a,
    // blank, and alignments and rows follow.
    table.moveColumn(2, 0);
    EXPECT_EQ(table.header, (QStringList{u"b"_s, u"a"_s, u""_s}));
    EXPECT_EQ(table.alignments.first(), ColumnAlignment::centre);
    EXPECT_EQ(table.rows[1], (QStringList{u"2"_s, u"1"_s, u""_s}));
    table.setAlignment(ColumnAlignment::left, 1);
    EXPECT_EQ(table.alignments[1], ColumnAlignment::left);
    table.deleteColumn(0);
    table.deleteColumn(1);
    EXPECT_EQ(table.header, QStringList{u"a"_s});
    table.deleteColumn(0); // the last column stays
    EXPECT_EQ(table.columnCount(), 1);
    table.insertColumn(-1);
    EXPECT_EQ(table.header, (QStringList{u""_s, u"a"_s}));
}

TEST(MarkdownTable, BlockAroundALine)
{
    const QStringList lines = {u"Intro"_s, u""_s, u"| a | b |"_s, u"| - | - |"_s, u"| 1 | 2 |"_s, u""_s, u"after"_s};
    for (qsizetype line : {2, 3, 4})
        EXPECT_EQ(MarkdownTableBlock::range(line, lines), (MarkdownTableBlock::LineRange{2, 5})) << line;
    EXPECT_FALSE(MarkdownTableBlock::range(0, lines));
    EXPECT_FALSE(MarkdownTableBlock::range(5, lines));
    EXPECT_FALSE(MarkdownTableBlock::range(-1, lines));
    EXPECT_FALSE(MarkdownTableBlock::range(7, lines));

    // A paragraph line with a pipe right above the header joins the run and spoils it.
    const QStringList glued = {u"a | b"_s, u"| a | b |"_s, u"| - | - |"_s};
    EXPECT_FALSE(MarkdownTableBlock::range(2, glued));

    const QStringList fenced = {u"```"_s, u"| a | b |"_s, u"| - | - |"_s, u"```"_s};
    EXPECT_FALSE(MarkdownTableBlock::range(1, fenced));

    const QStringList indented = {u"  | a |\r"_s, u"  | - |\r"_s};
    // Two leading blanks and a \r do not keep a line out of the table, and the end may equal the
    // number of lines.
    EXPECT_EQ(MarkdownTableBlock::range(1, indented), (MarkdownTableBlock::LineRange{0, 2}));
}
