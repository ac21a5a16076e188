#include "VarneEditorKit/Layout/EditorLayoutShared.h"

#include "VarneEditorKit/Attributes/TableRowGeometry.h"

#include "Platform/FontPoints.h"

#include <QImage>
#include <QPainter>

#include <functional>
#include <limits>

// What is painted in place of hidden markers: bars, rules, grids, pictures and margin glyphs.

void EditorLayoutManager::drawDecorations(QPainter &painter, TextRange characters, const PaintContext &context) const
{
    const QPointF o = containerOrigin();
    const QColor label = context.palette.color(QPalette::Text);
    const QColor secondaryLabel = layoutWithAlpha(label, 0.5);
    const QFont font = defaultFont();
    const QFont smallFont = FontPoints::sized(font, 11);
    auto fontAt = [&](qsizetype i, const QFont &fallback) { return m_store->font(i).value_or(fallback); };
    auto drawString = [&](const QString &text, const QFont &f, const QColor &colour, QPointF topLeft) {
        painter.setFont(f);
        painter.setPen(colour);
        painter.drawText(topLeft + QPointF(0, QFontMetricsF(f).ascent()), text);
    };
    auto each = [&](const QString &key, const std::function<void(const QVariant &, TextRange)> &draw) {
        m_store->enumerateAttribute(key, characters, [&](const QVariant &value, TextRange run) {
            if (value.isValid() && run.length > 0)
                draw(value, run);
            return true;
        });
    };

    // Quote bars.
    each(Key::varneQuoteBar, [&](const QVariant &value, TextRange run) {
        const std::optional<QColor> colour = valueOf<QColor>(value);
        if (!colour)
            return;
        double top = std::numeric_limits<double>::max(), bottom = -top, lineX = 0;
        for (const LineFragment &fragment : lineFragments(run)) {
            const std::optional<TextRange> part = fragment.characters.intersection(run);
            if (!part)
                continue;
            for (qsizetype g = part->location; g < part->end(); ++g) {
                if (isNullGlyph(g) || g >= textLength() || isLineEnd(characterAt(g)))
                    continue;
                top = std::min(top, fragment.rect.top());
                bottom = std::max(bottom, fragment.usedRect.bottom());
                lineX = fragment.rect.left();
                break;
            }
        }
        if (!(bottom > top))
            return;
        double indent = 16;
        if (const std::optional<double> barIndent = m_store->number(Key::varneQuoteBarIndent, run.location))
            indent = *barIndent;
        else if (const std::optional<ParagraphStyle> style = m_store->paragraphStyle(run.location))
            indent = style->headIndent;
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(QRectF(o.x() + lineX + std::max(indent - 16, 0.0), o.y() + top + 2, 1, bottom - top - 4),
                         *colour);
    });

    // Scene breaks.
    each(Key::varneSceneBreakGlyph, [&](const QVariant &value, TextRange run) {
        const std::optional<QColor> colour = valueOf<QColor>(value);
        const std::optional<Place> p = place(run.end() - 1);
        if (!colour || !p)
            return;
        const QFont base = fontAt(run.location, font);
        const QFont f = FontPoints::sized(base, 0.75 * FontPoints::points(base));
        const QString text = QStringLiteral("*  *  *");
        const QFontMetricsF metrics(f);
        const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
        painter.setRenderHint(QPainter::Antialiasing, true);
        drawString(text, f, *colour,
                   o + QPointF(p->lineRect.center().x() - 0.5 * size.width(),
                               p->lineRect.center().y() - 0.5 * size.height()));
    });

    // Raised footnote numbers, in the room their anchors reserved.
    each(Key::varneFootnoteReferenceGlyph, [&](const QVariant &value, TextRange run) {
        const std::optional<QString> number = valueOf<QString>(value);
        const std::optional<Place> p = place(run.location);
        if (!number || !p)
            return;
        const QFont f = fontAt(run.location, smallFont);
        const QColor colour = m_store->color(AttributeKey::foregroundColor, run.location).value_or(label);
        drawString(*number, f, colour,
                   o + QPointF(p->lineRect.left() + p->location.x(),
                               p->lineRect.top() + p->location.y() - QFontMetricsF(f).ascent()
                                   - 0.32 * FontPoints::points(f)));
    });

    // Table grids.
    each(Key::varneTableRow, [&](const QVariant &value, TextRange run) {
        const std::optional<TableRowGeometry> row = valueOf<TableRowGeometry>(value);
        if (!row)
            return;
        const std::optional<Place> topPlace = place(firstLaidOutGlyph(run.location));
        const std::optional<Place> bottomPlace = place(run.end() - 1);
        if (!topPlace || !bottomPlace)
            return;
        const double left = rounded(o.x() + topPlace->lineRect.left() + lineFragmentPadding);
        const double top = rounded(o.y() + topPlace->lineRect.top());
        const double bottom = rounded(o.y() + bottomPlace->lineRect.bottom());
        const double h = bottom - top;
        const std::optional<QColor> headerRule = m_store->color(Key::varneTableHeaderRule, run.end() - 1);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(QRectF(left, top, 1, h), row->colour);
        painter.fillRect(QRectF(left + row->width - 1, top, 1, h), row->colour);
        for (double d : row->dividers)
            painter.fillRect(QRectF(rounded(left + d), top, 1, h), row->colour);
        if (row->isFirst)
            painter.fillRect(QRectF(left, top, row->width, 1), row->colour);
        if (!row->isHeader && !m_store->has(Key::varneTableHeaderRule, run.end() - 1))
            painter.fillRect(QRectF(left, bottom - 1, row->width, 1), row->colour);
        if (headerRule) {
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.fillRect(QRectF(left, top, row->width, 1.5), *headerRule);
        }
    });

    // Block pictures, in the room their anchors reserved.
    each(Key::varneBlockImage, [&](const QVariant &value, TextRange run) {
        const std::optional<QImage> image = valueOf<QImage>(value);
        const std::optional<Place> p = place(run.location);
        if (!image || image->isNull() || !p)
            return;
        const QSizeF size = image->deviceIndependentSize();
        const double dy = std::max(0.5 * (p->usedRect.height() - size.height()), 0.0);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(o.x() + p->lineRect.left() + p->location.x(), o.y() + p->usedRect.top() + dy,
                                 size.width(), size.height()),
                          *image);
    });

    // Thematic breaks.
    each(Key::varneThematicRule, [&](const QVariant &value, TextRange run) {
        const std::optional<QColor> colour = valueOf<QColor>(value);
        const std::optional<Place> p = place(run.location);
        if (!colour || !p)
            return;
        const QRectF &l = p->lineRect;
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillRect(QRectF(o.x() + l.left() + lineFragmentPadding, rounded(o.y() + l.center().y()) - 0.5,
                                std::max(l.width() - 2 * lineFragmentPadding, 0.0), 1),
                         *colour);
    });

    // Placeholders of empty blocks and the folded notes' summary.
    auto faintText = [&](const QString &key, const QFont &fallbackFont, const QColor &fallbackColour, double alpha) {
        each(key, [&](const QVariant &value, TextRange run) {
            const std::optional<QString> text = valueOf<QString>(value);
            const std::optional<Place> p = place(run.location);
            if (!text || !p)
                return;
            const QFont f = fontAt(run.location, fallbackFont);
            QColor colour = m_store->color(AttributeKey::foregroundColor, run.location).value_or(fallbackColour);
            if (alpha < 1)
                colour = layoutWithAlpha(colour, alpha);
            drawString(*text, f, colour,
                       o + QPointF(p->lineRect.left() + p->location.x(),
                                   p->lineRect.top() + p->location.y() - QFontMetricsF(f).ascent()));
        });
    };
    faintText(Key::varneEmptyBlockPlaceholder, font, label, 0.3);
    faintText(Key::varneNotesSummary, smallFont, secondaryLabel, 1);

    // The short rule above the footnotes.
    each(Key::varneFootnoteRule, [&](const QVariant &value, TextRange run) {
        const std::optional<QColor> colour = valueOf<QColor>(value);
        const std::optional<Place> p = place(run.location);
        if (!colour || !p)
            return;
        const QFont f = fontAt(run.location, font);
        const std::optional<ParagraphStyle> style = m_store->paragraphStyle(run.location);
        const double s = style ? style->paragraphSpacingBefore : FontPoints::points(f);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillRect(QRectF(o.x() + p->lineRect.left(), o.y() + p->lineRect.top() + 0.45 * s,
                                rounded(4 * FontPoints::points(f)), 0.5),
                         layoutWithAlpha(*colour, 0.7));
    });

    // Callout titles and list glyphs in the margin before their first line.
    auto marginGlyph = [&](const QVariant &value, TextRange run, bool callout) {
        const std::optional<QString> text = valueOf<QString>(value);
        const std::optional<Place> p = place(firstLaidOutGlyph(run.location));
        if (!text || !p)
            return;
        const QFont f = fontAt(run.location, font);
        const double points = FontPoints::points(f);
        QFont glyphFont = f;
        QColor colour;
        double gap;
        if (callout) {
            glyphFont = FontPoints::make(font.family(), rounded(0.78 * points), QFont::DemiBold);
            colour = m_store->color(Key::varneQuoteBar, run.location).value_or(secondaryLabel);
            gap = 0.55 * points;
        } else {
            colour = m_store->color(AttributeKey::foregroundColor, run.location).value_or(label);
            gap = 0.5 * points;
        }
        const QFontMetricsF metrics(glyphFont);
        const double indent = m_store->paragraphStyle(run.location).value_or(ParagraphStyle{}).firstLineHeadIndent;
        const double x = p->lineRect.left() + finiteOrZero(indent) - gap - metrics.horizontalAdvance(*text);
        drawString(*text, glyphFont, colour,
                   o + QPointF(x, p->lineRect.top() + p->location.y() - metrics.ascent()));
    };
    each(Key::varneCalloutGlyph, [&](const QVariant &value, TextRange run) { marginGlyph(value, run, true); });
    each(Key::varneListGlyph, [&](const QVariant &value, TextRange run) { marginGlyph(value, run, false); });
}
