/*
 * Combines text ranges by comparing their start and end offsets, and prints them with notFound
 * written as a word instead of its number.
 */
#include "Platform/TextRange.h"

#include <QDebug>

#include <algorithm>
#include <ostream>

std::optional<TextRange> TextRange::intersection(TextRange other) const
{
    const qsizetype start = std::max(location, other.location);
    const qsizetype stop = std::min(end(), other.end());
    // Ranges that only touch give none: {0, 3} and {3, 2} both have 3 as start and stop.
    if (stop <= start)
        return std::nullopt;
    return TextRange{start, stop - start};
}

QList<TextRange> TextRange::merged(QList<TextRange> ranges)
{
    // Once sorted by location, a range can only join the last one in the result: {5, 2}, {0, 3},
    // {3, 1} become {0, 4}, {5, 2}.
    std::stable_sort(ranges.begin(), ranges.end(), [](TextRange a, TextRange b) { return a.location < b.location; });
    QList<TextRange> result;
    for (const TextRange range : ranges) {
        if (range.length <= 0)
            continue;
        if (!result.isEmpty() && range.location <= result.last().end())
            result.last() = result.last().united(range);
        else
            result.append(range);
    }
    return result;
}

TextRange TextRange::united(TextRange other) const
{
    // A gap between the two is covered as well: {0, 2} and {5, 1} give {0, 6}.
    const qsizetype start = std::min(location, other.location);
    const qsizetype stop = std::max(end(), other.end());
    return {start, stop - start};
}

void PrintTo(const TextRange &range, std::ostream *os)
{
    *os << '{';
    if (range.isNotFound())
        *os << "notFound";
    else
        *os << range.location;
    *os << ", " << range.length << '}';
}

QDebug operator<<(QDebug debug, TextRange range)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << '{';
    if (range.isNotFound())
        debug << "notFound";
    else
        debug << range.location;
    debug << ", " << range.length << '}';
    return debug;
}
