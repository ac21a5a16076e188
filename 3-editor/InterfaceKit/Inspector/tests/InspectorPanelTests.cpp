/*
 * Tests the collapsible section and the inspector column against small hosts that own the state
 * flag. A click in a widget writes to the flag through its binding, and the flag records both the
 * value and the animation current at that moment. What happens next depends on the host: a section
 * follows its own writes, while the panel leaves the layout only if the host passes the write on
 * to setShown. Direct changes to the flag notify nobody, so a section needs refresh() after them.
 * Animated results are polled with a time limit, and instant ones are checked straight away.
 */
#include "InterfaceKit/Inspector/InspectorPanel.h"

#include "Platform/UserDefaults.h"
#include "Themes/AccessibilitySettings.h"
#include "Themes/OrvelTheme.h"
#include "InterfaceKit/Shared/AnimatedChange.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace OrvelKit;

namespace {

// Returned without a parent; the widget that takes it in decides its place and lifetime.
QWidget *box(int width, int height)
{
    auto *view = new QWidget;
    view->setFixedSize(width, height);
    return view;
}

QColor pixel(QWidget *view, QPoint at)
{
    // The position is used as an image pixel, which equals the widget's own coordinates at a
    // device pixel ratio of 1.
    return view->grab().toImage().pixelColor(at);
}

// A host that owns the flag and records each write with the animation it came in.
struct Flag {
    bool value = false;
    QList<std::pair<bool, std::optional<Animation>>> writes;
    Binding<bool> binding()
    {
        // Both functions capture this, so the flag must outlive every widget that holds the
        // binding and must not be moved. The tests declare it before the host for that reason.
        return {[this] { return value; },
                [this](const bool &v) {
                    value = v;
                    // Read during the write, because the animation is current only while the
                    // change that carries it is open; nullopt means a write without animation.
                    writes.append({v, AnimatedChange::current()});
                }};
    }
};

struct ReducedMotion {
    explicit ReducedMotion(bool on) { UserDefaults::standard().setValue(AccessibilitySettings::reduceMotionKey, on); }
    // Removing the key in the destructor keeps the setting from leaking into later tests, even
    // when an assertion ends a test early.
    ~ReducedMotion() { UserDefaults::standard().remove(AccessibilitySettings::reduceMotionKey); }
};

struct AccordionHost {
    QWidget window;
    InspectorAccordion *accordion;
    // Initialised before the constructor's body, which matters because a section that starts
    // expanded can build its content while it is being constructed.
    int built = 0;

    AccordionHost(Flag &flag, std::function<QList<QWidget *>()> content)
    {
        auto *stack = new QVBoxLayout(&window);
        stack->setContentsMargins(0, 0, 0, 0);
        // The factory counts its calls through this, so the host has to stay where it was
        // constructed.
        accordion = new InspectorAccordion(QStringLiteral("Layout"), flag.binding(), [this, content] {
            ++built;
            return content();
        });
        stack->addWidget(accordion);
        // The stretch takes the spare height of the window, so the section keeps the height it
        // asks for and the tests can measure it.
        stack->addStretch(1);
        window.resize(250, 400);
        window.show();
    }
    int rowHeight() const { return accordion->titleRow()->height(); }
};

}

TEST(InspectorAccordion, CollapsedShowsTheTitleRowAloneAndAClickAnywhereOnItToggles)
{
    Flag flag;
    AccordionHost host(flag, [] { return QList<QWidget *>{box(60, 20)}; });
    InspectorAccordion *accordion = host.accordion;
    QAbstractButton *row = accordion->titleRow();
    EXPECT_EQ(accordion->chevronSymbol(), QStringLiteral("chevron.right"));
    EXPECT_EQ(accordion->contentStack(), nullptr);
    EXPECT_EQ(host.built, 0);
    // The row is inset by 12 on both sides, 226 wide in a window of 250.
    EXPECT_EQ(row->geometry(), QRect(12, 0, 250 - 24, host.rowHeight()));
    EXPECT_EQ(accordion->height(), host.rowHeight());
    EXPECT_EQ(row->layout()->contentsMargins(), QMargins(0, 8, 0, 8));
    // At x = 3 the point lies left of the title row, so the divider runs the full width. It is
    // drawn in the section's last pixel row and adds no height, as the height check above shows.
    EXPECT_EQ(pixel(accordion, QPoint(3, accordion->height() - 1)), OrvelTheme::dividerColor().resolved(accordion));

    // The spacer's end of the row is part of the button.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 2, row->height() / 2));
    EXPECT_TRUE(flag.value);
    EXPECT_EQ(accordion->chevronSymbol(), QStringLiteral("chevron.down"));
    ASSERT_NE(accordion->contentStack(), nullptr);
    // The limit of two seconds leaves ample room for an animation of 0.15 seconds on a slow
    // machine.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !accordion->isAnimating(); }, 2000));
    EXPECT_EQ(accordion->reveal(), 1);

    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(4, row->height() / 2));
    EXPECT_FALSE(flag.value);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !accordion->isAnimating(); }, 2000));
    EXPECT_EQ(accordion->contentStack(), nullptr);
    // The layout may settle only after the animation has ended, so the height is polled as well.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return accordion->height() == host.rowHeight(); }, 2000));

    // Two points from the top is inside the row's vertical padding of 8, which must react like the
    // title itself.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, 2));
    EXPECT_TRUE(flag.value);
    EXPECT_EQ(host.built, 2); // the content is built anew for each expansion
    // Three clicks make three writes. The assertion stops the test here if one is absent, before
    // the loop checks that each carried the animation.
    ASSERT_EQ(flag.writes.size(), 3);
    for (const auto &write : flag.writes)
        EXPECT_EQ(write.second, Animation::easeInOut(0.15));
}

// Assistive technology reads the section's title row as a button that expands, with its state,
// whichever way the state changed: a key on the row, its press action, or the host's write.
TEST(InspectorAccordion, TheTitleRowTellsAssistiveTechnologyWhetherTheSectionIsExpanded)
{
    Flag flag;
    AccordionHost host(flag, [] { return QList<QWidget *>{box(60, 20)}; });
    QAbstractButton *row = host.accordion->titleRow();
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(row);
    ASSERT_TRUE(access);
    EXPECT_EQ(access->role(), QAccessible::Button);
    EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("Layout"));
    // Asks for the state anew at each call and checks that exactly one of expanded and collapsed
    // is set, so a stale or contradictory state fails wherever the lambda is used.
    const auto expanded = [&] {
        const QAccessible::State s = access->state();
        EXPECT_TRUE(s.expandable);
        EXPECT_NE(s.expanded, s.collapsed);
        return bool(s.expanded);
    };
    EXPECT_FALSE(expanded());
    row->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row, Qt::Key_Return);
    EXPECT_TRUE(flag.value);
    EXPECT_TRUE(expanded());
    QTest::keyClick(row, Qt::Key_Space);
    EXPECT_FALSE(flag.value);
    EXPECT_FALSE(expanded());
    ASSERT_TRUE(access->actionInterface());
    access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(expanded());
    // Changes the value without the binding, as a host would from its own code; the section learns
    // of it only through refresh().
    flag.value = false;
    host.accordion->refresh();
    EXPECT_FALSE(expanded());
}

TEST(InspectorAccordion, ExpandedLengths)
{
    // Content padded 4 above and 8 below, its views 8 apart, all 12 in from both sides.
    const struct {
        QList<int> heights;
        int contentHeight;
    } cases[] = {{{20, 30}, 4 + 20 + 8 + 30 + 8}, {{20}, 4 + 20 + 8}, {{}, 4 + 8}};
    for (const auto &c : cases) {
        Flag flag;
        flag.value = true;
        QList<QWidget *> views;
        AccordionHost host(flag, [&] {
            // Cleared on each call, so the list holds the views of the latest build and not ones
            // from an earlier expansion.
            views.clear();
            for (int height : c.heights)
                views.append(box(60, height));
            return views;
        });
        // Delivers pending layout requests and then forces the layout, so that the geometry below
        // is final.
        QCoreApplication::sendPostedEvents();
        host.window.layout()->activate();
        EXPECT_EQ(host.accordion->height(), host.rowHeight() + c.contentHeight) << c.heights.size();
        // The first view starts 4 below the title row, and each next one follows after the
        // previous height plus 8. For heights 20 and 30 the offsets below the row are 4 and 32.
        int y = host.rowHeight() + 4;
        for (QWidget *view : views) {
            const QPoint at = view->mapTo(host.accordion, QPoint(0, 0));
            EXPECT_EQ(at, QPoint(12, y));
            y += view->height() + 8;
        }
    }
}

TEST(InspectorAccordion, AHostWriteTakesEffectAtOnceAndReducedMotionDropsTheAnimation)
{
    Flag flag;
    flag.value = true;
    AccordionHost host(flag, [] { return QList<QWidget *>{box(60, 20)}; });
    // Written outside any AnimatedChange, so the refresh must collapse the section before it
    // returns.
    flag.value = false;
    host.accordion->refresh();
    EXPECT_FALSE(host.accordion->isAnimating());
    EXPECT_EQ(host.accordion->contentStack(), nullptr);
    EXPECT_EQ(host.accordion->reveal(), 0);

    // Lives to the end of the test, so the click below runs under reduced motion and can be
    // checked without waiting.
    const ReducedMotion reduced(true);
    QTest::mouseClick(host.accordion->titleRow(), Qt::LeftButton);
    EXPECT_TRUE(flag.value);
    EXPECT_FALSE(host.accordion->isAnimating());
    EXPECT_EQ(host.accordion->reveal(), 1);
    EXPECT_EQ(flag.writes.last().second, std::nullopt);
}

namespace {
struct PanelHost {
    QWidget window;
    InspectorPanel *panel;
    QWidget *main;

    PanelHost(Flag &flag, QList<QWidget *> content, bool followFlag)
    {
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        main = new QWidget;
        // The main view takes all the width that the panel leaves, so it grows as the panel slides
        // out.
        main->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        row->addWidget(main);
        Binding<bool> binding = flag.binding();
        if (followFlag) {
            // The original setter is copied before it is replaced; calling binding.set from the
            // new one would recurse.
            auto write = binding.set;
            // The panel does not exist yet. The function reaches it through this when it is
            // called, by which time the member has been set.
            binding.set = [this, write](const bool &v) {
                write(v);
                // Runs inside the write, while the button's animation is still current, and that
                // is what makes setShown slide instead of jump.
                panel->setShown(v);
            };
        }
        panel = new InspectorPanel(binding, [content] { return content; });
        row->addWidget(panel);
        window.resize(600, 300);
        window.show();
        QCoreApplication::sendPostedEvents();
    }
};
}

TEST(InspectorPanel, HeaderDividerAndAFixedWidthWhateverTheContent)
{
    Flag flag;
    flag.value = true;
    PanelHost host(flag, {box(400, 40)}, false);
    InspectorPanel *panel = host.panel;
    // The content is 400 wide, yet the column stays at 250 and leaves 350 of the window's 600 to
    // the main view.
    EXPECT_EQ(panel->width(), 250);
    EXPECT_EQ(panel->column()->geometry(), QRect(0, 0, 250, 300));
    EXPECT_EQ(host.main->width(), 350);
    QWidget *header = panel->header();
    EXPECT_EQ(header->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(header->layout()->contentsMargins(), QMargins(12, 8, 12, 8));
    // The last column of the button is 237, which leaves the header's padding of 12 at the
    // trailing edge.
    EXPECT_EQ(panel->hideButton()->geometry().right(), 250 - 12 - 1);
    EXPECT_EQ(panel->hideButton()->toolTip(), QStringLiteral("Hide Inspector"));
    // The one point between the header and the scroll area is the divider, sampled below at y =
    // header height.
    EXPECT_EQ(panel->scrollArea()->geometry().top(), header->height() + 1);
    const QColor divider = OrvelTheme::dividerColor().resolved(panel);
    EXPECT_EQ(pixel(panel, QPoint(100, header->height())), divider);   // under the header
    EXPECT_EQ(pixel(panel, QPoint(0, 150)), divider);                   // the leading edge
    // At y = 150 the sample lies beneath the content, which is only 40 high, and so shows the
    // panel's background.
    EXPECT_EQ(pixel(panel, QPoint(100, 150)), OrvelTheme::windowBg().resolved(panel));
    if (TestSupport::artifactsEnabled())
        host.window.grab().save(TestSupport::artifactPath(QStringLiteral("inspector-panel.png")));
}

TEST(InspectorPanel, TheHideButtonWritesFalseAndAHostThatIgnoresItKeepsThePanel)
{
    // The section has a flag of its own, so that writes to the panel's flag can be counted alone.
    Flag flag, section;
    flag.value = true;
    auto *accordion = new InspectorAccordion(QStringLiteral("Layout"), section.binding(), [] { return QList<QWidget *>{}; });
    PanelHost host(flag, {accordion}, false);
    EXPECT_EQ(accordion->width(), 250); // a section spans the column
    QTest::mouseClick(host.panel->hideButton(), Qt::LeftButton);
    ASSERT_EQ(flag.writes.size(), 1);
    EXPECT_FALSE(flag.writes[0].first);
    EXPECT_EQ(flag.writes[0].second, Animation::easeInOut(0.2));
    // Writing false does not hide the panel by itself; this host never calls setShown, so it stays
    // at full width.
    EXPECT_TRUE(host.panel->isVisible());
    EXPECT_EQ(host.panel->width(), 250);
}

TEST(InspectorPanel, AHostThatFollowsTheFlagSlidesThePanelOutOrDropsItAtOnce)
{
    for (const bool reduced : {false, true}) {
        // Set before the host exists and removed at the end of each pass, so the first pass
        // animates and the second does not.
        const ReducedMotion motion(reduced);
        Flag flag;
        flag.value = true;
        PanelHost host(flag, {box(60, 40)}, true);
        QTest::mouseClick(host.panel->hideButton(), Qt::LeftButton);
        if (!reduced) {
            EXPECT_TRUE(host.panel->isVisible());
            // Catches the slide midway: a panel that jumped straight to hidden would never show a
            // width between 0 and 250.
            EXPECT_TRUE(TestSupport::waitUntil([&] { return host.panel->width() < 250 && host.panel->width() > 0; }, 2000));
            // The column keeps its width, its trailing edge on the panel's.
            EXPECT_EQ(host.panel->column()->geometry().right(), host.panel->width() - 1);
        }
        EXPECT_TRUE(TestSupport::waitUntil([&] { return !host.panel->isVisible(); }, 2000)) << reduced;
        // Called outside an AnimatedChange, so the panel is back at its full width at once in both
        // passes, with no need to wait.
        host.panel->setShown(true);
        EXPECT_TRUE(host.panel->isVisible());
        EXPECT_EQ(host.panel->width(), 250);
    }
}

TEST(InspectorPanel, TallContentScrollsUnderAHeaderThatStays)
{
    Flag flag;
    flag.value = true;
    PanelHost host(flag, {box(60, 2000)}, false);
    QScrollBar *bar = host.panel->scrollArea()->verticalScrollBar();
    EXPECT_TRUE(bar->isVisible());
    // Scrolls to the end, the position in which a header placed inside the scrolled content would
    // have moved out of sight.
    bar->setValue(bar->maximum());
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(host.panel->header()->mapTo(host.panel, QPoint(0, 0)), QPoint(0, 0));
}
