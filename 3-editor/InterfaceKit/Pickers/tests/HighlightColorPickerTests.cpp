/*
 * Checks a highlight picker on its bordered and toolbar faces by clicking and typing at it and
 * reading what the host received. A pick can reach the host as a write through the binding and as
 * a call of onColorChange, and PickerHost records the two apart. The picker also remembers the
 * last colour applied, which decides what the face shows and what apply does once the host has no
 * colour. After a test changes the host's colour behind the picker's back, refresh has to run
 * before the face is read.
 */
#include "InterfaceKit/Pickers/HighlightColorPicker.h"
#include "InterfaceKit/Toolbar/ToolbarSwatchIcon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>
#include <QToolButton>
#include <QWindow>

using namespace OrvelKit;

namespace {

using Colour = std::optional<QColor>;

// The setter changes colour and onColorChange appends to changes, so a test can tell a write from
// a report. popoverOpenAtCustomRequest starts true, so a later false proves that the callback ran
// and found the popover closed. The lambdas hold this, so the host must outlive its picker.
struct PickerHost {
    Colour colour;
    QList<Colour> changes;
    int customRequests = 0;
    bool popoverOpenAtCustomRequest = true;

    Binding<Colour> binding()
    {
        return {[this] { return colour; }, [this](const Colour &c) { colour = c; }};
    }
    HighlightColorPickerOptions options(ToolbarPopUpChrome chrome)
    {
        HighlightColorPickerOptions o;
        o.chrome = chrome;
        o.onColorChange = [this](const Colour &c) { changes << c; };
        return o;
    }
};

// An unknown name gives an invalid colour, which matches no preset.
QColor preset(const char *name)
{
    for (const auto &p : HighlightColorPicker::presetColors())
        if (p.name == QLatin1String(name))
            return p.color;
    return {};
}

// The tests use positions in this list as preset indices, so the popover must create its cells in
// preset order. Without a popover the list is empty, and a test that indexes it has to open the
// popover first.
QList<HighlightPresetCell *> cells(const HighlightColorPicker &picker)
{
    QList<HighlightPresetCell *> found;
    if (picker.popover())
        for (QAbstractButton *button : picker.popover()->findChildren<QAbstractButton *>())
            if (auto *cell = dynamic_cast<HighlightPresetCell *>(button))
                found << cell;
    return found;
}

QToolButton *row(const HighlightColorPicker &picker, const char *name)
{
    return picker.popover() ? picker.popover()->findChild<QToolButton *>(QString::fromLatin1(name)) : nullptr;
}

// Keeps the shared texts as they were around a test that replaces them.
struct KeptStrings {
    HighlightColorPicker::Strings saved = HighlightColorPicker::strings();
    // Runs even when a failed ASSERT leaves the test early, so replaced texts do not leak into
    // later tests. The copy is taken on construction, so the object must exist before the first
    // change.
    ~KeptStrings() { HighlightColorPicker::strings() = saved; }
};

}

TEST(HighlightColorPicker, PresetsAndTheirMatches)
{
    const auto &presets = HighlightColorPicker::presetColors();
    ASSERT_EQ(presets.size(), 8);
    EXPECT_EQ(presets[0].color, QColor::fromRgbF(1.0f, 0.95f, 0.4f));
    EXPECT_EQ(presets[7].name, QStringLiteral("Gray"));
    EXPECT_EQ(HighlightColorPicker::toolbarDefault(), QColor::fromRgbF(1.0f, 214 / 255.0f, 0.0f));

    QColor faint = preset("Yellow");
    faint.setAlphaF(0.3f);
    // The second row is 0.02 away from Yellow in green and in blue and still matches, while 0.07
    // in green is already too far, so the tolerance lies between. The HSV row has saturation 0.4
    // at full value, which is 1.0, 0.6, 0.6 in RGB. An empty or invalid current colour matches
    // nothing.
    const struct {
        Colour current;
        const char *matches; // the one preset that matches, or null
    } cases[] = {{preset("Yellow"), "Yellow"},
                 {QColor::fromRgbF(1.0f, 0.93f, 0.42f), "Yellow"},
                 {QColor::fromRgbF(1.0f, 0.88f, 0.42f), nullptr}, // 0.07 from Yellow, 0.08 from Orange
                 {faint, "Yellow"},                                // alpha is not compared
                 {QColor::fromRgbF(0.62f, 0.97f, 0.57f), "Green"},
                 {QColor::fromHsvF(0.0f, 0.4f, 1.0f), "Red"},      // another model, compared in sRGB
                 {std::nullopt, nullptr},
                 {QColor(), nullptr}};
    for (const auto &c : cases) {
        QStringList matched;
        for (const auto &p : presets)
            if (HighlightColorPicker::colorMatches(c.current, p.color))
                matched << p.name;
        EXPECT_EQ(matched, c.matches ? QStringList{QString::fromLatin1(c.matches)} : QStringList())
            << (c.current ? c.current->name().toStdString() : "none");
    }
    // Each preset matches itself alone.
    for (const auto &p : presets) {
        // Adding the bool counts the matches. A count of 2 would mean two presets closer than the
        // tolerance, and the popover could then tick both.
        int count = 0;
        for (const auto &q : presets)
            count += HighlightColorPicker::colorMatches(p.color, q.color);
        EXPECT_EQ(count, 1) << p.name.toStdString();
    }
}

TEST(HighlightColorPicker, ShownNamesComeFromTheHostFirst)
{
    KeptStrings kept;
    EXPECT_EQ(HighlightColorPicker::strings().customColour, QStringLiteral("Custom Colour\u2026"));
    EXPECT_EQ(HighlightColorPicker::strings().noHighlight, QStringLiteral("No Highlight"));
    EXPECT_EQ(HighlightColorPicker::strings().lastUsed, QStringLiteral("Last Used"));
    // Only five names are given for eight presets. Indices 5 to 7 lie past the end of the list and
    // fall back to the built-in names, so cell 6 still reads Red below.
    HighlightColorPicker::strings().colourNames = {"Gelb", "Grün", "Cyan", "Rosa", "Orange"};
    HighlightColorPicker::strings().customColour = QStringLiteral("Eigene Farbe\u2026");
    const QStringList expected = {"Gelb", "Grün", "Cyan", "Rosa", "Orange", "Purple", "Red", "Gray"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(HighlightColorPicker::shownName(i), expected[i]);

    // The next popover is built with the new texts.
    PickerHost host;
    HighlightColorPicker picker(host.binding(), host.options(ToolbarPopUpChrome::bordered));
    picker.setShowPopover(true);
    ASSERT_NE(row(picker, "customColour"), nullptr);
    EXPECT_EQ(row(picker, "customColour")->text(), QStringLiteral("Eigene Farbe\u2026"));
    EXPECT_EQ(cells(picker)[1]->toolTip(), QStringLiteral("Grün"));
    EXPECT_EQ(cells(picker)[6]->accessibleName(), QStringLiteral("Red"));
}

TEST(HighlightColorPicker, BorderedFaceWithACurrentColour)
{
    PickerHost host;
    host.colour = preset("Yellow");
    HighlightColorPicker picker(host.binding(), host.options(ToolbarPopUpChrome::bordered));
    picker.show();
    ASSERT_NE(picker.applyButton(), nullptr);
    EXPECT_EQ(picker.applyButton()->size(), QSize(26, 30));
    EXPECT_EQ(picker.chevronButton()->size(), QSize(14, 30));
    EXPECT_EQ(picker.applyButton()->toolTip(), QStringLiteral("Apply Highlight"));
    EXPECT_EQ(picker.chevronButton()->toolTip(), QStringLiteral("Choose Highlight Color"));
    EXPECT_EQ(picker.swatchFill(), preset("Yellow"));

    // The chevron is a toggle: this click opens the popover and the same click further down closes
    // it.
    QTest::mouseClick(picker.chevronButton(), Qt::LeftButton);
    ASSERT_TRUE(picker.showPopover());
    const auto grid = cells(picker);
    ASSERT_EQ(grid.size(), 8);
    for (auto *cell : grid) {
        EXPECT_EQ(cell->isChecked(), cell->index() == 0);
        EXPECT_EQ(cell->symbolName(),
                  cell->index() == 0 ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle.fill"));
    }
    EXPECT_EQ(row(picker, "lastUsed"), nullptr);
    QTest::mouseClick(picker.chevronButton(), Qt::LeftButton);
    EXPECT_FALSE(picker.showPopover());

    // Applying over a colour removes the highlight, through the host.
    QTest::mouseClick(picker.applyButton(), Qt::LeftButton);
    EXPECT_EQ(host.changes, QList<Colour>{std::nullopt});
    // Apply over a colour only reports the empty value and leaves the binding alone, so Yellow
    // stays until the host acts on the report. The No Highlight row differs in that it also writes
    // through the binding.
    EXPECT_EQ(host.colour, preset("Yellow"));
    EXPECT_FALSE(picker.showPopover());
}

TEST(HighlightColorPicker, ApplyWithNothingToApplyTogglesThePopover)
{
    PickerHost host;
    HighlightColorPicker picker(host.binding(), host.options(ToolbarPopUpChrome::bordered));
    picker.show();
    EXPECT_EQ(picker.swatchFill(), std::nullopt); // the dashed outline
    QTest::mouseClick(picker.applyButton(), Qt::LeftButton);
    EXPECT_TRUE(picker.showPopover());
    // With no current colour and no earlier pick, apply has nothing to report and flips the
    // popover instead: the click opened it, this call closes it.
    picker.apply();
    EXPECT_FALSE(picker.showPopover());
    EXPECT_TRUE(host.changes.isEmpty());
}

TEST(HighlightColorPicker, APresetPickIsRememberedForTheNextApply)
{
    for (const auto chrome : {ToolbarPopUpChrome::bordered, ToolbarPopUpChrome::toolbar}) {
        PickerHost host;
        HighlightColorPicker picker(host.binding(), host.options(chrome));
        picker.show();
        picker.setShowPopover(true);
        QTest::mouseClick(cells(picker)[1], Qt::LeftButton); // Green
        const QColor green = preset("Green");
        // One click on a cell has four effects: it writes the binding, is remembered as the last
        // colour, is reported once and closes the popover.
        EXPECT_EQ(host.colour, green);
        EXPECT_EQ(picker.lastAppliedColor(), green);
        EXPECT_EQ(host.changes, QList<Colour>{green});
        EXPECT_FALSE(picker.showPopover());

        // The host clears its colour (say the selection moved).
        host.colour.reset();
        // Setting host.colour directly tells the picker nothing, so refresh makes it read the
        // binding again. Clearing changes then leaves the next report to stand alone.
        picker.refresh();
        host.changes.clear();
        if (chrome == ToolbarPopUpChrome::bordered) {
            // The bordered face shows a remembered colour at 0.4 alpha to set it apart from a
            // current one, but apply reports the full green, not the faded copy.
            QColor faded = green;
            faded.setAlphaF(0.4f);
            EXPECT_EQ(picker.swatchFill(), faded);
            picker.apply();
            EXPECT_EQ(host.changes, QList<Colour>{green});
            picker.setShowPopover(true);
            EXPECT_EQ(row(picker, "lastUsed"), nullptr); // never on the bordered face
        } else {
            // The toolbar face shows the remembered colour at full strength. It is applied again
            // from the Last Used row, which writes the binding as well as reporting.
            EXPECT_EQ(picker.toolbarTint(), green);
            EXPECT_EQ(picker.toolbarIcon()->color(), green);
            picker.setShowPopover(true);
            QToolButton *lastUsed = row(picker, "lastUsed");
            ASSERT_NE(lastUsed, nullptr);
            EXPECT_EQ(lastUsed->text(), QStringLiteral("Last Used"));
            QTest::mouseClick(lastUsed, Qt::LeftButton);
            EXPECT_EQ(host.colour, green);
            EXPECT_EQ(host.changes, QList<Colour>{green});
            EXPECT_EQ(picker.lastAppliedColor(), green);
            EXPECT_FALSE(picker.showPopover());
        }
    }
}

TEST(HighlightColorPicker, ToolbarFaceBeforeAnyPick)
{
    PickerHost host;
    HighlightColorPicker picker(host.binding(), host.options(ToolbarPopUpChrome::toolbar));
    ASSERT_NE(picker.toolbarButton(), nullptr);
    EXPECT_EQ(picker.applyButton(), nullptr);
    EXPECT_EQ(picker.toolbarButton()->text(), QStringLiteral("Apply Highlight"));
    EXPECT_EQ(picker.toolbarButton()->toolTip(), QStringLiteral("Choose Highlight Color"));
    EXPECT_EQ(picker.toolbarIcon()->symbol(), QStringLiteral("highlighter"));
    EXPECT_EQ(picker.toolbarTint(), HighlightColorPicker::toolbarDefault());
    EXPECT_EQ(picker.toolbarIcon()->color(), HighlightColorPicker::toolbarDefault());

    // A current colour tints the glyph's bar.
    host.colour = preset("Pink");
    picker.refresh();
    EXPECT_EQ(picker.toolbarIcon()->color(), preset("Pink"));
    host.colour.reset();
    picker.refresh();

    picker.setShowPopover(true);
    // Pink came from the host and was not picked here, so it does not count as last used and the
    // row stays away.
    EXPECT_EQ(row(picker, "lastUsed"), nullptr);
    // One divider, between the grid and the rows below it.
    EXPECT_EQ(picker.popover()->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

TEST(HighlightColorPicker, ToolbarFaceOpensOnPrimaryAndSecondaryClicks)
{
    const struct {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
    } clicks[] = {{Qt::LeftButton, {}}, {Qt::RightButton, {}}, {Qt::LeftButton, Qt::ControlModifier}};
    for (const auto &c : clicks) {
        PickerHost host;
        HighlightColorPicker picker(host.binding(), host.options(ToolbarPopUpChrome::toolbar));
        picker.show();
        // The click below goes to the native window, which exists only once the picker has been
        // shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
        // Through the window, as the desktop delivers it.
        QTest::mouseClick(picker.windowHandle(), c.button, c.modifiers, picker.toolbarButton()->geometry().center());
        QCoreApplication::processEvents();
        EXPECT_TRUE(picker.showPopover()) << int(c.button);
        ASSERT_NE(picker.popover(), nullptr);
        EXPECT_TRUE(picker.popover()->isVisible());
        // The popover hangs below the face.
        EXPECT_GE(picker.popover()->geometry().top(), picker.mapToGlobal(QPoint(0, picker.height())).y());
    }
    // The show-menu action of assistive technology and the keyboard opens it too.
    PickerHost host;
    HighlightColorPicker picker(host.binding(), host.options(ToolbarPopUpChrome::toolbar));
    // A keyboard context-menu event involves no mouse button, so it takes another way in than the
    // clicks above. sendEvent delivers it before returning, so the state can be checked at once.
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(2, 2), picker.toolbarButton()->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(picker.toolbarButton(), &menu);
    EXPECT_TRUE(picker.showPopover());
}

TEST(HighlightColorPicker, RemovalCustomRequestAndDismissal)
{
    PickerHost host;
    host.colour = preset("Cyan");
    HighlightColorPickerOptions options = host.options(ToolbarPopUpChrome::bordered);
    // The callback needs the picker, but the picker is built from options that already hold the
    // callback. This pointer closes the circle and must be set before the row is clicked.
    HighlightColorPicker *seen = nullptr;
    options.onCustomColourRequested = [&] {
        ++host.customRequests;
        host.popoverOpenAtCustomRequest = seen->showPopover();
    };
    HighlightColorPicker picker(host.binding(), options);
    seen = &picker;
    picker.show();

    picker.setShowPopover(true);
    QTest::mouseClick(row(picker, "noHighlight"), Qt::LeftButton);
    // The popover is opened from the state Cyan, and this row must both empty the binding and
    // report the empty value.
    EXPECT_EQ(host.colour, std::nullopt);
    EXPECT_EQ(host.changes, QList<Colour>{std::nullopt});
    EXPECT_FALSE(picker.showPopover());

    picker.setShowPopover(true);
    QTest::mouseClick(row(picker, "customColour"), Qt::LeftButton);
    EXPECT_EQ(host.customRequests, 1);
    EXPECT_FALSE(host.popoverOpenAtCustomRequest); // closed first
    EXPECT_FALSE(picker.showPopover());

    // Without the host's chooser the popover just closes.
    PickerHost bare;
    HighlightColorPicker plain(bare.binding(), bare.options(ToolbarPopUpChrome::bordered));
    plain.show();
    plain.setShowPopover(true);
    QTest::mouseClick(row(plain, "customColour"), Qt::LeftButton);
    EXPECT_FALSE(plain.showPopover());
    EXPECT_TRUE(bare.changes.isEmpty());

    // Closed by the desktop (a click elsewhere): the state follows.
    plain.setShowPopover(true);
    // This closes the widget without going through setShowPopover. If the picker kept its old
    // state, showPopover would stay true with nothing on screen, and the next request to open
    // could be taken for no change.
    plain.popover()->close();
    EXPECT_FALSE(plain.showPopover());
    plain.setShowPopover(true);
    EXPECT_TRUE(plain.popover() && plain.popover()->isVisible());
}

// The keyboard starts on the chosen colour; the arrows move through the grid as a grid does,
// Return or Space chooses, Escape closes.
TEST(HighlightColorPicker, TheGridIsWalkedWithTheArrows)
{
    // Gives -1 when the focus is on something other than a preset cell, so a lost focus fails the
    // comparison with an index.
    const auto focused = [] {
        auto *cell = dynamic_cast<HighlightPresetCell *>(QApplication::focusWidget());
        return cell ? cell->index() : -1;
    };
    for (const Qt::Key choose : {Qt::Key_Return, Qt::Key_Space}) {
        PickerHost host;
        host.colour = preset("Cyan");
        HighlightColorPicker picker(host.binding(), host.options(ToolbarPopUpChrome::bordered));
        picker.show();
        picker.setShowPopover(true);
        // The moves below fit two rows of four, 0 to 3 over 4 to 7. Left and Right step by one
        // through all eight and wrap, so 3 goes to 4 and 0 goes back to 7. Up and Down step by
        // four and wrap within the column, so Up takes 4 to 0, and Down takes 7 to 3 and 4 to 0.
        ASSERT_EQ(focused(), 2);
        // From Cyan (2): along its row, into the next, down and up a column, and round from the first.
        const QList<std::pair<Qt::Key, int>> moves = {{Qt::Key_Right, 3}, {Qt::Key_Right, 4}, {Qt::Key_Up, 0},
                                                      {Qt::Key_Left, 7},  {Qt::Key_Down, 3},  {Qt::Key_Right, 4},
                                                      {Qt::Key_Down, 0},  {Qt::Key_Right, 1}, {Qt::Key_Left, 0}};
        for (const auto &[key, expected] : moves) {
            // The focus moves with each arrow, so the receiver is looked up again for every key.
            QTest::keyClick(QApplication::focusWidget(), key);
            EXPECT_EQ(focused(), expected) << key;
        }
        EXPECT_TRUE(picker.showPopover());
        // The walk ended on 0, so one more Left wraps to 7, which is Gray.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QTest::keyClick(QApplication::focusWidget(), choose);
        EXPECT_EQ(host.colour, preset("Gray"));
        EXPECT_FALSE(picker.showPopover());

        picker.setShowPopover(true);
        // Reopening puts the focus on the colour just chosen, not on the Cyan this round began
        // with.
        ASSERT_EQ(focused(), 7);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(picker.showPopover());
        EXPECT_EQ(host.colour, preset("Gray"));
    }
}
