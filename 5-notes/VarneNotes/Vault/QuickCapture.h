#pragma once

#include "VarneNotes/Vault/TemplateTokens.h"

#include <QString>

// One captured line for a daily note, and its place at the end of the note's text.
namespace QuickCapture {

inline const QString defaultFormat = QStringLiteral("- {{time}} {{text}}");

// The format filled for the context with "{{text}}" as the trimmed text (never expanded
// itself); empty for a blank text. With keepingLinesInItem, the later lines of a text of
// several lines are indented under a list item.
QString line(const QString &text, const QString &format, const TemplateTokens::Context &context,
             bool keepingLinesInItem = false);
// The text without its trailing line breaks, a line feed, the line and a line feed.
QString appended(const QString &line, const QString &text);

} // namespace QuickCapture
