/*
 * Grabs theme pictures as images and clicks stepper pills to pin down their pixels, sizes and
 * callbacks. The controls are built as children of a host widget, and where a test sets a settings
 * scale it does so on that host before creating the controls that should pick it up. Image files
 * are saved when the test support has artifacts enabled; no check depends on them.
 */
#include "InterfaceKit/Settings/OrvelSettingsControls.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

using namespace OrvelKit;
using Kind = OrvelSettingsThemePicture::Kind;

TEST(OrvelSettingsThemePicture, HalvesAndCardsAtEachScale)
{
    const QColor lightDesk(232, 232, 237), darkDesk(44, 44, 46), lightCard(Qt::white), darkCard(30, 30, 30);
    for (const double m : {1.0, 1.5}) {
        QWidget host;
        setOrvelSettingsScale(&host, {m, 1});
        const struct {
            Kind kind;
            QColor leadingDesk, leadingCard, trailingDesk, trailingCard;
        } cases[] = {{Kind::automatic, lightDesk, lightCard, darkDesk, darkCard},
                     {Kind::light, lightDesk, lightCard, lightCard, lightCard},
                     {Kind::dark, darkDesk, darkCard, darkCard, darkCard}};
        for (const auto &c : cases) {
            OrvelSettingsThemePicture picture(c.kind, &host);
            // At scale 1.5 this is 132 by 84 and the halves meet at x 66; at scale 1 it is 88 by
            // 56 and they meet at 44.
            EXPECT_EQ(picture.sizeHint(), QSize(int(88 * m), int(56 * m)));
            picture.resize(picture.sizeHint());
            const QImage image = picture.grab().toImage();
            const int inset = int(8 * m);
            const int middle = int(44 * m);
            // The desktop above each card, the card 8·m in from its half's top and leading edge.
            EXPECT_EQ(image.pixelColor(inset + 6, inset - 3), c.leadingDesk) << m;
            EXPECT_EQ(image.pixelColor(inset + 6, inset + 6), c.leadingCard) << m;
            EXPECT_EQ(image.pixelColor(middle + inset + 6, inset + 6), c.trailingCard) << m;
            // The sampled point lies between the middle and the second card, which begins at
            // middle + inset: x 47 against 52 at scale 1. For the other kinds the table gives the
            // card colour on both sides of the middle, so there is no second strip of desktop to
            // sample.
            if (c.kind == Kind::automatic) {
                EXPECT_EQ(image.pixelColor(middle + 3, inset + 6), c.trailingDesk) << m; // the light card is cut
            }
            // The corner lies outside the rounded outline.
            EXPECT_NE(image.pixelColor(0, 0), c.leadingDesk) << m;
            if (TestSupport::artifactsEnabled() && c.kind == Kind::automatic)
                image.save(TestSupport::artifactPath(QStringLiteral("settings-theme-picture-%1.png").arg(m)));
        }
    }
}

TEST(OrvelSettingsStepperPill, ChevronsStepValueKeepsWidth)
{
    QWidget host;
    int down = 0, up = 0;
    // The host owns the pills; both callbacks count into locals by reference, so a click that gets
    // through shows as a changed number.
    const auto pill = [&](const QString &value, bool canDecrease) {
        return new OrvelSettingsStepperPill(value, canDecrease, true, QStringLiteral("Smaller"),
                                            QStringLiteral("Larger"), [&] { ++down; }, [&] { ++up; }, &host);
    };
    auto *atLowest = pill(QStringLiteral("8 pt"), false);
    host.show();
    atLowest->adjustSize();
    EXPECT_EQ(atLowest->size(), QSize(24 + 44 + 24, std::max(20, atLowest->valueView()->height())));
    // Built with canDecrease false, so this click must leave `down` at 0.
    QTest::mouseClick(atLowest->decreaseButton(), Qt::LeftButton);
    QTest::mouseClick(atLowest->increaseButton(), Qt::LeftButton);
    EXPECT_EQ(down, 0);
    EXPECT_EQ(up, 1);
    EXPECT_EQ(atLowest->decreaseButton()->toolTip(), QStringLiteral("Smaller"));
    EXPECT_EQ(atLowest->increaseButton()->accessibleName(), QStringLiteral("Larger"));
    EXPECT_EQ(atLowest->increaseButton()->accessibleDescription(), QStringLiteral("8 pt"));

    // Digits take equal cells; a long value widens the pill.
    EXPECT_EQ(pill(QStringLiteral("11 points"), true)->sizeHint(), pill(QStringLiteral("88 points"), true)->sizeHint());
    // 92 is the unscaled width checked above, 24 + 44 + 24.
    EXPECT_GT(pill(QStringLiteral("A much longer value"), true)->sizeHint().width(), 92);

    setOrvelSettingsScale(&host, {1.5, 1.5});
    auto *scaled = pill(QStringLiteral("8"), true);
    scaled->adjustSize();
    EXPECT_EQ(scaled->decreaseButton()->size(), QSize(36, 30));
    EXPECT_EQ(scaled->width(), 36 + 66 + 36);
    if (TestSupport::artifactsEnabled())
        scaled->grab().save(TestSupport::artifactPath(QStringLiteral("settings-stepper-pill-1.5.png")));
}
