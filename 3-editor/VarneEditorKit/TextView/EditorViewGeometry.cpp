#include "VarneEditorKit/TextView/EditorViewGeometry.h"

#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"

#include <QScrollBar>

namespace EditorViewGeometry {

QPointF scrollOffset(const EditorTextEdit &editor)
{
    return QPointF(editor.horizontalScrollBar()->value(), editor.verticalScrollBar()->value());
}

QPointF toContainer(const EditorTextEdit &editor, QPointF viewportPoint)
{
    return viewportPoint + scrollOffset(editor) - editor.layoutManager()->containerOrigin();
}

QRectF toViewport(const EditorTextEdit &editor, const QRectF &containerRect)
{
    return containerRect.translated(editor.layoutManager()->containerOrigin() - scrollOffset(editor));
}

} // namespace EditorViewGeometry
