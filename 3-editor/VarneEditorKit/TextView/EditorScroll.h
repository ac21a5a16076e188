#pragma once

#include "Platform/TextRange.h"

#include <QRectF>

class EditorTextEdit;

// Scrolling a text view so that characters show, without touching its selection.
namespace EditorScroll {

// Scrolls the least distance that brings the range's first line into the viewport, below the
// part a panel covers.
void toVisible(EditorTextEdit &view, TextRange range);

// The rectangle to show for a caret at `location` drawn in `rect`: on the first line it reaches up
// to the page's top, so its top margin shows with it, as scrolling up shows it.
QRectF withTopMargin(const EditorTextEdit &view, qsizetype location, QRectF rect);

// A panel floating over the view covers its top `height` (0: none). The text gets room above its
// first line to come out from under it, and what shows stays where it is on the screen.
void setCoveredTop(EditorTextEdit &view, double height);
double coveredTop(const EditorTextEdit &view);

} // namespace EditorScroll
