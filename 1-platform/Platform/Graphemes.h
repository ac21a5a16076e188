#pragma once

#include "Platform/TextRange.h"

#include <QList>
#include <QStringView>

// Composed character sequences (extended grapheme clusters, ICU character
// break rules). Offsets are UTF-16 units; offsets outside 0...length are clamped.
namespace Graphemes {

// The cluster holding the unit at `offset` ({length, 0} at or past the end).
TextRange rangeAt(QStringView text, qsizetype offset);
// The range grown to whole clusters; an empty range inside the text grows to
// the cluster at its location (rangeOfComposedCharacterSequencesForRange:).
TextRange rangeOf(QStringView text, TextRange range);

// The first boundary after `offset` (length at the end).
qsizetype next(QStringView text, qsizetype offset);
// The last boundary before `offset` (0 at the start).
qsizetype previous(QStringView text, qsizetype offset);

bool isBoundary(QStringView text, qsizetype offset);

// Number of clusters.
qsizetype count(QStringView text);
// Every boundary in order, 0 and length included ({0} for an empty text).
QList<qsizetype> boundaries(QStringView text);

// The offset where cluster number `index` starts (length for index >= count).
qsizetype offsetOfIndex(QStringView text, qsizetype index);
// The number of the cluster holding `offset` (count at or past the end).
qsizetype indexOfOffset(QStringView text, qsizetype offset);

} // namespace Graphemes
