/*
 * Diffs two whole texts through MinimalEdit into one replacement.
 */
#include "VarneCore/Editing/EditorEdit.h"

#include "VarneCore/Editing/MinimalEdit.h"

std::optional<EditorEdit> EditorEdit::between(QStringView oldText, QStringView newText, TextRange selection)
{
    MinimalEdit::Change change = MinimalEdit::change(oldText, newText);
    // Equal texts drop the selection too, so a caret-only move yields none.
    if (change.isEmpty())
        return std::nullopt;
    return EditorEdit{change.range, std::move(change.replacement), selection};
}
