/*
 * Turns typed lengths such as "12,5 mm" into a number in a field's own unit or in points. The text
 * is split into a numeric prefix and a suffix, the prefix is parsed independently of the process
 * locale, and the suffix is matched first against the field's own symbols and then against the
 * known unit names. Points are the common measure for conversion between units. Input that cannot
 * be read gives nullopt, so callers can tell it from a typed zero.
 */
#include "InterfaceKit/Inspector/LengthInput.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace OrvelKit {

namespace {
bool isSpaceOrTab(QChar c)
{
    // Horizontal white space without line breaks.
    return c.isSpace() && c != u'\n' && c != u'\r' && c != QChar(0x0B) && c != QChar(0x0C) && c != QChar(0x85) &&
           c != QChar(0x2028) && c != QChar(0x2029);
}

QString trimSpacesAndTabs(const QString &text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && isSpaceOrTab(text[start]))
        ++start;
    // Comparing with start rather than zero keeps an all-blank text from being walked twice; it
    // ends as an empty string.
    while (end > start && isSpaceOrTab(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

std::optional<double> finite(double value)
{
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}
}

double LengthUnits::points(LengthUnit unit)
{
    // A point is 1/72 inch, so a centimetre is 72 / 2.54, about 28.35 points.
    switch (unit) {
    case LengthUnit::point:
        return 1;
    case LengthUnit::inch:
        return 72;
    case LengthUnit::centimetre:
        return 72 / 2.54;
    case LengthUnit::millimetre:
        return 72 / 25.4;
    case LengthUnit::pica:
        return 12;
    }
    return 1;
}

QStringList LengthUnits::spellings(LengthUnit unit)
{
    // Entries must be lower case, because named() lowers the typed name before it compares. A
    // spelling listed under two units would go to the one that comes first in allCases.
    switch (unit) {
    case LengthUnit::point:
        return {QStringLiteral("pt"), QStringLiteral("pts"), QStringLiteral("point"), QStringLiteral("points")};
    case LengthUnit::inch:
        return {QStringLiteral("in"),     QStringLiteral("inch"),   QStringLiteral("inches"), QStringLiteral("\""),
                QStringLiteral("\u201D"), QStringLiteral("\u2033"), QStringLiteral("''")};
    case LengthUnit::centimetre:
        return {QStringLiteral("cm"), QStringLiteral("centimetre"), QStringLiteral("centimetres"),
                QStringLiteral("centimeter"), QStringLiteral("centimeters")};
    case LengthUnit::millimetre:
        return {QStringLiteral("mm"), QStringLiteral("millimetre"), QStringLiteral("millimetres"),
                QStringLiteral("millimeter"), QStringLiteral("millimeters")};
    case LengthUnit::pica:
        return {QStringLiteral("pi"), QStringLiteral("pc"), QStringLiteral("pica"), QStringLiteral("picas")};
    }
    return {};
}

std::optional<LengthUnit> LengthUnits::named(const QString &name)
{
    const QString key = trimSpacesAndTabs(name).toLower();
    for (const LengthUnit unit : allCases)
        if (spellings(unit).contains(key))
            return unit;
    return std::nullopt;
}

LengthInput::Split LengthInput::split(const QString &text)
{
    static const QString numeric = QStringLiteral("0123456789.,+-\u2212");
    qsizetype stop = 0;
    // The prefix ends at the first other character, a space included: "1e5" gives "1" and "e5",
    // and "- 5" gives "-" and "5", neither of which value() accepts.
    while (stop < text.size() && numeric.contains(text[stop]))
        ++stop;
    return {trimSpacesAndTabs(text.left(stop)), trimSpacesAndTabs(text.mid(stop))};
}

std::optional<double> LengthInput::parseNumber(const QString &typed, const QLocale &)
{
    QString text = typed;
    text.replace(QChar(0x2212), u'-');
    if (text.isEmpty())
        return std::nullopt;
    // Grouping is not supported: "1,234.5" is refused, while "1,234" reads as 1.234.
    if (text.count(u',') + text.count(u'.') > 1)
        return std::nullopt;
    text.replace(u',', u'.');
    const QByteArray bytes = text.toUtf8();
    // strtod would skip leading white space; a number here starts at the first character.
    if (std::isspace(static_cast<unsigned char>(bytes.front())))
        return std::nullopt;
    // The C locale makes the full stop the decimal separator whatever the process locale is. It is
    // created once and kept for later calls.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char *end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    // The whole text must be consumed, so "-" and "5-3" both fail.
    if (end == bytes.constData() || end != bytes.constData() + bytes.size())
        return std::nullopt;
    return finite(value);
}

std::optional<double> LengthInput::value(const QString &typed, std::optional<double> fieldUnitPoints,
                                         const QStringList &fieldSymbols, const QLocale &locale)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const Split parts = split(text);
    const auto number = parseNumber(parts.number, locale);
    if (!number)
        return std::nullopt;
    if (parts.suffix.isEmpty())
        return number;
    const QString suffix = parts.suffix.toLower();
    // The field's own symbols win over the unit names and need no conversion, so they work even
    // when the field has no size in points.
    for (const QString &symbol : fieldSymbols)
        if (symbol.toLower() == suffix)
            return number;
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!fieldUnitPoints || !(*fieldUnitPoints > 0))
        return std::nullopt;
    const auto unit = LengthUnits::named(parts.suffix);
    if (!unit)
        return std::nullopt;
    // Goes through points: "1 in" in a millimetre field is 1 * 72 / (72 / 25.4) = 25.4.
    return finite(*number * LengthUnits::points(*unit) / *fieldUnitPoints);
}

std::optional<double> LengthInput::points(const QString &text, double fieldUnitPoints,
                                          const QStringList &fieldSymbols, const QLocale &locale)
{
    const auto inFieldUnit = value(text, fieldUnitPoints, fieldSymbols, locale);
    if (!inFieldUnit)
        return std::nullopt;
    // A finite length can still overflow once it is turned into points.
    return finite(*inFieldUnit * fieldUnitPoints);
}

}
