#include "UIComponents/WindowFrameStore.h"

#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>

using namespace WindowFrameStore;

namespace {

class WindowFrameStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::standard().remove(QStringLiteral("testFrame"));
        setSizeForNextWindow(std::nullopt);
        setClock(&clock);
        setLog([this](const QString &category, const QString &message) {
            EXPECT_EQ(category, QStringLiteral("window"));
            log << message;
        });
    }
    void TearDown() override
    {
        setClock(nullptr);
        setLog(nullptr);
        setSizeForNextWindow(std::nullopt);
        UserDefaults::standard().remove(QStringLiteral("testFrame"));
    }

    ManualClock clock;
    QStringList log;
};

const QRectF screen(0, 0, 1920, 1080);

} // namespace

TEST_F(WindowFrameStoreTest, RectStringsRoundTrip)
{
    EXPECT_EQ(rectString(QRectF(120, 96, 860, 800)), QStringLiteral("{{120, 96}, {860, 800}}"));
    EXPECT_EQ(rectString(QRectF(-40.5, 0, 860, 800)), QStringLiteral("{{-40.5, 0}, {860, 800}}"));
    EXPECT_EQ(rectFromString(u"{{120, 96}, {860, 800}}"), QRectF(120, 96, 860, 800));
    EXPECT_EQ(rectFromString(u"{{-40.5, 0}, {8.6e2, 800}}"), QRectF(-40.5, 0, 860, 800));
    // Text that is not a rectangle reads as an empty one, which no minimum accepts.
    EXPECT_EQ(rectFromString(u"garbage"), QRectF());
    EXPECT_EQ(rectFromString(u"{{1, 2}}"), QRectF(1, 2, 0, 0));
}

TEST_F(WindowFrameStoreTest, StoredFrameMustMeetTheMinimum)
{
    EXPECT_EQ(storedFrame(QStringLiteral("testFrame"), QSizeF(480, 420)), std::nullopt);
    struct Case { const char *stored; bool accepted; };
    const Case cases[] = {
        {"{{10, 20}, {860, 800}}", true},
        {"{{10, 20}, {480, 420}}", true},
        {"{{10, 20}, {300, 900}}", false}, // narrower than 480
        {"{{10, 20}, {900, 419}}", false},
        {"not a frame", false},
    };
    for (const Case &c : cases) {
        UserDefaults::standard().setValue(QStringLiteral("testFrame"), QString::fromLatin1(c.stored));
        EXPECT_EQ(storedFrame(QStringLiteral("testFrame"), QSizeF(480, 420)).has_value(), c.accepted) << c.stored;
    }
}

TEST_F(WindowFrameStoreTest, CascadeStepsRightAndDownAwayFromSharedCorners)
{
    const QRectF frame(100, 100, 860, 800);
    EXPECT_EQ(cascaded(frame, {}, screen), frame);
    // A frame 3 points off still shares the corner; 4 points off does not.
    EXPECT_EQ(cascaded(frame, {QRectF(103, 97, 500, 500)}, screen), QRectF(122, 122, 860, 800));
    EXPECT_EQ(cascaded(frame, {QRectF(104, 100, 500, 500)}, screen), frame);
    EXPECT_EQ(cascaded(frame, {frame, frame.translated(22, 22)}, screen), QRectF(144, 144, 860, 800));
    EXPECT_TRUE(log.contains(QStringLiteral("cascaded 2 step(s) to avoid an open window")));
}

TEST_F(WindowFrameStoreTest, CascadeWrapsToTheTopInFiveColumns)
{
    // Walking down the diagonal of open windows, the frame would leave the area at step 27
    // (616 + 400 > 1000) and wraps to the top in column 27 mod 5 = 2.
    QList<QRectF> diagonal;
    for (int i = 0; i < 30; ++i)
        diagonal << QRectF(i * 22.0, i * 22.0, 400, 400);
    EXPECT_EQ(cascaded(QRectF(0, 0, 400, 400), diagonal, QRectF(0, 0, 1000, 1000)), QRectF(44, 0, 400, 400));

    // In an area no taller than the frame every step wraps, into column (step mod 5).
    const QRectF flat(0, 0, 1000, 400);
    EXPECT_EQ(cascaded(QRectF(0, 0, 400, 400), {QRectF(0, 0, 400, 400), QRectF(22, 0, 400, 400)}, flat),
              QRectF(44, 0, 400, 400));
    // With all five columns taken the columns repeat (the sixth wrap uses the first column)
    // until the 40 steps run out, on column 39 mod 5 = 4.
    QList<QRectF> columns;
    for (int i = 0; i < 5; ++i)
        columns << QRectF(i * 22.0, 0, 400, 400);
    EXPECT_EQ(cascaded(QRectF(0, 0, 400, 400), columns, flat), QRectF(88, 0, 400, 400));
}

TEST_F(WindowFrameStoreTest, CascadeStopsAfterFortySteps)
{
    QList<QRectF> stack;
    for (int i = 0; i <= 45; ++i)
        stack << QRectF(i * 22.0, i * 22.0, 400, 400);
    const QRectF result = cascaded(QRectF(0, 0, 400, 400), stack, std::nullopt);
    EXPECT_EQ(result, QRectF(880, 880, 400, 400)); // 40 steps, still on a shared corner
    EXPECT_TRUE(log.contains(QStringLiteral("cascaded 40 step(s) to avoid an open window")));
}

TEST_F(WindowFrameStoreTest, PlacedFrameRules)
{
    Screens screens{{screen}, screen, std::nullopt};
    // Nothing stored, nothing requested: the window stays as it is.
    EXPECT_EQ(placedFrame(std::nullopt, std::nullopt, screens, {}), std::nullopt);
    // A requested size opens centred on the screen's visible area.
    EXPECT_EQ(placedFrame(std::nullopt, QSizeF(860, 800), screens, {}), QRectF(530, 140, 860, 800));
    // … smaller when the screen is smaller.
    Screens small{{QRectF(0, 0, 800, 600)}, QRectF(0, 0, 800, 600), std::nullopt};
    EXPECT_EQ(placedFrame(std::nullopt, QSizeF(860, 800), small, {}), QRectF(0, 0, 800, 600));
    // The second window cascades 22 right and down from the first.
    EXPECT_EQ(placedFrame(std::nullopt, QSizeF(860, 800), screens, {QRectF(530, 140, 860, 800)}),
              QRectF(552, 162, 860, 800));
    // A stored frame on a screen is restored as it is.
    EXPECT_EQ(placedFrame(QRectF(100, 50, 900, 700), std::nullopt, screens, {}), QRectF(100, 50, 900, 700));
    // A stored frame on a screen no longer attached is centred on the main screen, keeping its size.
    EXPECT_EQ(placedFrame(QRectF(3000, 200, 900, 700), std::nullopt, screens, {}), QRectF(510, 190, 900, 700));
    EXPECT_TRUE(log.contains(QStringLiteral("stored frame was off-screen; recentred")));
    // No screen at all: the requested size at the origin.
    EXPECT_EQ(placedFrame(std::nullopt, QSizeF(860, 800), Screens{}, {}), QRectF(0, 0, 860, 800));
}

// A stored frame is fitted into the available area of the screen that holds most of it, so the
// drawn title bar is never out of reach: a frame from a larger screen, or stored at scale 1 and
// read at scale 2 (the same screen, half as many points), comes back inside.
TEST_F(WindowFrameStoreTest, StoredFramesAreFittedIntoTheirScreen)
{
    const QRectF small(0, 0, 1600, 1000);
    const QRectF left(0, 0, 1600, 1000), right(1600, 100, 1280, 800); // two screens, the second lower
    const QRectF halved(0, 0, 800, 500);                               // 1600 × 1000 at scale factor 2
    struct Case {
        const char *name;
        QList<QRectF> screens;
        QRectF stored, placed;
    } cases[] = {
        {"wholly off and larger: recentred, then fitted", {small}, {2200, 900, 1400, 1100}, {100, 0, 1400, 1000}},
        {"title bar above the screen", {small}, {300, -200, 900, 700}, {300, 0, 900, 700}},
        {"mostly off the right and bottom", {small}, {1400, 800, 900, 700}, {700, 300, 900, 700}},
        {"wider and taller than the screen", {small}, {-50, -40, 1700, 1100}, {0, 0, 1600, 1000}},
        {"stored at scale 1, read at scale 2", {halved}, {370, 100, 860, 800}, {0, 0, 800, 500}},
        {"mostly on the second screen: fitted there", {left, right}, {1500, 50, 900, 700}, {1600, 100, 900, 700}},
        {"inside: kept", {left, right}, {1700, 150, 900, 700}, {1700, 150, 900, 700}},
    };
    for (const Case &c : cases) {
        const Screens screens{c.screens, c.screens.first(), std::nullopt};
        EXPECT_EQ(placedFrame(c.stored, std::nullopt, screens, {}), c.placed) << c.name;
    }
    // A fitted frame still cascades away from an open window on its corner, inside the screen.
    const Screens one{{small}, small, std::nullopt};
    EXPECT_EQ(placedFrame(QRectF(300, -200, 900, 700), std::nullopt, one, {QRectF(300, 0, 900, 700)}),
              QRectF(322, 22, 900, 700));
}

TEST_F(WindowFrameStoreTest, SuppressionFollowsTheClock)
{
    EXPECT_FALSE(isSuppressed());
    suppressSaves(0.72);
    EXPECT_TRUE(isSuppressed());
    clock.advance(0.71);
    EXPECT_TRUE(isSuppressed());
    clock.advance(0.01);
    EXPECT_FALSE(isSuppressed());
    EXPECT_TRUE(log.contains(QStringLiteral("frame saves suppressed for 0.72s (mode transition)")));
}

TEST_F(WindowFrameStoreTest, AdoptedWindowIsPlacedSavedAndReleased)
{
    const QString key = QStringLiteral("testFrame");
    const QSizeF minimum(480, 420);
    QRect available = QGuiApplication::primaryScreen()->availableGeometry();

    auto *first = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    setSizeForNextWindow(QSizeF(500, 450));
    ASSERT_TRUE(adopt(first, key, minimum));
    EXPECT_FALSE(adopt(first, key, minimum));
    EXPECT_EQ(sizeForNextWindow(), std::nullopt);
    EXPECT_EQ(first->size(), QSize(500, 450));
    EXPECT_EQ(first->geometry().topLeft(), available.topLeft() + QPoint((available.width() - 500 + 1) / 2,
                                                                        (available.height() - 450 + 1) / 2));
    first->show();

    // A move is saved; during a suppression it is not.
    first->move(available.topLeft() + QPoint(10, 20));
    save(first, key, minimum);
    EXPECT_EQ(UserDefaults::standard().stringValue(key), rectString(first->geometry()));
    suppressSaves(1);
    first->move(available.topLeft() + QPoint(30, 40));
    save(first, key, minimum);
    EXPECT_EQ(rectFromString(UserDefaults::standard().stringValue(key)).topLeft(),
              QPointF(available.topLeft() + QPoint(10, 20)));
    clock.advance(1);
    save(first, key, minimum);
    EXPECT_EQ(rectFromString(UserDefaults::standard().stringValue(key)).topLeft(),
              QPointF(available.topLeft() + QPoint(30, 40)));

    // A second window restores the stored frame, cascaded away from the open first one.
    auto *second = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    ASSERT_TRUE(adopt(second, key, minimum));
    EXPECT_EQ(second->geometry().topLeft(), first->geometry().topLeft() + QPoint(22, 22));
    EXPECT_EQ(openFrames(second), QList<QRectF>{QRectF(first->geometry())});

    // Closing saves the frame and ends the adoption.
    first->resize(600, 500);
    first->close();
    EXPECT_EQ(rectFromString(UserDefaults::standard().stringValue(key)).size(), QSizeF(600, 500));
    QCoreApplication::processEvents();
    EXPECT_FALSE(isAdopted(first));
    // A window too small is never stored.
    second->setMinimumSize(0, 0);
    second->resize(300, 300);
    save(second, key, minimum);
    EXPECT_EQ(rectFromString(UserDefaults::standard().stringValue(key)).size(), QSizeF(600, 500));
    delete first;
    delete second;
}

TEST_F(WindowFrameStoreTest, DocumentSizeTakesSharesOfTheScreen)
{
    EXPECT_EQ(documentSize(QRectF(0, 0, 1440, 900), QSizeF(480, 400), 0.6, 0.8, 1000), QSizeF(864, 720));
    EXPECT_EQ(documentSize(QRectF(0, 0, 2560, 1440), QSizeF(480, 400), 0.6, 0.8, 1000), QSizeF(1000, 1152));
    EXPECT_EQ(documentSize(QRectF(0, 0, 400, 300), QSizeF(480, 400), 0.6, 0.8, 1000), QSizeF(400, 300));
    EXPECT_EQ(documentSize(std::nullopt, QSizeF(480, 400), 0.6, 0.8, 1000), QSizeF(480, 400));
}
