#pragma once

#include "Platform/TextRange.h"

#include <QString>
#include <QStringView>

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

} // namespace MinimalEdit
