/*
 * Checks the two kinds of toolbar button: their fills and symbol colours while the pointer is over
 * them, their sizes, and what a click or an Alt key does. Pointer movement is faked by sending
 * enter and leave events straight to a button, so no real cursor is involved. Expected colours are
 * resolved against the button under test rather than written as constants. State carries over
 * within a test, so the order of the hover steps matters.
 */
#include "InterfaceKit/Shared/SystemColors.h"
#include "InterfaceKit/Toolbar/ToolbarButtons.h"

#include "Platform/FontPoints.h"
#include "Themes/OrvelTheme.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QTest>

using namespace OrvelKit;

namespace {

// Sends the event synchronously, so the hover state can be read as soon as this returns.
void hoverButton(QWidget *button, bool inside)
{
    if (inside) {
        QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(button, &event);
    } else {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(button, &event);
    }
}

QColor grey(const QWidget *w)
{
    return withOpacity(SystemColors::gray().resolved(w), 0.15);
}

}

TEST(TbHoverButton, FillsAndColoursFollowActiveAndHover)
{
    TbHoverButton inactive(QStringLiteral("plus"), QStringLiteral("Add"));
    TbHoverButton active(QStringLiteral("plus"), QStringLiteral("Add"), true);
    EXPECT_EQ(inactive.size(), QSize(28, 24));
    EXPECT_EQ(inactive.toolTip(), QStringLiteral("Add"));
    const QColor accent = withOpacity(OrvelTheme::accentBlue().resolved(&active), 0.15);
    const QColor primary = OrvelTheme::textPrimary().resolved(&inactive);

    // Steps run in order on the same two buttons: the third row repeats the first to show that
    // leaving clears the grey fill. The active button keeps its accent whether hovered or not.
    const struct {
        TbHoverButton *button;
        bool hovering;
        QColor fill, symbol;
    } cases[] = {{&inactive, false, Qt::transparent, primary},
                 {&inactive, true, grey(&inactive), primary},
                 {&inactive, false, Qt::transparent, primary},
                 {&active, true, accent, OrvelTheme::accentBlue().resolved(&active)},
                 {&active, false, accent, OrvelTheme::accentBlue().resolved(&active)}};
    for (const auto &c : cases) {
        hoverButton(c.button, c.hovering);
        EXPECT_EQ(c.button->isHovering(), c.hovering);
        EXPECT_EQ(c.button->backgroundFill(), c.fill) << c.button->isActive() << c.hovering;
        EXPECT_EQ(c.button->symbolColor(), c.symbol);
    }

    // The fill is drawn: a corner pixel stays clear (rounded), the middle of an edge is tinted.
    QImage picture(active.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so the alpha checks below need this.
    picture.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, which would otherwise fill the corner.
    // At 0.15 opacity the tint has an alpha of about 38, clear of the limit of 20.
    active.render(&picture, {}, {}, QWidget::DrawChildren);
    EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);
    EXPECT_GT(picture.pixelColor(14, 1).alpha(), 20);
}

TEST(TbTextButton, SizeFollowsTheText)
{
    const QFont font = FontPoints::make(QStringLiteral("DejaVu Sans"), 11, QFont::Medium);
    TbTextButton one(QStringLiteral("B"), QStringLiteral("Bold"));
    one.setFont(font);
    // One letter is narrower than the button's least width, so 24 wins.
    EXPECT_EQ(one.sizeHint(), QSize(24, 24));
    const QString text = QStringLiteral("Paragraph Styles");
    TbTextButton wide(text, QStringLiteral("Styles"));
    wide.setFont(font);
    EXPECT_EQ(wide.sizeHint(), QSize(int(std::ceil(QFontMetricsF(font).horizontalAdvance(text))), 24));
    EXPECT_GT(wide.sizeHint().width(), 24);
    EXPECT_EQ(wide.toolTip(), QStringLiteral("Styles"));

    EXPECT_EQ(one.backgroundFill(), QColor(Qt::transparent));
    hoverButton(&one, true);
    EXPECT_EQ(one.backgroundFill(), grey(&one));
    hoverButton(&one, false);
    EXPECT_EQ(one.backgroundFill(), QColor(Qt::transparent));
}

TEST(ToolbarButtons, AClickRunsTheActionOnce)
{
    int icon = 0, text = 0;
    // The local name hides the helper function above within this test.
    TbHoverButton hoverButton(QStringLiteral("eye"), QStringLiteral("Show"), false, [&] { ++icon; });
    TbTextButton textButton(QStringLiteral("Aa"), QStringLiteral("Font"), [&] { ++text; });
    QTest::mouseClick(&hoverButton, Qt::LeftButton);
    QTest::mouseClick(&textButton, Qt::LeftButton);
    EXPECT_EQ(icon, 1);
    EXPECT_EQ(text, 1);
    EXPECT_FALSE(hoverButton.isActive()); // a click changes no state of the button's own
    EXPECT_FALSE(hoverButton.isChecked());
}

TEST(TbTextButton, AnAmpersandIsShownAndTakesNoKey)
{
    // The text is shown as it stands: "R&D" is no mnemonic, so Alt+D does not click the button.
    int clicks = 0;
    QWidget window;
    auto *button = new TbTextButton(QStringLiteral("R&D"), QStringLiteral("Research"), [&] { ++clicks; }, &window);
    window.show();
    window.activateWindow();
    // Shortcuts fire only in an active window, so without this the count would stay 0 for the
    // wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);
    QTest::qWait(250); // a key click on a button lands after its press is shown
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(button->shortcut().isEmpty());
    EXPECT_EQ(button->text(), QStringLiteral("R&D"));
}
