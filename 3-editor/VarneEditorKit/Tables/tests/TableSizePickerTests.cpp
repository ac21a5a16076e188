#include "VarneEditorKit/TextView/EditorTextEdit.h"
#include "VarneEditorKit/Tables/TableSizePicker.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

TEST(TableSizePicker, PointsStandForColumnsAndRows)
{
    const struct {
        QPointF point;
        std::optional<std::pair<int, int>> selection;
    } cases[] = {
        {{11.9, 20}, std::nullopt},               // left margin
        {{12, 12}, std::pair{1, 2}},              // the top-left cell stands for a header and one body row
        {{12 + 20.9, 12 + 21}, std::pair{1, 2}},  // the gap belongs to the cell before it
        {{12 + 21, 12 + 2 * 21}, std::pair{2, 3}},
        {{12 + 7 * 21 + 17, 12 + 7 * 21 + 17}, std::pair{8, 8}},
        {{12 + 8 * 21, 20}, std::nullopt},        // right of the grid
        {{20, 182}, std::nullopt},                // the label
    };
    for (const auto &c : cases)
        EXPECT_EQ(TableSizeGrid::cellAt(c.point), c.selection) << c.point.x() << "," << c.point.y();
}

TEST(TableSizePicker, KeysMoveWithinTheGridAndChooseOrCancel)
{
    TableSizeGrid grid;
    EXPECT_EQ(grid.size(), QSize(189, 213));
    std::optional<std::pair<int, int>> chosen;
    int cancelled = 0;
    grid.choose = [&](int columns, int rows) { chosen = {columns, rows}; };
    grid.cancel = [&] { ++cancelled; };
    grid.show();
    EXPECT_EQ(grid.accessibleDescription(), "3 columns, 3 rows");
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(&grid, Qt::Key_Up);
        QTest::keyClick(&grid, Qt::Key_Left);
    }
    EXPECT_EQ(std::pair(grid.columns(), grid.rows()), std::pair(1, 2));
    EXPECT_EQ(TableSizeGrid::label(1, 2), QStringLiteral("1 column \u00D7 2 rows"));
    EXPECT_EQ(grid.accessibleDescription(), "1 columns, 2 rows");
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(&grid, Qt::Key_Down);
        QTest::keyClick(&grid, Qt::Key_Right);
    }
    EXPECT_EQ(std::pair(grid.columns(), grid.rows()), std::pair(8, 8));
    QTest::keyClick(&grid, Qt::Key_Enter);
    EXPECT_EQ(chosen, std::pair(8, 8));
    QTest::keyClick(&grid, Qt::Key_Escape);
    EXPECT_EQ(cancelled, 1);
    // A click below the cells chooses nothing.
    chosen.reset();
    QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint(30, 190));
    EXPECT_FALSE(chosen);
    QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint(12 + 21 * 2 + 3, 12 + 21 * 3 + 3));
    EXPECT_EQ(chosen, std::pair(3, 4));
}

TEST(TableSizePicker, AViewOffScreenGetsTheDefaultAtOnce)
{
    EditorTextEdit view;
    std::optional<std::pair<int, int>> answer;
    EXPECT_EQ(TableSizePicker::present(view, [&](int columns, int rows) { answer = {columns, rows}; }), nullptr);
    EXPECT_EQ(answer, std::pair(3, 3));
}

// The picker is a window of its own, yet it takes the colours of the page it opens over, also
// those the view inherits from its window: on a black page its "3 columns × 3 rows" shows.
TEST(TableSizePicker, TheLabelTakesThePagesInk)
{
    QWidget window;
    QPalette page = window.palette();
    page.setColor(QPalette::Window, Qt::black);
    page.setColor(QPalette::Base, Qt::black);
    page.setColor(QPalette::Text, QColor(237, 237, 232));
    page.setColor(QPalette::PlaceholderText, QColor(130, 130, 128));
    window.setPalette(page);
    auto *view = new EditorTextEdit(&window);
    QPalette own = view->palette(); // the view sets some roles itself, as the editor does
    own.setColor(QPalette::Text, QColor(237, 237, 232));
    view->setPalette(own);
    window.resize(600, 500);
    view->resize(600, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPointer<TableSizeGrid> grid = TableSizePicker::present(*view, {});
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->palette().color(QPalette::PlaceholderText), QColor(130, 130, 128));
    const QImage image = grid->grab().toImage();
    int ink = 0;
    for (int y = 182; y < 182 + TableSizeGrid::labelHeight && y < image.height(); ++y)
        for (int x = TableSizeGrid::margin; x < image.width(); ++x)
            ink += qGray(image.pixel(x, y)) > 60;
    EXPECT_GT(ink, 10) << "no label drawn on the black page";
    grid->close();
}
