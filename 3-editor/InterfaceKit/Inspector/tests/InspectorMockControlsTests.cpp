/*
 * Exercises a segmented control and a stepper glyph through the mouse, the keyboard and the
 * accessibility interface. Both widgets keep their value outside themselves: the segmented control
 * reads and writes the selection through a getter and a setter, and the stepper only calls one
 * function for up and one for down. The tests therefore watch local variables that those functions
 * change. Tests of the focus ring compare an image taken before focus with one taken after it, so
 * the order of these steps matters.
 */
#include "InterfaceKit/Inspector/InspectorMockControls.h"

#include "Platform/FontPoints.h"
#include "Themes/Appearance.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

using namespace OrvelKit;

TEST(MockSegmentedControl, SelectionWeightsAndSpacing)
{
    const QList<std::pair<int, QString>> items{{1, QStringLiteral("Left")}, {2, QStringLiteral("Centre")},
                                                {3, QStringLiteral("Right")}};
    for (const double scale : {1.0, 1.5}) {
        int selection = 9; // none of the items
        // Both controls read and write the same variable, so a click on the stretched one also
        // changes what the fitted one has selected.
        MockSegmentedControl<int> stretched(
            QStringLiteral("Alignment"), [&] { return selection; }, [&](const int &v) { selection = v; }, items, false,
            scale);
        MockSegmentedControl<int> fitted(
            QStringLiteral("Alignment"), [&] { return selection; }, [&](const int &v) { selection = v; }, items, true,
            scale);
        EXPECT_FALSE(stretched.isSelected(0) || stretched.isSelected(1) || stretched.isSelected(2));
        stretched.resize(300, stretched.sizeHint().height());
        stretched.show();
        // The click lands on the second segment, whose item value is 2; the selection holds item
        // values, not indexes.
        QTest::mouseClick(&stretched, Qt::LeftButton, {}, stretched.segmentRect(1).center().toPoint());
        EXPECT_EQ(selection, 2);
        EXPECT_EQ(stretched.titleFont(1).weight(), QFont::Medium);
        EXPECT_EQ(stretched.titleFont(0).weight(), QFont::Normal);
        // The fitted control keeps the normal weight even on its selected segment, whereas the
        // stretched one uses medium there.
        EXPECT_EQ(fitted.titleFont(1).weight(), QFont::Normal);
        EXPECT_DOUBLE_EQ(FontPoints::points(fitted.titleFont(0)), 12 * scale);
        // Stretched segments share the track; fitted ones are their titles plus 10·scale each side.
        EXPECT_DOUBLE_EQ(stretched.segmentRect(0).width(), (300 - 4 * scale) / 3);
        // At its own size a stretched control still sets its titles apart.
        stretched.resize(stretched.sizeHint());
        // The distance between two neighbouring centres, less half of each title, is the gap
        // between the titles. Titles are measured in medium weight because either of them may
        // become the selected one, and the gap must hold then too.
        for (int i = 0; i < 2; ++i) {
            QFont bold = stretched.titleFont(i);
            bold.setWeight(QFont::Medium);
            const double titles = (QFontMetricsF(bold).horizontalAdvance(items[i].second)
                                   + QFontMetricsF(bold).horizontalAdvance(items[i + 1].second)) / 2;
            const double between = stretched.segmentRect(i + 1).center().x() - stretched.segmentRect(i).center().x();
            EXPECT_GE(between - titles, 10 * scale) << i;
        }
        fitted.resize(fitted.sizeHint());
        const double title = QFontMetricsF(fitted.titleFont(0)).horizontalAdvance(QStringLiteral("Left"));
        EXPECT_NEAR(fitted.segmentRect(0).width(), title + 20 * scale, 1e-9);
        // The track is padded by 2 * scale at each end, which is the 4 * scale taken off the
        // stretched width above: at scale 1, (300 - 4) / 3 for each segment.
        EXPECT_NEAR(fitted.segmentRect(0).left(), 2 * scale, 1e-9);
        if (TestSupport::artifactsEnabled())
            stretched.grab().save(TestSupport::artifactPath(QStringLiteral("inspector-segmented-%1.png").arg(scale)));
    }
    MockSegmentedControl<int> empty(
        QStringLiteral("Nothing"), [] { return 0; }, [](const int &) {}, {}, true, 1);
    // Without items only the two end paddings of 2 remain.
    EXPECT_EQ(empty.sizeHint().width(), 4);
}

TEST(MockStepperGlyph, HalvesStepAndChevronsSitWhereDrawn)
{
    int up = 0, down = 0;
    // The second function counts downwards, so two clicks on the lower half leave down at -2.
    MockStepperGlyph glyph(QStringLiteral("Size"), 1, [&] { ++up; }, [&] { --down; });
    glyph.resize(glyph.sizeHint());
    glyph.show();
    EXPECT_EQ(glyph.sizeHint(), QSize(15, 22));
    const auto [upper, lower] = glyph.chevrons();
    // Point 1 of each chevron is its tip. The upper tip at 6.45 lies above its ends at 8.55, and
    // the lower chevron mirrors it about the middle of the 22 high glyph: 22 - 6.45 = 15.55 and 22
    // - 8.55 = 13.45.
    EXPECT_NEAR(upper[1].y(), 6.45, 1e-9);
    EXPECT_NEAR(lower[1].y(), 15.55, 1e-9);
    EXPECT_NEAR(upper[0].x(), 5.35, 1e-9);
    EXPECT_NEAR(upper[2].y(), 8.55, 1e-9);
    EXPECT_NEAR(lower[0].y(), 13.45, 1e-9);
    // The halves meet at y = 11: the clicks at 1 and 10 step up, those at 12 and 21 step down. The
    // x positions vary to show that the area beside the chevrons counts too.
    QTest::mouseClick(&glyph, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseClick(&glyph, Qt::LeftButton, {}, QPoint(1, 10));
    QTest::mouseClick(&glyph, Qt::LeftButton, {}, QPoint(14, 12));
    QTest::mouseClick(&glyph, Qt::LeftButton, {}, QPoint(7, 21));
    EXPECT_EQ(up, 2);
    EXPECT_EQ(down, -2);
    AppearanceScope::setExplicitAppearance(&glyph, Appearance::dark);
    EXPECT_EQ(ToolbarPopUpFace::chevronColor().resolved(&glyph), QColor(152, 152, 157));
}

namespace {

// Gives `widget` the keyboard in its own active window.
void focus(QWidget &widget)
{
    widget.show();
    widget.activateWindow();
    // The window has to be active first, because a widget in an inactive window does not report
    // keyboard focus. A failed assertion leaves this helper only, not the test that called it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
    widget.setFocus();
    ASSERT_TRUE(widget.hasFocus());
}

} // namespace

TEST(MockSegmentedControl, KeysMoveTheRingAndSelectAndThePickerSpeaksForIt)
{
    const QList<std::pair<int, QString>> items{{1, QStringLiteral("Left")}, {2, QStringLiteral("Centre")},
                                                {3, QStringLiteral("Right")}};
    int selection = 2;
    MockSegmentedControl<int> control(
        QStringLiteral("Alignment"), [&] { return selection; }, [&](const int &v) { selection = v; }, items, false, 1);
    control.resize(240, control.sizeHint().height());
    // Taken before the control has focus, as the image without a ring to compare with.
    const QImage unfocused = control.grab().toImage();
    focus(control);
    EXPECT_NE(control.grab().toImage(), unfocused); // the ring shows where the keyboard is
    // The ring starts on the selected segment; arrows move it, stopping at both ends.
    EXPECT_EQ(control.keyboardSegment(), 1);
    QTest::keyClick(&control, Qt::Key_Right);
    QTest::keyClick(&control, Qt::Key_Right);
    EXPECT_EQ(control.keyboardSegment(), 2);
    // Arrows move only the ring; the selection stays at 2 until Return or Space is pressed.
    EXPECT_EQ(selection, 2);
    QTest::keyClick(&control, Qt::Key_Return);
    EXPECT_EQ(selection, 3);
    // Four presses from the last segment are two more than needed, so the ring must stop at the
    // first.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(&control, Qt::Key_Left);
    QTest::keyClick(&control, Qt::Key_Space);
    EXPECT_EQ(selection, 1);

    QAccessibleInterface *picker = QAccessible::queryAccessibleInterface(&control);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->role(), QAccessible::Grouping);
    EXPECT_EQ(picker->text(QAccessible::Name), QStringLiteral("Alignment"));
    ASSERT_EQ(picker->childCount(), 3);
    QAccessibleInterface *centre = picker->child(1);
    EXPECT_EQ(centre->role(), QAccessible::RadioButton);
    EXPECT_EQ(centre->text(QAccessible::Name), QStringLiteral("Centre"));
    EXPECT_EQ(picker->indexOfChild(centre), 1);
    EXPECT_TRUE(picker->child(0)->state().checked);
    EXPECT_FALSE(centre->state().checked);
    // Pressing a segment through accessibility writes the selection just as a click does, and the
    // state read afterwards reflects it.
    centre->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(selection, 2);
    EXPECT_TRUE(centre->state().checked && centre->state().selected);
    // No item equals the selection: no segment is checked, and the ring starts on the first.
    selection = 7;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(picker->child(i)->state().checked) << i;
    // Focus is dropped and taken again so that the ring's starting segment is chosen anew for the
    // selection 7.
    control.clearFocus();
    control.setFocus();
    EXPECT_EQ(control.keyboardSegment(), 0);
    QTest::keyClick(&control, Qt::Key_Space);
    EXPECT_EQ(selection, 1);
}

TEST(MockStepperGlyph, KeysStepAndAssistiveTechnologyAdjustsIt)
{
    int value = 0;
    MockStepperGlyph glyph(QStringLiteral("Size"), 1, [&] { ++value; }, [&] { --value; });
    glyph.resize(glyph.sizeHint());
    const QImage unfocused = glyph.grab().toImage();
    focus(glyph);
    EXPECT_NE(glyph.grab().toImage(), unfocused);
    QTest::keyClick(&glyph, Qt::Key_Up);
    QTest::keyClick(&glyph, Qt::Key_Up);
    QTest::keyClick(&glyph, Qt::Key_Down);
    // Two steps up and one down leave 1.
    EXPECT_EQ(value, 1);

    QAccessibleInterface *stepper = QAccessible::queryAccessibleInterface(&glyph);
    ASSERT_TRUE(stepper);
    EXPECT_EQ(stepper->text(QAccessible::Name), QStringLiteral("Size"));
    EXPECT_EQ(stepper->childCount(), 0); // its two halves are not exposed
    QAccessibleActionInterface *actions = stepper->actionInterface();
    ASSERT_TRUE(actions);
    actions->doAction(QAccessibleActionInterface::increaseAction());
    actions->doAction(QAccessibleActionInterface::increaseAction());
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    actions->doAction(QAccessibleActionInterface::pressAction()); // any other adjustment does nothing
    // Continues from 1: two increases and one decrease give 2, and the press adds nothing.
    EXPECT_EQ(value, 2);
}
