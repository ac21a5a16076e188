#pragma once

#include <QList>
#include <QHashFunctions>
#include <QtGlobal>

#include <iosfwd>
#include <limits>
#include <optional>

class QDebug;

// A span of UTF-16 offsets into a QString, with the Foundation range rules:
// `notFound` marks a failed search, an empty range touches nothing.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    static constexpr qsizetype notFound = std::numeric_limits<qsizetype>::max();

    // The range a failed search reports: {notFound, 0}.
    static constexpr TextRange notFoundRange() { return {notFound, 0}; }

    constexpr qsizetype end() const { return location + length; }
    constexpr bool isEmpty() const { return length == 0; }
    constexpr bool isNotFound() const { return location == notFound; }

    // True when location <= index < end (an empty range contains no index).
    constexpr bool contains(qsizetype index) const
    {
        return index >= location && index - location < length;
    }
    // True when `other` lies within this range (an empty `other` may sit at either edge).
    constexpr bool contains(TextRange other) const
    {
        return other.location >= location && other.location - location <= length
            && other.length <= length - (other.location - location);
    }

    // The overlap of two ranges; none when they do not overlap or the overlap is empty.
    std::optional<TextRange> intersection(TextRange other) const;
    // The smallest range covering both.
    TextRange united(TextRange other) const;
    // `ranges` in order, empty ones left out, those that overlap or touch joined into one.
    static QList<TextRange> merged(QList<TextRange> ranges);

    friend constexpr bool operator==(TextRange, TextRange) = default;
};

inline size_t qHash(TextRange range, size_t seed = 0) noexcept
{
    return qHashMulti(seed, range.location, range.length);
}

// Test and log printing, e.g. "{3, 4}" or "{notFound, 0}".
void PrintTo(const TextRange &range, std::ostream *os);
QDebug operator<<(QDebug debug, TextRange range);
