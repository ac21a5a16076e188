#include "Tolm/Window/TolmCrossfade.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {
QList<TolmCrossfade::PassthroughImageView *> pictures(QWidget *window)
{
    return window->findChildren<TolmCrossfade::PassthroughImageView *>();
}
}

TEST(TolmCrossfade, ThePicturePassesClicksThroughAndLeavesAfterItsFade)
{
    QWidget window;
    window.resize(400, 300);
    auto *layout = new QVBoxLayout(&window);
    auto *button = new QPushButton(QStringLiteral("Under the picture"), &window);
    button->setMinimumHeight(200);
    layout->addWidget(button);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    int changes = 0;
    TolmCrossfade::perform(&window, 0.2, 46, false, [&] { ++changes; });
    EXPECT_EQ(changes, 1); // synchronously, once
    ASSERT_EQ(pictures(&window).size(), 1);
    TolmCrossfade::PassthroughImageView *picture = pictures(&window).first();
    // The live strip at the top stays uncovered.
    EXPECT_EQ(picture->geometry(), QRect(0, 46, 400, 254));

    QSignalSpy clicks(button, &QPushButton::clicked);
    const QPoint centre = button->mapTo(&window, button->rect().center());
    ASSERT_TRUE(picture->geometry().contains(centre));
    EXPECT_EQ(window.childAt(centre), button);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks.size(), 1);

    // The picture stretches with the window.
    window.resize(500, 400);
    EXPECT_EQ(picture->geometry(), QRect(0, 46, 500, 354));

    // A second switch during the fade adds a second picture; each leaves after its own fade.
    TolmCrossfade::perform(&window, 0.2, 0, false, [&] { ++changes; });
    EXPECT_EQ(pictures(&window).size(), 2);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return pictures(&window).isEmpty(); }, 3000));
    EXPECT_EQ(changes, 2);
}

TEST(TolmCrossfade, WithoutAWindowOrWithReducedMotionTheChangeIsPlain)
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    int changes = 0;
    TolmCrossfade::perform(&window, 0.2, 0, true, [&] { ++changes; });
    TolmCrossfade::perform(nullptr, 0.2, 0, false, [&] { ++changes; });
    // A strip taller than the window leaves nothing to picture.
    TolmCrossfade::perform(&window, 0.2, 500, false, [&] { ++changes; });
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(pictures(&window).isEmpty());
    EXPECT_EQ(TolmCrossfade::documentWindow(), nullptr); // plain windows are no document windows
    TolmCrossfade::markDocumentWindow(&window);
    EXPECT_EQ(TolmCrossfade::documentWindow(), &window);
}
