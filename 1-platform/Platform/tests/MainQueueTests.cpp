/*
 * Checks the clocks, the main-thread queue and background work that hands its result back. Queued
 * calls run when the event loop turns, so the tests first look at the state before any turn and
 * then wait for the effect. Each call is tied to a context object, which decides the thread it
 * runs on and cancels it when destroyed. Worker threads are joined or waited for without turning
 * the loop, which keeps "not yet delivered" observable.
 */
#include "Platform/Clock.h"
#include "Platform/MainQueue.h"
#include "TestSupport.h"

#include <QThread>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <thread>

TEST(Clock, ManualClockMovesOnlyWhenTold)
{
    const QDateTime start(QDate(2024, 1, 1), QTime(12, 0), QTimeZone::utc());
    ManualClock clock(start, 50);
    EXPECT_EQ(clock.now(), start);
    clock.advance(1.5);
    EXPECT_EQ(clock.now(), start.addMSecs(1500));
    EXPECT_DOUBLE_EQ(clock.uptime(), 51.5);
    clock.advance(-10); // the wall clock can be set back; uptime never goes back
    // 1500 ms forward and 10000 ms back leave the wall clock 8500 ms before the start.
    EXPECT_EQ(clock.now(), start.addMSecs(-8500));
    EXPECT_DOUBLE_EQ(clock.uptime(), 51.5);
    clock.setNow(start);
    EXPECT_EQ(clock.now(), start);

    // Reads through the base class must reach the manual clock's own time.
    const Clock &asBase = clock;
    EXPECT_EQ(asBase.now(), start);
}

TEST(Clock, SystemClockIsCurrentAndMonotonic)
{
    // Bracketed by readings of other clocks, so a busy machine cannot move the bounds.
    const Clock &clock = Clock::system();
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime now = clock.now();
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    // Started before the first uptime reading and read after the second, so it spans both. It
    // reports whole milliseconds rounded down, hence the extra one in the upper bound.
    QElapsedTimer outer;
    outer.start();
    const double a = clock.uptime();
    QThread::msleep(5);
    const double b = clock.uptime();
    const qint64 outerMs = outer.elapsed();
    EXPECT_GE(b - a, 0.004); // seconds, not milliseconds
    EXPECT_LE(b - a, (outerMs + 1) / 1000.0);
}

TEST(MainQueue, AsyncRunsOnALaterTurnInOrder)
{
    QObject context;
    QList<int> order;
    MainQueue::async(&context, [&] { order.append(1); });
    MainQueue::async(&context, [&] { order.append(2); });
    // Nothing may run inside async itself, even when called on the main thread.
    EXPECT_TRUE(order.isEmpty());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (QList<int>{1, 2}));
}

TEST(MainQueue, WorkIsDroppedWithItsContext)
{
    bool ran = false;
    auto context = std::make_unique<QObject>();
    MainQueue::async(context.get(), [&] { ran = true; });
    MainQueue::after(1, context.get(), [&] { ran = true; });
    context.reset();
    // Lets the 1 ms delay run out, so a surviving timer would be due when events are processed.
    QThread::msleep(5);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST(MainQueue, FromAnotherThreadRunsOnTheContextThread)
{
    QObject context;
    // Plain pointers suffice because the queued calls write them on the main thread, which also
    // reads them.
    QThread *asyncThread = nullptr, *afterThread = nullptr;
    std::thread worker([&] {
        MainQueue::async(&context, [&] { asyncThread = QThread::currentThread(); });
        MainQueue::after(10, &context, [&] { afterThread = QThread::currentThread(); });
        MainQueue::after(0, nullptr, [] {}); // null context: the application
    });
    worker.join();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return asyncThread && afterThread; }));
    EXPECT_EQ(asyncThread, qApp->thread());
    EXPECT_EQ(afterThread, qApp->thread());
}

namespace {
// QFuture::waitForFinished may run a job that has not started on the waiting thread; spin instead.
void waitWithoutEvents(const QFuture<void> &future)
{
    // The main thread's events stay unprocessed here, so a finished job can be told apart from a
    // delivered result.
    while (!future.isFinished())
        QThread::msleep(1);
}
}

TEST(Background, ResultArrivesQueuedOnTheContextThread)
{
    QObject context;
    QThread *workThread = nullptr, *resultThread = nullptr;
    std::unique_ptr<int> result;
    auto future = Background::run(
        [&] {
            workThread = QThread::currentThread();
            return std::make_unique<int>(42); // move-only results are fine
        },
        &context,
        [&](std::unique_ptr<int> value) {
            resultThread = QThread::currentThread();
            result = std::move(value);
        });
    waitWithoutEvents(future);
    EXPECT_FALSE(result) << "delivered by a queued call, not from the worker";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return result != nullptr; }));
    EXPECT_EQ(*result, 42);
    EXPECT_NE(workThread, qApp->thread());
    EXPECT_EQ(resultThread, qApp->thread());

    bool voidDone = false;
    Background::run([] {}, &context, [&] { voidDone = true; });
    EXPECT_TRUE(TestSupport::waitUntil([&] { return voidDone; }));
}

TEST(Background, NoResultAfterTheContextIsGone)
{
    bool delivered = false;
    // Holds the job until its context is gone; otherwise it might finish first and the test would
    // prove nothing.
    std::atomic<bool> release = false;
    auto context = std::make_unique<QObject>();
    auto future = Background::run(
        [&] {
            while (!release)
                QThread::msleep(1);
            return 1;
        },
        context.get(), [&](int) { delivered = true; });
    context.reset();
    release = true;
    waitWithoutEvents(future);
    // The condition is never met, so the wait uses up its limit and gives a stray delivery time to
    // show.
    TestSupport::waitUntil([] { return false; }, 50);
    EXPECT_FALSE(delivered);
}
