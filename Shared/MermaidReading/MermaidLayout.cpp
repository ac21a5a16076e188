#include "MermaidReading/MermaidLayout.h"

#include "MermaidReading/MermaidText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace MermaidLayout {

namespace {

constexpr double margin = 16;

struct Bounds {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();

    void add(QPointF p)
    {
        minX = std::min(minX, p.x());
        minY = std::min(minY, p.y());
        maxX = std::max(maxX, p.x());
        maxY = std::max(maxY, p.y());
    }
    void add(const QRectF &r)
    {
        add(r.topLeft());
        add(r.bottomRight());
    }
};

} // namespace

MermaidScene fitted(MermaidScene scene, const MermaidFont &font)
{
    Bounds bounds;
    for (const MermaidScene::Box &box : scene.boxes)
        bounds.add(box.frame.normalized());
    for (const MermaidScene::Line &line : scene.lines) {
        for (const QPointF &p : line.points)
            bounds.add(p);
        if (line.label && !line.label->isEmpty()) {
            const QSizeF size = MermaidText::size(*line.label, font);
            const QPointF m = MermaidScene::midpoint(line.points);
            bounds.add(QRectF(m.x() - size.width() / 2 - 4, m.y() - size.height() / 2 - 1, size.width() + 8,
                              size.height() + 2));
        }
    }
    for (const MermaidScene::Label &label : scene.labels) {
        const MermaidFont labelFont{font.pointSize, label.bold};
        const QSizeF size = MermaidText::size(label.text, labelFont);
        double x = label.origin.x() - size.width() / 2;
        if (label.alignment == MermaidScene::Label::Alignment::left)
            x = label.origin.x();
        else if (label.alignment == MermaidScene::Label::Alignment::right)
            x = label.origin.x() - size.width();
        bounds.add(QRectF(x, label.origin.y(), size.width(), size.height()));
    }
    if (!std::isfinite(bounds.minX))
        return scene;

    const QPointF shift(std::max(margin - bounds.minX, 0.0), std::max(margin - bounds.minY, 0.0));
    if (shift.x() > 0 || shift.y() > 0) {
        for (MermaidScene::Box &box : scene.boxes) {
            box.frame.translate(shift);
            for (double &y : box.dividers)
                y += shift.y();
        }
        for (MermaidScene::Line &line : scene.lines) {
            for (QPointF &p : line.points)
                p += shift;
        }
        for (MermaidScene::Label &label : scene.labels)
            label.origin += shift;
    }
    scene.size = {std::max(scene.size.width() + shift.x(), std::ceil(bounds.maxX + shift.x() + margin)),
                  std::max(scene.size.height() + shift.y(), std::ceil(bounds.maxY + shift.y() + margin))};
    return scene;
}

} // namespace MermaidLayout
