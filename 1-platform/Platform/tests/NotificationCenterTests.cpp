/*
 * Checks a notification center that passes named posts, with an optional sender and user info, to
 * observers bound to a context object. A post on the context's own thread calls the observer
 * before it returns; a post from another thread is queued to the context's thread. Observers end
 * with their context or by explicit removal. The threaded tests therefore wait for delivery, while
 * the others check straight after posting.
 */
#include "Platform/NotificationCenter.h"
#include "TestSupport.h"

#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <thread>

TEST(NotificationCenter, DeliversSynchronouslyByExactName)
{
    NotificationCenter center;
    QObject context;
    QStringList seen;
    center.observe("tolm.toggleFind", &context, [&](const Notification &n) { seen.append(n.name); });
    center.post("tolm.toggleFind");
    // A difference in case, a shorter name and a longer one must all miss.
    center.post("tolm.togglefind");
    center.post("tolm.toggle");
    center.post("tolm.toggleFind2");
    EXPECT_EQ(seen, QStringList{"tolm.toggleFind"});
}

TEST(NotificationCenter, NoUserInfoIsDistinctFromEmpty)
{
    NotificationCenter center;
    QObject context, sender;
    std::vector<Notification> seen;
    center.observe("n", &context, [&](const Notification &n) { seen.push_back(n); });
    center.post("n", &sender);
    // An empty map is still user info, unlike the post above that passes none, and observers can
    // tell the two apart.
    center.post("n", nullptr, QVariantMap{});
    center.post("n", nullptr, QVariantMap{{"k", 1}});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].userInfo.has_value());
    EXPECT_EQ(seen[0].object, &sender);
    ASSERT_TRUE(seen[1].userInfo.has_value());
    EXPECT_TRUE(seen[1].userInfo->isEmpty());
    EXPECT_EQ(seen[2].userInfo->value("k").toInt(), 1);
}

TEST(NotificationCenter, ObserversEndWithTheirContextOrOnRemoval)
{
    NotificationCenter center;
    int calls = 0;
    auto context = std::make_unique<QObject>();
    center.observe("n", context.get(), [&](const Notification &) { ++calls; });
    QObject other;
    // The two observers add 1 and 10, so the sum shows who ran: 11 for both, then 21 once the
    // first context is gone.
    auto connection = center.observe("n", &other, [&](const Notification &) { calls += 10; });
    center.post("n");
    EXPECT_EQ(calls, 11);
    context.reset();
    center.post("n");
    EXPECT_EQ(calls, 21);
    EXPECT_TRUE(NotificationCenter::removeObserver(connection));
    center.post("n");
    EXPECT_EQ(calls, 21);
}

TEST(NotificationCenter, ObservesOneObjectWhenAsked)
{
    NotificationCenter center;
    QObject context, wanted, other;
    int calls = 0;
    // With a sender given, a post from another object or from none is ignored.
    center.observe("n", &wanted, &context, [&](const Notification &) { ++calls; });
    center.post("n", &other);
    center.post("n");
    center.post("n", &wanted);
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, PostsFromOtherThreadsArriveOnTheMainThreadInOrder)
{
    NotificationCenter center;
    QObject context;
    QList<int> order;
    bool allOnMain = true;
    center.observe("n", &context, [&](const Notification &n) {
        allOnMain = allOnMain && QThread::currentThread() == qApp->thread();
        order.append(n.userInfo->value("i").toInt());
    });
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            center.post("n", nullptr, QVariantMap{{"i", i}});
    });
    // The loop has not turned yet, so all 50 posts are still waiting once the worker has ended.
    worker.join();
    EXPECT_TRUE(order.isEmpty()) << "queued, not delivered on the posting thread";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return order.size() == 50; }));
    EXPECT_TRUE(allOnMain);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(NotificationCenter, ObserverInAnotherThreadIsCalledThere)
{
    NotificationCenter center;
    QThread thread;
    QObject context;
    context.moveToThread(&thread);
    thread.start();
    // Atomic because the observer writes on the other thread while this one polls.
    std::atomic<QThread *> calledOn = nullptr;
    std::atomic<bool> hadInfo = false;
    center.observe("n", &context, [&](const Notification &n) {
        hadInfo = n.userInfo.has_value();
        // Stored last, since the wait below ends on it and hadInfo must be set by then.
        calledOn = QThread::currentThread();
    });
    center.post("n", nullptr, QVariantMap{});
    const bool arrived = TestSupport::waitUntil([&] { return calledOn.load() != nullptr; });
    // The thread is stopped before any assertion can return early, because destroying a running
    // QThread aborts the program.
    thread.quit();
    thread.wait();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(calledOn.load(), &thread);
    EXPECT_TRUE(hadInfo);
}

TEST(NotificationCenter, DefaultCenterIsShared)
{
    QObject context;
    bool seen = false;
    // The shared center outlives this test; the observer goes away with the local context.
    NotificationCenter::defaultCenter().observe("tolm.test.shared", &context, [&](const Notification &) { seen = true; });
    NotificationCenter::defaultCenter().post("tolm.test.shared");
    EXPECT_TRUE(seen);
}
