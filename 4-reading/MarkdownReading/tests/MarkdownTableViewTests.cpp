/*
 * Builds small tables in memory, hands them to the table view, and checks what it draws and which
 * child widgets it makes. The first test renders the view into a white image and reads single
 * pixels; the other two look at the grid from cells(), where row 0 is the header when the table
 * has one. A cell counts as plain text when it casts to ReadingText, and as something else when
 * the cast gives null. The image test depends on the view being resized to its own height for the
 * width before it is rendered.
 */
#include "MarkdownReading/MarkdownTableView.h"
#include "MarkdownReading/ReadingText.h"

#include "Platform/FontPoints.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

MarkdownTable table(QStringList header, QList<QStringList> rows, QList<MarkdownTable::Alignment> alignments = {})
{
    MarkdownTable t;
    t.header = std::move(header);
    t.rows = std::move(rows);
    t.alignments = std::move(alignments);
    return t;
}

QFont font()
{
    return FontPoints::make(QStringLiteral("DejaVu Sans"), 15);
}

ReadingText *textCell(QWidget *cell)
{
    // Null for any other kind of widget, which is how the tests tell a linked cell from a text
    // cell.
    return qobject_cast<ReadingText *>(cell);
}

// Rows of the picture that are mostly the rule colour: ink at 12% over white is light grey.
int ruleRows(const QImage &image)
{
    int rules = 0;
    bool inRule = false;
    // The two outermost pixel rows at the top and bottom are skipped, so nothing drawn at the very
    // edge is counted.
    for (int y = 2; y < image.height() - 2; ++y) {
        const QColor c = image.pixelColor(image.width() / 2 + 1, y);
        // Black at 12% over white comes to about 224 of 255, inside the window of 180 to 250;
        // white and solid text fall outside it.
        const bool grey = c.lightness() < 250 && c.lightness() > 180;
        // A second sample near the left must be grey too, so the soft edge of a letter at one
        // point does not pass for a rule.
        const QColor left = image.pixelColor(30, y);
        const bool across = grey && left.lightness() < 250 && left.lightness() > 180;
        // Counted only on entering a grey run, so a rule two pixels thick is still one.
        if (across && !inRule)
            ++rules;
        inRule = across;
    }
    return rules;
}

} // namespace

TEST(MarkdownTableView, RulesAndHeaderShade)
{
    // Rules stand between rows, the header included: a header and three body rows give 3, two body
    // rows without a header give 1, and a single row gives 0.
    const struct {
        MarkdownTable table;
        int rules;
    } cases[] = {
        {table({QStringLiteral("a"), QStringLiteral("b")}, {{QStringLiteral("1"), QStringLiteral("2")}}), 1},
        {table({QStringLiteral("a"), QStringLiteral("b")},
               {{QStringLiteral("1"), QStringLiteral("2")}, {QStringLiteral("3"), QStringLiteral("4")},
                {QStringLiteral("5"), QStringLiteral("6")}}),
         3},
        {table({}, {{QStringLiteral("1")}, {QStringLiteral("2")}}), 1},
        {table({}, {{QStringLiteral("1")}}), 0},
    };
    for (const auto &c : cases) {
        MarkdownTableView view(c.table, Qt::black, font(), {}, false);
        view.resize(300, view.heightForWidth(300));
        QImage image(view.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        // DrawChildren alone leaves out the window background, so the white fill shows wherever
        // the view paints nothing and an unshaded row reads as 255.
        view.render(&image, {}, {}, QWidget::DrawChildren);
        EXPECT_EQ(view.hasHeader(), !c.table.header.isEmpty());
        EXPECT_EQ(ruleRows(image), c.rules) << c.table.rows.size() << " rows";
        // The header row is shaded, a body row is not.
        const QList<QRectF> frames = view.rowFrames();
        const QColor first = image.pixelColor(4, int(frames.first().center().y()));
        EXPECT_EQ(first.lightness() < 255, view.hasHeader());
    }
}

TEST(MarkdownTableView, CellsTextWeightAndAlignment)
{
    using A = MarkdownTable::Alignment;
    // The body rows have three, two and four cells against three columns, so one is short and one
    // is over-long.
    const MarkdownTable t = table({QStringLiteral("L"), QStringLiteral("C"), QStringLiteral("R")},
                                  {{QStringLiteral("a\\|b"), QStringLiteral("**x**"), QStringLiteral("z")},
                                   {QStringLiteral("short"), QStringLiteral("row")},
                                   {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}},
                                  {A::left, A::centre, A::right});
    MarkdownTableView view(t, Qt::black, font(), {}, false);
    view.resize(600, view.heightForWidth(600));
    view.show();
    ASSERT_EQ(view.cells().size(), 4);
    EXPECT_EQ(textCell(view.cells()[1][0])->text().text(), QStringLiteral("a|b"));
    EXPECT_EQ(textCell(view.cells()[0][0])->style().font.weight(), QFont::DemiBold);
    EXPECT_EQ(textCell(view.cells()[1][0])->style().font.weight(), QFont::Normal);
    for (const QList<QWidget *> &row : view.cells()) {
        // A fourth cell has no alignment of its own and falls back to left.
        for (qsizetype c = 0; c < row.size(); ++c)
            EXPECT_EQ(textCell(row[c])->style().alignment,
                      c == 1 ? Qt::AlignHCenter : c == 2 ? Qt::AlignRight : Qt::AlignLeft);
    }
    // A short row shows its own cells, sharing the row's width.
    ASSERT_EQ(view.cells()[2].size(), 2);
    // Two cells share 600, so each gets 300, of which 18 is not the cell widget's own.
    EXPECT_EQ(view.cells()[2][0]->width(), 300 - 18);
    EXPECT_EQ(view.cells()[3].size(), 4);
}

TEST(MarkdownTableView, LinkedCellsOnlyForLinks)
{
    const MarkdownTable t = table({QStringLiteral("h")}, {{QStringLiteral("[site](https://example.org)")},
                                                         {QStringLiteral("plain")}},
                                  {MarkdownTable::Alignment::right});
    QList<std::tuple<QString, bool, Qt::Alignment>> asked;
    MarkdownTableView::LinkedCell linked = [&](const AttributedString &text, bool header, Qt::Alignment alignment) {
        asked.append({text.text(), header, alignment});
        return new QWidget;
    };
    MarkdownTableView with(t, Qt::black, font(), {}, false, linked);
    // Of the three cells only the one with a link reaches the callback.
    ASSERT_EQ(asked.size(), 1);
    // The callback gets the link's label, not its address, along with the column's alignment.
    EXPECT_EQ(asked.first(), std::make_tuple(QStringLiteral("site"), false, Qt::Alignment(Qt::AlignRight)));
    EXPECT_EQ(textCell(with.cells()[1][0]), nullptr);
    EXPECT_NE(textCell(with.cells()[2][0]), nullptr);

    MarkdownTableView without(t, Qt::black, font(), {}, false);
    // With no callback, a linked cell is an ordinary text cell.
    EXPECT_NE(textCell(without.cells()[1][0]), nullptr);

    // The restyle sees every cell's inline text.
    QStringList restyled;
    // The restyle has run for each cell by the time the constructor returns, header first and then
    // row by row, and the comparison depends on that order.
    MarkdownTableView styledView(t, Qt::black, font(), [&](const AttributedString &text) {
        restyled << text.text();
        return text;
    }, false);
    EXPECT_EQ(restyled, (QStringList{QStringLiteral("h"), QStringLiteral("site"), QStringLiteral("plain")}));
}
