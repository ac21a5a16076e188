#pragma once

#include "Platform/TextRange.h"

#include <QString>

// A range taken before a sheet or popover opened, with the text it covered then. The answer is
// written back only while the text under the range is unchanged; a text that changed meanwhile
// (typing in another window of the same document, an outside reload) drops the edit instead of
// writing over the wrong characters.
struct HeldTextRange {
    TextRange range;
    QString covered;
    qsizetype textLength = 0;

    static HeldTextRange take(const QString &text, TextRange range);
    bool holds(const QString &text) const;
};
