/*
 * Fades followed widgets after a pause in typing and brings them back on demand. Typing schedules
 * a delayed fade, and a change of opacity is signalled to a TolmFadingOpacity per widget, which
 * animates from wherever it stands. A counter shared by typed() and show() makes outdated fades do
 * nothing.
 */
#include "Tolm/Window/TolmChrome.h"

#include "Themes/AccessibilitySettings.h"
#include "Tolm/Controls/TolmMotion.h"
#include "UIComponents/WidgetOpacity.h"

#include <QGraphicsOpacityEffect>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

TolmChrome::Scheduler &TolmChrome::scheduler()
{
    static Scheduler s = [](int ms, QObject *context, std::function<void()> task) {
        auto *timer = new QTimer(context);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, context, [timer, task = std::move(task)] {
            // Deletion waits for the event loop, so the timer and the captured task outlive the
            // call below.
            timer->deleteLater();
            task();
        });
        timer->start(ms);
    };
    return s;
}

TolmChrome::TolmChrome(QObject *parent) : QObject(parent) {}

void TolmChrome::typed()
{
    if (!m_enabled || m_override)
        return;
    // With keystrokes at 0 and 300 ms, the task due at 400 finds a newer token and returns; the
    // one due at 700 fades.
    const int token = ++m_token; // cancels the pending fade
    m_pending = true;
    QPointer<TolmChrome> self(this);
    scheduler()(pauseMs, this, [self, token] {
        if (!self || token != self->m_token)
            return;
        self->m_pending = false;
        self->setOpacity(fadedOpacity);
    });
}

void TolmChrome::show()
{
    ++m_token;
    m_pending = false;
    setOpacity(shownOpacity);
}

void TolmChrome::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled)
        show();
}

void TolmChrome::setOverride(bool on)
{
    m_override = on;
    if (on)
        show();
}

void TolmChrome::setOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    emit opacityChanged(opacity);
}

void TolmChrome::follow(QWidget *bar, std::function<double()> target)
{
    // Owned by the bar, so the connection below ends when the bar is destroyed.
    auto *fading = new TolmFadingOpacity(bar);
    if (!target)
        target = [this] { return m_opacity; };
    fading->setTarget(target(), false);
    connect(this, &TolmChrome::opacityChanged, fading,
            [fading, target] { fading->setTarget(target(), !AccessibilitySettings::reduceMotion()); });
}

TolmFadingOpacity::TolmFadingOpacity(QWidget *widget) : QObject(widget), m_widget(widget)
{
    setObjectName(QStringLiteral("fadingOpacity"));
}

void TolmFadingOpacity::setTarget(double opacity, bool animated)
{
    // A repeated target is skipped only at rest; during an animation it goes on, so an unanimated
    // call can finish the change at once.
    if (opacity == m_target && (!m_animation || m_animation->state() != QAbstractAnimation::Running))
        return;
    m_target = opacity;
    if (m_animation)
        m_animation->stop();
    if (!animated || !m_widget->isVisible()) {
        apply(opacity);
        return;
    }
    // Starting from the current value avoids a jump when a fade is reversed halfway, say from 0.6
    // back to 1.0.
    m_animation = WidgetOpacity::animate(this, m_current, opacity, TolmMotion::quick(), [this](double v) { apply(v); });
}

void TolmFadingOpacity::apply(double opacity)
{
    m_current = opacity;
    WidgetOpacity::set(m_widget, opacity);
}
