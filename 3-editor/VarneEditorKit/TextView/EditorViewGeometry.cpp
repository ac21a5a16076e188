/*
 * Converts between viewport and container coordinates by way of the document position, which is
 * the viewport point plus the scroll bar values, and hit-tests two viewport corners to find the
 * characters on show.
 */
#include "VarneEditorKit/TextView/EditorViewGeometry.h"

#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"

#include <QScrollBar>

#include <algorithm>

namespace EditorViewGeometry {

QPointF scrollOffset(const EditorTextEdit &editor)
{
    return QPointF(editor.horizontalScrollBar()->value(), editor.verticalScrollBar()->value());
}

QPointF toContainer(const EditorTextEdit &editor, QPointF viewportPoint)
{
    // With y 10, a scroll of 300 and a container origin of 20, this gives 290; toViewport undoes
    // it exactly.
    return viewportPoint + scrollOffset(editor) - editor.layoutManager()->containerOrigin();
}

QRectF toViewport(const EditorTextEdit &editor, const QRectF &containerRect)
{
    return containerRect.translated(editor.layoutManager()->containerOrigin() - scrollOffset(editor));
}

TextRange shownText(const EditorTextEdit &editor)
{
    const EditorLayoutManager *layout = editor.layoutManager();
    const QPointF offset = scrollOffset(editor);
    const QSizeF size = editor.viewport()->size();
    const qsizetype length = editor.text().size();
    const qsizetype top = std::clamp<qsizetype>(layout->hitTest(offset, Qt::FuzzyHit), 0, length);
    // A negative hit here means the text runs out, so the range extends to its end; otherwise one
    // is added to take in the character hit.
    const int bottom = layout->hitTest(offset + QPointF(size.width(), size.height()), Qt::FuzzyHit);
    const qsizetype end = bottom < 0 ? length : std::min<qsizetype>(bottom + 1, length);
    return {top, std::max(top, end) - top};
}

} // namespace EditorViewGeometry
