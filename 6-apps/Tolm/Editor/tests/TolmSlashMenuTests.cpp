/*
 * Exercises the slash menu as real widgets: where its panel opens, how the list scrolls and draws,
 * and how mouse and keys share one highlight. A host window with a focused line edit provides the
 * caret rectangle and the focus that the menu must leave alone. Calling show() opens the panel or
 * refreshes the open one, while the menu's state keeps query, highlight and theme and drives the
 * list directly. The host is created before the menu in each test, since the panel is a child of
 * the host's window.
 */
#include "Tolm/Editor/TolmSlashMenu.h"

#include "Tolm/Editor/TolmSlashList.h"

#include "TestSupport.h"
#include "UIComponents/WindowCompositing.h"
#include <QScreen>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A window with a focused line edit standing in for the text view.
struct Host
{
    QWidget window;
    // Owned by the window through Qt's parent link, so it must be declared after the window and
    // needs no delete.
    QLineEdit *editor = new QLineEdit(&window);

    Host()
    {
        window.resize(600, 500);
        window.move(100, 100);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(editor);
        window.show();
        window.activateWindow();
        editor->setFocus();
        // Activation is granted by the window system some time after the request; without this
        // wait the focus checks could run too early.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // In screen coordinates, the same ones cardGeometry() is compared in. The fractional width is
    // that of a thin text caret, so callers truncate to whole pixels.
    QRectF caret() const { return QRectF(window.mapToGlobal(QPoint(40, 60)), QSizeF(1.5, 18)); }
};

// processEvents() alone can leave deleteLater() requests pending until an outer event loop runs.
// Sending them explicitly makes the widgets go now, before the test looks at focus or opens
// another menu.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Mouse events have to go to this child rather than to the list itself. The scroll bar is a child
// widget too and is passed over; null means there was no other.
QWidget *rowsOf(TolmSlashList *list)
{
    // The list area is the list's first child.
    for (QObject *child : list->children())
        if (auto *widget = qobject_cast<QWidget *>(child); widget && !qobject_cast<QScrollBar *>(widget))
            return widget;
    return nullptr;
}

// Delivered straight to the widget and handled before the call returns. The real pointer stays
// where it is.
void moveMouse(QWidget *widget, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace

TEST(TolmSlashMenu, GroupsFormOneRunEach)
{
    const QList<TolmSlashCommand> &all = TolmSlashCommand::all();
    QStringList runs;
    // A name is added only when it differs from the one before, so a group split in two would
    // appear twice in the runs.
    for (const TolmSlashCommand &command : all)
        if (runs.isEmpty() || runs.last() != TolmSlashMenu::group(command))
            runs << TolmSlashMenu::group(command);
    EXPECT_EQ(runs, (QStringList{"Headings", "Blocks", "Insert", "Style", "Callouts"}));
    EXPECT_EQ(TolmSlashMenu::group(all[13]), QStringLiteral("Insert")); // Line break

    TolmSlashState state;
    TolmSlashList list(state);
    QList<int> labelled;
    for (int row = 0; row < 22; ++row)
        if (list.groupLabel(row))
            labelled << row;
    // The first row of each group: headings fill 0 to 2, blocks 3 to 8, inserts 9 to 13, styles 14
    // to 17 and callouts 18 to 21.
    EXPECT_EQ(labelled, (QList<int>{0, 3, 9, 14, 18}));
    EXPECT_EQ(list.groupLabel(9), QStringLiteral("Insert"));
}

TEST(TolmSlashMenu, ListHeights)
{
    TolmSlashState state;
    // A cap, since 22 rows of 28 would need 616. The filtered heights below are plain multiples of
    // 28: 84 for three rows, 224 for eight, 56 for two.
    EXPECT_EQ(TolmSlashMenu::listHeight(state), 268); // full catalogue with labels
    state.update(u"heading");
    EXPECT_EQ(TolmSlashMenu::listHeight(state), 84); // three rows, no labels
    state.update(u"e");
    // With eight matches or fewer the next check would not reach the cap.
    ASSERT_GT(state.commands().size(), 8);
    EXPECT_EQ(TolmSlashMenu::listHeight(state), 224); // at most eight rows, then it scrolls
    state.update(u"list");
    EXPECT_EQ(TolmSlashMenu::listHeight(state), 56);
}

TEST(TolmSlashMenu, ShowsBelowTheCaretWithoutTakingFocus)
{
    Host host;
    TolmSlashMenu menu;
    EXPECT_FALSE(menu.isOpen());
    menu.show(host.caret(), host.editor, QString(), TolmTheme::paper);
    ASSERT_TRUE(menu.isOpen());
    QWidget *panel = menu.panel();
    ASSERT_TRUE(panel && menu.hosting());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isWindow());
    // A top-level window can still have a parent; this one belongs to the host's window.
    EXPECT_EQ(panel->parentWidget(), &host.window);
    const Qt::WindowFlags flags = panel->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::ToolTip); // never a popup: the keyboard stays with the text
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));

    const QRectF caret = host.caret();
    // The card starts 6 below the caret and is 28 taller than its list: 268 + 28 here, and 84 + 28
    // = 112 for the three headings further down.
    EXPECT_EQ(menu.cardGeometry(),
              QRect(QPoint(int(caret.left()), int(caret.bottom()) + 6), QSize(264, 268 + 28)));
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &host.window);
    EXPECT_TRUE(host.editor->hasFocus());

    // A refresh moves and resizes the same panel.
    menu.show(caret.translated(30, 20), host.editor, QStringLiteral("heading"), TolmTheme::paper);
    EXPECT_EQ(menu.panel(), panel);
    EXPECT_EQ(menu.cardGeometry(), QRect(QPoint(int(caret.left()) + 30, int(caret.bottom()) + 26), QSize(264, 112)));

    // Nothing matches: the menu closes.
    menu.show(caret, host.editor, QStringLiteral("zz"), TolmTheme::paper);
    EXPECT_FALSE(menu.isOpen());
    EXPECT_FALSE(menu.hosting());
    menu.close();
    flushDeletes();
    EXPECT_TRUE(host.editor->hasFocus());
}

TEST(TolmSlashMenu, ShadowMarginOnlyWithACompositorAndAboveTheLineWhenBelowHasNoRoom)
{
    Host host;
    const QRect room = host.window.screen()->availableGeometry();
    for (const bool compositing : {false, true}) {
        // Set before the menu opens, because the panel's margin and translucency depend on it.
        WindowCompositing::runningOverride = compositing;
        TolmSlashMenu menu;
        const QRectF caret(room.left() + 40, room.top() + 40, 2, 18);
        menu.show(caret, host.editor, QString(), TolmTheme::paper);
        ASSERT_TRUE(menu.isOpen());
        const QRect card = menu.cardGeometry();
        const int margin = compositing ? 16 : 0;
        EXPECT_EQ(menu.panel()->geometry(), card.adjusted(-margin, -margin, margin, margin)) << compositing;
        EXPECT_EQ(menu.panel()->testAttribute(Qt::WA_TranslucentBackground), compositing);
        // Without a compositor the card's corners are square: rounded ones would show the
        // window's ground outside them.
        auto *list = menu.panel()->findChild<TolmSlashList *>();
        ASSERT_TRUE(list);
        EXPECT_EQ(list->cornerRadius() > 0, compositing);

        // Near the screen's bottom the card stands 6 points above the line.
        const QRectF low(room.left() + 40, room.bottom() - 30, 2, 18);
        menu.show(low, host.editor, QString(), TolmTheme::paper);
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1. With the line's
        // top at 700 the card ends at 693, leaving the six rows 694 to 699 free.
        EXPECT_EQ(menu.cardGeometry().bottom(), int(low.top()) - 6 - 1);
        EXPECT_TRUE(room.contains(menu.cardGeometry()));
        menu.close();
        flushDeletes();
    }
    // The override is shared by the whole process, so later tests would otherwise still see the
    // forced value.
    WindowCompositing::runningOverride.reset();
}

TEST(TolmSlashMenu, HighlightSurvivesReopening)
{
    Host host;
    TolmSlashMenu menu;
    menu.show(host.caret(), host.editor, QString(), TolmTheme::paper);
    // The highlight lives in the menu's state and not in the panel, which is why it outlasts
    // close().
    menu.state().move(5);
    menu.close();
    menu.close(); // harmless without a panel
    flushDeletes();
    menu.show(host.caret(), host.editor, QString(), TolmTheme::paper);
    EXPECT_EQ(menu.state().index(), 5);
    menu.show(host.caret(), host.editor, QStringLiteral("list"), TolmTheme::paper);
    // Only two commands match, so index 5 is pulled back to the last row.
    EXPECT_EQ(menu.state().index(), 1);
    EXPECT_EQ(menu.hosting()->positionText(), QStringLiteral("2 of 2"));
}

TEST(TolmSlashMenu, PositionTextAndPreview)
{
    TolmSlashState state;
    TolmSlashList list(state);
    state.highlight(2);
    EXPECT_EQ(list.positionText(), QStringLiteral("3 of 22"));
    // The sample shows what the entry makes, styled.
    EXPECT_EQ(list.preview().text, QStringLiteral("Heading 3"));
    EXPECT_FALSE(list.preview().formats.isEmpty());
    state.update(u"zz");
    EXPECT_EQ(list.positionText(), QStringLiteral("1 of 0"));
    EXPECT_TRUE(list.preview().text.isEmpty());
    state.update(u"bold");
    EXPECT_EQ(list.preview().text, QStringLiteral("Bold"));
}

TEST(TolmSlashMenu, HighlightedRowScrollsToTheMiddle)
{
    Host host;
    TolmSlashMenu menu;
    menu.show(host.caret(), host.editor, QString(), TolmTheme::paper);
    TolmSlashList *list = menu.hosting();
    QScrollBar *bar = list->scrollBar();
    EXPECT_TRUE(bar->isVisibleTo(list));
    EXPECT_EQ(bar->value(), 0);
    menu.state().highlight(11);
    const QRect row = list->rowRect(11);
    // The tolerance covers rounding: a row from 120 to 147 is exactly centred in 268, yet
    // QRect::center() gives 133 instead of 134.
    EXPECT_NEAR(row.center().y(), 268 / 2, 1);
    // Steps beyond either end stop at the last or first row instead of wrapping round.
    menu.state().move(100);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_LE(list->rowRect(21).bottom(), 268);
    menu.state().move(-100);
    EXPECT_EQ(bar->value(), 0);

    // Three rows fit: nothing scrolls.
    menu.show(host.caret(), host.editor, QStringLiteral("heading"), TolmTheme::paper);
    // The list pointer is still good here, because show() on an open menu keeps its panel.
    EXPECT_FALSE(list->scrollBar()->isVisibleTo(list));
    EXPECT_EQ(list->rowRect(0), QRect(0, 0, 264, 28));
    EXPECT_EQ(list->rowRect(2), QRect(0, 56, 264, 28));
}

TEST(TolmSlashMenu, HoverHighlightsAndClickCommits)
{
    Host host;
    TolmSlashMenu menu;
    int commits = 0;
    std::optional<QString> committed;
    // The title is copied out before close(), and the click is still being delivered to the list's
    // child widget while this runs.
    menu.state().onCommit = [&] {
        ++commits;
        committed = menu.state().highlighted()->title;
        menu.close(); // the text view closes the menu from inside the click
    };
    menu.show(host.caret(), host.editor, QStringLiteral("list"), TolmTheme::paper);
    TolmSlashList *list = menu.hosting();
    QWidget *rows = rowsOf(list);
    ASSERT_TRUE(rows);
    moveMouse(rows, list->rowRect(1).center());
    EXPECT_EQ(menu.state().index(), 1);
    // Keys then win until the pointer enters another row.
    menu.state().move(-1);
    // Still inside row 1, so the highlight that the key step moved to row 0 stays there.
    moveMouse(rows, list->rowRect(1).center() + QPoint(5, 2));
    EXPECT_EQ(menu.state().index(), 0);

    // Row 0 is highlighted at this point, so the click has to highlight row 1 before it commits;
    // otherwise "Bullet list" would come back.
    QTest::mouseClick(rows, Qt::LeftButton, {}, list->rowRect(1).center());
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(committed, QStringLiteral("Numbered list"));
    EXPECT_FALSE(menu.isOpen());
    flushDeletes();
    EXPECT_TRUE(host.editor->hasFocus());
}

TEST(TolmSlashMenu, ThemeRecoloursTheOpenList)
{
    Host host;
    TolmSlashMenu menu;
    menu.show(host.caret(), host.editor, QStringLiteral("list"), TolmTheme::paper);
    TolmSlashList *list = menu.hosting();
    // Row 1 covers y 28 to 55 in this two-row list, and the highlight is on row 0.
    const QPoint inside(130, 40); // a row that is not highlighted, away from its text
    const QColor paper = list->grab().toImage().pixelColor(inside);
    EXPECT_EQ(paper, TolmTheme(TolmTheme::paper).palette().page);
    // The change goes through the state alone; without another show() the open list must repaint
    // in the new colours.
    menu.state().setTheme(TolmTheme::black);
    EXPECT_EQ(menu.panel(), menu.hosting()->parentWidget());
    EXPECT_EQ(list->grab().toImage().pixelColor(inside), TolmTheme(TolmTheme::black).palette().page);
}

// The menu as drawn: its rows show, a query leaves fewer of them.
TEST(TolmSlashMenu, Screenshots)
{
    Host host;
    for (TolmTheme theme : {TolmTheme(TolmTheme::paper), TolmTheme(TolmTheme::black)}) {
        SCOPED_TRACE(theme.rawValue().toStdString());
        const auto shoot = [&](const QString &query, int index, const QString &name) {
            TolmSlashMenu menu;
            menu.state().highlight(index);
            menu.show(host.caret(), host.editor, query, theme);
            // Set again because the query has now narrowed the rows the index refers to.
            menu.state().highlight(index);
            QApplication::processEvents();
            const QPixmap panel = menu.panel()->grab();
            const OrvelWritingPalette palette = theme.palette();
            // Leaves 20 pixels of page colour on each side of the panel in the saved picture. The
            // comparisons below use the bare panel.
            QImage image(panel.size() + QSize(40, 40), QImage::Format_ARGB32);
            image.fill(palette.page);
            QPainter p(&image);
            p.drawPixmap(20, 20, panel);
            p.end();
            TestSupport::saveArtifact(image, QStringLiteral("slash-menu-%1-%2.png").arg(name, theme.rawValue()));
            menu.close();
            flushDeletes();
            return panel.toImage();
        };
        const QImage all = shoot(QString(), 3, QStringLiteral("all"));
        const QImage end = shoot(QString(), 17, QStringLiteral("all-end"));
        const QImage filtered = shoot(QStringLiteral("e"), 5, QStringLiteral("filtered"));
        for (const QImage &drawn : {all, end, filtered})
            EXPECT_GT(TestSupport::inkPixels(drawn), 500);
        EXPECT_NE(all, end); // scrolled to the highlighted row
        EXPECT_NE(all, filtered);
    }
}
