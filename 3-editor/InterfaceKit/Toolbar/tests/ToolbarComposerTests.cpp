/*
 * Runs the composer against real main windows: a host, its anchors and a spacer item cooperate to
 * keep a toolbar's centre group in the middle of a content column. A changed layout makes an
 * anchor or the host queue a pass, the pass publishes a spacer width, and the toolbar lays its
 * spacer out at that width. ManualComposerQueue holds those passes, so a test changes something,
 * settles the queue and then compares positions in window coordinates. The queue has to exist
 * before a composed window is built, since it also turns the composer on.
 */
#include "InterfaceKit/Toolbar/ToolbarComposer.h"

#include "ToolbarComposerTestSupport.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLayout>
#include <QMainWindow>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

using namespace OrvelKit;

namespace {

// A toolbar [lead | flexible space | c1 c2 | spacer | s1] over a content column beside a card.
// The toolbar leaves 12 points on each side of an item, the 24 the solver expects around the spacer.
struct ComposedWindow {
    // Declared before the composition and so destroyed after it; the widgets added below belong to
    // this window.
    QMainWindow window;
    QToolBar *bar = new QToolBar;
    ToolbarComposition composition{ToolbarCompositionSpec{
        {QStringLiteral("c1"), QStringLiteral("c2")}, {{QStringLiteral("s1")}}, std::nullopt}};
    QWidget *c1, *c2, *content, *card;
    ToolbarComposerHost *host;

    ComposedWindow()
    {
        bar->setMovable(false);
        bar->layout()->setSpacing(12);
        window.addToolBar(bar);
        addToolbarItem(bar, QStringLiteral("lead"), 40);
        // Takes up all the spare width, which pins s1 to the right end; a wider spacer therefore
        // moves c1 and c2 to the left.
        auto *flexible = new QWidgetAction(bar);
        auto *space = new QWidget;
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        flexible->setDefaultWidget(space);
        bar->addAction(flexible);
        c1 = addToolbarItem(bar, QStringLiteral("c1"), 60);
        c2 = addToolbarItem(bar, QStringLiteral("c2"), 60);
        // centre() answers null while the composer is off, so a ManualComposerQueue must already
        // exist here.
        bar->addAction(ToolbarComposerSpacer::centre(&composition, bar));
        addToolbarItem(bar, QStringLiteral("s1"), 40);

        auto *central = new QWidget;
        auto *row = new QHBoxLayout(central);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        content = new QWidget;
        card = new QWidget;
        card->setFixedWidth(240);
        // The card keeps its 240 points and the content takes the rest: 760 of 1000.
        row->addWidget(content, 1);
        row->addWidget(card);
        new ToolbarComposerAnchor(ToolbarComposerRegion::content, content);
        new ToolbarComposerAnchor(ToolbarComposerRegion::card, card);
        host = new ToolbarComposerHost(&composition, central);
        window.setCentralWidget(central);
        window.resize(1000, 500);
        window.show();
    }

    double centreMiddle() const { return (rangeInWindow(c1).lower + rangeInWindow(c2).upper) / 2; }
    // Found by object name, as the item is built by ToolbarComposerSpacer; null if the toolbar
    // holds no such item.
    QWidget *spacer() const
    {
        for (QAction *item : bar->actions())
            if (item->objectName() == ToolbarComposerSpacer::centreIdentifier)
                return bar->widgetForAction(item);
        return nullptr;
    }
};

}

TEST(ToolbarComposerHost, KeepsTheCentreGroupOverTheColumn)
{
    ManualComposerQueue queue;
    ComposedWindow w;
    queue.settle();
    EXPECT_EQ(ToolbarComposition::composition(&w.window), &w.composition);
    ASSERT_TRUE(w.composition.centreSpacer());
    EXPECT_EQ(w.spacer()->width(), *w.composition.centreSpacer());
    // Over the column between the content's left edge and the card.
    EXPECT_NEAR(w.centreMiddle(), (rangeInWindow(w.content).lower + rangeInWindow(w.card).lower) / 2, 1);

    // Taking the card away recentres over the whole column; bringing it back recentres again.
    w.card->hide();
    queue.settle();
    // With no card the content grows to 1000, so the middle moves from 380 to 500.
    EXPECT_NEAR(w.centreMiddle(), (rangeInWindow(w.content).lower + rangeInWindow(w.content).upper) / 2, 1);
    w.card->show();
    queue.settle();
    EXPECT_NEAR(w.centreMiddle(), (rangeInWindow(w.content).lower + rangeInWindow(w.card).lower) / 2, 1);

    // The window resizing recomposes.
    w.window.resize(1200, 500);
    // 1200 less the card's 240 leaves a column of 960, with its middle at 480.
    queue.settle();
    EXPECT_NEAR(w.centreMiddle(), (rangeInWindow(w.content).lower + rangeInWindow(w.card).lower) / 2, 1);

    // A card removed from the window for good.
    delete w.card;
    queue.settle();
    EXPECT_NEAR(w.centreMiddle(), (rangeInWindow(w.content).lower + rangeInWindow(w.content).upper) / 2, 1);
}

TEST(ToolbarComposerHost, AMarkerPutBehindAViewOnScreenTakesPartAtOnce)
{
    ManualComposerQueue queue;
    ComposedWindow w;
    delete w.card;
    queue.settle();
    // A panel that the host builds while the window shows, marked as the card afterwards.
    auto *panel = new QWidget;
    panel->setFixedWidth(200);
    w.window.centralWidget()->layout()->addWidget(panel);
    panel->show();
    // Empties the queue after the panel's own layout, so a job found below can come only from
    // adding the marker.
    queue.settle();
    new ToolbarComposerAnchor(ToolbarComposerRegion::card, panel);
    EXPECT_FALSE(queue.jobs.empty());
    queue.settle();
    EXPECT_NEAR(w.centreMiddle(), (rangeInWindow(w.content).lower + rangeInWindow(panel).lower) / 2, 1);
}

TEST(ToolbarComposerHost, SpacerItemDrawsTheComposedWidth)
{
    // 32 is the least width drawn: no width and 10 both give 32, while 250 stays 250.
    for (const auto &[width, drawn] : {std::pair<std::optional<double>, double>{std::nullopt, 32}, {10, 32}, {250, 250}})
        EXPECT_EQ(ToolbarComposerSpacer::drawnWidth(width), drawn);

    ToolbarComposition composition(ToolbarCompositionSpec{{}, {}, std::nullopt});
    ToolbarComposition::composerEnabled = false;
    EXPECT_EQ(ToolbarComposerSpacer::centre(&composition), nullptr);

    ManualComposerQueue queue;
    ComposedWindow w;
    // Lays the window out but leaves the queued passes alone, so the spacer still has its starting
    // width.
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.spacer());
    EXPECT_EQ(w.spacer()->width(), 32); // before any pass
    EXPECT_TRUE(w.spacer()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(ToolbarComposerHost, AnchorsAskForPassesOnWidthAndPlace)
{
    // A change of 0.4 is ignored; 0.6 in either direction is enough for a pass.
    for (const auto &[before, after, enough] : {std::tuple{100.0, 100.4, false}, {100.0, 100.6, true}, {100.0, 99.4, true}})
        EXPECT_EQ(ToolbarComposerAnchor::changedEnough(before, after), enough) << after;

    ManualComposerQueue queue;
    ComposedWindow w;
    queue.settle();
    EXPECT_EQ(w.content->findChild<QWidget *>(QStringLiteral("toolbarComposer.content"))->parent(), w.content);
    EXPECT_EQ(w.card->findChild<QWidget *>(QStringLiteral("toolbarComposer.card"))->geometry(), w.card->rect());

    // Kept out of the central widget's layout, so its geometry is just what the test sets.
    auto *marked = new QWidget(w.window.centralWidget());
    marked->setGeometry(0, 0, 100, 10);
    new ToolbarComposerAnchor(ToolbarComposerRegion::card, marked);
    marked->show();
    queue.settle();
    // Each frame is compared with the one before: the height going from 10 to 30 and y going from
    // 0 to 20 ask for nothing, while the width going from 100 to 101 and x going from 0 to 1 do.
    const struct {
        QRect frame;
        bool asks;
    } changes[] = {{{0, 0, 100, 30}, false}, {{0, 0, 101, 30}, true}, {{0, 20, 101, 30}, false}, {{1, 20, 101, 30}, true}};
    for (const auto &c : changes) {
        marked->setGeometry(c.frame);
        // Read before any event is processed, so the request has to be queued during setGeometry
        // itself.
        EXPECT_EQ(!queue.jobs.empty(), c.asks) << c.frame.x() << " " << c.frame.width() << " " << c.frame.height();
        queue.settle();
    }
}

TEST(ToolbarComposerHost, FollowsItsWindow)
{
    ManualComposerQueue queue;
    ComposedWindow a;
    queue.settle();
    QMainWindow b;
    b.setCentralWidget(new QWidget);
    b.addToolBar(new QToolBar);
    b.resize(600, 300);
    b.show();
    queue.settle();

    a.host->setParent(b.centralWidget());
    EXPECT_EQ(a.host->observedWindow(), &b);
    EXPECT_EQ(ToolbarComposition::composition(&b), &a.composition);
    EXPECT_EQ(ToolbarComposition::composition(&a.window), &a.composition); // the old entry stays
    EXPECT_EQ(a.composition.state().registeredWindow, &b);
    EXPECT_FALSE(queue.jobs.empty()); // b's pass

    // Without a window it follows none.
    a.host->setParent(nullptr);
    EXPECT_EQ(a.host->observedWindow(), nullptr);
    // Without a parent nothing else would delete it.
    delete a.host;
}

TEST(ToolbarComposerHost, SplitPanesOfItsOwnWindowOnly)
{
    ManualComposerQueue queue;
    QMainWindow window, other;
    ToolbarComposition composition(ToolbarCompositionSpec{{}, {}, std::nullopt});
    for (QMainWindow *each : {&window, &other}) {
        auto *splitter = new QSplitter;
        splitter->addWidget(new QWidget);
        splitter->addWidget(new QWidget);
        each->setCentralWidget(splitter);
        each->addToolBar(new QToolBar);
        each->show();
    }
    new ToolbarComposerHost(&composition, window.centralWidget());
    queue.settle();

    // Emitted by hand in place of dragging a divider; both splitters send the same signal, so only
    // the window tells them apart.
    emit static_cast<QSplitter *>(other.centralWidget())->splitterMoved(10, 1);
    EXPECT_TRUE(queue.jobs.empty());
    emit static_cast<QSplitter *>(window.centralWidget())->splitterMoved(10, 1);
    EXPECT_FALSE(queue.jobs.empty());
}

TEST(ToolbarComposerHost, KeepsDocumentButtonsHidden)
{
    ManualComposerQueue queue;
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    auto *icon = new QToolButton(window.centralWidget());
    icon->setObjectName(DocumentTitleChrome::documentIconButtonName);
    auto *versions = new QToolButton(window.centralWidget());
    versions->setObjectName(DocumentTitleChrome::documentVersionsButtonName);
    ToolbarComposition composition(ToolbarCompositionSpec{{}, {}, std::nullopt});
    new ToolbarComposerHost(&composition, window.centralWidget());
    window.show();
    // Showing a window also shows children that were not hidden explicitly, so this holds only
    // because the host hid them.
    EXPECT_TRUE(icon->isHidden());
    EXPECT_TRUE(versions->isHidden());

    // A new file shown in the title hides the buttons again on the next turn.
    icon->show();
    window.setWindowTitle(QStringLiteral("Notes.md"));
    EXPECT_FALSE(icon->isHidden());
    // The hide waits for the event loop; between the title change and this call the icon is still
    // shown.
    QCoreApplication::processEvents();
    EXPECT_TRUE(icon->isHidden());

    DocumentTitleChrome::hideDocumentButtons(nullptr); // nothing to do
}

TEST(ToolbarComposerHost, NoToolbarBandShowsTheWindowBehindTheItems)
{
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    auto *bar = new QToolBar;
    bar->setMovable(false);
    window.addToolBar(bar);
    addToolbarItem(bar, QStringLiteral("item"), 40);
    window.resize(300, 200);
    window.show();
    QCoreApplication::processEvents();
    // The bottom row of the toolbar, right of its item, against the window's own background.
    const auto probe = [&] {
        // A fresh grab each time. The first point lies 5 from the bar's right end, at x 295 of
        // 300, well past the 40-point item; the second is in the empty central widget.
        const QImage picture = window.grab().toImage();
        return std::pair{picture.pixel(bar->width() - 5, bar->geometry().bottom()),
                         picture.pixel(150, window.height() - 5)};
    };
    const auto [bandBefore, background] = probe();
    // Without a visible band the final comparison would pass even if apply did nothing.
    ASSERT_NE(bandBefore, background) << "the style draws no band to hide";
    NoToolbarBand::apply(bar);
    NoToolbarBand::apply(bar); // once is enough
    EXPECT_EQ(probe().first, probe().second);
}
