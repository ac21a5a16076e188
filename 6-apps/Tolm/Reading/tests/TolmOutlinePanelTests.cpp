/*
 * Checks the outline panel: filtering, moving the highlight, picking by key, mouse or
 * accessibility action, and the look and height of its rows. The panel reports through two
 * callbacks, one for a picked heading and one for a wish to close, and the helper struct records
 * both. Keys are sent to the panel's text field, which handles typing and movement alike. Item ids
 * are positions in the unfiltered list, so a pick can be told apart from the row it was made on.
 */
#include "Tolm/Reading/TolmOutlinePanel.h"

#include "TestSupport.h"

#include <QAccessible>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The id is the size of the list before the append, so ids run 0, 1, 2. The text ranges are
// fillers, ten apart and five long.
QList<MarkdownOutlineItem> items(const QList<std::pair<int, QString>> &headings)
{
    QList<MarkdownOutlineItem> result;
    for (const auto &[level, title] : headings)
        result.append({int(result.size()), level, title, TextRange{result.size() * 10, 5}});
    return result;
}

// The callbacks hold a pointer to this struct, so it must stay where it was built. The two records
// are declared before the panel so that they exist before it and outlive it.
struct Panel {
    QList<int> picked;
    int closed = 0;
    TolmOutlinePanel panel;
    explicit Panel(const QList<MarkdownOutlineItem> &list)
        : panel(list, TolmTheme::paper, [this](const MarkdownOutlineItem &item) { picked.append(item.id); },
                [this] { ++closed; })
    {
        panel.show();
    }
    void key(Qt::Key key) { QTest::keyClick(panel.field(), key); }
};

} // namespace

TEST(OutlinePanel, WithoutHeadingsOnlyTheHeader)
{
    Panel p({});
    EXPECT_EQ(p.panel.placeholder(), QStringLiteral("No headings in this file"));
    EXPECT_EQ(p.panel.field()->placeholderText(), QStringLiteral("No headings in this file"));
    EXPECT_EQ(p.panel.listHeight(), 0);
    // With no rows there is nothing to highlight or pick, so these keys must pass without effect.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Down, Qt::Key_Up})
        p.key(key);
    EXPECT_TRUE(p.picked.isEmpty());
    EXPECT_EQ(p.closed, 0);
    p.key(Qt::Key_Escape);
    EXPECT_EQ(p.closed, 1);
    // With no heading to measure from, the base level falls back to 1.
    EXPECT_EQ(p.panel.baseLevel(), 1);
}

TEST(OutlinePanel, FilterMovesAndPicks)
{
    Panel p(items({{1, QStringLiteral("Alpha")}, {2, QStringLiteral("Beta")}, {2, QStringLiteral("Alphabet")}}));
    EXPECT_EQ(p.panel.field()->placeholderText(), QStringLiteral("Jump to heading"));
    // Wraps both ways.
    p.key(Qt::Key_Up);
    // The highlight starts on row 0, so one step up lands on the last of the three rows.
    EXPECT_EQ(p.panel.highlighted(), 2);
    p.key(Qt::Key_Down);
    EXPECT_EQ(p.panel.highlighted(), 0);
    // Leaves row 0, so that the reset checked next can be seen.
    p.key(Qt::Key_Down);
    // Typing resets the highlight to the first visible row.
    QTest::keyClicks(p.panel.field(), QStringLiteral("  alpha "));
    EXPECT_EQ(p.panel.highlighted(), 0);
    // Case and the spaces around the query do not count: "Alpha" and "Alphabet" match, "Beta" does
    // not.
    ASSERT_EQ(p.panel.visibleRows().size(), 2);
    p.key(Qt::Key_Down);
    p.key(Qt::Key_Return);
    // The pick was made on visible row 1, which is "Alphabet", id 2 in the full list.
    EXPECT_EQ(p.picked, QList<int>{2});
    // Nothing matches: no list, Return does nothing.
    p.panel.setQuery(QStringLiteral("zzz"));
    EXPECT_EQ(p.panel.listHeight(), 0);
    p.key(Qt::Key_Return);
    EXPECT_EQ(p.picked.size(), 1);
    // The panel never closes itself.
    EXPECT_EQ(p.closed, 0);
}

TEST(OutlinePanel, ClickPicksTheRow)
{
    Panel p(items({{1, QStringLiteral("One")}, {1, QStringLiteral("Two")}}));
    auto *scroll = p.panel.findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    // The rows start 4 points down, so one and a half row heights further is the middle of the
    // second row.
    QTest::mouseClick(scroll->widget(), Qt::LeftButton, {}, QPoint(40, int(4 + 1.5 * TolmOutlinePanel::rowHeight)));
    EXPECT_EQ(p.picked, QList<int>{1});
    EXPECT_EQ(p.panel.highlighted(), 1);
}

// Each drawn row reads out as a button named by its heading, valued and described by its level, and follows
// the filter; pressing it picks the row.
TEST(OutlinePanel, RowsAreAccessibleButtons)
{
    Panel p(items({{1, QStringLiteral("Opening")}, {2, QStringLiteral("Middle part")}, {3, QStringLiteral("End")}}));
    auto *scroll = p.panel.findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(scroll->widget());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 3);
    const char *levels[] = {"Heading level 1", "Heading level 2", "Heading level 3"};
    const char *titles[] = {"Opening", "Middle part", "End"};
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface *row = list->child(i);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->role(), QAccessible::Button);
        EXPECT_EQ(row->text(QAccessible::Name), QString::fromUtf8(titles[i]));
        EXPECT_EQ(row->text(QAccessible::Value), QString::fromUtf8(levels[i]));
        // What a screen reader hears beside the title over AT-SPI, which carries no button value.
        EXPECT_EQ(row->text(QAccessible::Description), QString::fromUtf8(levels[i]));
        EXPECT_EQ(row->parent(), list);
        EXPECT_EQ(list->indexOfChild(row), i);
    }
    // Both calls use screen coordinates, so the centre of a row must lead back to that row.
    const QRect second = list->child(1)->rect();
    EXPECT_EQ(list->childAt(second.center().x(), second.center().y()), list->child(1));

    p.panel.setQuery(QStringLiteral("end"));
    // The same list interface is used as before the filter: it must report the rows of the moment,
    // not those it had when first asked.
    ASSERT_EQ(list->childCount(), 1);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("End"));
    list->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The one row left is child 0, yet the pick carries id 2 from the full list.
    EXPECT_EQ(p.picked, QList<int>{2});
}

TEST(OutlinePanel, LevelsRelativeToTheShallowest)
{
    const OrvelWritingPalette palette = TolmTheme(TolmTheme::paper).palette();
    Panel p(items({{2, QStringLiteral("a")}, {3, QStringLiteral("b")}, {4, QStringLiteral("c")}}));
    EXPECT_EQ(p.panel.baseLevel(), 2);
    const QList<MarkdownOutlineItem> rows = p.panel.visibleRows();
    // Each level below the shallowest adds 14 points. The base here is 2, so level 4 is two steps
    // in, which gives 28.
    const double indents[] = {0, 14, 28}; // plus the 12-point inset: 12, 26, 40
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p.panel.rowIndent(rows[i]), indents[i]);
    // Weight and colour go by the distance from the base level as well: the top level is semibold,
    // one below is plain ink and two below is secondary.
    EXPECT_TRUE(p.panel.rowIsSemibold(rows[0]));
    EXPECT_FALSE(p.panel.rowIsSemibold(rows[1]));
    EXPECT_EQ(p.panel.rowColour(rows[1]), palette.ink);
    EXPECT_EQ(p.panel.rowColour(rows[2]), palette.secondary);
}

TEST(OutlinePanel, AccentsAreIgnoredAndTheFirstMatchMarked)
{
    Panel p(items({{1, QStringLiteral("Résumé of the résumé")}, {1, QStringLiteral("Other")}}));
    p.panel.setQuery(QStringLiteral("resume"));
    ASSERT_EQ(p.panel.visibleRows().size(), 1);
    const auto mark = p.panel.marked(QStringLiteral("Résumé of the résumé"));
    ASSERT_TRUE(mark);
    // The word occurs twice, but the mark is the first occurrence, as start and length.
    EXPECT_EQ(*mark, std::make_pair(qsizetype(0), qsizetype(6)));
    // Decomposed accents are part of the match.
    const auto decomposed = p.panel.marked(QStringLiteral("Re\u0301sume\u0301!"));
    ASSERT_TRUE(decomposed);
    // Each accent is a character of its own here, so the six letters take eight places; the
    // exclamation mark stays outside.
    EXPECT_EQ(*decomposed, std::make_pair(qsizetype(0), qsizetype(8)));
}

TEST(OutlinePanel, ListHeight)
{
    // A row takes 25 and the insets 8 together: 4 rows give 108. Thirteen rows would need 333, so
    // the height stops at 320 and the list scrolls.
    const struct {
        int rows;
        int height;
    } cases[] = {{1, 33}, {4, 108}, {12, 308}, {13, 320}, {40, 320}};
    for (const auto &c : cases) {
        QList<std::pair<int, QString>> headings;
        for (int i = 0; i < c.rows; ++i)
            headings.append({1, QStringLiteral("H%1").arg(i)});
        Panel p(items(headings));
        EXPECT_EQ(p.panel.listHeight(), c.height) << c.rows;
    }
}

// A long outline draws only what its list shows: wherever the list is scrolled, every row in
// sight is drawn.
TEST(OutlinePanel, EveryRowInSightOfALongOutlineIsDrawn)
{
    QList<std::pair<int, QString>> headings;
    for (int i = 0; i < 600; ++i)
        headings.append({1 + i % 3, QStringLiteral("Heading %1").arg(i)});
    Panel p(items(headings));
    auto *scroll = p.panel.findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    const QColor page = TolmTheme(TolmTheme::paper).palette().page;
    // Draws the panel once and walks through all the rows, working out from the scroll offset
    // where each one should be and looking for ink there.
    const auto rowsInSightDrawn = [&] {
        const QImage image = p.panel.grab().toImage();
        const QRect viewport = TestSupport::rectIn(&p.panel, scroll->viewport());
        const int offset = scroll->verticalScrollBar()->value();
        int rows = 0;
        for (int row = 0; row < 600; ++row) {
            const int top = viewport.top() + int(4 + row * TolmOutlinePanel::rowHeight) - offset;
            const QRect band(viewport.left(), top, viewport.width(), int(TolmOutlinePanel::rowHeight));
            // Rows cut off by an edge are skipped, because the visible strip of one may hold no
            // part of its text.
            if (!viewport.contains(band))
                continue;
            ++rows;
            if (TestSupport::inkPixels(image, band, page) == 0)
                return testing::AssertionFailure() << "row " << row << " at offset " << offset;
        }
        // Without a least number of rows, a mistake in the geometry that finds none in sight would
        // pass as success.
        return rows > 5 ? testing::AssertionSuccess() : testing::AssertionFailure() << rows << " rows in sight";
    };
    EXPECT_TRUE(rowsInSightDrawn());
    // From the first row a step up wraps round to the end, which scrolls the list all the way
    // down.
    p.key(Qt::Key_Up); // to the last row
    ASSERT_EQ(p.panel.highlighted(), 599);
    ASSERT_GT(scroll->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(rowsInSightDrawn());
    // 300 steps up from row 599 reach row 299, so the last check is made in the middle of the
    // list.
    for (int i = 0; i < 300; ++i)
        p.key(Qt::Key_Up);
    EXPECT_TRUE(rowsInSightDrawn());
}
