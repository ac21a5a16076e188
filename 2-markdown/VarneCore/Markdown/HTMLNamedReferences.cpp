/*
 * Decodes HTML character references in an attribute value, turning "&#65;" or a named reference
 * into the characters it stands for. The main loop copies plain text and, at each "&", hands over
 * to the numeric decoder when "#" follows, otherwise to a longest-match lookup in a shared table
 * of names. That lookup is a binary search, so the table must be sorted in strcmp order. An "&"
 * that starts no valid reference is kept as text.
 */
#include "VarneCore/Markdown/HTMLNamedReferences.h"

#include <algorithm>
#include <cstring>

namespace HTMLNamedReferences {

namespace {

bool isAsciiAlphanumeric(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// What a browser puts for the numbers 0x80 to 0x9F: the characters windows-1252 has there.
char32_t fromC1(char32_t code)
{
    // Indexed by code - 0x80, so callers must pass 0x80 to 0x9F only. Entries such as 0x81 map to
    // themselves.
    static constexpr char16_t windows1252[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    return windows1252[code - 0x80];
}

// The numeric reference at `i` ("&#"), decoded into `out`; the offset after it, or none when no
// digit follows (then the "&" is text).
std::optional<qsizetype> numeric(QStringView value, qsizetype i, QString &out)
{
    const qsizetype n = value.size();
    qsizetype j = i + 2;
    const bool hex = j < n && (value[j] == u'x' || value[j] == u'X');
    if (hex)
        ++j;
    const qsizetype digitsStart = j;
    char32_t code = 0;
    while (j < n) {
        const char16_t c = value[j].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            break;
        // Capping at 0x110000, one past the last code point, keeps a long run of digits from
        // overflowing, and further digits cannot bring the value back into range.
        code = std::min<char32_t>(code * (hex ? 16 : 10) + char32_t(digit), 0x110000);
        ++j;
    }
    // Nothing has been appended to `out` yet, so the caller can still copy the "&" as text.
    if (j == digitsStart)
        return std::nullopt;
    if (j < n && value[j] == u';')
        ++j;
    // Zero, surrogates and values past the last code point become U+FFFD; "&#128;" goes through
    // the table and gives 0x20AC.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    else if (code >= 0x80 && code <= 0x9F)
        code = fromC1(code);
    out.append(QString::fromUcs4(&code, 1));
    return j;
}

} // namespace

const Reference *longestAt(QStringView text)
{
    const auto &references = table();
    // Names are ASCII letters and digits, then an optional ";", at most 32 long.
    qsizetype length = 0;
    while (length < std::min<qsizetype>(text.size(), 32) && isAsciiAlphanumeric(text[length]))
        ++length;
    if (length < text.size() && length < 32 && text[length] == u';')
        ++length;
    // Room for 32 characters and the terminator.
    char name[33];
    for (qsizetype i = 0; i < length; ++i)
        name[i] = char(text[i].unicode());
    // Tries the longest candidate first and drops one character per round, the new terminator
    // cutting the name in place: "notx" is looked up as "notx", then "not".
    for (; length > 0; --length) {
        name[length] = '\0';
        const auto found = std::lower_bound(references.begin(), references.end(), name,
                                            [](const Reference &r, const char *n) { return std::strcmp(r.name, n) < 0; });
        if (found != references.end() && std::strcmp(found->name, name) == 0)
            return &*found;
    }
    return nullptr;
}

QString decodedAttributeValue(QStringView value)
{
    if (!value.contains(u'&'))
        return value.toString();
    QString out;
    out.reserve(value.size());
    const qsizetype n = value.size();
    qsizetype i = 0;
    while (i < n) {
        if (value[i] != u'&') {
            out.append(value[i++]);
            continue;
        }
        if (i + 1 < n && value[i + 1] == u'#') {
            if (const std::optional<qsizetype> after = numeric(value, i, out)) {
                i = *after;
                continue;
            }
            out.append(value[i++]);
            continue;
        }
        const Reference *reference = longestAt(value.sliced(i + 1));
        if (!reference) {
            out.append(value[i++]);
            continue;
        }
        const qsizetype length = qsizetype(std::strlen(reference->name));
        const qsizetype after = i + 1 + length;
        // In an attribute, a name without its ";" before "=" or a letter or digit is text.
        if (reference->name[length - 1] != ';' && after < n && (value[after] == u'=' || isAsciiAlphanumeric(value[after]))) {
            // Only the "&" is copied; the name follows as ordinary characters, so "?a=1&copy=2"
            // stays unchanged.
            out.append(value[i++]);
            continue;
        }
        out.append(QChar(reference->units[0]));
        // A zero second unit means the reference yields a single UTF-16 unit.
        if (reference->units[1])
            out.append(QChar(reference->units[1]));
        i = after;
    }
    return out;
}

} // namespace HTMLNamedReferences
