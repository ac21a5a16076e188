/*
 * Fills a parent widget with one opaque colour: the view follows its parent's size through an
 * event filter, while VisualEffectBackground makes it and passes on material, blending mode and
 * state.
 */
#include "InterfaceKit/Window/VisualEffectBackground.h"

#include <QEvent>
#include <QPainter>

namespace OrvelKit {

VisualEffectView::VisualEffectView(QWidget *parent) : LiquidGlassView(parent)
{
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
        lower();
    }
}

QColor VisualEffectView::opaqueFill() const
{
    QColor fill = fillColor();
    fill.setAlphaF(1);
    return fill;
}

void VisualEffectView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), opaqueFill());
}

bool VisualEffectView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The resize is only observed; returning true would keep the parent from handling its own
    // event.
    return false;
}

VisualEffectView *VisualEffectBackground::makeView(QWidget *parent) const
{
    auto *view = new VisualEffectView(parent);
    updateView(view);
    view->setEmphasized(true);
    return view;
}

void VisualEffectBackground::updateView(VisualEffectView *view) const
{
    view->setMaterial(material);
    view->setBlendingMode(blendingMode);
    view->setState(state);
}

}
