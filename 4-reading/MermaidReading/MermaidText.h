#pragma once

#include "MermaidReading/MermaidFont.h"

#include <QSizeF>
#include <QString>
#include <QStringView>

// Measuring and wrapping diagram text, with the current measurer (MermaidMeasurer::current()).
// Lines are separated by "\n"; every line of a block advances by the font's line height.
namespace MermaidText {

// The block size: the widest line rounded up to a whole point, by the number of lines times the
// line height. An empty text is one empty line.
QSizeF size(QStringView text, const MermaidFont &font);

// The text with line breaks inserted so that no line is wider than `width`, as far as whole
// words allow (a longer word stands alone); paragraph breaks stay.
QString wrap(QStringView text, const MermaidFont &font, double width);

// One line's typeset width, and the line height of the font.
double width(QStringView line, const MermaidFont &font);
double lineHeight(const MermaidFont &font);

} // namespace MermaidText
