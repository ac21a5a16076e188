/*
 * Tests how TableGrid splits rows, strips markup, lays out tables and keeps measured widths. Most
 * layout tests go through grid(), which applies the layout to a whole text with a stub measurer,
 * so that widths and pads are exact numbers on any machine. The results are read back at text
 * offsets through Grid, or dumped and compared with a golden text. Unless a test gives a cell a
 * width it is 5 wide, which makes a column of the minimum 24.
 */
#include "AttributeDump.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Tables/TableGrid.h"
#include "VarneEditorKit/Attributes/TableRowGeometry.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "Platform/FontPoints.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace Key = TextAttributeKey;

namespace {

// Two different colours, so that a dump shows whether the header rule and the grid lines were
// mixed up.
const QColor rule(1, 1, 1);
const QColor lines(2, 2, 2);
const QFont cellFont = FontPoints::make(QStringLiteral("DejaVu Sans"), 15);

// Widths by visible text; every other text is 5 wide.
TableGrid::TextMeasurer stub(QMap<QString, double> widths)
{
    // The map is copied into the lambda, because the measurer is used after this function has
    // returned. The font is ignored, so bold headers are no wider here.
    return [widths](const QString &text, const QFont &) { return widths.value(text, 5); };
}

// A text with the store apply wrote to. The offsets its methods take are offsets in `text`, and
// the order of the first two fields matters to the braced initialiser in grid().
struct Grid {
    QString text;
    AttributeStore store;
    bool applied = false;

    std::optional<TableRowGeometry> row(qsizetype at) const
    {
        return store.value<TableRowGeometry>(Key::varneTableRow, at);
    }
    std::optional<double> pad(qsizetype at) const { return store.number(Key::varneTableCellPad, at); }
    QString dump(const QStringList &keys = {}) const
    {
        // With no keys given the dump shows all attributes, which WorkedExample uses; other tests
        // name just those they are about.
        AttributeDump::Options options;
        options.onlyKeys = keys;
        options.colourNames = {{rule, QStringLiteral("rule")}, {lines, QStringLiteral("lines")}};
        return AttributeDump::dump(store, text, options);
    }
};

// The store starts without attributes, so fonts come from the `cellFont` fallback. That is why
// dumps show a font on the header and delimiter, where apply writes one, and none on body rows.
Grid grid(const QString &text, int columns, const TableGrid::TextMeasurer &measurer,
          std::optional<double> widthLimit = std::nullopt)
{
    Grid result{text, AttributeStore(text.size())};
    result.applied = TableGrid::apply({0, text.size()}, columns, result.store, text, cellFont, rule, lines, widthLimit,
                                      measurer);
    return result;
}

using AttributeDump::golden;

} // namespace

// The cases cover both borders, either one alone and none, then an empty cell, pipes in code and
// after a backslash, and tabs as padding. The empty cell of `|  | x |` is expected at 3, where
// trimming ends, not at 1. In the code and escape case only the pipes at 0, 8 and 15 separate;
// those at 4 and 13 are cell text.
TEST(TableGrid, RowsSplitAtSeparatingPipes)
{
    const struct {
        const char16_t *line;
        QList<qsizetype> pipes;
        QList<TextRange> cells;
        bool leading;
        bool trailing;
    } cases[] = {
        {u"| a | b |", {0, 4, 8}, {{2, 1}, {6, 1}}, true, true},
        {u"a | b", {2}, {{0, 1}, {4, 1}}, false, false},
        {u"  | a", {2}, {{4, 1}}, true, false},
        {u"a |  ", {2}, {{0, 1}}, false, true},
        {u"abc", {}, {{0, 3}}, false, false},
        {u"|  | x |", {0, 3, 7}, {{3, 0}, {5, 1}}, true, true},
        {u"| `a|b` | c\\|d |", {0, 8, 15}, {{2, 5}, {10, 4}}, true, true},
        {u"|\ta\t|", {0, 4}, {{2, 1}}, true, true},
    };
    for (const auto &c : cases) {
        const QString line = QString::fromUtf16(c.line);
        const TableGrid::Row row = TableGrid::row({0, line.size()}, line);
        EXPECT_EQ(row.pipes, c.pipes) << line.toStdString();
        EXPECT_EQ(row.cells, c.cells) << line.toStdString();
        EXPECT_EQ(row.hasLeadingPipe, c.leading) << line.toStdString();
        EXPECT_EQ(row.hasTrailingPipe, c.trailing) << line.toStdString();
    }
    // A line inside a longer text keeps text offsets.
    const QString text = QStringLiteral("x\n| a |\n");
    // The line starts at offset 2 of the text, so its cell is at 4; an offset within the line
    // would be 2.
    EXPECT_EQ(TableGrid::row({2, 5}, text).cells, (QList<TextRange>{{4, 1}}));
}

// Covers each kind of markup that visibleText removes, and a plain text, which has to come back
// unchanged. An escaped pipe loses its backslash but keeps the pipe.
TEST(TableGrid, VisibleTextDropsMarkup)
{
    const struct {
        const char16_t *text;
        const char16_t *visible;
    } cases[] = {
        {u"[link](http://x)", u"link"},
        {u"![alt](p.png)", u"alt"},
        {u"[[t|shown]]", u"shown"},
        {u"[[target]]", u"target"},
        {u"**b** __u__ *i* _j_ ~~s~~ ==h== `c` <u>u</u>", u"b u i j s h c u"},
        {u"a\\|b", u"a|b"},
        {u"plain text", u"plain text"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TableGrid::visibleText(QString::fromUtf16(c.text)), QString::fromUtf16(c.visible));
}

// Follows one table through all the arithmetic. Column one is 30.2 rounded up to 31 plus 2, so 33;
// column two is 10 + 2 = 12, raised to the minimum of 24.
TEST(TableGrid, WorkedExample)
{
    const Grid g = grid(QStringLiteral("| a | b |\n|---|---|\n| c | d |"), 2, stub({{"a", 30.2}, {"b", 10}}));
    ASSERT_TRUE(g.applied);
    const TableRowGeometry header = *g.row(0);
    // 8 + 33 + 18 + 24 + 8.
    EXPECT_EQ(header.width, 91);
    // Inset 8, column 33 and half the gap, 9.
    EXPECT_EQ(header.dividers, QList<double>{50});
    EXPECT_EQ(g.pad(0), 8);
    // Compared with a tolerance, since 30.2 has no exact binary value.
    EXPECT_DOUBLE_EQ(*g.pad(4), 33 - 30.2 + 18);
    // The trailing pipe fills the second column, 24 - 10 = 14, and adds the inset of 8.
    EXPECT_EQ(g.pad(8), 22);
    // The body cells are 5 wide, so their pads are 33 - 5 + 18 = 46 and 24 - 5 + 8 = 27. Offsets 9
    // and 19 are missing because the line breaks belong to no row and get no attributes. The
    // delimiter's last character is a run of its own, as it alone carries the anchor and the
    // header rule.
    EXPECT_EQ(g.dump().toStdString(), golden(R"~(
[0,1) "|" NSFont=DejaVu Sans 15pt bold; NSParagraphStyle={before 4, after 4}; varneHiddenMarker=true; varneTableCellPad=8; varneTableRow=TableRow{dividers [50], width 91, first, header, lines}
[1,2) " " NSFont=DejaVu Sans 15pt bold; NSParagraphStyle={before 4, after 4}; varneHiddenMarker=true; varneTableRow=TableRow{dividers [50], width 91, first, header, lines}
[2,3) "a" NSFont=DejaVu Sans 15pt bold; NSParagraphStyle={before 4, after 4}; varneTableRow=TableRow{dividers [50], width 91, first, header, lines}
[3,4) " " NSFont=DejaVu Sans 15pt bold; NSParagraphStyle={before 4, after 4}; varneHiddenMarker=true; varneTableRow=TableRow{dividers [50], width 91, first, header, lines}
[4,5) "|" NSFont=DejaVu Sans 15pt bold; NSParagraphStyle={before 4, after 4}; varneHiddenMarker=true; varneTableCellPad=20.8; varneTableRow=TableRow{dividers [50], width 91, first, header, lines}
[5,6) " " NSFont=DejaVu Sans 15pt bold; NSParagraphStyle={before 4, after 4}; varneHiddenMarker=true; varneTableRow=TableRow{dividers [50], width 91, first, header, lines}
[6,7) "b" NSFont=DejaVu Sans 15pt bold; NSParagraphStyle={before 4, after 4}; varneTableRow=TableRow{dividers [50], width 91, first, header, lines}
[7,8) " " NSFont=DejaVu Sans 15pt bold; NSParagraphStyle={before 4, after 4}; varneHiddenMarker=true; varneTableRow=TableRow{dividers [50], width 91, first, header, lines}
[8,9) "|" NSFont=DejaVu Sans 15pt bold; NSParagraphStyle={before 4, after 4}; varneHiddenMarker=true; varneTableCellPad=22; varneTableRow=TableRow{dividers [50], width 91, first, header, lines}
[10,18) "|---|---" NSFont=Sans Serif 1pt; NSParagraphStyle={minimumLineHeight 1, maximumLineHeight 1}; varneHiddenMarker=true; varneTableRow=TableRow{dividers [50], width 91, lines}
[18,19) "|" NSFont=Sans Serif 1pt; NSParagraphStyle={minimumLineHeight 1, maximumLineHeight 1}; varneEmptyBlockAnchor=true; varneHiddenMarker=true; varneTableHeaderRule=rule; varneTableRow=TableRow{dividers [50], width 91, lines}
[20,21) "|" NSParagraphStyle={before 4, after 4}; varneHiddenMarker=true; varneTableCellPad=8; varneTableRow=TableRow{dividers [50], width 91, last, lines}
[21,22) " " NSParagraphStyle={before 4, after 4}; varneHiddenMarker=true; varneTableRow=TableRow{dividers [50], width 91, last, lines}
[22,23) "c" NSParagraphStyle={before 4, after 4}; varneTableRow=TableRow{dividers [50], width 91, last, lines}
[23,24) " " NSParagraphStyle={before 4, after 4}; varneHiddenMarker=true; varneTableRow=TableRow{dividers [50], width 91, last, lines}
[24,25) "|" NSParagraphStyle={before 4, after 4}; varneHiddenMarker=true; varneTableCellPad=46; varneTableRow=TableRow{dividers [50], width 91, last, lines}
[25,26) " " NSParagraphStyle={before 4, after 4}; varneHiddenMarker=true; varneTableRow=TableRow{dividers [50], width 91, last, lines}
[26,27) "d" NSParagraphStyle={before 4, after 4}; varneTableRow=TableRow{dividers [50], width 91, last, lines}
[27,28) " " NSParagraphStyle={before 4, after 4}; varneHiddenMarker=true; varneTableRow=TableRow{dividers [50], width 91, last, lines}
[28,29) "|" NSParagraphStyle={before 4, after 4}; varneHiddenMarker=true; varneTableCellPad=27; varneTableRow=TableRow{dividers [50], width 91, last, lines}
)~"));
}

TEST(TableGrid, ShortRowsPadAcrossTheirMissingColumns)
{
    // Column widths 24, 42 and 24; the body row stops after its first cell.
    const Grid g = grid(QStringLiteral("| a | b | c |\n|---|---|---|\n| x |\n"), 3, stub({{"b", 40}}));
    ASSERT_TRUE(g.applied);
    // Three columns, two insets of 8 and two gaps of 18 make 142.
    EXPECT_EQ(g.row(0)->width, 24 + 42 + 24 + 16 + 36);
    // The second column starts at 8 + 24 + 18 = 50 and the third at 50 + 42 + 18 = 110; each
    // divider lies 9 before.
    EXPECT_EQ(g.row(0)->dividers, (QList<double>{41, 101}));
    // The last pipe in the text closes the short body row, so its pad has to cover both missing
    // columns.
    const qsizetype trailing = g.text.lastIndexOf(u'|');
    // The rest of the first column, each missing column with its gap, then the inset: 129.
    EXPECT_EQ(g.pad(trailing), (24 - 5) + (42 + 18) + (24 + 18) + 8);
    // The line break at the end of the text must not count as another row, or this one would not
    // be the last.
    EXPECT_TRUE(g.row(trailing)->isLast);
    EXPECT_FALSE(g.row(0)->isLast);
}

// The stub would answer 5 for an empty text. The pad of 32 at the trailing pipe shows that the
// empty cell counted as 0; a width of 5 would give 27.
TEST(TableGrid, EmptyCellsMeasureNothing)
{
    const Grid g = grid(QStringLiteral("| a |  |\n|---|---|\n"), 2, stub({{"a", 50}}));
    ASSERT_TRUE(g.applied);
    // Columns 52 and 24; the header is the last row.
    EXPECT_EQ(g.row(0)->width, 52 + 24 + 16 + 18);
    // With only a delimiter below it, the header has to close the frame as well as open it.
    EXPECT_TRUE(g.row(0)->isLast && g.row(0)->isFirst && g.row(0)->isHeader);
    // The column is 52, that is 50 plus the slack of 2, so 2 are left to fill before the gap.
    EXPECT_EQ(g.pad(4), 52 - 50 + 18);
    EXPECT_EQ(g.pad(7), 24 + 8);
}

TEST(TableGrid, RowsWithAndWithoutLeadingPipesLineUp)
{
    // The header has no leading pipe: the paragraph indent insets it. The body row has one: its pad
    // insets it, and its paragraph carries no indent, so both cells start 8 points in.
    const Grid g = grid(QStringLiteral("a | b\n--|--\n| c | d |\n  e | f"), 2, stub({}));
    ASSERT_TRUE(g.applied);
    // Cells are 5 wide in columns of 24, so a pad between cells is 24 - 5 + 18 = 37 and one at a
    // trailing pipe is 24 - 5 + 8 = 27. The first and last rows end with their last cell and have
    // no such trailing pad. The two blanks before `e` are hidden without a pad, since the indent
    // already insets that row.
    EXPECT_EQ(g.dump({AttributeKey::paragraphStyle, Key::varneTableCellPad, Key::varneHiddenMarker}).toStdString(),
              golden(R"~(
[0,1) "a" NSParagraphStyle={firstLineHeadIndent 8, headIndent 8, before 4, after 4}
[1,2) " " NSParagraphStyle={firstLineHeadIndent 8, headIndent 8, before 4, after 4}; varneHiddenMarker=true
[2,3) "|" NSParagraphStyle={firstLineHeadIndent 8, headIndent 8, before 4, after 4}; varneHiddenMarker=true; varneTableCellPad=37
[3,4) " " NSParagraphStyle={firstLineHeadIndent 8, headIndent 8, before 4, after 4}; varneHiddenMarker=true
[4,5) "b" NSParagraphStyle={firstLineHeadIndent 8, headIndent 8, before 4, after 4}
[6,11) "--|--" NSParagraphStyle={minimumLineHeight 1, maximumLineHeight 1}; varneHiddenMarker=true
[12,13) "|" NSParagraphStyle={before 4, after 4}; varneHiddenMarker=true; varneTableCellPad=8
[13,14) " " NSParagraphStyle={before 4, after 4}; varneHiddenMarker=true
[14,15) "c" NSParagraphStyle={before 4, after 4}
[15,16) " " NSParagraphStyle={before 4, after 4}; varneHiddenMarker=true
[16,17) "|" NSParagraphStyle={before 4, after 4}; varneHiddenMarker=true; varneTableCellPad=37
[17,18) " " NSParagraphStyle={before 4, after 4}; varneHiddenMarker=true
[18,19) "d" NSParagraphStyle={before 4, after 4}
[19,20) " " NSParagraphStyle={before 4, after 4}; varneHiddenMarker=true
[20,21) "|" NSParagraphStyle={before 4, after 4}; varneHiddenMarker=true; varneTableCellPad=27
[22,24) "  " NSParagraphStyle={firstLineHeadIndent 8, headIndent 8, before 4, after 4}; varneHiddenMarker=true
[24,25) "e" NSParagraphStyle={firstLineHeadIndent 8, headIndent 8, before 4, after 4}
[25,26) " " NSParagraphStyle={firstLineHeadIndent 8, headIndent 8, before 4, after 4}; varneHiddenMarker=true
[26,27) "|" NSParagraphStyle={firstLineHeadIndent 8, headIndent 8, before 4, after 4}; varneHiddenMarker=true; varneTableCellPad=37
[27,28) " " NSParagraphStyle={firstLineHeadIndent 8, headIndent 8, before 4, after 4}; varneHiddenMarker=true
[28,29) "f" NSParagraphStyle={firstLineHeadIndent 8, headIndent 8, before 4, after 4}
)~"));
}

// The widths are keyed by visible text, so the measurer has to be asked for `x|y` and `a|b`,
// without backslash or backticks. Were those pipes taken as separators, the header would have four
// cells for two columns and apply would refuse it.
TEST(TableGrid, EscapedAndCodePipesStayInTheirCell)
{
    QMap<QString, double> widths{{"x|y", 40}, {"a|b", 30}};
    const Grid g = grid(QStringLiteral("| x\\|y | `a|b` |\n|---|---|\n"), 2, stub(widths));
    ASSERT_TRUE(g.applied);
    // 40 + 2 and 30 + 2, then the insets and one gap: 108.
    EXPECT_EQ(g.row(0)->width, 42 + 32 + 16 + 18);
    // The backslash is hidden but the backticks are still visible, because apply hides only
    // escapes, gaps and the delimiter row. Of the delimiter line just its line break is left.
    EXPECT_EQ(AttributeDump::visibleText(g.store, g.text), QStringLiteral("x|y`a|b`\n\n"));
}

// One refusal each for a missing delimiter row, a column count of zero and a body row with a cell
// too many, then the width limit.
TEST(TableGrid, RefusesWhatItCannotLayOut)
{
    const TableGrid::TextMeasurer measurer = stub({{"wide", 136}});
    EXPECT_FALSE(grid(QStringLiteral("| a | b |"), 2, measurer).applied);
    EXPECT_FALSE(grid(QStringLiteral("| a | b |\n|---|---|"), 0, measurer).applied);
    EXPECT_FALSE(grid(QStringLiteral("| a | b |\n|---|---|\n| c | d | e |"), 2, measurer).applied);

    // 138 + 138 + 16 + 18 = 310 wide.
    const QString wide = QStringLiteral("| wide | wide |\n|---|---|");
    const Grid refused = grid(wide, 2, measurer, 300);
    EXPECT_FALSE(refused.applied);
    // A refused table leaves the store as it began: a single run without attributes.
    EXPECT_EQ(refused.store.runs().size(), 1u);
    EXPECT_TRUE(refused.store.runs().front().attributes.isEmpty());
    // A limit equal to the table's width is enough.
    EXPECT_TRUE(grid(wide, 2, measurer, 310).applied);
    // 120 is the floor itself, and only limits above it apply, so this much wider table is still
    // laid out.
    EXPECT_TRUE(grid(wide, 2, measurer, 120).applied);
}

// The stored font differs from `cellFont` in family and size, so a layout that used the fallback
// by mistake would fail here.
TEST(TableGrid, HeaderIsBoldAndBodyCellsAreMeasuredInTheirOwnFont)
{
    const QString text = QStringLiteral("| a |\n|---|\n| b |");
    AttributeStore store(text.size());
    const QFont stored = FontPoints::make(QStringLiteral("DejaVu Serif"), 12);
    store.addAttribute(AttributeKey::font, stored, {0, text.size()});
    // Records each call in order. The expected list thus also shows that the header comes first,
    // that each cell is measured once and that the delimiter row is not measured.
    QList<std::pair<QString, QFont>> measured;
    const auto measurer = [&](const QString &cell, const QFont &font) {
        measured.append({cell, font});
        return 10.0;
    };
    ASSERT_TRUE(TableGrid::apply({0, text.size()}, 1, store, text, cellFont, rule, lines, std::nullopt, measurer));
    QFont bold = stored;
    bold.setWeight(QFont::Bold);
    EXPECT_EQ(measured, (QList<std::pair<QString, QFont>>{{"a", bold}, {"b", stored}}));
    // Offset 2 is the header's `a`: the bold font is written to the store, not just used for
    // measuring.
    EXPECT_EQ(store.font(2), bold);
    // Body rows keep the font they had.
    EXPECT_EQ(store.font(text.indexOf(u'b')), stored);
}

// Cell widths are kept between restyles: each answer is the width of that text in that font,
// however the texts and fonts come and go.
TEST(TableGrid, KeptWidthsAnswerForTheirOwnFont)
{
    QFont bold = FontPoints::make(QStringLiteral("DejaVu Sans"), 15);
    bold.setWeight(QFont::Bold);
    // Differs from the first font in letter spacing alone, so a cache that went by family, size
    // and weight would mix up their widths.
    QFont spaced = FontPoints::make(QStringLiteral("DejaVu Sans"), 15);
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    const QList<QFont> fonts = {FontPoints::make(QStringLiteral("DejaVu Sans"), 15), bold, spaced,
                                FontPoints::make(QStringLiteral("DejaVu Sans"), 21),
                                FontPoints::make(QStringLiteral("DejaVu Sans Mono"), 15)};
    // `cell` and `Cell` must not share an entry either.
    const QStringList texts = {QStringLiteral("cell"), QStringLiteral("Cell"), QStringLiteral("a longer cell"),
                               QStringLiteral("\u00E9t\u00E9")};
    // Five fonts fit among the eight that are kept, so the second round is answered from the
    // widths the first one stored.
    for (int round = 0; round < 2; ++round) {
        for (const QFont &font : fonts) {
            for (const QString &text : texts)
                EXPECT_EQ(TableGrid::measure(text, font), QFontMetricsF(font).horizontalAdvance(text))
                    << text.toStdString() << ' ' << font.toString().toStdString();
        }
    }
    // More fonts than are kept, then the first again.
    for (int size = 10; size < 22; ++size)
        TableGrid::measure(texts[0], FontPoints::make(QStringLiteral("DejaVu Sans"), size));
    // Twelve sizes have pushed the bold font out, so its width is measured anew and has to come
    // out the same.
    EXPECT_EQ(TableGrid::measure(texts[2], bold), QFontMetricsF(bold).horizontalAdvance(texts[2]));
}
