#pragma once

#include "VarneCore/Editing/HighlightColourCommand.h"
#include "VarneCore/Markdown/HighlightColour.h"

#include <QColor>
#include <QList>
#include <QPixmap>

// The one rule that turns a highlight-colour pick into an edit of the text, and the look every
// highlight-colour control shares: the named colours, their swatches and the 12-point menu dot.
namespace HighlightColourEditing {

// The edit for a pick; none when it changes nothing. A colour picked with the caret inside a
// word outside any highlight colours that word and leaves the caret between the same letters.
std::optional<InlineWrapCommand::Result> result(const HighlightPick &pick, const QString &text, TextRange selection);

// "Default (Yellow)": the stored default colour's label, read now.
QString defaultTitle();

// The colours offered by name, in menu order; theme is only ever a default.
QList<HighlightColour> named();
// The swatch as a colour; `accent` for theme.
QColor swatchColour(HighlightColour colour, const QColor &accent);
// A 12 × 12 dot in the swatch colour with a faint dark rim.
QPixmap menuDot(HighlightColour colour, const QColor &accent, double devicePixelRatio = 2);

} // namespace HighlightColourEditing
