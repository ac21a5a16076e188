#pragma once

#include "Platform/Graphemes.h"
#include "Platform/TextRange.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <limits>
#include <optional>

// Small text helpers the editing rules share. Header-only; not part of any rule's interface.
namespace EditingSupport {

// Whether the selection lies wholly within a text of `length` units. Written so that a
// not-found location or a huge length cannot overflow.
inline bool isWithin(TextRange selection, qsizetype length)
{
    return selection.location >= 0 && selection.length >= 0 && selection.location <= length
        && selection.length <= length - selection.location;
}

// The selection pulled into the text: the location into 0...length, the length so that the end
// stays within the text.
inline TextRange clamped(TextRange selection, qsizetype length)
{
    const qsizetype location = std::clamp<qsizetype>(selection.location, 0, length);
    const qsizetype available = length - location;
    return {location, std::clamp<qsizetype>(selection.length, 0, available)};
}

// The end of a selection, saturated at `length` instead of overflowing.
inline qsizetype saturatedEnd(TextRange selection, qsizetype length)
{
    if (selection.location >= length || selection.length >= length - selection.location)
        return length;
    return selection.location + std::max<qsizetype>(selection.length, 0);
}

inline qsizetype leadingSpaces(QStringView line)
{
    qsizetype n = 0;
    while (n < line.size() && line[n] == u' ')
        ++n;
    return n;
}

inline qsizetype leadingSpacesAndTabs(QStringView line)
{
    qsizetype n = 0;
    while (n < line.size() && (line[n] == u' ' || line[n] == u'\t'))
        ++n;
    return n;
}

inline qsizetype trailingSpacesAndTabs(QStringView line)
{
    qsizetype n = 0;
    while (n < line.size() && (line[line.size() - 1 - n] == u' ' || line[line.size() - 1 - n] == u'\t'))
        ++n;
    return n;
}

inline bool isSpacesAndTabs(QStringView text)
{
    return leadingSpacesAndTabs(text) == text.size();
}

// A line of a text split at "\n" that holds nothing but spaces and tabs. Its own "\r" (the first
// half of a CRLF ending) does not make it a line of text.
inline bool isBlankSplitLine(QStringView line)
{
    if (line.endsWith(u'\r'))
        line.chop(1);
    return isSpacesAndTabs(line);
}

// A prefix compared character by character: the text must not go on with a mark that joins the
// prefix's last character.
inline bool beginsWith(QStringView text, QStringView prefix)
{
    if (!text.startsWith(prefix))
        return false;
    return prefix.isEmpty() || Graphemes::isBoundary(text, prefix.size());
}

// A run of ASCII digits as a 64-bit integer; none for anything else or when it does not fit.
inline std::optional<qint64> decimal64(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : digits) {
        const char16_t unit = c.unicode();
        if (unit < u'0' || unit > u'9')
            return std::nullopt;
        const int digit = unit - u'0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// value + amount, or none when that does not fit in 64 bits (list numbers read from the text can
// be as large as the type allows).
inline std::optional<qint64> checkedAdd(qint64 value, qint64 amount)
{
    qint64 result = 0;
    if (__builtin_add_overflow(value, amount, &result))
        return std::nullopt;
    return result;
}

} // namespace EditingSupport
