#pragma once

#include "VarneEditorKit/BlockImages/BlockImages.h"

#include <QPointF>
#include <QString>

#include <functional>

class EditorTextEdit;

// What a single click on a block picture means: a formula or a diagram opens the equation sheet
// on its source, whose "Done" writes the edited source back as one undoable edit; an embed hands
// its target to the caller.
namespace BlockImageEditing {

// True when the click at `point` (viewport coordinates) was taken. `diagram` may be empty: then a
// diagram click is not taken.
bool click(QPointF point, EditorTextEdit &editor, const BlockImages::MathRenderer &render,
           const BlockImages::DiagramRenderer &diagram, const std::function<void(const QString &target)> &open);

// Writes `replacement` over `range` when the text there still reads `original`: a reload or another
// edit while the sheet was open is never overwritten. False when nothing was written.
bool writeBack(EditorTextEdit *editor, TextRange range, const QString &original, const QString &replacement);

} // namespace BlockImageEditing
