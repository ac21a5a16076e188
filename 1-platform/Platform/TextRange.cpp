#include "Platform/TextRange.h"

#include <QDebug>

#include <algorithm>
#include <ostream>

std::optional<TextRange> TextRange::intersection(TextRange other) const
{
    const qsizetype start = std::max(location, other.location);
    const qsizetype stop = std::min(end(), other.end());
    if (stop <= start)
        return std::nullopt;
    return TextRange{start, stop - start};
}

TextRange TextRange::united(TextRange other) const
{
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
