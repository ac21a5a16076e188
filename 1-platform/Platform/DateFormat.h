#pragma once

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

// A calendar and the time zone in which dates are computed and written.
struct DateCalendar {
    QString identifier; // the ICU calendar name ("gregorian", …); empty for the locale's own
    QString timeZone;   // an ICU zone id ("Europe/Berlin", "UTC")

    // The process's time zone and its locale's calendar.
    static DateCalendar current();
    bool operator==(const DateCalendar &) const = default;
};

// Dates written and read with UTS #35 patterns ("yyyy-MM-dd HH:mm") through ICU, in a fixed
// locale and time zone: a text depends on the machine only when the caller asks for the
// current locale or zone. Dates are seconds since 1970-01-01 00:00 UTC.
//
// A formatter holds ICU working state: use one from one thread at a time.
class DateFormat
{
public:
    static constexpr char16_t posixLocale[] = u"en_US_POSIX";
    static constexpr char16_t utc[] = u"UTC";

    struct Options {
        QString locale = QString::fromUtf16(posixLocale);
        QString timeZone = QString::fromUtf16(utc);
        // The calendar's ICU name ("gregorian", "buddhist", …); empty for the locale's own.
        QString calendar;
        // Lenient reading accepts out-of-range fields ("2024-02-30") by rolling them over.
        bool lenient = false;
    };

    // None when ICU refuses the pattern (an unpaired quote, for instance) or the locale.
    static std::optional<DateFormat> make(QStringView pattern, const Options &options);
    static std::optional<DateFormat> make(QStringView pattern) { return make(pattern, Options{}); }
    // Options in a locale and a calendar with its zone.
    static Options options(const QString &locale, const DateCalendar &calendar)
    {
        Options o;
        o.locale = locale;
        o.timeZone = calendar.timeZone;
        o.calendar = calendar.identifier;
        return o;
    }

    // The full date style of the locale (weekday, day, month name and year), no time.
    static std::optional<DateFormat> makeFullDate(const Options &options);

    // The date plus a number of days in the calendar and zone of the options (calendar days, so
    // a day across a daylight-saving change keeps the clock time); none when the calendar
    // cannot compute it.
    static std::optional<double> addingDays(double seconds, qint64 days, const Options &options);
    // The start of the date's day in the calendar and zone of the options; none when the
    // calendar cannot compute it.
    static std::optional<double> startOfDay(double seconds, const Options &options);
    // Whether both dates fall in the same year (and era) of the calendar.
    static bool inSameYear(double first, double second, const Options &options);

    // A localized template ("EEEE", "dMMMy"): the locale orders and spells the fields it names.
    static std::optional<DateFormat> makeFromTemplate(QStringView dateTemplate, const Options &options);
    // The locale's name of the day so many days from today (0 "Today", -1 "Yesterday"),
    // capitalised as at the start of a sentence; empty when the locale names no such day. It
    // depends on the offset alone, never on the clock.
    static QString relativeDayName(int dayOffset, const Options &options);

    DateFormat(DateFormat &&) noexcept;
    DateFormat &operator=(DateFormat &&) noexcept;
    ~DateFormat();

    // The date in the pattern; empty for a date that is not finite.
    QString format(double seconds) const;
    // The date the whole text spells in the pattern; none when any of the text is left over or
    // the text does not read.
    std::optional<double> parse(QStringView text) const;

    // The ICU locale and time zone of the process ("en_US", "Europe/Berlin").
    static QString currentLocale();
    static QString currentTimeZone();

private:
    struct Handle;
    explicit DateFormat(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> m_handle;
};
