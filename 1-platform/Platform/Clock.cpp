/*
 * Supplies wall-clock time and monotonic uptime, from the system or from values held by a
 * ManualClock. The manual clock guards both values with one mutex, so advance changes them as one
 * step for readers on other threads.
 */
#include "Platform/Clock.h"

#include <QTimeZone>
#include <chrono>
#include <cmath>

QDateTime Clock::now() const
{
    return QDateTime::currentDateTime();
}

double Clock::uptime() const
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Clock &Clock::system()
{
    static Clock clock;
    return clock;
}

ManualClock::ManualClock()
    : ManualClock(QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()))
{
}

ManualClock::ManualClock(const QDateTime &start, double uptime) : m_now(start), m_uptime(uptime) {}

QDateTime ManualClock::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

double ManualClock::uptime() const
{
    std::lock_guard lock(m_mutex);
    return m_uptime;
}

void ManualClock::setNow(const QDateTime &now)
{
    std::lock_guard lock(m_mutex);
    m_now = now;
}

void ManualClock::advance(double seconds)
{
    std::lock_guard lock(m_mutex);
    // The wall clock moves in whole milliseconds while the uptime takes the exact amount: 0.0004 s
    // leaves the date unchanged.
    m_now = m_now.addMSecs(qint64(std::llround(seconds * 1000)));
    if (seconds > 0)
        m_uptime += seconds;
}
