/*
 * Draws an on/off switch whose truth lives in the bound value; the widget itself keeps only the
 * knob's position, from 0 to 1. A click, a key press and the accessible press action all end in
 * flip(), which writes the opposite value through the binding and calls refresh(). refresh() reads
 * the value back and brings the knob there, and painting derives both the knob's place and the
 * track's colour from that position. Code that changes the value elsewhere has to call refresh()
 * itself.
 */
#include "Tolm/Controls/TolmSwitch.h"

#include "Themes/AccessibilitySettings.h"
#include "Tolm/Controls/TolmMotion.h"
#include "UIComponents/KeyboardAccess.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <mutex>

namespace {

// To assistive technology a switch is a check box, checked while on, that its press action flips.
class AccessibleSwitch : public OrvelKit::AccessiblePressable
{
public:
    explicit AccessibleSwitch(TolmSwitch *toggle)
        : AccessiblePressable(toggle, QAccessible::CheckBox, [toggle] { toggle->flip(); })
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = static_cast<TolmSwitch *>(widget())->isOn();
        return s;
    }
};

QAccessibleInterface *accessibleSwitch(const QString &, QObject *object)
{
    // Qt asks its installed factories in turn, so null leaves other objects to the rest.
    if (auto *toggle = qobject_cast<TolmSwitch *>(object))
        return new AccessibleSwitch(toggle);
    return nullptr;
}

} // namespace

TolmSwitch::TolmSwitch(TolmBinding<bool> isOn, TolmTheme theme, bool enabled, QWidget *parent)
    : QWidget(parent), m_isOn(std::move(isOn)), m_theme(theme)
{
    setFixedSize(28, 17);
    setCursor(Qt::ArrowCursor);
    static std::once_flag once;
    // The factory list belongs to the whole process, so one registration serves all switches.
    std::call_once(once, [] { QAccessible::installFactory(accessibleSwitch); });
    // Tab reaches it; Space or Return flips it.
    OrvelKit::takeKeyboardFocus(this, 8.5, Qt::TabFocus);
    // One that cannot be flipped is disabled for the keyboard and assistive technology too.
    if (!enabled)
        setEnabled(false);
    setAccessibleName(QStringLiteral("switch"));
    m_knob = m_isOn.get() ? 1 : 0;
    setAccessibleDescription(m_isOn.get() ? QStringLiteral("on") : QStringLiteral("off"));
    m_animation = new QVariantAnimation(this);
    const Animation hover = TolmMotion::hover();
    m_animation->setDuration(hover.durationMilliseconds());
    m_animation->setEasingCurve(hover.easingCurve());
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_knob = v.toDouble();
        update();
    });
}

void TolmSwitch::refresh()
{
    const double target = m_isOn.get() ? 1 : 0;
    setAccessibleDescription(target > 0 ? QStringLiteral("on") : QStringLiteral("off"));
    // A running animation counts even with the knob at the target: a switch flipped on and
    // straight back may still have its knob at 0 while sliding towards 1, and has to be stopped.
    if (target == m_knob && m_animation->state() != QAbstractAnimation::Running)
        return;
    m_animation->stop();
    if (AccessibilitySettings::reduceMotion() || !isVisible()) {
        m_knob = target;
        update();
        return;
    }
    // Starts from where the knob is drawn now, so a flip back at 0.6 slides from 0.6 to 0 without
    // a jump.
    m_animation->setStartValue(m_knob);
    m_animation->setEndValue(target);
    m_animation->start();
}

void TolmSwitch::paintEvent(QPaintEvent *)
{
    const OrvelWritingPalette palette = m_theme.palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1.0 : 0.45);
    const QRectF track(0, 0, 28, 17);
    QColor off = palette.ink;
    off.setAlphaF(0.2);
    // The track's colour moves with the knob.
    const QColor on = palette.accent;
    const double t = m_knob;
    // Mixes each channel by the knob's position, alpha included: halfway to an opaque accent the
    // alpha is 0.2 + 0.8 × 0.5 = 0.6.
    QColor fill = QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * t, off.greenF() + (on.greenF() - off.greenF()) * t,
                                   off.blueF() + (on.blueF() - off.blueF()) * t,
                                   off.alphaF() + (on.alphaF() - off.alphaF()) * t);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, 8.5, 8.5);
    // The knob's left edge runs from 2 to 13; at 13 its right edge is at 26, which leaves the same
    // margin of 2 in the 28-wide track.
    const QRectF knob(2 + t * 11, 2, 13, 13);
    p.setBrush(QColor(0, 0, 0, int(0.18 * 255)));
    p.drawEllipse(knob.translated(0, 0.5).adjusted(-0.5, -0.5, 0.5, 0.5));
    p.setBrush(palette.page);
    p.drawEllipse(knob);
}

void TolmSwitch::mouseReleaseEvent(QMouseEvent *event)
{
    // The release has to fall inside the switch, so dragging off it before letting go cancels the
    // click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    flip();
}

void TolmSwitch::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        flip();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TolmSwitch::flip()
{
    if (!isEnabled())
        return;
    m_isOn.set(!m_isOn.get());
    refresh();
    QAccessible::State changed;
    // In a state change event a set flag says which state changed, not its new value; that is read
    // from state().
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}
