#pragma once

#include "VarneCore/Markdown/InlineMark.h"

#include <QtGlobal>

#include <functional>

class EditorTextEdit;

// The caret rules around hidden markers applied to the editor: each answers true when it handled
// the key, false when the editor does its standard action. Edits go through the editor's one edit
// path, so undo and restyling see them like typing.
namespace HiddenMarkEditing {

// Told, at most once per key, the inline mark whose empty pair a deletion removed and where the
// pair stood (the caret afterwards), so the editor can keep the mark pending.
using EmptiedPair = std::function<void(const InlineMark &mark, qsizetype location)>;

bool moveRight(EditorTextEdit &editor);
bool moveLeft(EditorTextEdit &editor);
bool deleteBackward(EditorTextEdit &editor, const EmptiedPair &emptiedPair);
bool deleteForward(EditorTextEdit &editor, const EmptiedPair &emptiedPair);

} // namespace HiddenMarkEditing
