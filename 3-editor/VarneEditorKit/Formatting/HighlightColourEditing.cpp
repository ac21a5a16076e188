/*
 * Turns a pick into an edit result and supplies the shared titles, order and swatches. A colour
 * picked at a bare caret is tried on the surrounding word first; everything else goes to
 * HighlightColourCommand::perform.
 */
#include "VarneEditorKit/Formatting/HighlightColourEditing.h"

#include "VarneEditorKit/Styling/TypingMarks.h"

#include <QPainter>

namespace HighlightColourEditing {

std::optional<InlineWrapCommand::Result> result(const HighlightPick &pick, const QString &text, TextRange selection)
{
    // The word rule applies only to a colour pick with an empty selection outside a highlight. If
    // no word is found or wrapping it yields nothing, control falls through to perform().
    if (pick.kind == HighlightPick::Kind::colour && selection.length == 0
        && !HighlightColourCommand::highlight(selection, text)) {
        const qsizetype caret = selection.location;
        if (const std::optional<TextRange> word = TypingMarks::wordRange(caret, text)) {
            if (std::optional<InlineWrapCommand::Result> wrapped =
                    HighlightColourCommand::apply(pick.chosenColour, text, *word)) {
                // Keeps the caret's offset within the word: with the word at 5, the caret at 7 and
                // the wrapped selection starting at 7, the caret lands at 9.
                wrapped->selection = {wrapped->selection.location + (caret - word->location), 0};
                return wrapped;
            }
        }
    }
    return HighlightColourCommand::perform(pick, text, selection);
}

QString defaultTitle()
{
    return QStringLiteral("Default (%1)").arg(HighlightColour::current().label());
}

QList<HighlightColour> named()
{
    return {HighlightColour::red, HighlightColour::orange, HighlightColour::yellow,
            HighlightColour::green, HighlightColour::blue, HighlightColour::purple};
}

QColor swatchColour(HighlightColour colour, const QColor &accent)
{
    const std::optional<HighlightColour::RGB> swatch = colour.swatch();
    return swatch ? QColor::fromRgbF(float(swatch->red), float(swatch->green), float(swatch->blue)) : accent;
}

QPixmap menuDot(HighlightColour colour, const QColor &accent, double devicePixelRatio)
{
    // At ratio 2 the pixmap has 24 × 24 pixels, while the painter below still works in 12 × 12
    // points.
    QPixmap dot(QSize(12, 12) * devicePixelRatio);
    dot.setDevicePixelRatio(devicePixelRatio);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF inset(1, 1, 10, 10);
    painter.setPen(Qt::NoPen);
    painter.setBrush(swatchColour(colour, accent));
    painter.drawEllipse(inset);
    painter.setPen(QPen(QColor(0, 0, 0, int(255 * 0.15)), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(inset);
    return dot;
}

} // namespace HighlightColourEditing
