#pragma once

#include "Platform/TextRange.h"
#include "VarneCore/Editing/EditorEdit.h"

#include <QString>

#include <optional>

// A single web or mail address pasted over selected words becomes a Markdown link whose text is
// those words, instead of replacing them.
namespace LinkPaste {

// The pasted text as one address (http and https with a host, or mailto), trimmed; none for
// anything else, several words included.
std::optional<QString> singleURL(const std::optional<QString> &pasted);

// "[words](address)" for the selection, or none when the paste should go ahead unchanged.
std::optional<QString> markdownLink(const std::optional<QString> &pasting, TextRange range, const QString &text);

// The link in place of the selection, the caret just after it.
std::optional<EditorEdit> edit(const std::optional<QString> &pasting, TextRange range, const QString &text);

} // namespace LinkPaste
