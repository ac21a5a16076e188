/*
 * Checks the zoom slider and the zoom menu against a host that owns the factor and is reached
 * through getters and setters. The controls read the host when they are built, refreshed or
 * prepared, and write to it when the user clicks, presses a key or triggers an item; the tests
 * count or log writes to catch any made at other times. The slider's keys step through the presets
 * that the menu lists. The bindings refer to the host's variables, so each host is declared before
 * its control and outlives it.
 */
#include "InterfaceKit/Toolbar/ZoomControl.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTest>

#include <cmath>

using namespace OrvelKit;

TEST(ZoomControl, ReadoutTruncatesWhileTheMenuRounds)
{
    // 0.125 is 12.5 percent: the readout cuts it to 12 and the menu rounds the half away from zero
    // to 13, as it does with -12.5. NaN becomes 0%, and 1e300 stops at the largest signed 64-bit
    // integer instead of overflowing.
    const struct {
        double zoom;
        const char *slider, *menu;
    } cases[] = {
        {0.125, "12%", "13%"}, {1.25, "125%", "125%"}, {1, "100%", "100%"},  {0.999, "99%", "100%"},
        {0.004, "0%", "0%"},   {0.005, "0%", "1%"},    {4, "400%", "400%"},  {-0.125, "-12%", "-13%"},
        {NAN, "0%", "0%"},     {1e300, "9223372036854775807%", "9223372036854775807%"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ZoomControl::readout(c.zoom), QString::fromLatin1(c.slider)) << c.zoom;
        EXPECT_EQ(ZoomMenu::percent(c.zoom), QString::fromLatin1(c.menu)) << c.zoom;
    }
}

TEST(ZoomControl, FitModesAndPresets)
{
    // Raw names match exactly; a capital letter, an empty string or an unlisted word gives no
    // value instead of falling back to ZoomFit::none.
    const struct {
        const char *raw;
        std::optional<ZoomFit> fit;
    } raws[] = {{"none", ZoomFit::none}, {"width", ZoomFit::width}, {"page", ZoomFit::page},
                {"Width", std::nullopt}, {"", std::nullopt},        {"fit", std::nullopt}};
    for (const auto &r : raws)
        EXPECT_EQ(ZoomFits::fromRaw(QString::fromLatin1(r.raw)), r.fit) << r.raw;
    // A mode added to allCases must be known to both rawValue and fromRaw, or this round trip
    // fails.
    for (ZoomFit fit : ZoomFits::allCases())
        EXPECT_EQ(ZoomFits::fromRaw(ZoomFits::rawValue(fit)), fit);
    EXPECT_EQ(ZoomFits::allCases(), (QList<ZoomFit>{ZoomFit::none, ZoomFit::width, ZoomFit::page}));

    EXPECT_EQ(ZoomMenu::presets, (std::array<double, 9>{0.25, 0.5, 0.75, 1, 1.25, 1.5, 2, 3, 4}));
    // A preset is ticked when the zoom is close to it and no fit mode is on. A difference of
    // 0.0004 still counts, 0.002 does not, and under a fit mode even an exact match stays
    // unticked.
    const struct {
        double preset, zoom;
        ZoomFit fit;
        bool ticks;
    } ticks[] = {{1, 1.0004, ZoomFit::none, true},
                 {1, 0.9996, ZoomFit::none, true},
                 {1, 1.002, ZoomFit::none, false},
                 {1, 1, ZoomFit::width, false},
                 {1, 1, ZoomFit::page, false}};
    for (const auto &t : ticks)
        EXPECT_EQ(ZoomMenu::ticks(t.preset, t.zoom, t.fit), t.ticks) << t.zoom << " " << int(t.fit);
}

TEST(ZoomControl, SliderWritesTheFactorAndFollowsTheHostWithoutWritingBack)
{
    double zoom = 0.125;
    int writes = 0;
    // The setter counts its calls, so a write that leaves the value unchanged is caught too.
    ZoomControl control({[&] { return zoom; }, [&](const double &v) {
                             zoom = v;
                             ++writes;
                         }});
    // Showing the control activates its layout, which sets the widths and positions read below.
    control.show();
    EXPECT_EQ(control.range.minZoom, 0.25);
    EXPECT_EQ(control.range.maxZoom, 4);
    EXPECT_EQ(control.slider()->width(), 80);
    EXPECT_EQ(control.readoutLabel()->width(), 36);
    // QRect::right() is the last column inside the rectangle, so 1 more is subtracted to get the
    // true gap of 4.
    EXPECT_EQ(control.readoutLabel()->x() - control.slider()->geometry().right() - 1, 4);
    EXPECT_EQ(control.readoutLabel()->text(), QStringLiteral("12%")); // below the range, shown as it is
    // 0.125 is below the default minimum of 0.25, so the slider rests at its low end, but the host
    // keeps its value: being built and shown must not write a clamped one.
    EXPECT_EQ(control.slider()->value(), 0);
    EXPECT_EQ(writes, 0);

    QSlider *slider = control.slider();
    // A click takes the handle straight to the clicked place, and the last column has to reach the
    // maximum exactly.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, slider->height() / 2));
    EXPECT_EQ(zoom, 4);
    EXPECT_EQ(control.readoutLabel()->text(), QStringLiteral("400%"));
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, slider->height() / 2));
    EXPECT_NEAR(zoom, 0.25 + 3.75 / 2, 0.01);
    const int written = writes;

    // The host changes its value by itself and then asks for a refresh. QSlider reports a new
    // value even when code sets it, so that signal must not reach the setter.
    zoom = 2.5;
    control.refresh();
    EXPECT_EQ(writes, written);
    EXPECT_EQ(zoom, 2.5); // not rounded to a slider position
    // (2.5 - 0.25) / 3.75 = 0.6 of the 10000 steps.
    EXPECT_EQ(slider->value(), 6000);
    EXPECT_EQ(control.readoutLabel()->text(), QStringLiteral("250%"));
}

TEST(ZoomControl, SliderPositionsAcrossRanges)
{
    // The slider runs over 10000 steps from minZoom to maxZoom; a factor outside stops at an end.
    const struct {
        // The position is the zoom's share of the range: 1 in 0.5 to 2 gives 0.5 / 1.5 of 10000,
        // cut to 3333. A range of one factor has no width to divide by and gives 0, as does NaN.
        ZoomControlRange range;
        double zoom;
        int position;
    } cases[] = {{{0.25, 4}, 0.25, 0},     {{0.25, 4}, 4, 10000},   {{0.25, 4}, 2.125, 5000},
                 {{0.25, 4}, 0.1, 0},      {{0.25, 4}, 9, 10000},   {{0.5, 2}, 1, 3333},
                 {{1, 1}, 1, 0},           {{1, 1}, 3, 0},          {{0.25, 4}, NAN, 0}};
    for (const auto &c : cases) {
        double zoom = c.zoom;
        ZoomControl control({[&] { return zoom; }, [&](const double &v) { zoom = v; }}, c.range);
        EXPECT_EQ(control.slider()->value(), c.position) << c.range.minZoom << "..." << c.range.maxZoom << " " << c.zoom;
    }
    // A range of one factor writes that factor wherever it is dragged.
    double zoom = 3;
    ZoomControl single({[&] { return zoom; }, [&](const double &v) { zoom = v; }}, {1, 1});
    single.show();
    EXPECT_EQ(zoom, 3);
    QTest::mouseClick(single.slider(), Qt::LeftButton, {}, QPoint(60, 5));
    EXPECT_EQ(zoom, 1);
}

namespace {

// A host with every binding, logging each write in order.
struct MenuHost {
    double zoom = 1;
    bool twoPages = false;
    ZoomFit fit = ZoomFit::none;
    QStringList log;

    // The bindings capture this host by pointer, so it must stay in place and outlive the menu.
    // Options left unset leave out the page or fit items.
    std::unique_ptr<ZoomMenu> make(ClosedRange range, bool withPages, bool withFit)
    {
        ZoomMenuOptions options;
        if (withPages) {
            options.twoPages = [this] { return twoPages; };
            options.setTwoPages = [this](bool v) {
                twoPages = v;
                log << QStringLiteral("twoPages=%1").arg(v);
            };
        }
        if (withFit) {
            options.fit = [this] { return fit; };
            options.setFit = [this](ZoomFit v) {
                fit = v;
                log << QStringLiteral("fit=") + ZoomFits::rawValue(v);
            };
        }
        auto menu = std::make_unique<ZoomMenu>(
            Binding<double>{[this] { return zoom; },
                            [this](const double &v) {
                                zoom = v;
                                log << QStringLiteral("zoom=%1").arg(v);
                            }},
            range, QStringLiteral("Zoom"), options,
            ZoomMenu::Labels{QStringLiteral("Single Page"), QStringLiteral("Two Pages"), QStringLiteral("Fit Width"),
                             QStringLiteral("Fit Page")});
        menu->prepareMenu();
        return menu;
    }
};

// The items as "title" with "*" when on, "-" for a divider.
QStringList items(ZoomMenu &menu)
{
    // Prepared again on each call, because a test may have changed the host since and nothing
    // tells the menu.
    menu.prepareMenu();
    QStringList result;
    for (QAction *action : menu.menu()->actions())
        result << (action->isSeparator() ? QStringLiteral("-") : action->text() + (action->isChecked() ? QStringLiteral("*") : QString()));
    return result;
}

// Returns the first item with exactly this title, or null when there is none.
QAction *item(ZoomMenu &menu, const QString &title)
{
    menu.prepareMenu();
    for (QAction *action : menu.menu()->actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

}

TEST(ZoomMenu, ItemsFollowTheRangeAndTheBindingsGiven)
{
    MenuHost host;
    // Both ends of the range count, so 0.5 to 2 keeps 50% and 200%. No preset lies in 5 to 8,
    // which leaves the two dividers side by side, and 1.1 to 1.2 without bindings gives an empty
    // menu.
    const struct {
        ClosedRange range;
        bool pages, fit;
        QStringList items;
    } cases[] = {
        {{0.5, 2}, false, false, {"50%", "75%", "100%*", "125%", "150%", "200%"}},
        {{0.25, 4}, true, true,
         {"Single Page*", "Two Pages", "-", "25%", "50%", "75%", "100%*", "125%", "150%", "200%", "300%", "400%", "-",
          "Fit Width", "Fit Page"}},
        {{5, 8}, true, true, {"Single Page*", "Two Pages", "-", "-", "Fit Width", "Fit Page"}},
        {{1.1, 1.2}, false, false, {}},
    };
    for (const auto &c : cases) {
        auto menu = host.make(c.range, c.pages, c.fit);
        EXPECT_EQ(items(*menu), c.items) << c.range.lower << "..." << c.range.upper;
    }
    auto menu = host.make({0.25, 4}, false, true);
    EXPECT_EQ(item(*menu, QStringLiteral("150%"))->data().toDouble(), 1.5);
    // The zoom is still 1, but the fit mode takes the tick away from 100%.
    host.fit = ZoomFit::page;
    EXPECT_EQ(items(*menu), (QStringList{"25%", "50%", "75%", "100%", "125%", "150%", "200%", "300%", "400%", "-",
                                         "Fit Width", "Fit Page*"}));
    // Building, preparing and reading menus must not write to the host.
    EXPECT_TRUE(host.log.isEmpty());
}

TEST(ZoomMenu, ChoosingItems)
{
    // Page items write when they change the state, and a fit item chosen again goes back to none.
    // An unticked preset writes fit=none first and the zoom second, even if the fit is already
    // none (200% from 0.8) or the zoom already matches (100% under a page fit). A ticked preset
    // writes nothing.
    const struct {
        const char *title;
        double zoom;
        bool twoPages;
        ZoomFit fit;
        QStringList log;
    } cases[] = {
        {"Single Page", 1, false, ZoomFit::none, {}},
        {"Two Pages", 1, false, ZoomFit::none, {"twoPages=1"}},
        {"Single Page", 1, true, ZoomFit::none, {"twoPages=0"}},
        {"Two Pages", 1, true, ZoomFit::none, {}},
        {"Fit Width", 1, false, ZoomFit::none, {"fit=width"}},
        {"Fit Width", 1, false, ZoomFit::width, {"fit=none"}},
        {"Fit Page", 1, false, ZoomFit::width, {"fit=page"}},
        {"Fit Page", 1, false, ZoomFit::page, {"fit=none"}},
        {"100%", 1, false, ZoomFit::none, {}},
        {"150%", 1, false, ZoomFit::width, {"fit=none", "zoom=1.5"}},
        {"100%", 1, false, ZoomFit::page, {"fit=none", "zoom=1"}},
        {"200%", 0.8, false, ZoomFit::none, {"fit=none", "zoom=2"}},
    };
    for (const auto &c : cases) {
        // A new host for each row keeps one choice's log out of the next; its state is set before
        // the menu is made.
        MenuHost host;
        host.zoom = c.zoom;
        host.twoPages = c.twoPages;
        host.fit = c.fit;
        auto menu = host.make({0.25, 4}, true, true);
        QAction *action = item(*menu, QString::fromLatin1(c.title));
        ASSERT_NE(action, nullptr) << c.title;
        action->trigger();
        EXPECT_EQ(host.log, c.log) << c.title << " " << c.zoom << " " << c.twoPages << " " << int(c.fit);
    }

    // Without a fit binding a preset writes the zoom alone.
    MenuHost host;
    auto menu = host.make({0.25, 4}, false, false);
    item(*menu, QStringLiteral("300%"))->trigger();
    EXPECT_EQ(host.log, QStringList{"zoom=3"});
    // The title follows the choice without a refresh from the host.
    EXPECT_EQ(menu->title(), QStringLiteral("300%"));
}

TEST(ZoomMenu, TitleAndAccessibility)
{
    MenuHost host;
    host.zoom = 0.125;
    auto menu = host.make({0.25, 4}, false, true);
    EXPECT_EQ(menu->title(), QStringLiteral("13%"));
    EXPECT_EQ(menu->accessibleName(), QStringLiteral("Zoom"));
    EXPECT_EQ(menu->accessibleDescription(), QStringLiteral("13%"));
    EXPECT_EQ(menu->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    // The horizontal policy is fixed, so the hint decides the width and must grow from 13% to
    // 250%, or the longer title would not fit.
    const int narrow = menu->sizeHint().width();
    host.zoom = 2.5;
    menu->refresh();
    EXPECT_EQ(menu->accessibleDescription(), QStringLiteral("250%"));
    EXPECT_GT(menu->sizeHint().width(), narrow);
}

TEST(ZoomControl, KeysStepByTheMenusZoomSteps)
{
    double zoom = 1;
    ZoomControl control({[&] { return zoom; }, [&](const double &v) { zoom = v; }});
    control.show();
    // Tab reaches the slider, while a mouse click does not take the keyboard focus.
    EXPECT_EQ(control.slider()->focusPolicy(), Qt::TabFocus);
    // Arrow keys go to the next preset in their direction: 1.1 goes up to 1.25 or down to 1. Page
    // keys move three presets, 1 through 1.25 and 1.5 to 2, and stop at the end of the list, so 3
    // goes to 4. Below the list, 0.125 steps up to 0.25.
    const struct {
        double from;
        Qt::Key key;
        double to;
    } cases[] = {
        {1, Qt::Key_Right, 1.25}, {1, Qt::Key_Left, 0.75},  {1.1, Qt::Key_Up, 1.25},
        {1.1, Qt::Key_Down, 1},   {4, Qt::Key_Right, 4},    {0.25, Qt::Key_Left, 0.25},
        {1, Qt::Key_PageUp, 2},   {1, Qt::Key_PageDown, 0.25}, {0.125, Qt::Key_Right, 0.25},
        {3, Qt::Key_PageUp, 4},
    };
    for (const auto &c : cases) {
        zoom = c.from;
        control.refresh();
        QTest::keyClick(control.slider(), c.key);
        EXPECT_DOUBLE_EQ(zoom, c.to) << c.from << " " << c.key;
        // The readout must follow the key press itself, as no refresh comes after it.
        EXPECT_EQ(control.readoutLabel()->text(), ZoomControl::readout(c.to));
    }
}
