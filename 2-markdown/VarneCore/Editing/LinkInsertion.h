#pragma once

#include "Platform/TextRange.h"
#include "VarneCore/Editing/EditorEdit.h"

#include <QString>

// Insert Link: wraps the selection in an empty Markdown link.
namespace LinkInsertion {

// "[selected]()" in place of the selection; the caret goes between "(" and ")" when text was
// selected, between "[" and "]" when not.
EditorEdit edit(const QString &text, TextRange selection);

} // namespace LinkInsertion
