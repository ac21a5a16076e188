#pragma once

#include "Platform/TextRange.h"
#include "VarneCore/Editing/EditorEdit.h"
#include "VarneCore/Editing/ParagraphEditing.h"
#include "VarneEditorKit/TextView/EditorTextCommand.h"

#include <QString>

#include <optional>

// Which editing rule a key asks for: the one table every editor asks, so that a key does the same
// in each. A rule answers one edit or nothing; then the key does its ordinary work.
namespace EditorKeyRules {

using Rule = std::optional<EditorEdit> (*)(const QString &text, TextRange selection);

// The list rule of Return, Tab, Shift+Tab and Backspace (ListEditing); none for any other key.
Rule listRule(EditorTextCommand command);
// The list rule of the key applied to the text; none when the key has none or it does not apply.
std::optional<EditorEdit> listEdit(EditorTextCommand command, const QString &text, TextRange selection);

// The paragraph rule (ParagraphKeys.h) of Return, line break, Backspace and forward delete, Return
// under `rule`; `lineBreak` makes Return a line break. None for any other key.
std::optional<EditorEdit> paragraphEdit(EditorTextCommand command, const QString &text, TextRange selection,
                                        ParagraphEditing::Rule rule, bool lineBreak);

} // namespace EditorKeyRules
