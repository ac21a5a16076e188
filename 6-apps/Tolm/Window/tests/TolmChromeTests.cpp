/*
 * Checks when the chrome fades and when it stays or comes back, without real waiting. The fixture
 * replaces the scheduler that TolmChrome shares with one that queues delayed tasks on a manual
 * clock. The tests then alternate calls on the chrome with advance(), which runs whatever has
 * fallen due.
 */
#include "Tolm/Window/TolmChrome.h"

#include <gtest/gtest.h>

#include <QPointer>

namespace {

// Drives the chrome's pause by hand: tasks run when the test moves the time past them.
struct ManualScheduler
{
    struct Task { int due; QPointer<QObject> context; std::function<void()> run; };
    int now = 0;
    std::vector<Task> tasks;

    void advance(int ms)
    {
        now += ms;
        // Due tasks leave the queue before any of them runs, so a task that schedules another can
        // append to it safely; the new one waits for the next advance().
        std::vector<Task> due;
        std::erase_if(tasks, [&](Task &t) {
            if (t.due > now)
                return false;
            due.push_back(std::move(t));
            return true;
        });
        for (Task &t : due) {
            if (t.context)
                t.run();
        }
    }
};

class TolmChromeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = TolmChrome::scheduler();
        TolmChrome::scheduler() = [this](int ms, QObject *context, std::function<void()> task) {
            clock.tasks.push_back({clock.now + ms, context, std::move(task)});
        };
    }
    // The replacement captures this fixture, so it must not stay installed after the test ends.
    void TearDown() override { TolmChrome::scheduler() = saved; }

    ManualScheduler clock;
    TolmChrome::Scheduler saved;
};

TEST_F(TolmChromeTest, FadesFourTenthsAfterTheLastKeystroke)
{
    TolmChrome chrome;
    for (int i = 0; i < 10; ++i) {
        chrome.typed();
        clock.advance(100);
        EXPECT_EQ(chrome.opacity(), 1.0) << i;
    }
    // The last key came at 900 and the clock now reads 1000, so the fade is due at 1300: still
    // shown at 1299, faded one step later. The countdowns of earlier keys, the first due at 400,
    // ran out inside the loop without fading it.
    clock.advance(299);
    EXPECT_EQ(chrome.opacity(), 1.0);
    clock.advance(1);
    EXPECT_EQ(chrome.opacity(), TolmChrome::fadedOpacity);
    // Typing while faded only restarts the countdown.
    chrome.typed();
    EXPECT_EQ(chrome.opacity(), TolmChrome::fadedOpacity);
    chrome.show();
    EXPECT_EQ(chrome.opacity(), 1.0);
    clock.advance(1000);
    EXPECT_EQ(chrome.opacity(), 1.0); // shown cancelled the pending fade
}

TEST_F(TolmChromeTest, SettingAndFileWarningsKeepItShown)
{
    TolmChrome chrome;
    chrome.typed();
    clock.advance(400);
    ASSERT_EQ(chrome.opacity(), TolmChrome::fadedOpacity);
    chrome.setEnabled(false); // turning fading off shows it at once
    EXPECT_EQ(chrome.opacity(), 1.0);
    chrome.typed();
    clock.advance(1000);
    EXPECT_EQ(chrome.opacity(), 1.0);

    chrome.setEnabled(true);
    chrome.typed();
    chrome.setOverride(true); // the file needs attention: the pending fade goes
    clock.advance(1000);
    EXPECT_EQ(chrome.opacity(), 1.0);
    chrome.typed();
    clock.advance(1000);
    EXPECT_EQ(chrome.opacity(), 1.0);
    chrome.setOverride(false);
    chrome.typed();
    clock.advance(400);
    EXPECT_EQ(chrome.opacity(), TolmChrome::fadedOpacity);
}

TEST_F(TolmChromeTest, APendingFadeOutlivesNoWindow)
{
    auto *chrome = new TolmChrome;
    chrome->typed();
    delete chrome;
    // advance() dequeues an overdue task even when its context is gone, so an empty queue is
    // expected although the task never ran.
    clock.advance(1000); // nothing to fade, nothing crashes
    EXPECT_TRUE(clock.tasks.empty());
}

} // namespace
