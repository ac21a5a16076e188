/*
 * Compares the caret rectangle at the start of a range with the viewport's edges and moves the
 * vertical scroll bar only when that rectangle sticks out.
 */
#include "VarneEditorKit/TextView/EditorScroll.h"

#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

void EditorScroll::toVisible(EditorTextEdit &view, TextRange range)
{
    const qsizetype length = view.text().size();
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, length);
    const QRectF first = view.layoutManager()->caretRect(location);
    if (first.isNull())
        return;
    QScrollBar *bar = view.verticalScrollBar();
    const double top = bar->value();
    const double height = view.viewport()->height();
    // Floor upwards and ceil downwards keep a fractional edge from staying cut off.
    if (first.top() < top)
        bar->setValue(int(std::floor(first.top())));
    else if (first.bottom() > top + height)
        bar->setValue(int(std::ceil(first.bottom() - height)));
}
