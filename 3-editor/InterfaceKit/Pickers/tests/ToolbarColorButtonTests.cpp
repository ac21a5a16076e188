#include "InterfaceKit/Shared/SystemColors.h"
#include "InterfaceKit/Pickers/ToolbarColorButton.h"

#include "Platform/FontPoints.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWindow>

using namespace OrvelKit;

namespace {

struct Host {
    QColor colour = Qt::red;
    int writes = 0, opens = 0;
    QList<QColor> applied;
    Binding<QColor> binding()
    {
        return {[this] { return colour; }, [this](const QColor &c) {
                    colour = c;
                    ++writes;
                }};
    }
    ToolbarColorButtonOptions options(bool ownPicker)
    {
        ToolbarColorButtonOptions o;
        o.onColorChange = [this](const QColor &c) { applied << c; };
        if (ownPicker)
            o.onOpenPicker = [this] { ++opens; };
        return o;
    }
};

QFont labelFont()
{
    return FontPoints::make(QStringLiteral("DejaVu Sans"), 11, QFont::Bold);
}

// A click through the window, so the clicked child is found as the desktop finds it.
void clickAt(QWidget *button, QPoint at)
{
    if (!button->isVisible()) {
        button->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(button));
    }
    QWindow *window = button->window()->windowHandle();
    QTest::mouseClick(window, Qt::LeftButton, {}, button->mapTo(button->window(), at));
}

}

TEST(ToolbarColorButton, TheWholeBottomStripOpensTheHostsPicker)
{
    Host host;
    ToolbarColorButton button(QStringLiteral("A"), labelFont(), host.binding(), true, host.options(true));
    button.show();
    ASSERT_EQ(button.size(), QSize(34, 30));
    // On the bar, and on the strip beside and below it (where the well lies).
    const QPoint strip[] = {{17, 25}, {1, 25}, {32, 21}, {17, 29}, {2, 29}};
    for (const QPoint at : strip) {
        host.opens = 0;
        clickAt(&button, at);
        EXPECT_EQ(host.opens, 1) << at.x() << "," << at.y();
        EXPECT_FALSE(button.view()->colorWell()->isActive());
    }
    EXPECT_TRUE(host.applied.isEmpty());
}

TEST(ToolbarColorButton, WithoutAHostPickerTheStripOpensTheWell)
{
    Host host;
    ToolbarColorButton button(QStringLiteral("A"), labelFont(), host.binding(), true, host.options(false));
    button.show();
    clickAt(&button, {3, 27});
    ColorWell *well = button.view()->colorWell();
    ASSERT_TRUE(well->isActive());
    EXPECT_EQ(well->chooser()->currentColor(), QColor(Qt::red));
    // Every pick is written and reported at once.
    well->chooser()->setCurrentColor(Qt::green);
    well->chooser()->setCurrentColor(Qt::blue);
    EXPECT_EQ(host.writes, 2);
    EXPECT_EQ(host.colour, QColor(Qt::blue));
    EXPECT_EQ(host.applied, (QList<QColor>{Qt::green, Qt::blue}));
}

TEST(ToolbarColorButton, AClickAboveTheStripAppliesTheWellsColour)
{
    Host host;
    ToolbarColorButton button(QStringLiteral("A"), labelFont(), host.binding(), false, host.options(true));
    button.show();
    // The host shows another colour in the bar; the click still applies the bound one.
    button.refresh(QColor(Qt::blue), false);
    clickAt(&button, {17, 15}); // on the label
    clickAt(&button, {2, 3});   // on the bare button
    EXPECT_EQ(host.applied, (QList<QColor>{Qt::red, Qt::red}));
    EXPECT_EQ(host.writes, 0);
    EXPECT_EQ(host.opens, 0);

    // Without the callback, or once the coordinator is gone, nothing happens.
    Host quiet;
    ToolbarColorButtonOptions none;
    ToolbarColorButton bare(QStringLiteral("A"), labelFont(), quiet.binding(), false, none);
    bare.show();
    clickAt(&bare, {17, 15});
    delete button.coordinator();
    clickAt(&button, {17, 15});
    EXPECT_EQ(host.applied.size(), 2);
    // The strip then falls back to the well.
    clickAt(&button, {17, 25});
    EXPECT_EQ(host.opens, 0);
    EXPECT_TRUE(button.view()->colorWell()->isActive());
}

TEST(ToolbarColorButton, ColoursOfBarAndLabel)
{
    Host host;
    ToolbarColorButton button(QStringLiteral("A"), labelFont(), host.binding(), true, host.options(true));
    auto *view = button.view();
    const QColor text = SystemColors::text().resolved(view);
    const struct {
        std::optional<QColor> display;
        bool highlight;
        QColor bar, label;
    } cases[] = {{std::nullopt, true, Qt::red, text},
                 {std::nullopt, false, Qt::red, Qt::red},
                 {QColor(Qt::blue), false, Qt::blue, Qt::blue},
                 {QColor(Qt::blue), true, Qt::blue, text}};
    for (const auto &c : cases) {
        button.refresh(c.display, c.highlight);
        EXPECT_EQ(view->barColor(), c.bar);
        EXPECT_EQ(view->textLabel()->textColor(), c.label);
        EXPECT_EQ(view->isHighlightStyle(), c.highlight);
        EXPECT_EQ(view->colorWell()->color(), QColor(Qt::red)); // the well keeps the bound colour
    }

    // Before its first update the view shows the given colour whatever the style.
    ToolbarColorButton::ColorButtonView fresh(QStringLiteral("A"), labelFont(), Qt::green, true, nullptr);
    EXPECT_EQ(fresh.barColor(), QColor(Qt::green));
    EXPECT_EQ(fresh.textLabel()->textColor(), QColor(Qt::green));
    // The label sits 4 points above the middle; the bar 3 above the bottom, 26 × 5.
    EXPECT_NEAR(QRectF(fresh.textLabel()->geometry()).center().y(), 11, 0.5);
    EXPECT_NEAR(QRectF(fresh.textLabel()->geometry()).center().x(), 17, 0.5);
    EXPECT_EQ(fresh.colorBar()->geometry(), QRect(4, 22, 26, 5));
    EXPECT_EQ(fresh.colorWell()->geometry(), QRect(0, 20, 34, 10));
}
