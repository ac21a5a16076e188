/*
 * Checks focusFrame() as plain arithmetic over a table, and enter() and leave() as a pair on a
 * real, shown widget. The widget tests pass reduced motion, so each geometry is set by the time
 * the call returns and can be compared without waiting. They share one defaults key, which each
 * removes before and after so that no stored width reaches the other.
 */
#include "VarneEditorKit/Focus/FocusWindowFit.h"

#include "Platform/UserDefaults.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

TEST(FocusWindowFit, FocusFrameNarrowsAroundTheColumn)
{
    const QRectF wide(0, 0, 1920, 1080);
    struct Case {
        QRectF current;
        QRectF visible;
        double measure;
        std::optional<QRectF> remembered;
        bool fullScreen;
        std::optional<QRectF> expected;
    };
    // With measure 640 the wanted width is 640 + 240 = 880; the centre of 200..1600 is 900, so x =
    // 900 - 440 = 460. In the row that starts at y 500 the bottom would reach 1300, so y becomes
    // 1080 - 800 = 280.
    const Case cases[] = {
        {{200, 100, 1400, 800}, wide, 640, {}, false, QRectF(460, 100, 880, 800)}, // centred, same top
        {{200, 100, 800, 800}, wide, 400, {}, false, QRectF(220, 100, 760, 800)},  // the narrowest
        {{200, 100, 761, 800}, wide, 400, {}, false, std::nullopt},                 // not narrower by more than 1
        {{200, 100, 700, 800}, wide, 400, {}, false, std::nullopt},                 // never widened
        {{0, 0, 1000, 600}, {0, 0, 700, 900}, 640, {}, false, QRectF(0, 0, 700, 600)}, // the visible width
        {{200, 100, 1400, 800}, wide, 640, QRectF(0, 0, 1000, 500), false, QRectF(400, 100, 1000, 800)},
        {{200, 100, 1400, 800}, wide, 640, QRectF(0, 0, 380, 500), false, QRectF(460, 100, 880, 800)},
        {{200, 500, 1400, 800}, wide, 640, {}, false, QRectF(460, 280, 880, 800)}, // kept on the screen
        {{200, 100, 1400, 800}, wide, 640, {}, true, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FocusWindowFit::focusFrame(c.current, c.visible, c.measure, c.remembered, c.fullScreen), c.expected)
            << c.current.width() << " " << c.measure;
}

TEST(FocusWindowFit, LeavingRestoresTheFrameAndRemembersTheWidth)
{
    const QString key = QStringLiteral("test.focusWindowFrame");
    UserDefaults::standard().remove(key);
    QWidget window;
    window.setGeometry(0, 0, 800, 400);
    window.show();
    QApplication::processEvents();
    const QRect before = window.geometry();
    FocusWindowFit fit;
    fit.leave(&window, key, true); // nothing entered: nothing stored
    EXPECT_FALSE(UserDefaults::standard().value(key).isValid());
    // A measure of 300 wants 540, which the minimum raises to 760, still narrower than 800 by more
    // than 1.
    fit.enter(&window, 300, key, true);
    ASSERT_TRUE(fit.before());
    EXPECT_EQ(window.geometry().width(), 760);
    fit.leave(&window, key, true);
    EXPECT_EQ(window.geometry(), before);
    EXPECT_TRUE(UserDefaults::standard().value(key).toString().contains(u"760"));
    UserDefaults::standard().remove(key);
}

TEST(FocusWindowFit, TheRememberedWidthStaysAsItIsOverVisits)
{
    const QString key = QStringLiteral("test.focusWindowFrame");
    UserDefaults::standard().remove(key);
    QWidget window;
    // An odd width centres the narrower frame on a half pixel.
    window.setGeometry(0, 0, 799, 400);
    window.show();
    QApplication::processEvents();
    FocusWindowFit fit;
    for (int visit = 0; visit < 3; ++visit) {
        // From the second visit on, the width comes from the frame the last leave() stored, so a
        // pixel gained once would carry over.
        fit.enter(&window, 300, key, true);
        EXPECT_EQ(window.geometry().width(), 760) << "visit " << visit;
        fit.leave(&window, key, true);
        EXPECT_EQ(window.geometry().width(), 799);
    }
    UserDefaults::standard().remove(key);
}
