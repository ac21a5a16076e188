/*
 * Checks a window's keyboard access by driving it with synthetic keys. It collects the controls
 * that take Tab, presses Tab to see which get focus, then operates the reached ones and compares
 * their state before and after. Findings go into the walk's lists, with readable lines beside them
 * and a summary last. Hidden and disabled controls are not collected, so the window must be shown
 * first. The keys really act on the controls, so whatever those do when operated happens.
 */
#include "UIComponents/Kit/KeyboardWalk.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QButtonGroup>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

namespace OrvelKit {

namespace {

// Sends press and release, since buttons click on the release of Space. sendEvent returns only
// after the handlers have run, so a key that opens a modal dialog blocks here until that closes.
void key(QWidget *target, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, code, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, modifiers);
    QApplication::sendEvent(target, &release);
}

// Closes whatever a key opened (a menu, a popover, a dialog) so the walk goes on.
void closeOpened(const QSet<QWidget *> &before)
{
    // Popups can be stacked, so this repeats until none is active. Windows that were open before
    // the key stay open.
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && !before.contains(top))
            top->close();
}

QSet<QWidget *> visibleWindows()
{
    QSet<QWidget *> shown;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible())
            shown.insert(top);
    return shown;
}

QString describe(QWidget *control)
{
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(control);
    const int role = access ? int(access->role()) : -1;
    const QString name = access ? access->text(QAccessible::Name) : QString();
    return QStringLiteral("%1 role 0x%2 \u201c%3\u201d").arg(QString::fromLatin1(control->metaObject()->className()))
        .arg(role, 0, 16).arg(name);
}

// What a control shows to the eye and to assistive technology, to tell whether a key acted.
QString stateOf(QWidget *window, QWidget *control, const QString &echoName)
{
    // Joins the parts into one text, so comparing two states is comparing two strings. The
    // children's checked flags cover groups whose own value stays the same: three radio buttons
    // give "100" with the first chosen and "010" with the second.
    QString state;
    if (auto *echo = echoName.isEmpty() ? nullptr : window->findChild<QLabel *>(echoName))
        state += echo->text();
    if (QAccessibleInterface *access = QAccessible::queryAccessibleInterface(control)) {
        state += u'|' + access->text(QAccessible::Value) + u'|' + access->text(QAccessible::Description);
        const QAccessible::State s = access->state();
        state += QString::number(s.checked) + QString::number(s.expanded);
        for (int i = 0; i < access->childCount(); ++i)
            if (QAccessibleInterface *child = access->child(i))
                state += QString::number(child->state().checked);
    }
    return state;
}

} // namespace

KeyboardWalk walkWithKeys(QWidget *window, const QString &echo)
{
    KeyboardWalk walk;
    // Focus moves and focusWidget() need an active window.
    QApplication::setActiveWindow(window);
    window->activateWindow();
    // A scroll area's own focus only scrolls; its content is walked.
    const auto scroller = [](QWidget *widget) {
        // Item views and text editors are scroll areas too, but they take keys themselves, so they
        // still count as controls.
        return qobject_cast<QAbstractScrollArea *>(widget) && !qobject_cast<QAbstractItemView *>(widget)
            && !qobject_cast<QTextEdit *>(widget) && !qobject_cast<QPlainTextEdit *>(widget);
    };
    // A widget with a focus proxy hands its focus on, so the proxy is what can be reached.
    for (QWidget *widget : window->findChildren<QWidget *>())
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)
            && !widget->focusProxy() && !scroller(widget))
            walk.controls << widget;
    // Two rounds and two spare presses, so 12 for five controls: focus may start anywhere, and the
    // limit ends the walk even when one widget keeps hold of it.
    for (qsizetype i = 0; i < 2 * walk.controls.size() + 2; ++i) {
        QWidget *from = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        key(from, Qt::Key_Tab);
        QWidget *at = QApplication::focusWidget();
        // Kept in order of first arrival, which the operating pass below reverses.
        if (at && !walk.reached.contains(at) && !scroller(at))
            walk.reached << at;
    }
    // Tab stops once in a group of exclusive buttons; the arrows move within it.
    const auto groupReached = [&](QWidget *control) {
        auto *button = qobject_cast<QAbstractButton *>(control);
        if (!button)
            return false;
        // Exclusive groups come in two forms: an explicit QButtonGroup, or auto-exclusive buttons
        // under the same parent. One reached member counts for the whole group.
        if (QButtonGroup *group = button->group(); group && group->exclusive())
            for (QAbstractButton *member : group->buttons())
                if (walk.reached.contains(member))
                    return true;
        if (!button->autoExclusive() || !button->parentWidget())
            return false;
        for (auto *sibling : button->parentWidget()->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly))
            if (sibling->autoExclusive() && walk.reached.contains(sibling))
                return true;
        return false;
    };
    for (QWidget *control : std::as_const(walk.controls))
        if (!walk.reached.contains(control) && !groupReached(control)) {
            walk.unreached << control;
            walk.lines << QStringLiteral("not reached by Tab: ") + describe(control);
        }
    // Operated last to first, so that controls that change what shows (a window's tabs, usually
    // reached first) act after the ones they would hide.
    // A control may rebuild what it sits in; the ones gone by then are passed over.
    QList<QPointer<QWidget>> order;
    for (auto it = walk.reached.crbegin(); it != walk.reached.crend(); ++it)
        order << *it;
    for (const QPointer<QWidget> &guarded : std::as_const(order)) {
        if (!guarded)
            continue;
        QWidget *control = guarded;
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(control);
        const bool named = access && !access->text(QAccessible::Name).isEmpty();
        const bool kind = access && access->role() != QAccessible::Client && access->role() != QAccessible::NoRole;
        // When both are missing, the line reports the name.
        if (!named || !kind) {
            walk.unnamed << control;
            walk.lines << (named ? QStringLiteral("no role: ") : QStringLiteral("no name: ")) + describe(control);
        }
        // An earlier control in this pass may have hidden or disabled this one.
        if (!control->isVisible() || !control->isEnabled())
            continue;
        control->setFocus(Qt::TabFocusReason);
        // Taken after the focus is set, so that a change caused by focus alone does not count as
        // the key's effect.
        const QString before = stateOf(window, control, echo);
        // Choosing the choice already made changes nothing, rightly.
        const bool alreadyChosen = access && access->state().checked;
        const QSet<QWidget *> windows = visibleWindows();
        bool opened = false;
        // A menu or modal dialog runs its own event loop inside key(), which then does not return
        // until it closes. The timer fires within that loop, notes that something opened and
        // closes it.
        QTimer::singleShot(150, window, [&] {
            opened = QApplication::activePopupWidget() || visibleWindows() != windows;
            closeOpened(windows);
        });
        const QAccessible::Role role = access ? access->role() : QAccessible::NoRole;
        const bool byArrow = role == QAccessible::Slider || role == QAccessible::Grouping || role == QAccessible::SpinBox
            || role == QAccessible::List || role == QAccessible::Tree;
        const bool vertical = role == QAccessible::SpinBox || role == QAccessible::List || role == QAccessible::Tree;
        key(control, byArrow ? (vertical ? Qt::Key_Down : Qt::Key_Right) : Qt::Key_Space);
        // An arrow may just move the place inside a group: in a segmented control Right moves the
        // ring from the first segment to the second and leaves the choice alone, and Space then
        // selects it.
        if (byArrow && guarded && stateOf(window, control, echo) == before)
            key(control, Qt::Key_Space);
        // Gives delayed updates time to show. The wait is longer than the timer's 150 ms, so the
        // timer runs while the locals it refers to still exist.
        const QDeadlineTimer settle(300);
        while (!settle.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        // Catches what opened after the timer had run.
        opened = opened || QApplication::activePopupWidget() || visibleWindows() != windows;
        closeOpened(windows);
        // A text field takes typing, not Space: reaching it is what counts.
        auto *combo = guarded ? qobject_cast<QComboBox *>(guarded.data()) : nullptr;
        const bool typed = (guarded && qobject_cast<QLineEdit *>(guarded.data())) || (combo && combo->isEditable());
        // The test for a destroyed control comes first, so the state is not read from a deleted
        // widget. A control that its own key destroyed counts as having acted.
        const bool acted = !guarded || alreadyChosen || opened || stateOf(window, control, echo) != before || typed;
        if (!acted)
            walk.inert << control;
        walk.lines << (acted ? QStringLiteral("operated: ") : QStringLiteral("no change: "))
                + (guarded ? describe(control) : QStringLiteral("(rebuilt by its own key)"));
    }
    walk.lines << QStringLiteral("%1: %2 controls, %3 reached")
                      .arg(walk.ok() ? QStringLiteral("walked") : QStringLiteral("FAILED"))
                      .arg(walk.controls.size())
                      .arg(walk.reached.size());
    return walk;
}

}
