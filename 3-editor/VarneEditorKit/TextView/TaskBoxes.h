#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

class EditorTextEdit;

// The drawn box of a task item («- [ ] text») ticks or clears when clicked: the box character in
// the Markdown is rewritten as one undoable edit.
namespace TaskBoxes {

// The character that carries the box drawn under a point in the viewport (grown by 4 points on
// every side), or none.
std::optional<qsizetype> taskCheckboxLocation(const EditorTextEdit &editor, QPointF point);
// Where a label drawn in the margin before the paragraph of character `i` sits, in container
// coordinates: `glyph` in the character's font, ending half a point size before the first-line
// indent, on the first line's baseline. None while the character is not laid out.
std::optional<QRectF> marginLabelRect(const EditorTextEdit &editor, qsizetype i, const QString &glyph);
// Flips the box of the task line holding `index` (an index past the end means the last character).
// False when the line is no task line or the edit is refused.
bool toggleTask(qsizetype index, EditorTextEdit &editor);

} // namespace TaskBoxes
