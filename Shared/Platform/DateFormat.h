#pragma once

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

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
        // Lenient reading accepts out-of-range fields ("2024-02-30") by rolling them over.
        bool lenient = false;
    };

    // None when ICU refuses the pattern (an unpaired quote, for instance) or the locale.
    static std::optional<DateFormat> make(QStringView pattern, const Options &options);
    static std::optional<DateFormat> make(QStringView pattern) { return make(pattern, Options{}); }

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
