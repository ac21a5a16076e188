/*
 * Orders dotted versions by turning each part into a number and comparing from the left.
 * partValue() reads one part, parts() applies it to the whole string, and isVersion() lets the
 * first difference decide. Nothing here reports an error: a part that cannot be read counts as 0.
 */
#include "Updates/VersionOrder.h"

#include "Platform/CharacterClass.h"

#include <QList>

#include <charconv>
#include <string>

namespace VersionOrder {

namespace {

qint64 partValue(QStringView part)
{
    std::string digits;
    for (qsizetype i = 0; i < part.size(); ++i) {
        char32_t c = part[i].unicode();
        // Characters beyond 16 bits come as two units; they are joined so that they are classified
        // whole, and the second unit is skipped.
        if (QChar::isHighSurrogate(c) && i + 1 < part.size() && part[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(part[i].unicode(), part[i + 1].unicode());
            ++i;
        }
        if (!CharacterClass::isNumber(c))
            continue;
        // Numbers other than ASCII digits (Ⅻ, ², 五) are kept but do not read as a decimal integer.
        if (c < U'0' || c > U'9')
            return 0;
        digits.push_back(char(c));
    }
    qint64 value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Beyond 9223372036854775807 the conversion reports an error, so twenty nines count as 0.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return 0;
    return value;
}

QList<qint64> parts(QStringView version)
{
    QList<qint64> values;
    for (QStringView part : version.split(u'.', Qt::SkipEmptyParts))
        values.append(partValue(part));
    return values;
}

} // namespace

bool isVersion(QStringView a, QStringView olderThan)
{
    const QList<qint64> left = parts(a);
    const QList<qint64> right = parts(olderThan);
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 l = left.value(i, 0);
        const qint64 r = right.value(i, 0);
        // For "1.10" and "1.9" the first parts are equal, then 10 < 9 is false, so "1.10" is not
        // older.
        if (l != r)
            return l < r;
    }
    return false;
}

} // namespace VersionOrder
