#include "InterfaceKit/Input/KeyboardWalk.h"

#include "UIComponents/KeyboardAccess.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QButtonGroup>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

namespace OrvelKit {

namespace {

void key(QWidget *target, int code, const QString &text = {})
{
    const QPointer<QWidget> guarded = target;
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    if (guarded)
        QApplication::sendEvent(target, &release);
}

// Closes whatever a key opened (a menu, a popover, a dialog) so the walk goes on.
void closeOpened(const QSet<QWidget *> &before)
{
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
QString stateOf(QWidget *window, QWidget *control, const KeyboardWalkOptions &options)
{
    QString state;
    if (auto *echo = options.echo.isEmpty() ? nullptr : window->findChild<QLabel *>(options.echo))
        state += echo->text();
    if (options.observe)
        state += u'|' + options.observe();
    if (!control)
        return state;
    if (QAccessibleInterface *access = QAccessible::queryAccessibleInterface(control)) {
        state += u'|' + access->text(QAccessible::Name) + u'|' + access->text(QAccessible::Value) + u'|'
            + access->text(QAccessible::Description);
        const QAccessible::State s = access->state();
        state += QString::number(s.checked) + QString::number(s.expanded);
        for (int i = 0; i < access->childCount(); ++i)
            if (QAccessibleInterface *child = access->child(i))
                state += QString::number(child->state().checked);
    }
    return state;
}

void settle(int milliseconds)
{
    const QDeadlineTimer settled(milliseconds);
    while (!settled.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A checkable button that is one of a set of choices: arrows move the choice.
bool radioLike(QWidget *control)
{
    auto *button = qobject_cast<QAbstractButton *>(control);
    if (!button || !button->isCheckable())
        return false;
    if (QButtonGroup *group = button->group())
        return group->exclusive();
    return button->autoExclusive();
}

} // namespace

KeyboardWalk walkWithKeys(QWidget *window, const KeyboardWalkOptions &options)
{
    KeyboardWalk walk;
    QApplication::setActiveWindow(window);
    window->activateWindow();
    // A scroll area's own focus only scrolls; its content is walked.
    const auto scroller = [](QWidget *widget) {
        return qobject_cast<QAbstractScrollArea *>(widget) && !qobject_cast<QAbstractItemView *>(widget)
            && !qobject_cast<QTextEdit *>(widget) && !qobject_cast<QPlainTextEdit *>(widget);
    };
    // A button or anything assistive technology takes for a control is one, whether the keyboard
    // reaches it or not.
    const auto looksLikeControl = [](QWidget *widget) {
        if (qobject_cast<QAbstractButton *>(widget))
            return true;
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(widget);
        switch (access ? access->role() : QAccessible::NoRole) {
        case QAccessible::Button:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
        case QAccessible::ComboBox:
        case QAccessible::Slider:
        case QAccessible::SpinBox:
            return true;
        default:
            return false;
        }
    };
    for (QWidget *widget : window->findChildren<QWidget *>())
        if (widget->isVisible() && widget->isEnabled() && !widget->focusProxy() && !scroller(widget)
            && !isWindowChrome(widget) && ((widget->focusPolicy() & Qt::TabFocus) || looksLikeControl(widget)))
            walk.controls << widget;
    for (qsizetype i = 0; i < 2 * walk.controls.size() + 2; ++i) {
        QWidget *from = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        key(from, Qt::Key_Tab);
        QWidget *at = QApplication::focusWidget();
        if (at && !walk.reached.contains(at) && !scroller(at))
            walk.reached << at;
    }
    // Tab stops once in a group of exclusive buttons; the arrows move within it.
    const auto groupReached = [&](QWidget *control) {
        auto *button = qobject_cast<QAbstractButton *>(control);
        if (!button)
            return false;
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
    // reached first) act after the ones they would hide. A control its host rebuilt meanwhile is
    // found again where it stood.
    // In the window's Tab order from its start, whichever control had the focus when the walk began.
    QHash<QWidget *, int> chain;
    for (QWidget *w = window->nextInFocusChain(); w && w != window && !chain.contains(w); w = w->nextInFocusChain())
        chain.insert(w, int(chain.size()));
    std::stable_sort(walk.reached.begin(), walk.reached.end(),
                     [&chain](QWidget *a, QWidget *b) { return chain.value(a, -1) < chain.value(b, -1); });
    struct Turn {
        QPointer<QWidget> control;
        ControlPlace place;
        QString description;
    };
    QList<Turn> order;
    for (auto it = walk.reached.crbegin(); it != walk.reached.crend(); ++it)
        order << Turn{*it, placeOf(window, *it), describe(*it)};
    for (const Turn &turn : std::as_const(order)) {
        const auto find = [&]() -> QWidget * {
            return turn.control && placeOf(window, turn.control).isValid() ? turn.control.data()
                                                                           : controlAt(window, turn.place);
        };
        QWidget *control = find();
        // A host that rebuilds its controls after the last one acted may take a while on a busy
        // machine: the control is looked for again before it counts as gone.
        for (int wait = 0; wait < 20 && (!control || !control->isVisible() || !control->isEnabled()); ++wait) {
            settle(100);
            control = find();
        }
        if (control) {
            QAccessibleInterface *access = QAccessible::queryAccessibleInterface(control);
            const bool named = access && !access->text(QAccessible::Name).isEmpty();
            const bool kind = access && access->role() != QAccessible::Client && access->role() != QAccessible::NoRole;
            if (!named || !kind) {
                walk.unnamed << control;
                walk.lines << (named ? QStringLiteral("no role: ") : QStringLiteral("no name: ")) + describe(control);
            }
        }
        if (!control || !control->isVisible() || !control->isEnabled()) {
            walk.lost << turn.description;
            walk.lines << QStringLiteral("gone before its turn: ") + turn.description;
            continue;
        }
        QPointer<QWidget> guarded = control;
        control->setFocus(Qt::TabFocusReason);
        const QString before = stateOf(window, control, options);
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(control);
        const QAccessible::Role role = access ? access->role() : QAccessible::NoRole;
        const bool choice = radioLike(control);
        // Choosing the choice already made changes nothing, rightly; a choice among several is
        // moved by the arrows instead.
        const bool alreadyChosen = !choice && access && access->state().checked;
        const QSet<QWidget *> windows = visibleWindows();
        bool opened = false;
        QTimer::singleShot(150, window, [&] {
            opened = QApplication::activePopupWidget() || visibleWindows() != windows;
            closeOpened(windows);
        });
        // Where the control stands now: itself, or the one its host rebuilt in its place.
        const auto now = [&]() -> QWidget * { return guarded ? guarded.data() : controlAt(window, turn.place); };
        const auto changed = [&] { return stateOf(window, now(), options) != before; };
        const bool byArrow = choice || role == QAccessible::Slider || role == QAccessible::Grouping
            || role == QAccessible::SpinBox || role == QAccessible::List || role == QAccessible::Tree;
        const bool vertical = role == QAccessible::SpinBox || role == QAccessible::List || role == QAccessible::Tree;
        // A text field takes typing: a digit, which numeric fields take as well.
        auto *combo = qobject_cast<QComboBox *>(control);
        const bool typing = qobject_cast<QLineEdit *>(control) || qobject_cast<QPlainTextEdit *>(control)
            || qobject_cast<QTextEdit *>(control) || (combo && combo->isEditable());
        if (typing)
            key(control, Qt::Key_5, QStringLiteral("5"));
        else
            key(control, byArrow ? (vertical ? Qt::Key_Down : Qt::Key_Right) : Qt::Key_Space);
        // At the end of its range a spin box moves the other way.
        if (role == QAccessible::SpinBox && guarded && !changed())
            key(guarded, Qt::Key_Up);
        if (byArrow && guarded && !changed())
            key(guarded, Qt::Key_Space);
        settle(300);
        opened = opened || QApplication::activePopupWidget() || visibleWindows() != windows;
        closeOpened(windows);
        const bool acted = alreadyChosen || opened || changed();
        if (!acted)
            walk.inert << control;
        walk.lines << (acted ? QStringLiteral("operated: ") : QStringLiteral("no change: ")) + turn.description;
        if (options.reset) {
            options.reset();
            settle(100);
        }
    }
    walk.lines << QStringLiteral("%1: %2 controls, %3 reached")
                      .arg(walk.ok() ? QStringLiteral("walked") : QStringLiteral("FAILED"))
                      .arg(walk.controls.size())
                      .arg(walk.reached.size());
    return walk;
}

}
