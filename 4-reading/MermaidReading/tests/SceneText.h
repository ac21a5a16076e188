#pragma once

#include "MermaidReading/MermaidFont.h"
#include "MermaidReading/MermaidScene.h"
#include "MermaidReading/MermaidText.h"

#include <QList>
#include <QRectF>

#include <algorithm>

// Where the texts of a scene are drawn: every free label, and the title of every group box and
// band (top left, 8 in and 5 down, semibold).
inline QList<QRectF> textRects(const MermaidScene &scene, const MermaidStyle &style)
{
    QList<QRectF> rects;
    for (const MermaidScene::Box &box : scene.boxes) {
        if ((box.isGroup || box.band) && !box.isDot && !box.label.isEmpty())
            rects.append(QRectF(box.frame.topLeft() + QPointF(8, 5),
                                MermaidText::size(box.label, MermaidFont::bold(style.fontSize))));
    }
    for (const MermaidScene::Label &label : scene.labels) {
        const MermaidFont font = label.small ? MermaidFont::regular(std::max(style.fontSize - 2, 9.0))
                                             : MermaidFont{style.fontSize, label.bold};
        const QSizeF size = MermaidText::size(label.text, font);
        double x = label.origin.x() - size.width() / 2;
        if (label.alignment == MermaidScene::Label::Alignment::right)
            x = label.origin.x() - size.width();
        else if (label.alignment != MermaidScene::Label::Alignment::centre)
            x = label.origin.x();
        rects.append(QRectF(QPointF(x, label.origin.y()), size));
    }
    return rects;
}
