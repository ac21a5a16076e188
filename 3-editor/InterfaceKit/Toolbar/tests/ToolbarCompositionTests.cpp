/*
 * Tests how a toolbar spacer's width is worked out, in four layers: the pure arithmetic on a
 * Reading, taking that Reading from a real toolbar, the chain of passes that publishes a width and
 * checks it again, and the registry that finds a composition by its window. The pass tests replace
 * measure() with a script, so they fix what each pass sees and can count how many ran.
 * ManualComposerQueue must be declared first in them, as it enables the composer and collects the
 * delayed jobs that step() and settle() run.
 */
#include "InterfaceKit/Toolbar/ToolbarComposer.h"
#include "InterfaceKit/Toolbar/ToolbarComposition.h"

#include "ToolbarComposerTestSupport.h"

#include <gtest/gtest.h>

#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QToolBar>
#include <QWidgetAction>

using namespace OrvelKit;
using Reading = ToolbarComposition::Reading;

namespace {

// Centre group 300…400, first segment from 800, content 100…900, no card, leading limit 120.
Reading baseReading()
{
    Reading reading;
    reading.centre = ClosedRange{300, 400};
    reading.segments = {ClosedRange{800, 850}};
    reading.content = ClosedRange{100, 900};
    reading.leadingLimit = 120;
    return reading;
}

ToolbarCompositionSpec baseSpec()
{
    return ToolbarCompositionSpec{{QStringLiteral("a"), QStringLiteral("b")}, {{QStringLiteral("s")}}, std::nullopt};
}

}

// The group is centred in the column, and the spacer fills what is left before the first segment,
// less 24 of padding. Base: the column 100 to 900 has its middle at 500, the 100-wide group goes
// from 450 to 550, and 800 - 550 - 24 = 226. A card at 700 moves the middle to 400 and gives 326.
// A result that rounds below 32 gives no spacer.
TEST(ToolbarCompositionSolve, SpacerWidths)
{
    // With the leading limit at 450 the group may start no further left than 458, so it ends at
    // 558 and the spacer is 218. Without content the column runs from 450 to 1000, the group ends
    // at 775, and the 1 point left is too little for a spacer.
    const struct Case {
        const char *name;
        std::function<void(Reading &)> change;
        // The width now in the toolbar, from which the real padding is measured. At 380 the gap
        // from 400 to 800 leaves 20 rather than 24, so the drift is -4 and the spacer grows to
        // 230. At 200 the drift of 176 is cut to 6 (220); at 500 it is cut to -6 (232).
        std::optional<double> current;
        // For the case with a current width of 10: the group ends at 250, leaving 458 - 250 - 24 =
        // 184; counted as 32, the current width gives a drift of 458 - 400 - 32 - 24 = 2, hence
        // 182.
        std::optional<double> expected;
        double windowWidth = 1000;
    } cases[] = {
        {"base", {}, std::nullopt, 226},
        {"card ends the column", [](Reading &r) { r.card = ClosedRange{700, 900}; }, std::nullopt, 326},
        {"no content: leading limit to window edge", [](Reading &r) { r.leadingLimit = 450; r.content.reset(); },
         std::nullopt, std::nullopt},
        {"start held at the floor", [](Reading &r) { r.leadingLimit = 450; }, std::nullopt, 218},
        {"drift -4 widens", {}, 380, 230},
        {"drift clamped to 6", {}, 200, 220},
        {"drift clamped to -6", {}, 500, 232},
        {"current under 32 counts as 32", [](Reading &r) { r.content = ClosedRange{0, 400}; r.segments = {ClosedRange{458, 500}}; },
         10, 182},
        {"31.5 rounds up to 32", [](Reading &r) { r.segments = {ClosedRange{605.5, 700}}; }, std::nullopt, 32},
        {"31.4 rounds to 31: none", [](Reading &r) { r.segments = {ClosedRange{605.4, 700}}; }, std::nullopt, std::nullopt},
        {"first segment bounds", [](Reading &r) { r.segments.append(ClosedRange{500, 520}); }, std::nullopt, 226},
        {"overflowing", [](Reading &r) { r.overflowing = true; }, std::nullopt, std::nullopt},
        {"no centre", [](Reading &r) { r.centre.reset(); }, std::nullopt, std::nullopt},
        {"no segments", [](Reading &r) { r.segments.clear(); }, std::nullopt, std::nullopt},
        {"not a number", [](Reading &r) { r.segments = {ClosedRange{qQNaN(), 900}}; }, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        Reading reading = baseReading();
        if (c.change)
            c.change(reading);
        EXPECT_EQ(ToolbarComposition::solve(reading, baseSpec(), c.windowWidth, c.current), c.expected) << c.name;
    }
}

// Growth is shared and shrinking is not: 100 wider adds half, 200 + 50 = 250, while 100 narrower
// takes all of it, 200 - 100 = 100. At 1101 the sum is 250.5, rounded to 251. At 830 only 30 would
// be left, under the least width of 32, so the answer is none, as it is without a base.
TEST(ToolbarCompositionSolve, LiveSpacerFollowsTheDrag)
{
    const struct {
        std::optional<double> base;
        double to;
        std::optional<double> expected;
    } cases[] = {{200, 1101, 251}, {200, 1100, 250}, {200, 1000, 200}, {200, 899, 99},
                 {200, 900, 100},  {200, 830, std::nullopt}, {200, 820, std::nullopt}, {std::nullopt, 1100, std::nullopt}};
    for (const auto &c : cases)
        EXPECT_EQ(ToolbarComposition::liveSpacer(c.base, 1000, c.to), c.expected) << c.to;
}

TEST(ToolbarCompositionSolve, RegionsByRawValue)
{
    EXPECT_EQ(rawValue(ToolbarComposerRegion::content), QStringLiteral("content"));
    EXPECT_EQ(rawValue(ToolbarComposerRegion::card), QStringLiteral("card"));
    EXPECT_EQ(toolbarComposerRegionFromRaw(QStringLiteral("card")), ToolbarComposerRegion::card);
    EXPECT_EQ(toolbarComposerRegionFromRaw(QStringLiteral("Card")), std::nullopt);
    EXPECT_EQ(ToolbarCompositionSpec(baseSpec()), baseSpec());
}

// --- reading a real toolbar -------------------------------------------------------------

namespace {

// Q_OBJECT gives the class a run-time name of its own; without it the meta-object would report
// QLabel. As the class is defined in a .cpp, the .moc has to be included at the end.
class DocumentTitleField : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
};


// A shown window whose toolbar holds, in order, an item before the group, the centre items, a
// hidden segment, a visible one, and a second item named b. Tests reach actions by index, so the
// order of the calls below counts.
struct ReadWindow {
    QMainWindow window;
    QToolBar *bar = new QToolBar;
    QWidget *lead, *a, *b, *hiddenSegment, *segment, *duplicate;

    ReadWindow()
    {
        window.setCentralWidget(new QWidget);
        window.addToolBar(bar);
        bar->setMovable(false);
        lead = addToolbarItem(bar, QStringLiteral("lead"), 40);
        a = addToolbarItem(bar, QStringLiteral("a"), 50);
        b = addToolbarItem(bar, QStringLiteral("b"), 50);
        hiddenSegment = addToolbarItem(bar, QStringLiteral("s1"), 30);
        segment = addToolbarItem(bar, QStringLiteral("s2"), 30);
        duplicate = addToolbarItem(bar, QStringLiteral("b"), 70);
        // Hidden through its action, as a host would do it; the toolbar's own overflow leaves the
        // action visible and hides just the widget.
        bar->actions()[3]->setVisible(false); // s1
        window.resize(600, 300);
        window.show();
        QCoreApplication::processEvents();
    }

    ToolbarCompositionSpec spec() const
    {
        // s1 and s2 are separate segments, so hiding s1 still leaves one to read. The pair names
        // the two items between which fixedGap is measured.
        return {{QStringLiteral("a"), QStringLiteral("b")},
                {{QStringLiteral("s1")}, {QStringLiteral("s2")}},
                std::pair{QStringLiteral("a"), QStringLiteral("s2")}};
    }
};

}

TEST(ToolbarCompositionRead, MeasuresTheToolbar)
{
    ReadWindow w;
    const auto reading = ToolbarComposition::read(&w.window, w.spec());
    ASSERT_TRUE(reading);
    // Only the first "b" counts; the hidden s1 is left out and is no overflow; items after the
    // group never raise the leading limit.
    EXPECT_EQ(reading->centre, (ClosedRange{rangeInWindow(w.a).lower, rangeInWindow(w.b).upper}));
    EXPECT_EQ(reading->segments, QList<ClosedRange>{rangeInWindow(w.segment)});
    EXPECT_EQ(reading->leadingLimit, rangeInWindow(w.lead).upper);
    EXPECT_EQ(reading->fixedGap, rangeInWindow(w.segment).lower - rangeInWindow(w.a).upper);
    EXPECT_FALSE(reading->overflowing);
    EXPECT_FALSE(reading->content);
    EXPECT_FALSE(reading->card);

    // The leading limit stops at the first centre item on screen: with "a" gone it is "b".
    w.bar->actions()[1]->setVisible(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(ToolbarComposition::read(&w.window, w.spec())->leadingLimit, rangeInWindow(w.lead).upper);
    EXPECT_EQ(ToolbarComposition::read(&w.window, w.spec())->fixedGap, std::nullopt);

    w.bar->hide();
    EXPECT_EQ(ToolbarComposition::read(&w.window, w.spec()), std::nullopt);
    QMainWindow bare;
    EXPECT_EQ(ToolbarComposition::read(&bare, w.spec()), std::nullopt);
}

TEST(ToolbarCompositionRead, ItemsPushedIntoTheExtensionMenuOverflow)
{
    ReadWindow w;
    w.window.resize(120, 300);
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.segment->isHidden()) << "the toolbar did not move s2 into its menu";
    const auto reading = ToolbarComposition::read(&w.window, w.spec());
    ASSERT_TRUE(reading);
    EXPECT_TRUE(reading->overflowing);
    EXPECT_TRUE(reading->segments.isEmpty());
}

TEST(ToolbarCompositionRead, UnnamedItemsInTheExtensionMenuOverflowToo)
{
    // Hosts add plain actions without names; one pushed into the menu is still an overflow.
    ReadWindow w;
    for (int i = 0; i < 6; ++i)
        w.bar->addAction(QStringLiteral("Plain %1").arg(i));
    QWidget *last = w.bar->widgetForAction(w.bar->actions().last());
    w.window.resize(420, 300);
    QCoreApplication::processEvents();
    ASSERT_FALSE(w.segment->isHidden()) << "the named items should all fit";
    ASSERT_TRUE(last->isHidden()) << "the toolbar did not move the plain items into its menu";
    EXPECT_TRUE(ToolbarComposition::read(&w.window, w.spec())->overflowing);

    // A plain item the host hides is no overflow.
    for (QAction *item : w.bar->actions())
        if (item->objectName().isEmpty())
            item->setVisible(false);
    QCoreApplication::processEvents();
    // The widgets are off screen here as they were before; what differs is that their actions are
    // no longer visible.
    EXPECT_FALSE(ToolbarComposition::read(&w.window, w.spec())->overflowing);
}

TEST(ToolbarCompositionRead, AnchorsAndTitleField)
{
    ReadWindow w;
    QWidget *central = w.window.centralWidget();
    // A hidden marker and a 1-point marker are passed over; a marker inside the thin one is found.
    auto *hidden = new QWidget(central);
    hidden->setObjectName(QStringLiteral("toolbarComposer.content"));
    hidden->setGeometry(0, 0, 300, 50);
    hidden->hide();
    auto *thin = new QWidget(central);
    thin->setObjectName(QStringLiteral("toolbarComposer.content"));
    thin->setGeometry(10, 0, 1, 50);
    auto *inner = new QWidget(thin);
    inner->setObjectName(QStringLiteral("toolbarComposer.content"));
    // A child may be larger than its parent: this one spans 10 to 210 of the window although thin
    // is 1 wide.
    inner->setGeometry(0, 0, 200, 50);
    auto *card = new QWidget(central);
    card->setObjectName(QStringLiteral("toolbarComposer.card"));
    card->setGeometry(400, 0, 150, 50);
    auto *title = new DocumentTitleField(QStringLiteral("Untitled"), central);
    title->setGeometry(200, 0, 300, 20);
    for (QWidget *view : std::initializer_list<QWidget *>{thin, inner, card, title})
        view->show();

    const auto reading = ToolbarComposition::read(&w.window, w.spec());
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->content, rangeInWindow(inner));
    EXPECT_EQ(reading->card, rangeInWindow(card));
    // The title takes its text's width, not the field's.
    ASSERT_LT(title->sizeHint().width(), 300);
    EXPECT_EQ(reading->leadingLimit, rangeInWindow(title).lower + title->sizeHint().width());
}

TEST(ToolbarCompositionRead, AnchorsAddedLaterAndCardsInDocksAreFound)
{
    // A marker put behind a view that already shows, and a card in one of a main window's docks,
    // which are part of its content as its central widget is.
    ReadWindow w;
    new ToolbarComposerAnchor(ToolbarComposerRegion::content, w.window.centralWidget());
    auto *dock = new QDockWidget(&w.window);
    auto *card = new QWidget;
    card->setMinimumWidth(150);
    new ToolbarComposerAnchor(ToolbarComposerRegion::card, card);
    dock->setWidget(card);
    w.window.addDockWidget(Qt::RightDockWidgetArea, dock);
    QCoreApplication::processEvents();

    const auto reading = ToolbarComposition::read(&w.window, w.spec());
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->content, rangeInWindow(w.window.centralWidget()));
    EXPECT_EQ(reading->card, rangeInWindow(card));
}

// --- passes ------------------------------------------------------------------------------

namespace {

// The base reading with the centre group where a spacer of `drawn` points leaves it when the
// toolbar pads exactly as the solver expects.
Reading placed(Reading reading, double drawn, double following)
{
    reading.segments = {ClosedRange{following, following + 50}};
    // With 800 following and 226 drawn, the group ends at 800 - 226 - 24 = 550 and starts at 450,
    // where solve gives 226 again. The drift is zero, so a chain can settle.
    const double upper = following - drawn - ToolbarComposition::itemPadding;
    reading.centre = ClosedRange{upper - 100, upper};
    return reading;
}

// Replaces the measuring step and keeps the rest of the pass logic, so tests choose what the
// toolbar seems to look like at each pass.
class ScriptedComposition : public ToolbarComposition {
public:
    ScriptedComposition() : ToolbarComposition(baseSpec()) {}

    // Each measurement takes the next script entry (the last one repeats); by default the
    // group sits where the published spacer puts it, first segment from 800.
    QList<std::function<Reading(double drawn)>> script;
    std::optional<double> stuckSpacer; // the item shows this width whatever is published
    bool spacerOnScreen = true;
    // Also the index into the script, so setting it to 0 starts the script again. It is mutable
    // because measure() is const.
    mutable int measured = 0;
    int changes = 0;

    static std::function<Reading(double)> following(double at, bool overflowing = false)
    {
        return [at, overflowing](double drawn) {
            Reading reading = placed(baseReading(), drawn, at);
            reading.overflowing = overflowing;
            return reading;
        };
    }

protected:
    std::optional<Measurement> measure(QWidget *) const override
    {
        const double drawn = ToolbarComposerSpacer::drawnWidth(centreSpacer());
        const auto &entry = script.isEmpty() ? following(800) : script[std::min<qsizetype>(measured, script.size() - 1)];
        ++measured;
        std::optional<double> shown;
        if (spacerOnScreen)
            shown = stuckSpacer ? *stuckSpacer : drawn;
        return Measurement{entry(drawn), shown};
    }
};

struct PassWindow {
    QMainWindow window;
    PassWindow()
    {
        window.setCentralWidget(new QWidget);
        window.addToolBar(new QToolBar);
        window.resize(1000, 400);
        window.show();
        QCoreApplication::processEvents();
    }
};

}

TEST(ToolbarCompositionPasses, SettlesWithFollowUps)
{
    ManualComposerQueue queue;
    PassWindow w;
    ScriptedComposition composition;
    QObject::connect(&composition, &ToolbarComposition::centreSpacerChanged, [&] { ++composition.changes; });

    // A spacer item not on screen while no width is published counts as settled.
    composition.spacerOnScreen = false;
    composition.setNeedsCompose(w.window);
    queue.step();
    EXPECT_EQ(composition.centreSpacer(), 226);
    composition.spacerOnScreen = true;
    queue.settle();
    EXPECT_EQ(composition.centreSpacer(), 226);
    EXPECT_EQ(composition.changes, 1);
    // The request runs at once; the change it publishes queues one check 0.05 later, which finds
    // the width in place and queues no more.
    EXPECT_EQ(queue.delays, (QList<double>{0, 0.05}));

    // Off, the composer never publishes.
    ScriptedComposition off;
    ToolbarComposition::composerEnabled = false;
    off.compose(&w.window);
    EXPECT_EQ(off.centreSpacer(), std::nullopt);
    EXPECT_EQ(off.measured, 0);
}

TEST(ToolbarCompositionPasses, UnsettledChainGivesUpAfterTwentyRetries)
{
    ManualComposerQueue queue;
    PassWindow w;
    ScriptedComposition composition;
    composition.stuckSpacer = 32; // the toolbar never lays the new width out
    composition.setNeedsCompose(w.window);
    queue.settle();
    EXPECT_EQ(composition.centreSpacer(), 226);
    // One pass publishes 226, the follow-up finds 32 still shown, and 20 retries find the same: 22
    // measurements and 22 delays.
    EXPECT_EQ(composition.measured, 1 + 21);
    EXPECT_EQ(queue.delays.size(), 1 + 1 + 20);
    EXPECT_TRUE(std::all_of(queue.delays.begin() + 1, queue.delays.end(), [](double d) { return d == 0.05; }));
    EXPECT_EQ(composition.state().pending, 0);

    // The limit starts again with the next request.
    composition.measured = 0;
    composition.setNeedsCompose(w.window);
    queue.settle();
    // 226 is already published, so no pass counts as a change: one requested pass and 20 retries.
    EXPECT_EQ(composition.measured, 21);
    EXPECT_EQ(composition.centreSpacer(), 226);
}

TEST(ToolbarCompositionPasses, ChangingChainStopsAfterTwelveChanges)
{
    ManualComposerQueue queue;
    PassWindow w;
    ScriptedComposition composition;
    QObject::connect(&composition, &ToolbarComposition::centreSpacerChanged, [&] { ++composition.changes; });
    // Each entry puts the segment 10 further right than the last, so each pass wants a width 10
    // larger and the chain does not settle before its limit.
    for (int i = 0; i < 20; ++i)
        composition.script.append(ScriptedComposition::following(800 + 10 * i));
    composition.setNeedsCompose(w.window);
    queue.settle();
    EXPECT_EQ(composition.changes, 12);
    // The 13th pass measures but publishes nothing, so the width stays at that of the 12th: 226 +
    // 110 = 336.
    EXPECT_EQ(composition.measured, 13);
    EXPECT_EQ(composition.centreSpacer(), 226 + 10 * 11);
    EXPECT_EQ(composition.state().passes, 0);
}

TEST(ToolbarCompositionPasses, OverflowSetsACeiling)
{
    ManualComposerQueue queue;
    PassWindow w;
    // An overflow caps the width at 40 less than the one that overflowed: 300 gives 260. From 60
    // the cap is 20, which is under the least width of 32, so no spacer comes back until a new
    // request.
    const struct {
        double following; // gives the first width
        std::optional<double> ceiling, afterwards;
    } cases[] = {{874, 260, 260}, {634, 20, std::nullopt}};
    for (const auto &c : cases) {
        ScriptedComposition composition;
        composition.script = {ScriptedComposition::following(c.following), ScriptedComposition::following(874, true),
                              ScriptedComposition::following(874)};
        composition.setNeedsCompose(w.window);
        queue.step();
        EXPECT_EQ(composition.centreSpacer(), c.following - 574);
        queue.step(); // overflowing: no spacer
        EXPECT_EQ(composition.centreSpacer(), std::nullopt);
        EXPECT_EQ(composition.state().ceiling, c.ceiling);
        queue.settle(); // 300 wanted, held under the ceiling
        EXPECT_EQ(composition.centreSpacer(), c.afterwards) << c.following;
        // A new request lifts the ceiling.
        composition.setNeedsCompose(w.window);
        queue.settle();
        EXPECT_EQ(composition.centreSpacer(), 300);
    }
}

TEST(ToolbarCompositionPasses, LiveResizeFollowsTheIncrementalRule)
{
    ManualComposerQueue queue;
    PassWindow w;
    ScriptedComposition composition;
    // The reading does not depend on the window's real width, so a measured pass gives 774 - 550 -
    // 24 = 200 at any size.
    composition.script = {ScriptedComposition::following(774)};
    // The static calls below find the composition through its window, so it must be registered
    // first.
    ToolbarComposition::registerComposition(&composition, &w.window);
    composition.setNeedsCompose(w.window);
    queue.settle();
    ASSERT_EQ(composition.centreSpacer(), 200);

    ToolbarComposition::liveResizeOverride = true;
    ToolbarComposition::liveResizeStarted(&w.window);
    const int measuredBefore = composition.measured;
    // The steps are reckoned from 1000 and 200, not from the step before: 1100 gives 250, 900
    // gives 100. At 830 only 30 is left and the spacer goes; it stays away for the rest of the
    // drag, even back at 1100.
    const struct {
        int width;
        std::optional<double> spacer;
    } steps[] = {{1100, 250}, {900, 100}, {830, std::nullopt}, {1100, std::nullopt}};
    for (const auto &s : steps) {
        w.window.resize(s.width, 400);
        QCoreApplication::processEvents();
        ASSERT_EQ(w.window.width(), s.width);
        ToolbarComposition::setNeedsCompose(&w.window);
        queue.step();
        EXPECT_EQ(composition.centreSpacer(), s.spacer) << s.width;
    }
    // A pass during the drag does not measure.
    composition.compose(&w.window);
    EXPECT_EQ(composition.measured, measuredBefore);

    ToolbarComposition::liveResizeOverride = false;
    // The end of the drag leads to a measured pass, which brings the spacer back; the base is
    // cleared.
    ToolbarComposition::liveResizeEnded(&w.window);
    queue.settle();
    EXPECT_EQ(composition.centreSpacer(), 200);
    EXPECT_FALSE(composition.state().liveBase);

    // A drag that starts without a spacer stays without one; the first step of a drag that
    // was not announced only takes the base.
    ScriptedComposition plain;
    ToolbarComposition::liveResizeOverride = true;
    plain.setNeedsCompose(w.window);
    // The base is taken by the request itself, before any job runs; 1100 is left over from the
    // last step above.
    EXPECT_EQ(plain.state().liveBase->width, 1100);
    w.window.resize(1300, 400);
    plain.setNeedsCompose(w.window);
    queue.step();
    EXPECT_EQ(plain.centreSpacer(), std::nullopt);
    EXPECT_TRUE(plain.state().liveDroppedToFlexible);
}

TEST(ToolbarCompositionRegistry, FindsByWindowAndDropsDeadEntries)
{
    ManualComposerQueue queue;
    QWidget first, second, third;
    auto *one = new ToolbarComposition(baseSpec());
    ToolbarComposition two(baseSpec()), three(baseSpec());
    ToolbarComposition::registerComposition(one, &first);
    ToolbarComposition::registerComposition(&two, &second);
    EXPECT_EQ(ToolbarComposition::composition(&first), one);
    EXPECT_EQ(ToolbarComposition::composition(&second), &two);
    EXPECT_EQ(two.state().registeredWindow, &second);
    EXPECT_EQ(ToolbarComposition::composition(nullptr), nullptr);

    delete one;
    EXPECT_EQ(ToolbarComposition::composition(&first), nullptr);
    // The lookup already gives null, yet the window's entry remains until the next registration
    // clears it out.
    EXPECT_TRUE(ToolbarComposition::registeredWindows().contains(&first));
    // With no live composition the window's requests do nothing.
    ToolbarComposition::setNeedsCompose(&first);
    ToolbarComposition::liveResizeStarted(&first);
    ToolbarComposition::liveResizeEnded(&first);
    ToolbarComposition::anchorLeftWindow(&first);
    EXPECT_TRUE(queue.jobs.empty());

    ToolbarComposition::registerComposition(&three, &third);
    EXPECT_FALSE(ToolbarComposition::registeredWindows().contains(&first));
    EXPECT_EQ(ToolbarComposition::composition(&third), &three);

    // A window that is not visible is not recomposed when an anchor leaves it.
    ToolbarComposition::anchorLeftWindow(&second);
    // The job runs and only then finds the window not visible, so it counts as one and queues no
    // pass.
    EXPECT_EQ(queue.step(), 1);
    EXPECT_TRUE(queue.jobs.empty());

    // A window that goes away takes its entry with it.
    {
        QWidget gone;
        ToolbarComposition::registerComposition(&three, &gone);
        EXPECT_EQ(ToolbarComposition::composition(&gone), &three);
    }
    ToolbarComposition::registerComposition(&two, &second);
    // These are second and third: registering a window again replaces its entry, and first and
    // gone have been dropped.
    EXPECT_EQ(ToolbarComposition::registeredWindows().size(), 2);
}

#include "ToolbarCompositionTests.moc"
