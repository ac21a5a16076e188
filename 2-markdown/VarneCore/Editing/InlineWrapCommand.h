#pragma once

#include "Platform/TextRange.h"
#include "VarneCore/Markdown/InlineMark.h"

#include <QString>
#include <QStringView>

// Adds or removes a pair of inline marks around a selection, after narrowing the selection to
// the text worth wrapping (not a line's block prefix, not the blanks around it).
namespace InlineWrapCommand {

struct Result {
    QString replacement;   // replaces `editedRange`
    TextRange editedRange; // in the text passed in
    TextRange selection;   // in positions of the text after the replacement

    bool operator==(const Result &) const = default;
};

// Unwraps when the marks are inside the narrowed selection or just around it, else wraps.
Result toggle(const InlineMark &mark, const QString &text, TextRange selection);
// Always wraps the narrowed selection.
Result apply(const InlineMark &mark, const QString &text, TextRange selection);
Result apply(const QString &marker, const QString &text, TextRange selection);

// The selection narrowed to the text worth wrapping; a caret stays an empty range.
TextRange wrapRange(QStringView text, TextRange selection);

// The length of the run of `unit` that holds `index`; 0 when the unit there is another one.
qsizetype runLength(QStringView text, qsizetype index, char16_t unit);

} // namespace InlineWrapCommand
