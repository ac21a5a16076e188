#pragma once
#include <QDateTime>
#include <mutex>

// Where "now" and elapsed time come from. Code that reads the time or measures a delay takes a
// Clock so tests can drive it with a ManualClock instead of sleeping.
class Clock
{
public:
    virtual ~Clock() = default;
    // Wall-clock time.
    virtual QDateTime now() const;
    // Monotonic seconds since an arbitrary fixed point; never goes backwards.
    virtual double uptime() const;

    static Clock &system();
};

// A clock that moves only when told to. Thread-safe.
class ManualClock : public Clock
{
public:
    // Starts at 2001-01-01 00:00:00 UTC with an uptime of 1000 s unless told otherwise.
    ManualClock();
    explicit ManualClock(const QDateTime &start, double uptime = 1000);

    QDateTime now() const override;
    double uptime() const override;

    void setNow(const QDateTime &now);
    // Moves both the wall clock and the uptime forward (or back, for negative seconds on the
    // wall clock only; the uptime never decreases).
    void advance(double seconds);

private:
    mutable std::mutex m_mutex;
    QDateTime m_now;
    double m_uptime;
};
