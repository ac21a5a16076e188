/*
 * Fades a widget through a QGraphicsOpacityEffect that is removed at full opacity, and runs a
 * value animation that hands its steps to a callback. The two functions share no state.
 */
#include "UIComponents/WidgetOpacity.h"

#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QWidget>

namespace WidgetOpacity {

void set(QWidget *widget, double opacity)
{
    if (opacity >= 1.0) {
        if (widget->graphicsEffect())
            widget->setGraphicsEffect(nullptr);
        return;
    }
    // An effect already in place is reused from step to step. One of another kind fails the cast
    // and is replaced, which deletes it.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

QVariantAnimation *animate(QObject *owner, double from, double to, const Animation &curve,
                           std::function<void(double)> apply)
{
    auto *animation = new QVariantAnimation(owner);
    animation->setDuration(curve.durationMilliseconds());
    animation->setEasingCurve(curve.easingCurve());
    animation->setStartValue(from);
    animation->setEndValue(to);
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
                     [apply](const QVariant &v) { apply(v.toDouble()); });
    QObject::connect(animation, &QVariantAnimation::finished, owner, [apply, to] { apply(to); });
    // Once stopped, the animation deletes itself, so a caller that keeps the returned pointer
    // needs a QPointer.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

} // namespace WidgetOpacity
