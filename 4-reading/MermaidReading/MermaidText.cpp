/*
 * Measures and wraps text through the current measurer, splitting on line feeds so that wrapped
 * text can be measured again as a block.
 */
#include "MermaidReading/MermaidText.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace MermaidText {

double width(QStringView line, const MermaidFont &font)
{
    return MermaidMeasurer::current().width(line, font);
}

double lineHeight(const MermaidFont &font)
{
    return MermaidMeasurer::current().metrics(font).lineHeight();
}

QSizeF size(QStringView text, const MermaidFont &font)
{
    const MermaidMeasurer &measurer = MermaidMeasurer::current();
    double widest = 0;
    qsizetype lines = 0;
    for (const QStringView line : text.tokenize(u'\n')) {
        widest = std::max(widest, measurer.width(line, font));
        ++lines;
    }
    return {std::ceil(widest), double(std::max<qsizetype>(lines, 1)) * measurer.metrics(font).lineHeight()};
}

QString wrap(QStringView text, const MermaidFont &font, double width)
{
    const MermaidMeasurer &measurer = MermaidMeasurer::current();
    QStringList closed;
    for (const QStringView paragraph : text.tokenize(u'\n')) {
        QString current;
        // Skipping empty parts collapses runs of spaces to the single space put back between
        // words.
        for (const QStringView word : paragraph.tokenize(u' ', Qt::SkipEmptyParts)) {
            if (current.isEmpty()) {
                current = word.toString();
                continue;
            }
            const QString candidate = current + u' ' + word.toString();
            // The whole candidate is measured, not a sum of word widths; a line exactly as wide as
            // the limit is kept.
            if (measurer.width(candidate, font) > width) {
                closed.append(current);
                current = word.toString();
            } else {
                current = candidate;
            }
        }
        // Runs for every paragraph, even one without words, so blank lines survive.
        closed.append(current);
    }
    return closed.join(u'\n');
}

} // namespace MermaidText
