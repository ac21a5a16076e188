#pragma once
#include <QList>
#include <functional>

class QObject;

// SIGINT, SIGTERM and SIGHUP end a session: nothing is asked (nobody may be there to answer, and
// a SIGKILL follows a logout soon), every text is kept, and the program exits. A handler may do
// almost nothing, so the signal reaches the main thread's event loop through a socket. A loop
// that does not take it within the grace time is blocked: a thread of our own then keeps the texts
// and ends the process, so a frozen window still keeps its text.
namespace EndingSignals {

QList<int> all();

struct Handlers
{
    // Runs on the main thread, in whatever event loop runs then.
    std::function<void()> end;
    // Runs on the watchdog thread when the loop has not taken the signal within `graceMs`; answers
    // the exit status. Without it a blocked loop is waited for.
    std::function<int()> stuck;
    int graceMs = 3000;
    // How the watchdog ends the process with the status `stuck` answered (tests replace it).
    std::function<void(int status)> exit;
};

// From now on each of those signals is handled so; a later call replaces the handlers.
void install(QObject *context, Handlers handlers);

} // namespace EndingSignals
