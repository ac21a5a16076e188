/*
 * Moves the vertical scroll bar by comparing the layout's caret rectangles with the visible span.
 * The height a panel covers is kept as a dynamic property on the view itself: setCoveredTop writes
 * it and toVisible reads it back through coveredTop. The layout holds only the extra room that
 * height needs above the text.
 */
#include "VarneEditorKit/TextView/EditorScroll.h"

#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {
const char *const coveredTopProperty = "editorCoveredTop";
}

void EditorScroll::toVisible(EditorTextEdit &view, TextRange range)
{
    const qsizetype length = view.text().size();
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, length);
    QRectF first = view.layoutManager()->caretRect(location);
    if (first.isNull())
        return;
    QScrollBar *bar = view.verticalScrollBar();
    const double height = view.viewport()->height();
    // What will show around it is laid out first: a long paragraph's pieces there may move it.
    view.layoutManager()->ensureLaidOut(first.top() - height, first.bottom() + height);
    first = withTopMargin(view, location, view.layoutManager()->caretRect(location));
    // Under a covering panel only when the viewport has no room below it.
    const double covered = std::min(coveredTop(view), std::max(height - first.height(), 0.0));
    // With a height of 500, 60 covered and the bar at 300, a line at 340 lies above 360, so the
    // bar goes to 280. Floor here and ceil below keep fractions of the line from being cut off.
    const double top = bar->value() + covered;
    if (first.top() < top)
        bar->setValue(int(std::floor(first.top() - covered)));
    else if (first.bottom() > bar->value() + height)
        bar->setValue(int(std::ceil(first.bottom() - height)));
}

QRectF EditorScroll::withTopMargin(const EditorTextEdit &view, qsizetype location, QRectF rect)
{
    EditorLayoutManager *layout = view.layoutManager();
    const QRectF line = layout->caretRect(std::clamp<qsizetype>(location, 0, view.text().size()));
    const QRectF first = layout->caretRect(0);
    // Only the top edge moves, so the rectangle grows; a null one is returned unchanged.
    if (!rect.isNull() && !line.isNull() && !first.isNull() && line.top() <= first.top() + 0.5)
        rect.setTop(0);
    return rect;
}

void EditorScroll::setCoveredTop(EditorTextEdit &view, double height)
{
    height = std::max(height, 0.0);
    view.setProperty(coveredTopProperty, height);
    EditorLayoutManager *layout = view.layoutManager();
    if (!layout)
        return;
    const double before = layout->topRoom();
    // The inset already counts as room: 60 covered with an inset of 20 adds 40.
    const double room = std::max(height - layout->containerInset().height(), 0.0);
    if (std::abs(room - before) < 0.5)
        return;
    QScrollBar *bar = view.verticalScrollBar();
    // Read before the room changes, so the shift starts from the old position.
    const int value = bar->value();
    layout->setTopRoom(room);
    // The lines move down by the new room; the view follows them.
    bar->setValue(value + int(std::lround(room - before)));
}

double EditorScroll::coveredTop(const EditorTextEdit &view)
{
    // A view never given a height has no such property, which reads as 0.
    return view.property(coveredTopProperty).toDouble();
}
