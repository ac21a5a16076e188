/*
 * Fades a kit window's buttons to a resting opacity while dimmed and brings them back while the
 * pointer is near. setDimmed() starts or stops watching the buttons' parent through an event
 * filter. The parent's mouse events go to pointerAt(), which turns them into entering and leaving,
 * and update() then works out the opacity and applies it.
 */
#include "InterfaceKit/Window/TrafficLightDimming.h"

#include "Themes/AccessibilitySettings.h"
#include "Themes/Animation.h"
#include "InterfaceKit/Window/KitWindow.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include <algorithm>
#include <cmath>

namespace OrvelKit {

TrafficLightDimming::TrafficLightDimming() = default;

TrafficLightDimming::~TrafficLightDimming()
{
    // Qt would drop the event filter by itself, but not undo the mouse tracking switched on in the
    // host.
    untrack();
}

QList<WindowButton *> TrafficLightDimming::buttons(const QWidget *window)
{
    QList<WindowButton *> found;
    auto *kitWindow = qobject_cast<const KitWindow *>(window);
    if (!kitWindow)
        return found; // the window manager draws this window's buttons
    for (WindowButtonKind kind : {WindowButtonKind::close, WindowButtonKind::miniaturize, WindowButtonKind::zoom})
        if (WindowButton *button = kitWindow->standardWindowButton(kind))
            found.append(button);
    return found;
}

double TrafficLightDimming::alpha(bool dimmed, bool hovering, bool increaseContrast)
{
    if (!dimmed || hovering || increaseContrast)
        return 1.0;
    return restingAlpha;
}

void TrafficLightDimming::setDimmed(bool dimmed, QWidget *window, bool animated)
{
    const bool changed = dimmed != m_isDimmed;
    m_isDimmed = dimmed;
    if (dimmed)
        track(window);
    else
        untrack();
    // Hovering noted under the former state must not keep the buttons bright in the new one.
    if (changed)
        m_hovering = false;
    // A repeated call with the same state applies the opacity without a fade.
    update(window, animated && changed);
}

void TrafficLightDimming::track(QWidget *window)
{
    const QList<WindowButton *> lights = buttons(window);
    if (lights.isEmpty())
        return;
    QWidget *host = lights.first()->parentWidget();
    if (!host)
        return;
    QRect area;
    for (WindowButton *button : lights)
        area = area.united(button->geometry());
    // Button geometry is relative to the parent, so the area is in the host's coordinates, the
    // same as the positions that pointerAt() receives.
    area.adjust(-hoverGrow, -hoverGrow, hoverGrow, hoverGrow);
    // With host and area unchanged, the filter and the noted pointer position stay as they are.
    if (m_trackedHost == host && m_trackingArea == area)
        return;
    untrack();
    m_trackedHost = host;
    m_trackingArea = area;
    m_pointerInside = false;
    // Kept for untrack() to restore. Without mouse tracking the host gets move events only while a
    // mouse button is held.
    m_hostHadMouseTracking = host->hasMouseTracking();
    host->setMouseTracking(true);
    host->installEventFilter(this);
}

void TrafficLightDimming::untrack()
{
    if (m_trackingArea && m_trackedHost) {
        m_trackedHost->removeEventFilter(this);
        m_trackedHost->setMouseTracking(m_hostHadMouseTracking);
    }
    m_trackingArea.reset();
    m_trackedHost = nullptr;
    m_pointerInside = false;
}

void TrafficLightDimming::update(QWidget *window, bool animated)
{
    const double target = alpha(m_isDimmed, m_hovering, AccessibilitySettings::increaseContrast());
    const QList<WindowButton *> lights = buttons(window);
    // alphaValue() holds the target from the start of a fade, so a running fade towards the same
    // value is not restarted. The test is also true for an empty list, so a window without such
    // buttons ends here.
    if (std::all_of(lights.begin(), lights.end(),
                    [target](WindowButton *b) { return std::abs(b->alphaValue() - target) <= alphaTolerance; }))
        return;
    if (m_fade) {
        m_fade->stop();
        delete m_fade;
    }
    if (animated && !AccessibilitySettings::reduceMotion()) {
        auto *group = new QParallelAnimationGroup(this);
        const QEasingCurve curve = Animation::easeInOut(fadeMilliseconds / 1000.0).easingCurve();
        for (WindowButton *button : lights) {
            // The fade starts from the opacity on screen, so reversing it halfway causes no jump.
            // setAlphaValue() moves the shown opacity too, which is why it is put back.
            const double from = button->shownAlpha();
            button->setAlphaValue(target);
            button->setShownAlpha(from);
            auto *fade = new QPropertyAnimation(button, "shownAlpha", group);
            fade->setDuration(fadeMilliseconds);
            fade->setEasingCurve(curve);
            fade->setStartValue(from);
            fade->setEndValue(target);
            group->addAnimation(fade);
        }
        m_fade = group;
        group->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    for (WindowButton *button : lights)
        button->setAlphaValue(target);
}

void TrafficLightDimming::mouseEntered()
{
    m_hovering = true;
    if (m_trackedHost && m_trackedHost->window())
        update(m_trackedHost->window(), true);
}

void TrafficLightDimming::mouseExited()
{
    m_hovering = false;
    if (m_trackedHost && m_trackedHost->window())
        update(m_trackedHost->window(), true);
}

void TrafficLightDimming::pointerAt(QPointF position)
{
    const bool inside = m_trackingArea && m_trackingArea->contains(position.toPoint());
    // Only crossing the border counts, so moves within the area trigger nothing.
    if (inside == m_pointerInside)
        return;
    m_pointerInside = inside;
    if (inside)
        mouseEntered();
    else
        mouseExited();
}

bool TrafficLightDimming::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_trackedHost) {
        switch (event->type()) {
        case QEvent::MouseMove:
            pointerAt(static_cast<QMouseEvent *>(event)->position());
            break;
        case QEvent::Enter:
            pointerAt(static_cast<QEnterEvent *>(event)->position());
            break;
        case QEvent::Leave:
            // A leave event carries no position, so a point far outside the area takes the usual
            // path.
            pointerAt(QPointF(-1e6, -1e6));
            break;
        default:
            break;
        }
    }
    // The events are only observed; the host still receives them.
    return QObject::eventFilter(watched, event);
}

}
