/*
 * Turns a LaTeX formula into a transparent picture in three stages: the reader parses it to a
 * list, the layout places that list as glyph and rule pieces in a box, and the painter draws the
 * pieces. A stage that fails hands its error straight to the caller, so nothing is painted for a
 * bad formula. Pieces are measured in points from the baseline with y upwards; painting flips them
 * to the image's downward y.
 */
#include "MathReading/MathTypesetter.h"

#include "MathReading/MathLayout.h"

#include <QGlyphRun>
#include <QPainter>

#include <cmath>
#include <map>

namespace MathTypesetter {

std::expected<MathBox, MathError> layout(QStringView latex, const Request &request, const MathFont *font)
{
    std::shared_ptr<const MathFont> shared;
    if (!font) {
        shared = MathFont::shared();
        font = shared.get();
    }
    if (!font)
        return std::unexpected(MathError{QStringLiteral("Math font missing"), 0});
    // Written as a negated range so that a NaN size is refused too, since it fails both
    // comparisons.
    if (!(request.fontSize > 0 && request.fontSize <= 1000))
        return std::unexpected(MathError{QStringLiteral("Bad font size"), 0});
    const std::expected<MathList, MathError> list = MathReader::read(latex);
    if (!list)
        return std::unexpected(list.error());
    // The picture would be refused past 32,000 pixels a side (see typeset).
    const double ratio = request.pixelRatio > 0 ? request.pixelRatio : 1;
    // The last value is the size limit in points: at a ratio of 2 it is 32000 / 2 = 16000.
    return MathLayout::layout(*list, *font, {request.fontSize, request.colour.rgba(), request.display, 32000 / ratio});
}

std::expected<Picture, MathError> typeset(QStringView latex, const Request &request, const MathFont *font)
{
    std::shared_ptr<const MathFont> shared;
    // Settled here as well as in layout, because the glyph indexes in the box mean something only
    // in the font that is later asked for its raw font.
    if (!font) {
        shared = MathFont::shared();
        font = shared.get();
    }
    const std::expected<MathBox, MathError> laid = layout(latex, request, font);
    if (!laid)
        return std::unexpected(laid.error());
    const MathBox &box = *laid;

    // The formula's extent: its box, widened where ink reaches past it (an italic letter's overhang).
    double left = 0, right = box.width, top = box.height, bottom = box.depth;
    for (const MathPiece &p : box.pieces) {
        left = std::min(left, p.x + p.inkLeft);
        right = std::max(right, p.x + p.inkRight);
        top = std::max(top, p.y + p.inkTop);
        // Ink bottom counts downwards and y upwards, hence the swapped signs: ink 3 below a piece
        // raised by 5 gives -2 and adds no depth.
        bottom = std::max(bottom, p.inkBottom - p.y);
    }
    Picture picture;
    picture.width = std::ceil(right - left);
    picture.ascent = top;
    picture.descent = bottom;
    // With 15.2 above and 4.1 below, 19.3 becomes 20 and the baseline lies at 15.9.
    picture.height = std::ceil(top + bottom);
    const double ratio = request.pixelRatio > 0 ? request.pixelRatio : 1;
    const double pixelsWide = picture.width * ratio, pixelsHigh = picture.height * ratio;
    if (!(pixelsWide >= 1 && pixelsHigh >= 1))
        return std::unexpected(MathError{QStringLiteral("Empty formula"), 0});
    // Checked before the conversion to int, so the sizes fit. Both limits count: 32000 by 1250 is
    // exactly 40,000,000 and passes.
    if (pixelsWide * pixelsHigh > double(maximumPixels) || pixelsWide > 32000 || pixelsHigh > 32000)
        return std::unexpected(MathError{QStringLiteral("Formula picture too large"), 0});

    QImage image(int(std::ceil(pixelsWide)), int(std::ceil(pixelsHigh)), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::unexpected(MathError{QStringLiteral("Formula picture too large"), 0});
    image.fill(Qt::transparent);
    {
        // Painted in points on a plain image; the ratio is set afterwards, for those who show it.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        // The rounding slack goes above the formula, so the bottom of the picture is its descent.
        const double baseline = picture.height - bottom;
        // left is zero or negative, so an overhang of 1.5 moves everything right by 1.5 and its
        // ink starts at 0.
        const double originX = -left;
        struct Run {
            QList<quint32> glyphs;
            QList<QPointF> positions;
        };
        // Glyphs of one size and colour are drawn together. Sizes are keyed in 1/1024 steps, so
        // tiny floating-point differences do not split a run: 11.9 becomes 12186.
        std::map<std::pair<qint64, QRgb>, Run> runs;
        for (const MathPiece &p : box.pieces) {
            if (p.kind == MathPiece::Kind::rule) {
                // A rule's y is its lower edge, so its height is subtracted as well to reach the
                // top edge.
                painter.fillRect(QRectF(originX + p.x, baseline - p.y - p.height, p.width, p.height),
                                 QColor::fromRgba(p.colour));
                continue;
            }
            Run &run = runs[{std::llround(p.pixelSize * 1024), p.colour}];
            run.glyphs.append(p.glyph);
            run.positions.append(QPointF(originX + p.x, baseline - p.y));
        }
        for (auto &[key, run] : runs) {
            QGlyphRun glyphs;
            glyphs.setRawFont(font->rawFont(double(key.first) / 1024));
            glyphs.setGlyphIndexes(run.glyphs);
            glyphs.setPositions(run.positions);
            painter.setPen(QColor::fromRgba(key.second));
            painter.drawGlyphRun(QPointF(0, 0), glyphs);
        }
    }
    // Set before painting, the ratio would make Qt scale the painter too, on top of the explicit
    // scale.
    image.setDevicePixelRatio(ratio);
    picture.image = std::move(image);
    return picture;
}

} // namespace MathTypesetter
