/*
 * Draws a translucent rounded shape behind a control, from a widget that copies the control's
 * geometry, visibility and parent through an event filter. Enter and leave start a fade whose
 * ticks write the opacity that painting reads, while a change of presenting sets that opacity
 * directly. Both routes take their end value from target(), so the shape shows while either
 * condition holds.
 */
#include "InterfaceKit/Settings/HoverHighlight.h"

#include "Themes/OrvelTheme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace OrvelKit {

HoverHighlight::HoverHighlight(QWidget *control, double cornerRadius, bool isPresenting)
    : QWidget(control->parentWidget() ? control->parentWidget() : control), cornerRadius(cornerRadius), m_control(control), m_presenting(isPresenting)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // Set directly, so a highlight created presenting starts at 0.14 without a fade.
    m_opacity = target();
    const Animation hover = Animation::easeOut(0.09);
    m_fade.setDuration(hover.durationMilliseconds());
    m_fade.setEasingCurve(hover.easingCurve());
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toDouble();
        update();
    });
    control->installEventFilter(this);
    connect(control, &QObject::destroyed, this, &QObject::deleteLater);
    follow();
}

void HoverHighlight::setPresenting(bool presenting)
{
    // Presenting switches at once; only hover changes fade.
    m_presenting = presenting;
    // A fade still running would overwrite the opacity set below on its next tick.
    m_fade.stop();
    m_opacity = target();
    update();
}

void HoverHighlight::follow()
{
    if (!m_control)
        return;
    // Until the control has a parent the highlight waits inside it, hidden, so that it never
    // becomes a window of its own.
    QWidget *host = m_control->parentWidget();
    if (!host) {
        if (parentWidget() != m_control)
            setParent(m_control);
        hide();
        return;
    }
    // setParent() hides a widget, so the visibility has to be set again afterwards.
    if (parentWidget() != host)
        setParent(host);
    setGeometry(m_control->geometry());
    setVisible(m_control->isVisible());
    stackUnder(m_control);
}

bool HoverHighlight::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave: {
        m_hovering = event->type() == QEvent::Enter;
        m_fade.stop();
        // Starting from the strength drawn now avoids a jump: a leave at 0.07 fades from 0.07 to
        // 0, not from 0.14.
        m_fade.setStartValue(m_opacity);
        m_fade.setEndValue(target());
        m_fade.start();
        break;
    }
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        follow();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void HoverHighlight::paintEvent(QPaintEvent *)
{
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = OrvelTheme::textSecondary().resolved(this);
    // The strength multiplies the theme colour's own alpha instead of replacing it.
    colour.setAlphaF(float(colour.alphaF() * m_opacity));
    QPainterPath shape;
    shape.addRoundedRect(rect(), cornerRadius, cornerRadius);
    painter.fillPath(shape, colour);
}

HoverHighlight *hoverHighlight(QWidget *control, double cornerRadius)
{
    return new HoverHighlight(control, cornerRadius, false);
}

}
