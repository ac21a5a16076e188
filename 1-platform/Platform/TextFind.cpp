#include "Platform/TextFind.h"

#include <algorithm>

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
    for (qsizetype at = text.indexOf(unit, from + last); at >= 0; at = text.indexOf(unit, at + 1)) {
        if (text.sliced(at - last, needle.size()) == needle)
            return at - last;
    }
    return -1;
}

qsizetype lastIndexOf(QStringView text, QStringView needle)
{
    if (needle.size() > text.size())
        return -1;
    if (needle.isEmpty())
        return text.size();
    const QChar unit = needle[0];
    for (qsizetype at = text.lastIndexOf(unit, text.size() - needle.size()); at >= 0;
         at = at > 0 ? text.lastIndexOf(unit, at - 1) : -1) {
        if (text.sliced(at, needle.size()) == needle)
            return at;
    }
    return -1;
}

} // namespace TextFind
