/*
 * Turns the lines of a gantt chart into tasks with a start and an end in seconds since 1970 UTC.
 * parse() first reads every statement and keeps each task's start and end as text; only then does
 * resolve() turn them into dates, so a date format or an exclusion also applies to tasks written
 * above it. Resolving takes repeated sweeps, because a task may wait for one further down.
 * Durations, excluded days and written dates each have their own reader, and Calendar does the
 * month and year arithmetic through ICU. Tasks that never get both dates are dropped at the end.
 */
#include "MermaidReading/MermaidGantt.h"

#include "MermaidReading/MermaidFlowchart.h"
#include "MermaidReading/MermaidNumber.h"
#include "MermaidReading/MermaidStatements.h"
#include "Platform/CharacterClass.h"
#include "Platform/DateFormat.h"
#include "Platform/Regex.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"

#include <QHash>

#include <unicode/ucal.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

namespace MermaidGantt {

namespace {

constexpr double secondsPerDay = 86400;
constexpr double maxAmount = 100000;
// Bounds the day walk in Span::added, which would otherwise never end when all seven weekdays are
// excluded.
constexpr int maxDaySteps = 20000;
constexpr int maxSweeps = 50;
constexpr char posixLocale[] = "en_US_POSIX";
constexpr char16_t utc[] = u"UTC";
// 1582-10-15, the first day of the Gregorian calendar; earlier days are Julian.
constexpr qint64 gregorianStartDay = -141427;
// Plain day arithmetic holds years up to 32767; later days go through the calendar.
constexpr qint64 lastPlainDay = 10'000'000;

// Opened on the first call and kept for the life of the process; null when ICU cannot open it, and
// then every Calendar is without a handle too.
UCalendar *prototype()
{
    static UCalendar *const calendar = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCalendar *made = ucal_open(reinterpret_cast<const UChar *>(utc), -1, posixLocale, UCAL_GREGORIAN, &status);
        return U_SUCCESS(status) ? made : nullptr;
    }();
    return calendar;
}

UCalendarDateFields field(Unit unit)
{
    switch (unit) {
    case Unit::second:
        return UCAL_SECOND;
    case Unit::minute:
        return UCAL_MINUTE;
    case Unit::hour:
        return UCAL_HOUR_OF_DAY;
    case Unit::day:
        return UCAL_DATE;
    case Unit::month:
        return UCAL_MONTH;
    case Unit::year:
        return UCAL_YEAR;
    }
    return UCAL_DATE;
}

// A C-locale reading of the whole text, finite only.
std::optional<double> cNumber(QStringView text)
{
    const auto value = MermaidNumber::read(text);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

// The references of an "after" or "until" text that name a task, as task indexes.
QList<qsizetype> references(QStringView text, const QHash<QString, qsizetype> &ids)
{
    QList<qsizetype> known;
    // Words that name no task are dropped, so "a x b" with x unknown gives the indexes of a and b.
    // An empty result tells resolve() that there is nothing to wait for.
    for (const QStringView word : text.split(u' ', Qt::SkipEmptyParts)) {
        const auto it = ids.constFind(word.toString());
        if (it != ids.constEnd())
            known.append(*it);
    }
    return known;
}

} // namespace

// ---- Calendar

Calendar::Calendar()
{
    UErrorCode status = U_ZERO_ERROR;
    // With no prototype the status stays at success and the handle is null. The other methods then
    // give none, or the date unchanged, rather than fail.
    m_calendar = prototype() ? ucal_clone(prototype(), &status) : nullptr;
    if (U_FAILURE(status))
        m_calendar = nullptr;
}

Calendar::~Calendar()
{
    if (m_calendar)
        ucal_close(m_calendar);
}

// Moves the ICU handle to the date and reads the fields back. The method is const, but the
// handle's state changes, so one Calendar must not be used by two threads at once.
std::optional<Calendar::Components> Calendar::components(Date date) const
{
    if (!m_calendar || !std::isfinite(date))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // ICU counts in milliseconds. Its calls do nothing once the status holds an error, so the
    // single check after the last read covers them all.
    ucal_setMillis(m_calendar, date * 1000, &status);
    Components c;
    c.year = ucal_get(m_calendar, UCAL_YEAR, &status);
    // ICU months run from 0 to 11; floored() takes the 1 off again.
    c.month = ucal_get(m_calendar, UCAL_MONTH, &status) + 1;
    c.day = ucal_get(m_calendar, UCAL_DATE, &status);
    c.hour = ucal_get(m_calendar, UCAL_HOUR_OF_DAY, &status);
    c.minute = ucal_get(m_calendar, UCAL_MINUTE, &status);
    c.second = ucal_get(m_calendar, UCAL_SECOND, &status);
    c.weekday = ucal_get(m_calendar, UCAL_DAY_OF_WEEK, &status);
    c.dayOfYear = ucal_get(m_calendar, UCAL_DAY_OF_YEAR, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    return c;
}

std::optional<Date> Calendar::adding(Unit unit, qint64 count, Date date) const
{
    // ucal_add takes a 32-bit count, so a larger one is refused here instead of being cut to a
    // wrong value by the cast.
    if (!m_calendar || !std::isfinite(date) || count > std::numeric_limits<int32_t>::max()
        || count < std::numeric_limits<int32_t>::min())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    ucal_setMillis(m_calendar, date * 1000, &status);
    ucal_add(m_calendar, field(unit), int32_t(count), &status);
    const UDate millis = ucal_getMillis(m_calendar, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    return millis / 1000;
}

// Rebuilds the date from its larger fields only. Cleared fields fall back to their first value, so
// 2024-03-15 10:30 floored to a month sets just 2024 and March and gives 2024-03-01 00:00.
Date Calendar::floored(Date date, Unit unit) const
{
    const auto c = components(date);
    if (!c)
        return date;
    UErrorCode status = U_ZERO_ERROR;
    // components() has left the handle at the full date; without the clear, its day and time would
    // stay in the result.
    ucal_clear(m_calendar);
    ucal_set(m_calendar, UCAL_YEAR, c->year);
    if (unit != Unit::year)
        ucal_set(m_calendar, UCAL_MONTH, c->month - 1);
    if (unit != Unit::year && unit != Unit::month)
        ucal_set(m_calendar, UCAL_DATE, c->day);
    if (unit == Unit::hour || unit == Unit::minute || unit == Unit::second)
        ucal_set(m_calendar, UCAL_HOUR_OF_DAY, c->hour);
    if (unit == Unit::minute || unit == Unit::second)
        ucal_set(m_calendar, UCAL_MINUTE, c->minute);
    if (unit == Unit::second)
        ucal_set(m_calendar, UCAL_SECOND, c->second);
    const UDate millis = ucal_getMillis(m_calendar, &status);
    return U_SUCCESS(status) ? millis / 1000 : date;
}

// ---- Durations and excluded days

std::optional<Span> duration(QStringView text)
{
    // Case matters for the unit: m is minutes and M is months. The unit is required, so a bare
    // number is not a duration and goes on to be tried as a date.
    static const Regex pattern = Regex::shared(uR"re(^(\d+(?:\.\d+)?)\s*(ms|s|m|h|d|w|M|y)$)re");
    const auto match = pattern.firstMatch(text);
    if (!match)
        return std::nullopt;
    // Digits of other scripts match \d but are no number here.
    const auto amount = cNumber(match->captured(text, 1));
    if (!amount)
        return std::nullopt;
    // A larger amount is cut down, not refused: "250000h" is read as 100000 hours.
    return Span{std::min(*amount, maxAmount), match->captured(text, 2).toString()};
}

Date Span::added(Date date, const Excludes &excludes, const Calendar &calendar) const
{
    if (unit == u"ms")
        return date + amount / 1000;
    if (unit == u"s")
        return date + amount;
    if (unit == u"m")
        return date + amount * 60;
    if (unit == u"h")
        return date + amount * 3600;
    // Months and years have no fixed length, so only whole ones are added: "1.5 M" moves the date
    // by one month. If the calendar fails, the date stays as it is.
    if (unit == u"M" || unit == u"y")
        return calendar.adding(unit == u"M" ? Unit::month : Unit::year, qint64(std::trunc(amount)), date).value_or(date);
    const double days = unit == u"w" ? amount * 7 : amount;
    if (excludes.isEmpty())
        return date + days * secondsPerDay;
    double remaining = days;
    Date current = date;
    // Each pass moves one day on, but only a day that is not excluded uses up the duration. With
    // weekends excluded, 3d from Friday 2024-01-05 counts Friday, passes over Saturday and Sunday,
    // counts Monday and Tuesday, and ends on Wednesday 2024-01-10 at 00:00. Passed days count
    // towards the step limit too, so the walk covers at most 20000 days.
    for (int steps = 0; remaining > 0 && steps < maxDaySteps; ++steps) {
        // The last step may be part of a day: 2.5 days go as 1, 1 and 0.5.
        const double step = std::min(remaining, 1.0);
        if (!excludes.excludes(current, calendar))
            remaining -= step;
        current += step * secondsPerDay;
    }
    return current;
}

void Excludes::add(QStringView text)
{
    static const QStringList names{u"sunday"_qs,   u"monday"_qs, u"tuesday"_qs, u"wednesday"_qs,
                                   u"thursday"_qs, u"friday"_qs, u"saturday"_qs};
    qsizetype start = 0;
    // Runs one past the last character so that the final piece, which has no separator after it,
    // is also taken.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u',' && text[i] != u' ')
            continue;
        const QStringView piece = text.mid(start, i - start);
        start = i + 1;
        if (piece.isEmpty())
            continue;
        const QString lower = TextCompare::lowercased(piece);
        if (lower == u"weekends") {
            weekdays.insert(1);
            weekdays.insert(7);
        } else if (const qsizetype day = names.indexOf(lower); day >= 0) {
            // The list starts with Sunday at index 0, while stored weekdays start at 1.
            weekdays.insert(day + 1);
        } else {
            // Kept without a check. excludes() compares against zero-padded year-month-day text,
            // so "2024-01-05" takes effect and "2024-1-5" never matches, whatever the chart's date
            // format is.
            dates.insert(piece.toString());
        }
    }
}

bool Excludes::excludes(Date date, const Calendar &calendar) const
{
    // Day walks test every day they pass, so the common cases avoid the calendar: the weekday
    // cycle and the Gregorian days since 1582 are plain arithmetic on the UTC day.
    const qint64 day = qint64(std::floor(date / secondsPerDay));
    // The second remainder keeps negative days in range: day -5 gives -1, then 6, then 7, a
    // Saturday. Day 0 gives 5, a Thursday.
    const qint64 weekday = ((day + 4) % 7 + 7) % 7 + 1; // 1970-01-01 was a Thursday
    if (weekdays.contains(weekday))
        return true;
    if (dates.isEmpty())
        return false;
    int year = 0;
    unsigned month = 0;
    unsigned dayOfMonth = 0;
    if (day >= gregorianStartDay && day < lastPlainDay) {
        // The chrono types extend the Gregorian calendar backwards without end, so days before the
        // switch must take the ICU branch to get the same date that Calendar gives.
        const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{day}}};
        year = int(ymd.year());
        month = unsigned(ymd.month());
        dayOfMonth = unsigned(ymd.day());
    } else if (const auto c = calendar.components(date)) {
        year = c->year;
        month = unsigned(c->month);
        dayOfMonth = unsigned(c->day);
    } else {
        return false;
    }
    return dates.contains(QString::asprintf("%04d-%02u-%02u", year, month, dayOfMonth));
}

// ---- Date parsing

DateParser::DateParser(QStringView format)
{
    // Sets the factor that turns a written number into seconds: X is in seconds already, x is in
    // milliseconds, so 1700000000000 becomes 1700000000.
    if (format == u"X")
        m_epochScale = 1;
    else if (format == u"x")
        m_epochScale = 0.001;
    // The order is the order of trying in date(), and the first pattern that reads the text wins.
    // The chart's own format must stay in front.
    const QStringList patterns{convert(format), u"yyyy-MM-dd'T'HH:mm:ss"_qs, u"yyyy-MM-dd HH:mm"_qs,
                               u"yyyy-MM-dd"_qs};
    // The chart calendar's locale and zone (en_US_POSIX, UTC); a pattern ICU refuses (an unpaired
    // quote in the chart's format) reads nothing.
    for (const QString &pattern : patterns) {
        if (auto formatter = DateFormat::make(pattern))
            m_formatters.push_back(std::move(*formatter));
    }
}

DateParser::~DateParser() = default;

std::optional<Date> DateParser::date(QStringView text) const
{
    // For epoch formats a number is final: one beyond the limit gives none and is not tried as a
    // date. Text that is no number still goes on to the patterns.
    if (m_epochScale) {
        if (const auto value = cNumber(text)) {
            const double seconds = *value * *m_epochScale;
            if (std::abs(seconds) <= dateLimit)
                return seconds;
            return std::nullopt;
        }
    }
    for (const DateFormat &formatter : m_formatters) {
        if (const auto seconds = formatter.parse(text); seconds && std::abs(*seconds) <= dateLimit)
            return *seconds;
    }
    return std::nullopt;
}

QString DateParser::convert(QStringView format)
{
    // The first token that fits is taken, so a longer one must stand before its own beginnings:
    // with YY ahead of YYYY, a four-digit year would become two short ones. Case separates M, the
    // month, from m, the minute.
    static constexpr std::pair<std::u16string_view, std::u16string_view> tokens[] = {
        {u"YYYY", u"yyyy"}, {u"YY", u"yy"}, {u"MMMM", u"MMMM"}, {u"MMM", u"MMM"}, {u"MM", u"MM"},
        {u"M", u"M"},       {u"DD", u"dd"}, {u"D", u"d"},       {u"HH", u"HH"},   {u"H", u"H"},
        {u"hh", u"hh"},     {u"h", u"h"},   {u"mm", u"mm"},     {u"m", u"m"},     {u"ss", u"ss"},
        {u"s", u"s"},       {u"SSS", u"SSS"}, {u"A", u"a"},     {u"a", u"a"},
    };
    QString pattern;
    qsizetype i = 0;
    while (i < format.size()) {
        bool replaced = false;
        for (const auto &[token, replacement] : tokens) {
            if (format.mid(i).startsWith(QStringView(token))) {
                pattern += QStringView(replacement);
                i += qsizetype(token.size());
                replaced = true;
                break;
            }
        }
        if (replaced)
            continue;
        // Whatever is no token is copied, with letters quoted because ICU would take them for
        // pattern fields: "YYYY-MM-DDTHH:mm" becomes "yyyy-MM-dd'T'HH:mm". A surrogate pair is
        // taken whole, so it is not split by the quotes.
        const char32_t c = CharacterClass::codePointAt(format, i);
        const qsizetype length = c > 0xFFFF ? 2 : 1;
        if (CharacterClass::isLetter(c))
            pattern += u'\'' + format.mid(i, length).toString() + u'\'';
        else
            pattern += format.mid(i, length);
        i += length;
    }
    return pattern;
}

// ---- Statements

std::optional<std::pair<Unit, qint64>> tickInterval(QStringView text)
{
    static const Regex pattern =
        Regex::shared(uR"re(^(\d+)\s*(millisecond|second|minute|hour|day|week|month)s?$)re");
    const auto match = pattern.firstMatch(text);
    if (!match)
        return std::nullopt;
    const QByteArray digits = match->captured(text, 1).toLatin1();
    qint64 count = 0;
    const auto result = std::from_chars(digits.constData(), digits.constData() + digits.size(), count);
    // A count too large for 64 bits fails in from_chars. Zero is refused as well, since an
    // interval of zero would never move forward.
    if (result.ec != std::errc() || result.ptr != digits.constData() + digits.size() || count <= 0)
        return std::nullopt;
    const QStringView unit = match->captured(text, 2);
    if (unit == u"second")
        return std::pair{Unit::second, count};
    if (unit == u"minute")
        return std::pair{Unit::minute, count};
    if (unit == u"hour")
        return std::pair{Unit::hour, count};
    if (unit == u"day")
        return std::pair{Unit::day, count};
    if (unit == u"month")
        return std::pair{Unit::month, count};
    if (unit == u"week") {
        if (count > std::numeric_limits<qint64>::max() / 7)
            return std::nullopt;
        // Unit has no week, so "2 weeks" becomes 14 days; the check above keeps the product from
        // overflowing.
        return std::pair{Unit::day, count * 7};
    }
    return std::nullopt; // milliseconds: the automatic choice applies
}

namespace {

// Reads one task line into the chart, or passes it over.
void readTask(const QString &line, qint64 section, Chart &chart)
{
    // The first colon ends the name. "Build :crit, b1, after a1, 3d" gives the name "Build", the
    // tag "crit", the id "b1", the start "after a1" and the end "3d".
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0 || chart.tasks.size() >= maxTasks)
        return;
    QStringList pieces;
    for (const QStringView piece : QStringView(line).mid(colon + 1).split(u',', Qt::SkipEmptyParts))
        pieces.append(trimmed(piece));
    static const QStringList tagWords{u"done"_qs, u"active"_qs, u"crit"_qs, u"milestone"_qs, u"vert"_qs};
    Task task;
    // Tags count only at the front. The first piece that is no tag word ends the loop, and a tag
    // word after it is taken as an id, start or end.
    while (!pieces.isEmpty()) {
        const QString lower = TextCompare::lowercased(pieces.first());
        if (!tagWords.contains(lower))
            break;
        task.tags.insert(lower);
        pieces.removeFirst();
    }
    if (task.tags.contains(u"vert"_qs))
        return;
    // Pieces of blanks alone survive the split and are empty only after trimming. They must go
    // before the count, which decides what each piece means.
    pieces.removeAll(QString());
    switch (pieces.size()) {
    case 0:
        // A milestone may stand without any data: it gets a zero duration, so it ends where it
        // starts. Other tasks need at least an end.
        if (!task.tags.contains(u"milestone"_qs))
            return;
        task.endSpec = u"0d"_qs;
        break;
    case 1:
        task.endSpec = pieces[0];
        break;
    case 2:
        task.startSpec = pieces[0];
        task.endSpec = pieces[1];
        break;
    // Pieces after the third are ignored.
    default:
        task.id = pieces[0];
        task.startSpec = pieces[1];
        task.endSpec = pieces[2];
        break;
    }
    task.name = MermaidFlowchart::clean(QStringView(line).left(colon));
    task.section = section;
    chart.tasks.append(task);
}

// Fills in start and end for as many tasks as it can. A start, once found, is kept while the end
// still waits, so that an "until" in another task can already use it.
void resolve(Chart &chart, QStringView dateFormat, const Excludes &excludes, bool inclusiveEnd)
{
    const Calendar calendar;
    const DateParser parser(dateFormat);
    // Tasks wait for each other over several sweeps; each written date is read once.
    QHash<QString, std::optional<Date>> parsed;
    const auto dateOf = [&](const QString &text) {
        // Failed readings are stored too, so a text that is no date is not parsed again on each
        // sweep.
        auto it = parsed.constFind(text);
        if (it == parsed.constEnd())
            it = parsed.insert(text, parser.date(text));
        return *it;
    };

    QHash<QString, qsizetype> ids;
    for (qsizetype i = 0; i < chart.tasks.size(); ++i) {
        // When two tasks share an id, the later one replaces the earlier, and references to that
        // id mean the later task.
        if (chart.tasks[i].id)
            ids.insert(*chart.tasks[i].id, i);
    }

    QList<Task> &tasks = chart.tasks;
    // One sweep settles a chain written in order. Written backwards, it settles one link per
    // sweep: if A waits for B and B for a dated C below it, C comes in the first sweep, B in the
    // second and A in the third. The limit bounds the work on long backward chains.
    const qsizetype limit = std::min<qsizetype>(tasks.size(), maxSweeps);
    for (qsizetype counter = 0;; ++counter) {
        bool changed = false;
        for (qsizetype i = 0; i < tasks.size(); ++i) {
            Task &task = tasks[i];
            if (task.end)
                continue;
            // The task just above in the chart, even in another section. Its end may still be
            // unknown, and then a task that leans on it stays without a start and is tried again
            // in the next sweep. The first task has none to lean on.
            const std::optional<Date> previousEnd = i > 0 ? tasks[i - 1].end : std::nullopt;
            const std::optional<Date> startBefore = task.start;
            if (!task.start) {
                if (!task.startSpec) {
                    task.start = previousEnd;
                } else if (TextCompare::lowercased(task.startSpec->left(6)) == u"after ") {
                    const QList<qsizetype> known = references(QStringView(*task.startSpec).mid(6), ids);
                    if (known.isEmpty()) {
                        task.start = previousEnd;
                    } else {
                        std::optional<Date> latest;
                        bool waiting = false;
                        for (const qsizetype k : known) {
                            // One unfinished task is enough to wait, as the latest end is not
                            // known before all of them are. If the named tasks end on the 3rd and
                            // the 5th, this one starts on the 5th. Tasks that wait for each other
                            // in a circle never pass this point.
                            if (!tasks[k].end) {
                                waiting = true;
                                break;
                            }
                            latest = latest ? std::max(*latest, *tasks[k].end) : *tasks[k].end;
                        }
                        if (!waiting)
                            task.start = latest;
                    }
                } else {
                    const auto date = dateOf(*task.startSpec);
                    // A start that cannot be read is treated like a missing one.
                    task.start = date ? date : previousEnd;
                }
            }
            if (task.start) {
                const Date start = *task.start;
                if (TextCompare::lowercased(task.endSpec.left(6)) == u"until ") {
                    const QList<qsizetype> known = references(QStringView(task.endSpec).mid(6), ids);
                    if (known.isEmpty()) {
                        // No named task exists, so waiting would be endless; the task gets zero
                        // length instead.
                        task.end = start;
                    } else {
                        std::optional<Date> earliest;
                        bool waiting = false;
                        for (const qsizetype k : known) {
                            // "until" needs only the starts of the named tasks, not their ends,
                            // and takes the earliest of them.
                            if (!tasks[k].start) {
                                waiting = true;
                                break;
                            }
                            earliest = earliest ? std::min(*earliest, *tasks[k].start) : *tasks[k].start;
                        }
                        if (!waiting)
                            task.end = earliest;
                    }
                } else if (const auto span = duration(task.endSpec)) {
                    task.end = span->added(start, excludes, calendar);
                } else if (const auto date = dateOf(task.endSpec)) {
                    // With inclusive ends, a written 2024-01-05 ends at 2024-01-06 00:00, so the
                    // bar covers the 5th. Durations are not extended.
                    task.end = inclusiveEnd ? calendar.adding(Unit::day, 1, *date).value_or(*date) : *date;
                } else {
                    task.end = start;
                }
                // An end before the start is pulled up to it, so no task has a negative length.
                if (task.end && *task.end < start)
                    task.end = start;
            }
            // Finished tasks were skipped above, so an end here is always a new one. A sweep that
            // settles nothing stops the loop, which is how circles of waiting tasks are left
            // behind.
            if (task.start != startBefore || task.end)
                changed = true;
        }
        if (!changed || counter == limit)
            break;
    }
}

} // namespace

std::optional<Chart> parse(const QStringList &lines)
{
    Chart chart;
    QString dateFormat = u"YYYY-MM-DD"_qs;
    Excludes excludes;
    bool inclusiveEnd = false;
    qint64 section = -1;
    // Statements known but without effect here. They are matched by prefix and must be tested
    // before the task branch, or one with a colon in it would be read as a task.
    static const QStringList passedOver{u"todaymarker"_qs, u"includes "_qs, u"weekday "_qs,
                                        u"acctitle"_qs,    u"accdescr"_qs,  u"click "_qs,
                                        u"displaymode"_qs, u"topaxis"_qs,   u"weekend "_qs};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const std::optional<MermaidStatements::Statement> statement = MermaidStatements::read(lines[i]);
        if (!statement)
            continue;
        const QString &line = statement->line;
        const QString &lower = statement->lower;
        if (lower.startsWith(u"title ")) {
            // The number is the length of the keyword with its blank, as in the branches below; it
            // must change together with the keyword.
            chart.title = MermaidStatements::after(line, 6);
        } else if (lower.startsWith(u"dateformat ")) {
            dateFormat = MermaidStatements::after(line, 11);
        } else if (lower.startsWith(u"axisformat ")) {
            chart.axisFormat = MermaidStatements::after(line, 11);
        } else if (lower.startsWith(u"tickinterval ")) {
            // The last statement counts, even an invalid one: it clears an interval set before it.
            chart.tick = tickInterval(MermaidStatements::after(line, 13));
        } else if (lower.startsWith(u"excludes ")) {
            excludes.add(MermaidStatements::after(line, 9));
        } else if (lower == u"inclusiveenddates") {
            inclusiveEnd = true;
        } else if (lower.startsWith(u"section ")) {
            chart.sections.append(MermaidStatements::after(line, 8));
            section = chart.sections.size() - 1;
        } else if (std::any_of(passedOver.begin(), passedOver.end(),
                               [&](const QString &word) { return lower.startsWith(word); })) {
            continue;
        } else {
            readTask(line, section, chart);
        }
    }
    if (chart.tasks.isEmpty())
        return std::nullopt;
    resolve(chart, dateFormat, excludes, inclusiveEnd);
    // Removal waits until resolving is over, because references are held as indexes into this list
    // and each task looks at the one above it.
    chart.tasks.removeIf([](const Task &task) { return !task.start || !task.end; });
    if (chart.tasks.isEmpty())
        return std::nullopt;
    return chart;
}

} // namespace MermaidGantt
