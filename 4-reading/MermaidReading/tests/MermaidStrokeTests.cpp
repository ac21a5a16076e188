#include "MermaidReading/MermaidScene.h"
#include "MermaidReading/MermaidStroke.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <functional>

namespace {

// The largest difference of one colour channel between two pictures, and how many pixels differ.
std::pair<int, qsizetype> difference(const QImage &a, const QImage &b)
{
    int most = 0;
    qsizetype pixels = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (p[x] == q[x])
                continue;
            ++pixels;
            for (const int shift : {0, 8, 16, 24})
                most = std::max(most, std::abs(int((p[x] >> shift) & 0xff) - int((q[x] >> shift) & 0xff)));
        }
    }
    return {most, pixels};
}

QImage drawn(QSize size, const std::function<void(QPainter &)> &draw)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(2, 2);
    draw(painter);
    return image;
}

} // namespace

// Long slanting lines, with rounded corners and dashes, across and down the picture: cut into
// strips they look as the painter strokes them whole, with no seam where strips meet.
TEST(MermaidStroke, LongLinesLookAsStrokedWhole)
{
    const QList<QList<QPointF>> lines = {
        {{1500, 10}, {3000, 70}, {1510, 140}},           // a fan's outer edge: two long, nearly level runs
        {{20, 20}, {2900, 60}},                           // one long run
        {{40, 10}, {90, 1500}, {60, 2900}},               // nearly upright: cut into bands of rows
    };
    for (const QList<QPointF> &points : lines) {
        for (const bool dashed : {false, true}) {
            SCOPED_TRACE(testing::Message() << points.size() << " points, dashed " << dashed);
            QPen pen(QBrush(QColor(20, 30, 40, 178)), 1.2, Qt::SolidLine, Qt::FlatCap, Qt::SvgMiterJoin);
            pen.setMiterLimit(4);
            if (dashed)
                pen.setDashPattern({4 / 1.2, 3 / 1.2});
            const QPainterPath path = MermaidScene::smoothPath(points);
            const QPainterPath device = QTransform::fromScale(2, 2).map(path);
            const QSizeF cells = MermaidStroke::cellsAlong(device);
            ASSERT_GT(cells.width() + cells.height(), 4096) << "long enough to be cut";
            const QPoint corner = (path.boundingRect().bottomRight() * 2 + QPointF(20, 20)).toPoint();
            const QSize size(corner.x(), corner.y());
            const QImage whole = drawn(size, [&](QPainter &p) { p.strokePath(path, pen); });
            const QImage strips = drawn(size, [&](QPainter &p) { MermaidStroke::stroke(p, path, pen); });
            // A cut end is rounded to the rasterizer's grid, which moves a nearly level edge's
            // crossings of the rows a little: a few levels at most, where a seam (a pixel blended
            // twice, or not at all) would be tens.
            EXPECT_LE(difference(whole, strips).first, 8);
        }
    }
}

// The outline's winding is kept in every strip: a square cut into strips fills as the square.
TEST(MermaidStroke, StripsKeepTheWinding)
{
    QPainterPath square;
    square.addRect(QRectF(10.5, 10.5, 200, 30));
    square.addRect(QRectF(60.25, 5, 20, 50)); // overlapping, same direction: covered once
    const MermaidStroke::Outline outline = MermaidStroke::Outline::from(square);
    const QList<double> edges = {0, 64, 128, 192, 256};
    const QList<MermaidStroke::Outline> strips = outline.strips(edges);
    ASSERT_EQ(strips.size(), 4);
    const auto fill = [](const QList<QPainterPath> &paths) {
        QImage image(260, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const QPainterPath &path : paths)
            painter.fillPath(path, QColor(0, 0, 0, 128));
        return image;
    };
    QList<QPainterPath> pieces;
    for (const MermaidStroke::Outline &strip : strips)
        pieces.append(strip.path());
    const auto [most, pixels] = difference(fill({outline.path()}), fill(pieces));
    EXPECT_LE(most, 1);
    EXPECT_LE(pixels, 10);
}
