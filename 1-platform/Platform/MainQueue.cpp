#include "Platform/MainQueue.h"

#include <QThread>
#include <QTimer>
#include <mutex>

namespace {
QObject *orApplication(QObject *context)
{
    return context ? context : QCoreApplication::instance();
}
}

void MainQueue::async(QObject *context, std::function<void()> fn)
{
    context = orApplication(context);
    Q_ASSERT_X(context, "MainQueue::async", "no context and no application");
    if (!context)
        return;
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

void MainQueue::after(int ms, QObject *context, std::function<void()> fn)
{
    context = orApplication(context);
    Q_ASSERT_X(context, "MainQueue::after", "no context and no application");
    if (!context)
        return;
    if (ms <= 0) {
        async(context, std::move(fn));
        return;
    }
    if (QThread::currentThread() == context->thread()) {
        QTimer::singleShot(ms, Qt::PreciseTimer, context, std::move(fn));
        return;
    }
    // A timer belongs to a thread with an event loop: start it from the context's thread.
    QMetaObject::invokeMethod(
        context,
        [ms, context, fn = std::move(fn)]() mutable {
            QTimer::singleShot(ms, Qt::PreciseTimer, context, std::move(fn));
        },
        Qt::QueuedConnection);
}

namespace Background::detail {
struct DeliveryGuard
{
    std::mutex mutex;
    QObject *context = nullptr;
    bool alive = true;
    QMetaObject::Connection destroyedConnection;
};

std::shared_ptr<DeliveryGuard> makeGuard(QObject *context)
{
    auto guard = std::make_shared<DeliveryGuard>();
    guard->context = orApplication(context);
    Q_ASSERT_X(guard->context, "Background::run", "no context and no application");
    if (!guard->context) {
        guard->alive = false;
        return guard;
    }
    // Direct: runs in the destroying thread before the object is gone, and waits for a
    // delivery in progress to finish posting (the posted call is then discarded with the object).
    guard->destroyedConnection =
        QObject::connect(guard->context, &QObject::destroyed, [weak = std::weak_ptr(guard)] {
            if (auto g = weak.lock()) {
                std::lock_guard lock(g->mutex);
                g->alive = false;
            }
        });
    return guard;
}

void deliver(const std::shared_ptr<DeliveryGuard> &guard, std::function<void()> fn)
{
    std::lock_guard lock(guard->mutex);
    if (!guard->alive)
        return;
    QMetaObject::invokeMethod(
        guard->context,
        [guard, fn = std::move(fn)] {
            // Done with the context: do not leave one connection behind per job.
            QObject::disconnect(guard->destroyedConnection);
            fn();
        },
        Qt::QueuedConnection);
}
}
