#include "Platform/EndingSignals.h"

#include <QObject>
#include <QSocketNotifier>
#include <atomic>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace EndingSignals {

namespace {

// The loop's socket (written by the handler, read by the loop) and the watchdog's.
int loopPipe[2] = {-1, -1};
int watchPipe[2] = {-1, -1};

// Who took the signal: nobody yet, the loop, or the watchdog. Taken once per process: the first
// ending signal ends it.
enum Claim { none, byLoop, byWatchdog };
std::atomic<int> claim{none};

std::mutex mutex;
std::condition_variable taken;
Handlers current;

void onSignal(int)
{
    const char byte = 1;
    const int saved = errno;
    [[maybe_unused]] ssize_t written = ::write(loopPipe[1], &byte, 1);
    written = ::write(watchPipe[1], &byte, 1);
    errno = saved;
}

bool take(Claim who)
{
    int expected = none;
    const bool won = claim.compare_exchange_strong(expected, who);
    if (won && who == byLoop) {
        std::lock_guard lock(mutex);
        taken.notify_all();
    }
    return won;
}

void watch()
{
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(watchPipe[0], &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        Handlers handlers;
        {
            std::unique_lock lock(mutex);
            handlers = current;
            if (!handlers.stuck)
                continue;
            taken.wait_for(lock, std::chrono::milliseconds(std::max(0, handlers.graceMs)),
                           [] { return claim.load() != none; });
        }
        if (!take(byWatchdog))
            continue; // the loop has it
        const int status = handlers.stuck();
        if (handlers.exit)
            handlers.exit(status);
        else
            ::_exit(status);
    }
}

} // namespace

QList<int> all()
{
    return {SIGINT, SIGTERM, SIGHUP};
}

void install(QObject *context, Handlers handlers)
{
    static std::once_flag started;
    bool fresh = false;
    std::call_once(started, [&] {
        fresh = ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, watchPipe) == 0;
    });
    {
        std::lock_guard lock(mutex);
        current = handlers;
        // A new session of handlers (tests install them again) takes signals afresh.
        claim = none;
    }
    if (fresh)
        std::thread(watch).detach();
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    loopPipe[0] = pair[0];
    loopPipe[1] = pair[1];
    auto *notifier = new QSocketNotifier(pair[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [end = std::move(handlers.end), fd = pair[0]] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(fd, &byte, 1);
        if (!take(byLoop) && claim.load() == byWatchdog)
            return; // the watchdog keeps the texts and ends the process
        if (end)
            end();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : all())
        ::sigaction(signal, &action, nullptr);
}

} // namespace EndingSignals
