/*
 * Turns a file's URL and its date into short display texts. The folder text comes from comparing
 * path strings; the date text compares starts of days in the caller's calendar and tries its forms
 * from the nearest day outwards: day name, weekday, date. A missing day start or an empty day name
 * moves on to the next form.
 */
#include "InterfaceKit/Welcome/WelcomeRecentText.h"

#include "Platform/Paths.h"
#include "Platform/UserHome.h"

namespace OrvelKit::WelcomeRecentText {

const QString &realHome()
{
    static const QString home = UserHome::fromUserDatabase();
    return home;
}

QString folder(const QUrl &url, const QString &home)
{
    const QString path = Paths::deletingLastPathComponent(url.isLocalFile() ? url.toLocalFile() : url.path());
    QStringView h(home);
    // "/home/writer/" then matches like "/home/writer", and "/" becomes empty, which counts as no
    // home.
    if (h.endsWith(u'/'))
        h.chop(1);
    if (h.isEmpty())
        return path;
    if (path == h)
        return QStringLiteral("~");
    // The character after the prefix must be a slash: /Users/writer2 has "2" there, so it keeps
    // its full path.
    if (path.size() > h.size() && path.startsWith(h) && path.at(h.size()) == u'/')
        return QStringLiteral("~") + path.mid(h.size());
    return path;
}

namespace {
QString formatted(const char16_t *dateTemplate, double seconds, const DateFormat::Options &options)
{
    const std::optional<DateFormat> formatter = DateFormat::makeFromTemplate(dateTemplate, options);
    return formatter ? formatter->format(seconds) : QString();
}
} // namespace

QString relativeDate(const QDateTime &date, const QDateTime &now, const DateCalendar &calendar,
                     const QString &locale)
{
    const DateFormat::Options options = DateFormat::options(locale, calendar);
    const double day = date.toMSecsSinceEpoch() / 1000.0;
    const double today = now.toMSecsSinceEpoch() / 1000.0;
    const std::optional<double> dayStart = DateFormat::startOfDay(day, options);
    const std::optional<double> todayStart = DateFormat::startOfDay(today, options);

    // Today or yesterday: the name follows from `now` alone, never from the system clock.
    std::optional<int> offset;
    if (dayStart && dayStart == todayStart) {
        offset = 0;
    } else {
        // If the step back fails, today stands in; its start has just failed to match, so no day
        // name is chosen.
        const double yesterday = DateFormat::addingDays(today, -1, options).value_or(today);
        if (dayStart && dayStart == DateFormat::startOfDay(yesterday, options))
            offset = -1;
    }
    if (offset) {
        const QString name = DateFormat::relativeDayName(*offset, options);
        if (!name.isEmpty())
            return name;
    }

    if (todayStart) {
        // From Wednesday 13 March the range opens on Thursday 7 March at 00:00, so a weekday name
        // never means now's own weekday. The upper bound keeps later dates out.
        const std::optional<double> weekStart = DateFormat::addingDays(*todayStart, -6, options);
        if (weekStart && *weekStart <= day && day < *todayStart)
            return formatted(u"EEEE", day, options);
    }
    return formatted(DateFormat::inSameYear(day, today, options) ? u"dMMM" : u"dMMMy", day, options);
}

}
