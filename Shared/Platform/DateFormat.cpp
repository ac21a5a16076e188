/*
 * Formats, parses and shifts dates through ICU. Callers deal in seconds and ICU in milliseconds,
 * so values are scaled by 1000 on the way in and out. The two factory methods open a formatter
 * that the handle owns and closes, and `format` and `parse` work on that handle. Adding days needs
 * no formatter and opens a calendar just for the call.
 */
#include "Platform/DateFormat.h"

#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>

#include <cmath>
#include <limits>

struct DateFormat::Handle {
    UDateFormat *formatter = nullptr;
    ~Handle()
    {
        // Stays null when opening failed, and then there is nothing to close.
        if (formatter)
            udat_close(formatter);
    }
};

namespace {
const UChar *icuText(QStringView text)
{
    // ICU takes a null time zone to mean the default zone, so empty text is passed as a valid
    // pointer with length 0.
    static const UChar empty = 0;
    return text.isEmpty() ? &empty : reinterpret_cast<const UChar *>(text.utf16());
}
} // namespace

DateFormat::DateFormat(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}
// Defaulted here because destroying the handle needs its full type. A moved-from object has no
// handle left and must not format or parse.
DateFormat::DateFormat(DateFormat &&) noexcept = default;
DateFormat &DateFormat::operator=(DateFormat &&) noexcept = default;
DateFormat::~DateFormat() = default;

namespace {
// The ICU locale name with the calendar keyword when one is asked for.
QByteArray localeWithCalendar(const DateFormat::Options &options)
{
    QByteArray locale = options.locale.toLatin1();
    // For example, "en_US" with "gregorian" becomes "en_US@calendar=gregorian".
    if (!options.calendar.isEmpty())
        locale += "@calendar=" + options.calendar.toLatin1();
    return locale;
}
} // namespace

std::optional<DateFormat> DateFormat::make(QStringView pattern, const Options &options)
{
    if (pattern.size() > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    const QByteArray locale = localeWithCalendar(options);
    UErrorCode status = U_ZERO_ERROR;
    auto handle = std::make_unique<Handle>();
    // UDAT_PATTERN as both styles makes ICU use the given pattern.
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
    // No time part and a full date; the wording comes from the locale, so no pattern is passed.
    handle->formatter = udat_open(UDAT_NONE, UDAT_FULL, locale.constData(), icuText(options.timeZone),
                                  int32_t(options.timeZone.size()), nullptr, -1, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    return DateFormat(std::move(handle));
}

// Adds calendar days, not multiples of 86400 seconds: a day in which clocks go forward by an hour
// adds only 82800.
std::optional<double> DateFormat::addingDays(double seconds, qint64 days, const Options &options)
{
    if (!std::isfinite(seconds) || days > std::numeric_limits<int32_t>::max()
        || days < std::numeric_limits<int32_t>::min())
        return std::nullopt;
    const QByteArray locale = localeWithCalendar(options);
    UErrorCode status = U_ZERO_ERROR;
    UCalendar *calendar = ucal_open(icuText(options.timeZone), int32_t(options.timeZone.size()), locale.constData(),
                                    UCAL_DEFAULT, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // ICU calls do nothing once the status holds an error, so one check at the end covers all
    // three, after the calendar is closed.
    ucal_setMillis(calendar, seconds * 1000, &status);
    ucal_add(calendar, UCAL_DATE, int32_t(days), &status);
    const UDate millis = ucal_getMillis(calendar, &status);
    ucal_close(calendar);
    if (U_FAILURE(status))
        return std::nullopt;
    return millis / 1000;
}

QString DateFormat::format(double seconds) const
{
    if (!std::isfinite(seconds))
        return {};
    QString out(64, Qt::Uninitialized);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t needed = udat_format(m_handle->formatter, seconds * 1000, reinterpret_cast<UChar *>(out.data()),
                                           int32_t(out.size()), nullptr, &status);
        // A result of exactly 64 units fits but has no terminator, which ICU reports as a warning.
        // Both cases retry with the reported length plus one; a result of 70 units gets 71.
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

std::optional<double> DateFormat::parse(QStringView text) const
{
    if (text.size() > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    int32_t position = 0;
    const UDate millis = udat_parse(m_handle->formatter, icuText(text), int32_t(text.size()), &position, &status);
    // The whole text must be used up: with "yyyy-MM-dd", "2024-01-02x" stops at 10 of 11 and is
    // refused.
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
    if (U_FAILURE(status) || length > 128)
        return QString::fromUtf16(utc);
    // The length is given because a name that fills the buffer has no terminator.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(zone), length);
}

DateCalendar DateCalendar::current()
{
    return DateCalendar{QString(), DateFormat::currentTimeZone()};
}
