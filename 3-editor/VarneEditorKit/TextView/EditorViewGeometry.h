#pragma once

#include "Platform/TextRange.h"

#include <QPointF>
#include <QRectF>

class EditorTextEdit;

// Between the editor's viewport (where mouse events and painting happen) and its layout's
// text container (where line fragments and glyph rectangles live).
namespace EditorViewGeometry {

// The document position shown at the viewport's top-left corner.
QPointF scrollOffset(const EditorTextEdit &editor);
QPointF toContainer(const EditorTextEdit &editor, QPointF viewportPoint);
QRectF toViewport(const EditorTextEdit &editor, const QRectF &containerRect);
// The characters the viewport shows, from its top-left to its bottom-right corner.
TextRange shownText(const EditorTextEdit &editor);

} // namespace EditorViewGeometry
