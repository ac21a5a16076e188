#pragma once

#include "Platform/TextRange.h"
#include "VarneCore/Editing/EditorEdit.h"
#include "VarneCore/Editing/ParagraphEditing.h"

#include <QString>

#include <optional>

// The key rules of paragraph writing. Each answers one edit or nothing (the text view then does
// its ordinary work); none acts inside front matter, fenced code or a "$$" block.
namespace ParagraphEditing {

// Return: a new paragraph, or under `verse` a new line of the same paragraph. A split inside
// emphasis closes the marks before the cut and reopens them after it.
std::optional<EditorEdit> returnKey(const QString &text, TextRange selection, Rule rule = Rule::prose);
// A hard line break inside the paragraph.
std::optional<EditorEdit> lineBreak(const QString &text, TextRange selection);
// The hard break where no rule took the key (lineBreak answered none): the marker and a line
// feed in place of the selection, the caret after them.
EditorEdit plainLineBreak(TextRange selection);
// Joining at the start of a line or paragraph.
std::optional<EditorEdit> backspace(const QString &text, TextRange selection);
// Joining at the end of a line or paragraph.
std::optional<EditorEdit> deleteForward(const QString &text, TextRange selection);

// Pasted plain text with one paragraph per line, re-shaped into blank-line separated paragraphs;
// none when the text already has structure or is a single line.
std::optional<QString> paragraphs(const QString &plainText);

} // namespace ParagraphEditing
