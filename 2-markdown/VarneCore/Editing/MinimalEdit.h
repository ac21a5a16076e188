#pragma once

#include "Platform/TextRange.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

// The one smallest replacement that turns an old text into a new one.
namespace MinimalEdit {

struct Change {
    TextRange range;     // the stretch of the old text that differs
    QString replacement; // the stretch of the new text that takes its place

    bool isEmpty() const { return range.length == 0 && replacement.isEmpty(); }
    bool operator==(const Change &) const = default;
};

// The prefix is taken greedily first, so «aa» → «aaa» inserts at 2. Neither end splits a
// surrogate pair; longer composed sequences may be split.
Change change(QStringView oldText, QStringView newText);

// When the new text is the old one with text put at both of its ends (or the old one the new with
// text taken from both ends), as a pair of marks wraps or leaves a long stretch: those two small
// changes, in old-text positions, the first before the second. Each end is at most `longestEnd`
// long and neither splits a surrogate pair; none when the texts differ otherwise.
std::optional<std::pair<Change, Change>> atEnds(QStringView oldText, QStringView newText, qsizetype longestEnd = 256);

} // namespace MinimalEdit
