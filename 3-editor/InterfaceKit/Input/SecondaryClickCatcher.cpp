/*
 * Runs one action for secondary clicks anywhere on a covered widget. The catcher is a child of
 * that widget and installs itself as event filter on it and its widget descendants, so it sees
 * their events first. A secondary press runs the action and is swallowed, while plain left clicks
 * pass through. Callers go through onSecondaryClick, which keeps one catcher per widget.
 */
#include "InterfaceKit/Input/SecondaryClickCatcher.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QWidget>

namespace OrvelKit {

SecondaryClickCatcher::SecondaryClickCatcher(QWidget *covered, std::function<void()> action)
    : QObject(covered), action(std::move(action)), m_covered(covered)
{
    watch(covered);
}

void SecondaryClickCatcher::watch(QObject *object)
{
    // Children that are not widgets, such as layouts and the catcher itself, stop the walk here.
    if (!object->isWidgetType())
        return;
    object->installEventFilter(this);
    for (QObject *child : object->children())
        watch(child);
}

bool SecondaryClickCatcher::isSecondaryClick(const QMouseEvent *event)
{
    if (!event)
        return false;
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return false;
    if (event->button() == Qt::LeftButton)
        return event->modifiers().testFlag(Qt::ControlModifier);
    return event->button() != Qt::NoButton;
}

bool SecondaryClickCatcher::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // A child may arrive with children of its own, so its whole subtree is walked.
        watch(static_cast<QChildEvent *>(event)->child());
        break;
    case QEvent::MouseButtonPress:
    // The second press of a fast pair arrives as a double click and runs the action again.
    case QEvent::MouseButtonDblClick:
        if (isSecondaryClick(static_cast<QMouseEvent *>(event))) {
            if (action)
                action();
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // The release of a caught button is the catcher's too, so nothing beneath half-sees it.
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return true;
        break;
    case QEvent::ContextMenu:
        // A mouse context menu was already answered by the press; the keyboard and assistive
        // technology's show-menu action arrive here alone.
        if (static_cast<QContextMenuEvent *>(event)->reason() != QContextMenuEvent::Mouse && action)
            action();
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

SecondaryClickCatcher *onSecondaryClick(QWidget *covered, std::function<void()> action)
{
    // A second catcher would run a second action, so an existing one is reused. dynamic_cast is
    // used because the class declares no Q_OBJECT.
    for (QObject *child : covered->children())
        if (auto *existing = dynamic_cast<SecondaryClickCatcher *>(child)) {
            existing->action = std::move(action);
            return existing;
        }
    return new SecondaryClickCatcher(covered, std::move(action));
}

}
