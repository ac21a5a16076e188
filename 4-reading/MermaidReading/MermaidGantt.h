#pragma once

#include "MermaidReading/MermaidScene.h"
#include "MermaidReading/MermaidStyle.h"
#include "Platform/DateFormat.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// ICU's own declaration of its calendar handle.
typedef void *UCalendar;

// Gantt charts: tasks read with start and end dates in one fixed calendar (MermaidGantt.cpp), and
// drawn as bars on a dated axis (MermaidGanttScene.cpp).
namespace MermaidGantt {

// A point in time: seconds since 1970-01-01 00:00 UTC. Dates without a time are midnight UTC.
using Date = double;

// Calendar units of durations, tick intervals and flooring.
enum class Unit { second, minute, hour, day, month, year };

// The one calendar of gantt charts: Gregorian, time zone UTC, locale en_US_POSIX, whatever the
// machine's time zone and language. The prototype is made once; each Calendar is a private
// clone of it, so calendars are never shared between threads.
class Calendar
{
public:
    Calendar();
    ~Calendar();
    Calendar(const Calendar &) = delete;
    Calendar &operator=(const Calendar &) = delete;

    struct Components {
        int year = 0;
        int month = 1; // 1 to 12
        int day = 1;
        int hour = 0;
        int minute = 0;
        int second = 0;
        int weekday = 1; // 1 = Sunday to 7 = Saturday
        int dayOfYear = 1;
    };
    // None when the date lies outside what the calendar can compute.
    std::optional<Components> components(Date date) const;
    // The date plus count units in calendar arithmetic (months and years clamp the day: January 31
    // plus one month is the last day of February); none when the calendar cannot give it.
    std::optional<Date> adding(Unit unit, qint64 count, Date date) const;
    // The date truncated to the start of its unit; the date itself when the calendar cannot.
    Date floored(Date date, Unit unit) const;

private:
    UCalendar *m_calendar;
};

// The earliest and latest dates a chart may hold (about 273,000 years either side of 1970), so
// that every difference of two dates stays finite.
inline constexpr double dateLimit = 8.64e12;

// A duration: an amount (at most 100000) of a unit "ms", "s", "m", "h", "d", "w", "M" or "y".
struct Excludes;
struct Span {
    double amount = 0;
    QString unit;

    // The date plus the duration; day and week durations skip excluded days.
    Date added(Date date, const Excludes &excludes, const Calendar &calendar) const;

    friend bool operator==(const Span &, const Span &) = default;
};

// The span an end text names when it is a duration ("3d", "1.5 M"), or none.
std::optional<Span> duration(QStringView text);

// The days that day durations step over.
struct Excludes {
    QSet<qint64> weekdays; // 1 = Sunday to 7 = Saturday
    QSet<QString> dates;   // "2024-01-05" as written

    // Adds the value of one "excludes" statement: "weekends", weekday names, dates.
    void add(QStringView text);
    // Whether the UTC day of the date is excluded.
    bool excludes(Date date, const Calendar &calendar) const;
    bool isEmpty() const { return weekdays.isEmpty() && dates.isEmpty(); }

    friend bool operator==(const Excludes &, const Excludes &) = default;
};

// Reads the dates written in a chart: its own date format first, then the ISO forms
// "yyyy-MM-dd'T'HH:mm:ss", "yyyy-MM-dd HH:mm" and "yyyy-MM-dd". Owns its ICU formatters and uses
// them from one thread.
class DateParser
{
public:
    explicit DateParser(QStringView format);
    ~DateParser();
    DateParser(const DateParser &) = delete;
    DateParser &operator=(const DateParser &) = delete;

    // One date as written, or none.
    std::optional<Date> date(QStringView text) const;
    // The chart's notation ("YYYY-MM-DD HH:mm") as a date pattern ("yyyy-MM-dd HH:mm"); letters
    // outside the notation are quoted literals.
    static QString convert(QStringView format);

private:
    std::vector<DateFormat> m_formatters;
    std::optional<double> m_epochScale;
};

struct Task {
    QString name;
    std::optional<QString> id;
    qint64 section = -1; // index into Chart::sections; -1 before the first section
    QSet<QString> tags;  // "done", "active", "crit", "milestone"
    std::optional<QString> startSpec;
    QString endSpec;
    std::optional<Date> start;
    std::optional<Date> end;

    friend bool operator==(const Task &, const Task &) = default;
};

struct Chart {
    std::optional<QString> title;
    QStringList sections;
    QList<Task> tasks;
    std::optional<QString> axisFormat;
    std::optional<std::pair<Unit, qint64>> tick;
};

inline constexpr qsizetype maxTasks = 1000;

// The chart of the normalised lines (keyword line first), every task with a start and an end, or
// none when no task is left.
std::optional<Chart> parse(const QStringList &lines);

// The value of a "tickInterval" statement ("1day", "2 weeks"); none when invalid, for
// milliseconds, or when the count does not fit.
std::optional<std::pair<Unit, qint64>> tickInterval(QStringView text);

// The chart as a scene: a title, section bands with their names, a 560-point time axis with grid
// lines and date labels, and one bar or diamond per task. None when parse() gives none.
std::optional<MermaidScene> scene(const QStringList &lines, const MermaidStyle &style);

// The tick dates between two dates: the fixed interval when given (at most 200 ticks), else the
// finest automatic interval giving at most `maximum` ticks, else the two ends.
QList<Date> tickDates(Date from, Date to, std::optional<std::pair<Unit, qint64>> fixed, int maximum);

// One axis label in the strftime-like notation ("%Y-%m-%d", "%d %b", "%I %p"), English names.
QString format(Date date, QStringView pattern);

} // namespace MermaidGantt
