#pragma once

#include "Platform/TextRange.h"
#include "VarneCore/Editing/EditorEdit.h"
#include "VarneCore/Markdown/MarkdownTable.h"

#include <QString>

#include <optional>

// Tab-separated text, as spreadsheets put it on the pasteboard, pasted as a pipe table. Anything
// that is not a rectangular grid of at least two columns is declined, so ordinary pastes go on.
namespace SpreadsheetTablePaste {

// Bounds on one paste.
inline constexpr qsizetype maximumUtf8Bytes = 1'000'000;
inline constexpr qsizetype maximumFields = 10'000;

// The edit that replaces the selection with the table, a blank line on each side.
std::optional<EditorEdit> edit(const QString &pasting, const QString &document, TextRange selection);

// The table read from tab-separated text (fields may be double-quoted); the first row is the header.
std::optional<MarkdownTable> table(const QString &text);

} // namespace SpreadsheetTablePaste
