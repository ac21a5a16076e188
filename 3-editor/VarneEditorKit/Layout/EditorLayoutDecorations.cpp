/*
 * Paints the marks that stand in for text markers, reading them from run attributes in the store.
 * drawDecorations builds one Decorations per paint and goes through the attribute keys in turn,
 * handing runs with a value to the step for their kind. A step unwraps the value to the type it
 * needs, asks the layout where the run stands, and draws nothing if either is missing. Places come
 * back in container coordinates, so the steps add the container origin before painting. They share
 * one painter and leave its pen, font and render hints changed, so the steps that fill rectangles
 * set antialiasing themselves.
 */
#include "VarneEditorKit/Layout/EditorLayoutShared.h"

#include "VarneEditorKit/Attributes/TableRowGeometry.h"

#include "Platform/FontPoints.h"

#include <QImage>
#include <QPainter>

#include <limits>

// What is painted in place of hidden markers: bars, rules, grids, pictures and margin glyphs.

// One paint's decorations: what they are drawn with, and a step per kind.
struct EditorLayoutManager::Decorations {
    // Members are initialised in the order of their declarations below, not of this list:
    // secondaryLabel reads label and smallFont reads font, so label and font must stay declared
    // first.
    Decorations(const EditorLayoutManager &layout, QPainter &painter, TextRange characters,
                const PaintContext &context)
        : layout(layout),
          store(layout.m_store),
          painter(painter),
          characters(characters),
          o(layout.containerOrigin()),
          label(context.palette.color(QPalette::Text)),
          secondaryLabel(layoutWithAlpha(label, 0.5)),
          font(layout.defaultFont()),
          smallFont(FontPoints::sized(font, 11))
    {
    }

    // Layout and painter are held by reference, so a Decorations must not outlive the call that
    // made it.
    const EditorLayoutManager &layout;
    const AttributeStore *store;
    QPainter &painter;
    TextRange characters;
    QPointF o;
    QColor label;
    QColor secondaryLabel;
    QFont font;
    QFont smallFont;

    QFont fontAt(qsizetype i, const QFont &fallback) const { return store->font(i).value_or(fallback); }
    // Takes the top left corner of the text, while QPainter::drawText wants the baseline, so the
    // ascent is added: with y 100 and an ascent of 12 the baseline is at 112. Callers that know
    // the baseline subtract the ascent of the same font first, and the two cancel out.
    void drawString(const QString &text, const QFont &f, const QColor &colour, QPointF topLeft) const
    {
        painter.setFont(f);
        painter.setPen(colour);
        painter.drawText(topLeft + QPointF(0, QFontMetricsF(f).ascent()), text);
    }
    // Each run of `key` with a value among the characters drawn.
    template<class Draw>
    void each(const QString &key, Draw draw) const
    {
        store->enumerateAttribute(key, characters, [&](const QVariant &value, TextRange run) {
            if (value.isValid() && run.length > 0)
                draw(value, run);
            return true;
        });
    }

    // A quote bar beside the lines that show the run.
    void quoteBars(const QVariant &value, TextRange run) const
    {
        const std::optional<QColor> colour = valueOf<QColor>(value);
        if (!colour)
            return;
        // The bounds start inside out, so the first line that counts sets both. If none does,
        // bottom stays below top and the test after the loop ends the step.
        double top = std::numeric_limits<double>::max(), bottom = -top, lineX = 0;
        for (const LineFragment &fragment : layout.lineFragments(run)) {
            const std::optional<TextRange> part = fragment.characters.intersection(run);
            if (!part)
                continue;
            // One visible glyph that is not a line end is enough for a line to count. Lines of the
            // run that hold just hidden markers or an empty line's end do not lengthen the bar.
            for (qsizetype g = part->location; g < part->end(); ++g) {
                if (layout.isNullGlyph(g) || g >= layout.textLength() || isLineEnd(layout.characterAt(g)))
                    continue;
                top = std::min(top, fragment.rect.top());
                // The bar ends at the used part of the lowest line, so extra room below that line
                // is not covered.
                bottom = std::max(bottom, fragment.usedRect.bottom());
                lineX = fragment.rect.left();
                break;
            }
        }
        if (!(bottom > top))
            return;
        // The explicit bar indent wins over the paragraph's head indent, and 16 is used when there
        // is neither. The bar stands 16 left of the indent but not left of the line: an indent of
        // 40 puts it at 24, an indent of 10 at 0.
        double indent = 16;
        if (const std::optional<double> barIndent = store->number(Key::varneQuoteBarIndent, run.location))
            indent = *barIndent;
        else if (const std::optional<ParagraphStyle> style = store->paragraphStyle(run.location))
            indent = style->headIndent;
        painter.setRenderHint(QPainter::Antialiasing, false);
        // Two units are taken off at both ends: from 100 to 140 the bar is filled from 102 to 138.
        painter.fillRect(QRectF(o.x() + lineX + std::max(indent - 16, 0.0), o.y() + top + 2, 1, bottom - top - 4),
                         *colour);
    }

    // Three stars in the middle of a scene break's line.
    void sceneBreak(const QVariant &value, TextRange run) const
    {
        const std::optional<QColor> colour = valueOf<QColor>(value);
        const std::optional<Place> p = layout.place(run.end() - 1);
        if (!colour || !p)
            return;
        const QFont base = fontAt(run.location, font);
        // The stars are three quarters the size of the run's font, so 16 points give 12.
        const QFont f = FontPoints::sized(base, 0.75 * FontPoints::points(base));
        const QString text = QStringLiteral("*  *  *");
        const QFontMetricsF metrics(f);
        const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
        painter.setRenderHint(QPainter::Antialiasing, true);
        drawString(text, f, *colour,
                   o + QPointF(p->lineRect.center().x() - 0.5 * size.width(),
                               p->lineRect.center().y() - 0.5 * size.height()));
    }

    // A raised footnote number, in the room its anchor reserved.
    void footnoteNumber(const QVariant &value, TextRange run) const
    {
        const std::optional<QString> number = valueOf<QString>(value);
        const std::optional<Place> p = layout.place(run.location);
        if (!number || !p)
            return;
        const QFont f = fontAt(run.location, smallFont);
        const QColor colour = store->color(AttributeKey::foregroundColor, run.location).value_or(label);
        // The place's y is the baseline measured from the line's top. The ascent taken off here is
        // added again by drawString, so what remains is a baseline raised by 0.32 of the font
        // size: 3.2 for a 10 point font.
        drawString(*number, f, colour,
                   o + QPointF(p->lineRect.left() + p->location.x(),
                               p->lineRect.top() + p->location.y() - QFontMetricsF(f).ascent()
                                   - 0.32 * FontPoints::points(f)));
    }

    // The lines of a table row's grid.
    void tableGrid(const QVariant &value, TextRange run) const
    {
        const std::optional<TableRowGeometry> row = valueOf<TableRowGeometry>(value);
        if (!row)
            return;
        // The top comes from the first glyph that is not null and the bottom from the run's last
        // character, so one grid spans a row that takes several lines.
        const std::optional<Place> topPlace = layout.place(layout.firstLaidOutGlyph(run.location));
        const std::optional<Place> bottomPlace = layout.place(run.end() - 1);
        if (!topPlace || !bottomPlace)
            return;
        // Edges are rounded before anything is filled, so that the one unit lines, drawn without
        // antialiasing, keep an even thickness.
        const double left = rounded(o.x() + topPlace->lineRect.left() + lineFragmentPadding);
        const double top = rounded(o.y() + topPlace->lineRect.top());
        const double bottom = rounded(o.y() + bottomPlace->lineRect.bottom());
        const double h = bottom - top;
        const std::optional<QColor> headerRule = store->color(Key::varneTableHeaderRule, run.end() - 1);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(QRectF(left, top, 1, h), row->colour);
        // The right edge lies inside the row's width: with left 10 and width 300 it fills 309 to
        // 310.
        painter.fillRect(QRectF(left + row->width - 1, top, 1, h), row->colour);
        // Dividers are offsets from the row's left edge, and are rounded after that edge is added.
        for (double d : row->dividers)
            painter.fillRect(QRectF(rounded(left + d), top, 1, h), row->colour);
        // A top edge is drawn for the first row alone. Further rows rely on the bottom edge of the
        // row above.
        if (row->isFirst)
            painter.fillRect(QRectF(left, top, row->width, 1), row->colour);
        // A header row leaves out its bottom edge, and so does a row that has the header rule key
        // at its last character.
        if (!row->isHeader && !store->has(Key::varneTableHeaderRule, run.end() - 1))
            painter.fillRect(QRectF(left, bottom - 1, row->width, 1), row->colour);
        // This thicker rule runs along the row's own top edge. It comes after the grid so that it
        // covers the upper ends of the vertical lines, and it is antialiased because its height is
        // not a whole number.
        if (headerRule) {
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.fillRect(QRectF(left, top, row->width, 1.5), *headerRule);
        }
    }

    // A block picture, in the room its anchor reserved.
    void blockPicture(const QVariant &value, TextRange run) const
    {
        const std::optional<QImage> image = valueOf<QImage>(value);
        const std::optional<Place> p = layout.place(run.location);
        if (!image || image->isNull() || !p)
            return;
        // The size in pixels divided by the image's device pixel ratio: 800 pixels at a ratio of 2
        // take 400 units.
        const QSizeF size = image->deviceIndependentSize();
        // Centres the picture in the used height: 100 in 120 starts 10 down. A picture taller than
        // that starts at the top instead of above it.
        const double dy = std::max(0.5 * (p->usedRect.height() - size.height()), 0.0);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(o.x() + p->lineRect.left() + p->location.x(), o.y() + p->usedRect.top() + dy,
                                 size.width(), size.height()),
                          *image);
    }

    // A thematic break's rule across the line.
    void thematicBreak(const QVariant &value, TextRange run) const
    {
        const std::optional<QColor> colour = valueOf<QColor>(value);
        const std::optional<Place> p = layout.place(run.location);
        if (!colour || !p)
            return;
        const QRectF &l = p->lineRect;
        painter.setRenderHint(QPainter::Antialiasing, true);
        // The padding comes off both ends, and the width stops at zero in a very narrow line. The
        // rule straddles the rounded centre: a centre of 50 fills 49.5 to 50.5.
        painter.fillRect(QRectF(o.x() + l.left() + lineFragmentPadding, rounded(o.y() + l.center().y()) - 0.5,
                                std::max(l.width() - 2 * lineFragmentPadding, 0.0), 1),
                         *colour);
    }

    // The short rule above the footnotes.
    void footnoteRule(const QVariant &value, TextRange run) const
    {
        const std::optional<QColor> colour = valueOf<QColor>(value);
        const std::optional<Place> p = layout.place(run.location);
        if (!colour || !p)
            return;
        const QFont f = fontAt(run.location, font);
        const std::optional<ParagraphStyle> style = store->paragraphStyle(run.location);
        // The rule is placed within the space before the paragraph, or within one font size when
        // there is no paragraph style. A space of 20 puts it 9 below the line's top.
        const double s = style ? style->paragraphSpacingBefore : FontPoints::points(f);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // The width follows the font, four times its size: 48 for 12 points.
        painter.fillRect(QRectF(o.x() + p->lineRect.left(), o.y() + p->lineRect.top() + 0.45 * s,
                                rounded(4 * FontPoints::points(f)), 0.5),
                         layoutWithAlpha(*colour, 0.7));
    }

    // Placeholders of empty blocks and the folded notes' summary, faint at their place.
    void faintText(const QVariant &value, TextRange run, const QFont &fallbackFont, const QColor &fallbackColour,
                   double alpha) const
    {
        const std::optional<QString> text = valueOf<QString>(value);
        const std::optional<Place> p = layout.place(run.location);
        if (!text || !p)
            return;
        const QFont f = fontAt(run.location, fallbackFont);
        QColor colour = store->color(AttributeKey::foregroundColor, run.location).value_or(fallbackColour);
        // An alpha of 1 skips the call, so the colour keeps whatever alpha it has.
        if (alpha < 1)
            colour = layoutWithAlpha(colour, alpha);
        // The ascent cancels against the one drawString adds, so the text stands on the line's own
        // baseline.
        drawString(*text, f, colour,
                   o + QPointF(p->lineRect.left() + p->location.x(),
                               p->lineRect.top() + p->location.y() - QFontMetricsF(f).ascent()));
    }

    // Callout titles and list glyphs in the margin before their first line.
    void marginGlyph(const QVariant &value, TextRange run, bool callout) const
    {
        const std::optional<QString> text = valueOf<QString>(value);
        const std::optional<Place> p = layout.place(layout.firstLaidOutGlyph(run.location));
        if (!text || !p)
            return;
        const QFont f = fontAt(run.location, font);
        const double points = FontPoints::points(f);
        QFont glyphFont = f;
        QColor colour;
        double gap;
        if (callout) {
            // A callout title takes the family of the default font and just its size from the run:
            // 15 points give 11.7, rounded to 12. A list glyph keeps the run's font.
            glyphFont = FontPoints::make(font.family(), rounded(0.78 * points), QFont::DemiBold);
            colour = store->color(Key::varneQuoteBar, run.location).value_or(secondaryLabel);
            gap = 0.55 * points;
        } else {
            colour = store->color(AttributeKey::foregroundColor, run.location).value_or(label);
            gap = 0.5 * points;
        }
        const QFontMetricsF metrics(glyphFont);
        const double indent = store->paragraphStyle(run.location).value_or(ParagraphStyle{}).firstLineHeadIndent;
        // The glyph is aligned by its right end, which stops one gap before the first line's
        // indent. With indent 30, gap 8 and a text 12 wide, x is 10 and the text ends at 22.
        const double x = p->lineRect.left() + finiteOrZero(indent) - gap - metrics.horizontalAdvance(*text);
        drawString(*text, glyphFont, colour,
                   o + QPointF(x, p->lineRect.top() + p->location.y() - metrics.ascent()));
    }
};

// The order of the keys is the painting order, so where two decorations overlap the later one lies
// on top.
void EditorLayoutManager::drawDecorations(QPainter &painter, TextRange characters, const PaintContext &context) const
{
    const Decorations d(*this, painter, characters, context);
    // Turns a step with the plain signature into a callback for each. The pointer is captured by
    // value because the parameter is gone by the time the callback runs; d lives until the end of
    // this method.
    const auto step = [&](void (Decorations::*draw)(const QVariant &, TextRange) const) {
        return [&d, draw](const QVariant &value, TextRange run) { (d.*draw)(value, run); };
    };
    d.each(Key::varneQuoteBar, step(&Decorations::quoteBars));
    d.each(Key::varneSceneBreakGlyph, step(&Decorations::sceneBreak));
    d.each(Key::varneFootnoteReferenceGlyph, step(&Decorations::footnoteNumber));
    d.each(Key::varneTableRow, step(&Decorations::tableGrid));
    d.each(Key::varneBlockImage, step(&Decorations::blockPicture));
    d.each(Key::varneThematicRule, step(&Decorations::thematicBreak));
    // Placeholders are faded to 0.3, whichever colour the run or the fallback gives.
    d.each(Key::varneEmptyBlockPlaceholder,
           [&](const QVariant &value, TextRange run) { d.faintText(value, run, d.font, d.label, 0.3); });
    // The summary passes 1, since its fallback colour is already the half transparent one.
    d.each(Key::varneNotesSummary,
           [&](const QVariant &value, TextRange run) { d.faintText(value, run, d.smallFont, d.secondaryLabel, 1); });
    d.each(Key::varneFootnoteRule, step(&Decorations::footnoteRule));
    d.each(Key::varneCalloutGlyph, [&](const QVariant &value, TextRange run) { d.marginGlyph(value, run, true); });
    d.each(Key::varneListGlyph, [&](const QVariant &value, TextRange run) { d.marginGlyph(value, run, false); });
}
