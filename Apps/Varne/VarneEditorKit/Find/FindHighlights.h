#pragma once

#include "Platform/TextRange.h"

#include <QColor>
#include <QList>

#include <optional>

class EditorTextEdit;

// The painter of find matches: display-only backgrounds over a text view, kept beside its
// attribute store and drawn by its layout for the visible characters only.
namespace FindHighlights {

// Paints `all` in the colour at alpha 0.22 and `current` over them at 0.45, scrolling `current`
// into view; ranges past the text's end are skipped. Replaces whatever was painted before.
void show(std::optional<TextRange> current, const QList<TextRange> &all, EditorTextEdit &view,
          const QColor &colour);

// What the view shows now (for tests): the runs painted over `range`.
struct Painted {
    std::optional<TextRange> current;
    QList<TextRange> all;
};
Painted painted(const EditorTextEdit &view);

} // namespace FindHighlights
