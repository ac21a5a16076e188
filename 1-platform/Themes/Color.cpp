/*
 * Resolves fixed and dynamic colours and parses hexadecimal colour text. Parsing trims the text,
 * drops a leading "#", checks the length in visible characters and only then scans digits, so the
 * length alone decides whether there is a result.
 */
#include "Themes/Color.h"

#include "Platform/Graphemes.h"
#include "Platform/TextTrim.h"

Color::Color(const QColor &platform)
    : m_light(platform)
{
}

Color::Color(const QColor &light, const QColor &dark)
    : m_light(light)
    , m_dark(dark)
    , m_dynamic(true)
{
}

QColor Color::resolved(std::optional<Appearance> appearance) const
{
    // An absent appearance never equals dark, so it falls through to the light colour.
    if (m_dynamic && appearance == Appearance::dark)
        return m_dark;
    return m_light;
}

QColor Color::resolved(const QObject *context) const
{
    // A fixed colour needs no walk up the context's parents.
    if (!m_dynamic)
        return m_light;
    return resolved(AppearanceScope::effective(context));
}

namespace {
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The scanner's reading of an unsigned hexadecimal number: an optional 0x/0X, then digits up to
// the first non-digit; nothing read gives 0 (its success flag is not consulted).
quint64 scanHex(QStringView text)
{
    qsizetype i = 0;
    // The prefix counts only with a digit behind it; otherwise the leading 0 is read as the number
    // and the x ends it.
    if (text.size() >= 3 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X') && hexDigit(text[2]) >= 0)
        i = 2;
    quint64 value = 0;
    for (; i < text.size(); ++i) {
        const int d = hexDigit(text[i]);
        if (d < 0)
            break;
        value = (value << 4) | quint64(d);
    }
    return value;
}

// Compares the whole first character: a "#" carrying a combining mark does not match.
bool startsWithCharacter(QStringView text, QStringView character)
{
    return text.startsWith(character) && Graphemes::rangeAt(text, 0).length == character.size();
}
}

std::optional<Color> Color::fromHexString(QStringView input)
{
    QStringView text = TextTrim::trimmedView(input, TrimSet::whitespaceAndNewlines);
    if (startsWithCharacter(text, u"#"))
        text = text.mid(1);
    // Lengths count characters as the writer sees them, not UTF-16 units.
    qsizetype length = Graphemes::count(text);
    // The second 0 must be a character by itself, so that cutting two UTF-16 units removes exactly
    // two characters. "00FF8040" becomes "FF8040" and is opaque.
    if (length == 8 && text.startsWith(u"00") && Graphemes::rangeAt(text, 1).length == 1) {
        text = text.mid(2);
        length = 6;
    }
    if (length != 6 && length != 8)
        return std::nullopt;
    // Bad digits do not fail: "GGGGGG" gives 0, opaque black.
    const quint64 number = scanHex(text);
    // "80FF0000" has 0x80 = 128 on top, so alpha is 128 / 255, about 0.5, over full red.
    const double alpha = length == 8 ? double((number >> 24) & 0xFF) / 255.0 : 1.0;
    const double red = double((number >> 16) & 0xFF) / 255.0;
    const double green = double((number >> 8) & 0xFF) / 255.0;
    const double blue = double(number & 0xFF) / 255.0;
    return Color(QColor::fromRgbF(float(red), float(green), float(blue), float(alpha)));
}
