#pragma once

#include "Platform/TextRange.h"

class EditorTextEdit;

// Scrolling a text view so that characters show, without touching its selection.
namespace EditorScroll {

// Scrolls the least distance that brings the range's first line into the viewport.
void toVisible(EditorTextEdit &view, TextRange range);

} // namespace EditorScroll
