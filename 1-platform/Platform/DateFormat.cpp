/*
 * Formats, parses and shifts dates through ICU's C interface. Each factory opens a formatter for a
 * locale and hands it to a DateFormat that owns it, while the day and year functions open a
 * calendar for one call and close it before returning. Callers deal in seconds and ICU in
 * milliseconds, so values are scaled by 1000 at each crossing. ICU text results go through
 * icuString, which handles buffer sizes, and failures come back as an empty optional, an empty
 * string or false.
 */
#include "Platform/DateFormat.h"

#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/uloc.h>
#include <unicode/ureldatefmt.h>

#include <cmath>
#include <limits>

// Owns the ICU formatter. The null default lets the destructor run on a handle whose open failed.
struct DateFormat::Handle {
    UDateFormat *formatter = nullptr;
    ~Handle()
    {
        if (formatter)
            udat_close(formatter);
    }
};

namespace {
const UChar *icuText(QStringView text)
{
    // An empty view may hold a null pointer, so ICU is given the address of a static zero unit
    // instead, along with a length of 0.
    static const UChar empty = 0;
    return text.isEmpty() ? &empty : reinterpret_cast<const UChar *>(text.utf16());
}
} // namespace

DateFormat::DateFormat(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}
// The moves and the destructor are defaulted here because unique_ptr can delete a Handle only
// where that type is complete.
DateFormat::DateFormat(DateFormat &&) noexcept = default;
DateFormat &DateFormat::operator=(DateFormat &&) noexcept = default;
DateFormat::~DateFormat() = default;

namespace {
// The ICU locale name with the calendar keyword when one is asked for.
QByteArray localeWithCalendar(const DateFormat::Options &options)
{
    // With locale "de_DE" and calendar "buddhist" this gives "de_DE@calendar=buddhist".
    QByteArray locale = options.locale.toLatin1();
    if (!options.calendar.isEmpty())
        locale += "@calendar=" + options.calendar.toLatin1();
    return locale;
}
} // namespace

std::optional<DateFormat> DateFormat::make(QStringView pattern, const Options &options)
{
    // ICU takes lengths as int32_t; a longer pattern would be cut by the cast below.
    if (pattern.size() > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    const QByteArray locale = localeWithCalendar(options);
    UErrorCode status = U_ZERO_ERROR;
    auto handle = std::make_unique<Handle>();
    // UDAT_PATTERN in both style positions makes ICU use the pattern argument instead of a
    // predefined style.
    handle->formatter = udat_open(UDAT_PATTERN, UDAT_PATTERN, locale.constData(), icuText(options.timeZone),
                                  int32_t(options.timeZone.size()), icuText(pattern), int32_t(pattern.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    udat_setLenient(handle->formatter, options.lenient);
    return DateFormat(std::move(handle));
}

std::optional<DateFormat> DateFormat::makeFullDate(const Options &options)
{
    const QByteArray locale = localeWithCalendar(options);
    UErrorCode status = U_ZERO_ERROR;
    auto handle = std::make_unique<Handle>();
    // The time style comes first and the date style second: no time, full date.
    handle->formatter = udat_open(UDAT_NONE, UDAT_FULL, locale.constData(), icuText(options.timeZone),
                                  int32_t(options.timeZone.size()), nullptr, -1, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    return DateFormat(std::move(handle));
}

namespace {
// A calendar of the options set to the date; null when ICU refuses it.
UCalendar *calendarAt(double seconds, const DateFormat::Options &options)
{
    // NaN and infinities are turned away before any ICU object exists. A calendar that is returned
    // belongs to the caller, who must close it.
    if (!std::isfinite(seconds))
        return nullptr;
    const QByteArray locale = localeWithCalendar(options);
    UErrorCode status = U_ZERO_ERROR;
    // UCAL_DEFAULT leaves the kind of calendar to the locale name, which is how the "@calendar="
    // keyword takes effect.
    UCalendar *calendar = ucal_open(icuText(options.timeZone), int32_t(options.timeZone.size()), locale.constData(),
                                    UCAL_DEFAULT, &status);
    if (U_FAILURE(status))
        return nullptr;
    ucal_setMillis(calendar, seconds * 1000, &status);
    if (U_FAILURE(status)) {
        ucal_close(calendar);
        return nullptr;
    }
    return calendar;
}

} // namespace

std::optional<double> DateFormat::addingDays(double seconds, qint64 days, const Options &options)
{
    if (days > std::numeric_limits<int32_t>::max() || days < std::numeric_limits<int32_t>::min())
        return std::nullopt;
    UCalendar *calendar = calendarAt(seconds, options);
    if (!calendar)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // Adding to the date field keeps the local time of day, so one day over an autumn clock change
    // can add 90000 seconds instead of 86400.
    ucal_add(calendar, UCAL_DATE, int32_t(days), &status);
    const UDate millis = ucal_getMillis(calendar, &status);
    ucal_close(calendar);
    // ICU functions do nothing once the status holds a failure, so one check after closing covers
    // both calls.
    if (U_FAILURE(status))
        return std::nullopt;
    return millis / 1000;
}

namespace {
// ICU's answer in a QString, growing the buffer once when it is too small.
template <typename Fill>
QString icuString(Fill fill)
{
    QString out(64, Qt::Uninitialized);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t needed = fill(reinterpret_cast<UChar *>(out.data()), int32_t(out.size()), &status);
        // ICU reports the full length even when the text did not fit. A text of exactly 64 units
        // fits without its terminator, which is a warning and not a failure; the buffer then grows
        // to 65 and the second attempt succeeds.
        if (status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING) {
            out.resize(needed + 1);
            continue;
        }
        if (U_FAILURE(status))
            return {};
        out.resize(needed);
        return out;
    }
    return {};
}
} // namespace

std::optional<double> DateFormat::startOfDay(double seconds, const Options &options)
{
    UCalendar *calendar = calendarAt(seconds, options);
    if (!calendar)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // Midnight of the day; where a daylight-saving change skips midnight, ICU moves to the
    // first time that exists, which is where that day starts.
    const int32_t year = ucal_get(calendar, UCAL_EXTENDED_YEAR, &status);
    const int32_t dayOfYear = ucal_get(calendar, UCAL_DAY_OF_YEAR, &status);
    // Both fields must be read before this call. Clearing drops the time of day along with all
    // other fields, so the two set below alone decide the date and the time falls back to
    // midnight.
    ucal_clear(calendar);
    // The extended year is one running count without eras, so with the day of the year it names a
    // day completely.
    ucal_set(calendar, UCAL_EXTENDED_YEAR, year);
    ucal_set(calendar, UCAL_DAY_OF_YEAR, dayOfYear);
    const UDate millis = ucal_getMillis(calendar, &status);
    ucal_close(calendar);
    if (U_FAILURE(status))
        return std::nullopt;
    return millis / 1000;
}

bool DateFormat::inSameYear(double first, double second, const Options &options)
{
    UCalendar *a = calendarAt(first, options);
    UCalendar *b = calendarAt(second, options);
    bool same = false;
    if (a && b) {
        UErrorCode status = U_ZERO_ERROR;
        // Year numbers can repeat between eras, as in the Japanese calendar, so the era has to
        // match too.
        same = ucal_get(a, UCAL_ERA, &status) == ucal_get(b, UCAL_ERA, &status)
               && ucal_get(a, UCAL_YEAR, &status) == ucal_get(b, UCAL_YEAR, &status) && U_SUCCESS(status);
    }
    // Either calendar may be null on its own, so each is closed separately; the answer then stays
    // false.
    if (a)
        ucal_close(a);
    if (b)
        ucal_close(b);
    return same;
}

std::optional<DateFormat> DateFormat::makeFromTemplate(QStringView dateTemplate, const Options &options)
{
    if (dateTemplate.size() > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    const QByteArray locale = localeWithCalendar(options);
    UErrorCode status = U_ZERO_ERROR;
    UDateTimePatternGenerator *generator = udatpg_open(locale.constData(), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // The generator turns the requested fields into a full pattern in the locale's order. The
    // pattern is copied into a QString, so the generator can be closed before make uses it.
    const QString pattern = icuString([&](UChar *buffer, int32_t capacity, UErrorCode *error) {
        return udatpg_getBestPattern(generator, icuText(dateTemplate), int32_t(dateTemplate.size()), buffer, capacity,
                                     error);
    });
    udatpg_close(generator);
    if (pattern.isEmpty())
        return std::nullopt;
    return make(pattern, options);
}

QString DateFormat::relativeDayName(int dayOffset, const Options &options)
{
    const QByteArray locale = options.locale.toLatin1();
    UErrorCode status = U_ZERO_ERROR;
    URelativeDateTimeFormatter *formatter =
        ureldatefmt_open(locale.constData(), nullptr, UDAT_STYLE_LONG,
                         UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE, &status);
    if (U_FAILURE(status))
        return {};
    const QString name = icuString([&](UChar *buffer, int32_t capacity, UErrorCode *error) {
        return ureldatefmt_format(formatter, dayOffset, UDAT_REL_UNIT_DAY, buffer, capacity, error);
    });
    ureldatefmt_close(formatter);
    return name;
}

QString DateFormat::format(double seconds) const
{
    if (!std::isfinite(seconds))
        return {};
    return icuString([&](UChar *buffer, int32_t capacity, UErrorCode *status) {
        return udat_format(m_handle->formatter, seconds * 1000, buffer, capacity, nullptr, status);
    });
}

std::optional<double> DateFormat::parse(QStringView text) const
{
    if (text.size() > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    int32_t position = 0;
    // ICU can succeed after reading only the start of the text. With the pattern "yyyy", "2024x"
    // leaves the position at 4 of 5, and the check below refuses it.
    const UDate millis = udat_parse(m_handle->formatter, icuText(text), int32_t(text.size()), &position, &status);
    if (U_FAILURE(status) || position != text.size() || !std::isfinite(millis))
        return std::nullopt;
    return millis / 1000;
}

QString DateFormat::currentLocale()
{
    return QString::fromLatin1(uloc_getDefault());
}

QString DateFormat::currentTimeZone()
{
    UChar zone[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucal_getDefaultTimeZone(zone, 128, &status);
    // UTC stands in when ICU gives no zone or its id is longer than the buffer.
    if (U_FAILURE(status) || length > 128)
        return QString::fromUtf16(utc);
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(zone), length);
}

DateCalendar DateCalendar::current()
{
    // An empty identifier makes localeWithCalendar add no keyword, which leaves the calendar to
    // the locale.
    return DateCalendar{QString(), DateFormat::currentTimeZone()};
}
