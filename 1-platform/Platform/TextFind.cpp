/*
 * Finds short needles by scanning for one of their units and comparing the whole needle only where
 * that unit turns up. The forward search anchors on the needle's last unit and leaves the scan to
 * Qt. The backward one anchors on the first unit, scans in blocks from the end and cuts the text
 * shorter after each failed candidate.
 */
#include "Platform/TextFind.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace TextFind {

qsizetype indexOf(QStringView text, QStringView needle, qsizetype from)
{
    from = std::max<qsizetype>(from, 0);
    if (needle.isEmpty())
        return from <= text.size() ? from : -1;
    // By the last unit: the first units of the strings looked for ("[", "\n", "`") are the
    // commoner ones.
    const qsizetype last = needle.size() - 1;
    const QChar unit = needle[last];
    // Starting at from + last keeps the match start, at - last, at or above from: "ab" from 3
    // begins its scan at 4.
    for (qsizetype at = text.indexOf(unit, from + last); at >= 0; at = text.indexOf(unit, at + 1)) {
        if (text.sliced(at - last, needle.size()) == needle)
            return at - last;
    }
    return -1;
}

qsizetype lastIndexOf(QStringView text, char16_t unit)
{
    using Units = std::uint16_t __attribute__((vector_size(16)));
    constexpr qsizetype width = 8;
    const char16_t *units = text.utf16();
    qsizetype i = text.size();
    while (i >= width) {
        Units v;
        std::memcpy(&v, units + i - width, sizeof v);
        const Units same = v == unit;
        std::uint64_t halves[2];
        std::memcpy(halves, &same, sizeof halves);
        if ((halves[0] | halves[1]) != 0)
            break;
        i -= width;
    }
    while (i > 0) {
        if (units[--i] == unit)
            return i;
    }
    return -1;
}

qsizetype lastIndexOf(QStringView text, QStringView needle)
{
    if (needle.size() > text.size())
        return -1;
    if (needle.isEmpty())
        return text.size();
    const char16_t unit = needle[0].unicode();
    // Only starts that leave room for the whole needle are scanned: 5 units and a needle of 2 give
    // offsets 0 to 3.
    for (qsizetype at = lastIndexOf(text.first(text.size() - needle.size() + 1), unit); at >= 0;
         at = lastIndexOf(text.first(at), unit)) {
        if (text.sliced(at, needle.size()) == needle)
            return at;
    }
    return -1;
}

} // namespace TextFind
