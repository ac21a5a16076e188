#pragma once

#include <QStringView>

// Searches for a short string of a few units. Qt's own search for such a string reads the text a
// unit at a time; these look for one of its units with the vectorised single-unit search and
// compare the rest where it occurs, which keeps a long line that a key makes the editor search
// cheap to read.
namespace TextFind {

// The first place at or after `from` where `needle` starts, or -1.
qsizetype indexOf(QStringView text, QStringView needle, qsizetype from = 0);
// The last place where `needle` lies wholly within the text, or -1.
qsizetype lastIndexOf(QStringView text, QStringView needle);
inline bool contains(QStringView text, QStringView needle) { return indexOf(text, needle) >= 0; }
// The last `unit` of the text, or -1: read eight units at a time from the end (Qt reads them
// one by one).
qsizetype lastIndexOf(QStringView text, char16_t unit);

} // namespace TextFind
