/*
 * Checks the view looks on real widgets: text styles, hairline geometry, the reuse of the glass
 * background and the press animation. The palette override is set through a free function and
 * outlives the widgets, so the label test clears it both before and after its checks. The animated
 * scale is polled with a time limit, since it reaches its end only as events are processed.
 */
#include "InterfaceKit/Shared/OrvelViewModifiers.h"

#include "Themes/Appearance.h"
#include "Themes/OrvelTheme.h"
#include "Themes/OrvelWritingPalette.h"
#include "Platform/FontPoints.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>

TEST(OrvelViewModifiers, LabelStyle)
{
    OrvelTheme::setPaletteOverride(std::nullopt);
    QWidget window;
    // Set on the window and not on the label, so the grey expected below does not hang on the
    // desktop's own setting.
    AppearanceScope::setExplicitAppearance(&window, Appearance::dark);
    QLabel label(QStringLiteral("words"), &window);
    OrvelTheme::orvelLabelStyle(&label);
    EXPECT_EQ(label.font().capitalization(), QFont::AllUppercase);
    EXPECT_EQ(label.font().weight(), QFont::Medium);
    EXPECT_DOUBLE_EQ(FontPoints::points(label.font()), 11);
    // QFont keeps spacing in steps of 1/64, so −0.66 further down comes back as about −0.656 and
    // an exact comparison would fail.
    EXPECT_NEAR(label.font().letterSpacing(), 0.5, 1.0 / 64);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(161, 161, 166));

    OrvelTheme::setPaletteOverride(OrvelWritingPalette::paper().override());
    OrvelTheme::orvelLabelStyle(&label);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(110, 100, 80));
    varneDocumentTitleStyle(&label);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(42, 36, 24));
    EXPECT_DOUBLE_EQ(FontPoints::points(label.font()), 30);
    EXPECT_NEAR(label.font().letterSpacing(), -0.66, 1.0 / 64);
    OrvelTheme::setPaletteOverride(std::nullopt);
}

TEST(OrvelViewModifiers, DividerFollowsItsEdge)
{
    QWidget view;
    view.resize(200, 100);
    // A hidden widget gets its resize event only once it is shown, so the view is shown first for
    // the later resize to reach it at once.
    view.show();
    QWidget *trailing = OrvelTheme::orvelDivider(&view, Qt::RightEdge);
    QWidget *bottom = OrvelTheme::orvelDivider(&view, Qt::BottomEdge);
    EXPECT_EQ(trailing->geometry(), QRect(199, 0, 1, 100));
    EXPECT_EQ(bottom->geometry(), QRect(0, 99, 200, 1));
    view.resize(300, 50);
    EXPECT_EQ(trailing->geometry(), QRect(299, 0, 1, 50));
    EXPECT_EQ(bottom->geometry(), QRect(0, 49, 300, 1));
}

TEST(OrvelViewModifiers, LiquidGlassIsUpdatedInPlace)
{
    QWidget view;
    view.resize(120, 40);
    LiquidGlassView *glass = OrvelTheme::liquidGlass(&view, LiquidGlassView::Material::sidebar,
                                                     LiquidGlassView::BlendingMode::behindWindow);
    EXPECT_EQ(glass->geometry(), QRect(0, 0, 120, 40));
    EXPECT_TRUE(glass->isEmphasized());
    EXPECT_EQ(glass->state(), LiquidGlassView::State::followsWindowActiveState);
    EXPECT_LT(glass->fillColor().alpha(), 255);
    // Moved away from its starting value, so that a second call that reset the emphasis would be
    // noticed.
    glass->setEmphasized(false);
    LiquidGlassView *again = OrvelTheme::liquidGlass(&view, LiquidGlassView::Material::menu,
                                                     LiquidGlassView::BlendingMode::withinWindow);
    EXPECT_EQ(again, glass);
    EXPECT_EQ(glass->material(), LiquidGlassView::Material::menu);
    EXPECT_EQ(glass->blendingMode(), LiquidGlassView::BlendingMode::withinWindow);
    EXPECT_FALSE(glass->isEmphasized()); // emphasis stays as it was
}

TEST(OrvelViewModifiers, PressRecessAnimatesTowardsTheLatestValue)
{
    QWidget view;
    EXPECT_EQ(OrvelTheme::pressRecessScale(&view), 1.0);
    OrvelTheme::pressRecess(&view, true);
    // The comparison is exact: the animation has to end on 0.97 itself and not merely near it.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return OrvelTheme::pressRecessScale(&view) == 0.97; }, 2000));
    // No events run between these three calls, so each change interrupts the one before, and the
    // last must win.
    OrvelTheme::pressRecess(&view, false);
    OrvelTheme::pressRecess(&view, true);
    OrvelTheme::pressRecess(&view, false);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return OrvelTheme::pressRecessScale(&view) == 1.0; }, 2000));
}
