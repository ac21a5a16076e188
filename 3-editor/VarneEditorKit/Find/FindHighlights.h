#pragma once

#include "Platform/TextRange.h"

#include <QColor>
#include <QList>

#include <optional>

class EditorTextEdit;

// The painter of find matches: display-only backgrounds over a text view, kept beside its
// attribute store and drawn by its layout for the visible characters only.
namespace FindHighlights {

// Paints `all` (sorted, not overlapping) in the colour at alpha 0.22 and `current` over them at
// 0.45; ranges past the text's end are skipped. Replaces whatever was painted before.
// Without `changedOnly`, scrolls `current` into view and repaints the view. With it, the matches
// changed only within that stretch (the rest moved with their text): only its lines and the
// current match's are repainted, and the view stays where it is.
void show(std::optional<TextRange> current, const QList<TextRange> &all, EditorTextEdit &view,
          const QColor &colour, std::optional<TextRange> changedOnly = std::nullopt);

// Lets go of the view's share of `all` when it paints that very list, so that its owner can
// change it in place instead of copying it; the owner shows the changed list before the view
// paints again.
void letGo(EditorTextEdit &view, const QList<TextRange> &all);

// What the view shows now (for tests): the runs painted over `range`.
struct Painted {
    std::optional<TextRange> current;
    QList<TextRange> all;
};
Painted painted(const EditorTextEdit &view);

} // namespace FindHighlights
