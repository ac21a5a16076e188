#pragma once
#include <QCoreApplication>
#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Work for a later turn of an event loop. Callable from any thread, as long as the context is
// alive at the call. The function runs in the context object's thread (a null context means the
// application object, i.e. the main thread) and is dropped if the context is destroyed first.
namespace MainQueue {
// On the next turn of the context thread's event loop; never synchronously.
void async(QObject *context, std::function<void()> fn);
// After `ms` milliseconds (0 or less: the next turn).
void after(int ms, QObject *context, std::function<void()> fn);
}

namespace Background {
namespace detail {
// Tracks whether the context is still alive, so a finished job can hand its result over
// without racing the context's destruction.
struct DeliveryGuard;
std::shared_ptr<DeliveryGuard> makeGuard(QObject *context);
void deliver(const std::shared_ptr<DeliveryGuard> &guard, std::function<void()> fn);
}

// Runs `work` on the global thread pool and hands its result to `onResult` by a queued
// invocation in the context's thread (null context: the main thread); `onResult` is not called
// if the context is destroyed first. For a `work` returning void, `onResult` takes no
// arguments. The result may be move-only. Answers the job's future (to wait for it in tests;
// note that QFuture::waitForFinished runs a job that has not started yet on the waiting thread).
template <typename Work, typename OnResult>
QFuture<void> run(Work &&work, QObject *context, OnResult &&onResult)
{
    using Result = std::invoke_result_t<std::decay_t<Work> &>;
    auto guard = detail::makeGuard(context);
    auto done = std::make_shared<std::decay_t<OnResult>>(std::forward<OnResult>(onResult));
    return QtConcurrent::run(QThreadPool::globalInstance(),
                             [work = std::forward<Work>(work), done, guard]() mutable {
        if constexpr (std::is_void_v<Result>) {
            work();
            detail::deliver(guard, [done] { (*done)(); });
        } else {
            auto result = std::make_shared<std::optional<Result>>(work());
            detail::deliver(guard, [done, result] { (*done)(std::move(**result)); });
        }
    });
}
}
