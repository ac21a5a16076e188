/*
 * Reads and writes doubles with calls bound to the C locale or to none, so a decimal comma from
 * the user's settings plays no part.
 */
#include "MermaidReading/MermaidNumber.h"

#include <QByteArray>

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace MermaidNumber {

std::optional<double> read(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Created on the first call and kept for the life of the process.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const QByteArray bytes = text.toUtf8();
    // strtod skips leading white space; a number here must start at the first character.
    if (bytes.front() == ' ' || (bytes.front() >= '\t' && bytes.front() <= '\r'))
        return std::nullopt;
    char *end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    // A NUL inside the text stops strtod early, so the end is also checked against the byte count.
    if (end == bytes.constData() || end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

QString general(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (result.ec != std::errc())
        return QString();
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

} // namespace MermaidNumber
