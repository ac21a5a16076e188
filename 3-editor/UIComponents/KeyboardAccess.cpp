/*
 * Gives custom-painted widgets keyboard handling and a description for assistive technology. Event
 * filters parented to a control draw its focus ring and turn keys into clicks or steps, while
 * accessibility factories, installed once on first use, recognise a control by its C++ type or by
 * a named child state object. SegmentedAccess keeps a keyboard position apart from the selection,
 * so arrows can move without choosing. The remaining functions walk a widget tree to cycle Tab
 * focus, or to note a control's place and find its match later.
 */
#include "UIComponents/KeyboardAccess.h"

#include <QApplication>
#include <QAbstractButton>
#include <QAccessible>
#include <QCoreApplication>
#include <QAccessibleWidget>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <mutex>

namespace OrvelKit {

void drawFocusRing(QPainter &painter, const QRectF &rect, double radius, const QWidget *widget)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(widget->palette().color(QPalette::Highlight), 2));
    // The pen is 2 wide and centred on its path, so the inset of 1 keeps the whole stroke inside:
    // a 100 by 30 rect gets a 98 by 28 path.
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

namespace {

// Draws the ring after the control has painted itself, and gives buttons Return.
class FocusRingFilter : public QObject
{
public:
    // The control is the parent, so the filter is deleted with it and needs no other owner.
    FocusRingFilter(QWidget *control, double radius) : QObject(control), m_radius(radius) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *control = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::Paint: {
            if (!control->hasFocus() || !m_shown)
                return false;
            // The control paints first; the ring goes over it within the same paint.
            control->removeEventFilter(this);
            // With the filter taken off, this send reaches the control's own paint handler instead
            // of coming back here without end.
            QCoreApplication::sendEvent(control, event);
            // Qt runs the most recently installed filter first, so a ringed paint also moves this
            // one ahead of the control's other filters.
            control->installEventFilter(this);
            QPainter painter(control);
            drawFocusRing(painter, QRectF(control->rect()), m_radius, control);
            // True stops the outer delivery, since the nested send has already painted the
            // control.
            return true;
        }
        case QEvent::FocusIn: {
            // The focus a window hands its first control when it opens, or a click gives, is not
            // the keyboard's place yet; coming back to the window or from a popup keeps the ring.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // Returning to the window or from a popup touches neither branch, so a ring hidden by
            // a click stays hidden too.
            if (reason == Qt::MouseFocusReason)
                m_shown = false;
            else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                m_shown = true;
            control->update();
            return false;
        }
        // The repaint drops the ring because the paint case asks hasFocus; m_shown is kept for
        // when the focus comes back.
        case QEvent::FocusOut:
            control->update();
            return false;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            auto *button = qobject_cast<QAbstractButton *>(control);
            // Only an enabled button uses up Return and Enter; for any other control the key goes
            // on to its own handler.
            if (button && button->isEnabled() && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                button->click();
                return true;
            }
            return false;
        }
        default:
            return false;
        }
    }

private:
    double m_radius;
    // False at first, so the focus a window gives on activation draws no ring until a reason such
    // as Tab arrives.
    bool m_shown = false;
};

// One segment: a radio button, checked when selected; pressing it selects it.
class AccessibleSegment : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    AccessibleSegment(SegmentedAccess *control, int index) : m_widget(control->segmentsWidget()), m_control(control), m_index(index) {}

    // m_widget turns null when the widget is destroyed and is tested first, because m_control is a
    // raw pointer that must not be followed after that. An index past a shrunken segment count is
    // invalid as well.
    bool isValid() const override { return m_widget && m_index < m_control->segmentCount(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_widget ? m_widget->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_widget.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? m_control->segmentTitle(m_index) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // toAlignedRect rounds outwards: a segment spanning x 10.4 to 50.6 is reported as 10 to
        // 51, so no part of it is left out.
        const QRect local = m_control->segmentRect(m_index).toAlignedRect();
        return QRect(m_widget->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::RadioButton; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        s.checkable = s.selectable = s.focusable = true;
        s.checked = s.selected = m_control->isSelected(m_index);
        // The widget holds the focus as a whole, so a segment is focused only when it is also the
        // keyboard position, which may differ from the checked one.
        s.focused = m_widget->hasFocus() && m_control->keyboardSegment() == m_index;
        s.disabled = !m_widget->isEnabled();
        s.invisible = !m_widget->isVisible();
        return s;
    }
    // The cast matters: with two base classes the action part has its own address, and a void
    // pointer carries no type to correct it later.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // Goes through choose, as Space and Return do, so selection, repaint and notification are
        // the same for both.
        if (name == pressAction() && isValid() && m_widget->isEnabled())
            m_control->choose(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<QWidget> m_widget;
    SegmentedAccess *m_control;
    int m_index;
};

// The control as a named group of radio buttons.
class AccessibleGroup : public QAccessibleWidget
{
public:
    AccessibleGroup(QWidget *widget, SegmentedAccess *control)
        : QAccessibleWidget(widget, QAccessible::Grouping), m_control(control)
    {
    }
    ~AccessibleGroup() override
    {
        // Registered segments are owned by Qt's accessibility cache and would outlive the group
        // unless deleted by id.
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return m_control->segmentCount(); }
    // Segments are made on demand and cached by index, so repeated queries get the same interface.
    // Registering hands ownership to Qt, and m_children keeps just the id. Entries stay when the
    // segment count shrinks; the bounds check then hides them.
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (const auto found = m_children.constFind(index); found != m_children.cend())
            return QAccessible::accessibleInterface(*found);
        auto *segment = new AccessibleSegment(m_control, index);
        m_children.insert(index, QAccessible::registerAccessibleInterface(segment));
        return segment;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (auto it = m_children.cbegin(); it != m_children.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The incoming point is global, while segmentRect is in widget coordinates. QRectF counts
        // its edges as inside, so on a shared border the lower index wins.
        const QPointF local = widget()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < childCount(); ++i)
            if (m_control->segmentRect(i).contains(local))
                return child(i);
        return nullptr;
    }

private:
    SegmentedAccess *m_control;
    mutable QHash<int, QAccessible::Id> m_children;
};

// Qt asks its installed factories in turn, so null leaves the object to another one. A class
// deriving from SegmentedAccess has to be a QWidget itself, as the cast relies on it.
QAccessibleInterface *accessibleSegments(const QString &, QObject *object)
{
    if (auto *control = dynamic_cast<SegmentedAccess *>(object))
        return new AccessibleGroup(static_cast<QWidget *>(object), control);
    return nullptr;
}

} // namespace

namespace {

// Joins the three names with bars, as in QToolButton|save|Save. Controls alike in all three share
// a kind and are told apart by their occurrence number.
QString kindOf(const QWidget *control)
{
    return QString::fromLatin1(control->metaObject()->className()) + u'|' + control->objectName() + u'|'
        + control->accessibleName();
}

// Every widget counts, whether it takes the keyboard now or not: a radio-like button gives up
// Tab while another of its group is chosen.
QList<const QWidget *> shownWidgets(const QWidget *root)
{
    // Hidden on purpose, it or a parent below the root (a container on its way out, say); one
    // not shown yet still counts.
    const auto putAway = [root](const QWidget *widget) {
        // isHidden is also true for a widget that was never shown; the explicit attribute is what
        // tells a deliberate hide. The walk stops before root, so root's own visibility plays no
        // part.
        for (; widget && widget != root; widget = widget->parentWidget())
            if (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
                return true;
        return false;
    };
    // placeOf and controlAt both count in the order of this list, so an occurrence number means
    // the same only while they share it.
    QList<const QWidget *> found;
    for (const QWidget *widget : root->findChildren<QWidget *>())
        if (!putAway(widget))
            found << widget;
    return found;
}

} // namespace

void markWindowChrome(QWidget *control)
{
    // Without a focus policy the control drops out of tabChain; the dynamic property is what
    // isWindowChrome reads back.
    control->setFocusPolicy(Qt::NoFocus);
    control->setProperty("orvelWindowChrome", true);
}

bool isWindowChrome(const QWidget *control)
{
    // An unset property gives an invalid QVariant, which reads as false.
    return control->property("orvelWindowChrome").toBool();
}

QList<QWidget *> tabChain(const QWidget *root)
{
    QList<QWidget *> controls;
    // The focus chain is a ring through the whole window, so the walk ends on reaching root again
    // and keeps only root's descendants. isVisibleTo asks whether a control would show if root
    // did, so the chain can be built before root is on screen.
    for (QWidget *w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain())
        if (root->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(root)
            && !controls.contains(w))
            controls.append(w);
    return controls;
}

bool cycleFocus(const QWidget *root, bool next)
{
    const QList<QWidget *> controls = tabChain(root);
    if (controls.isEmpty())
        return false;
    const qsizetype at = controls.indexOf(root->window()->focusWidget());
    const qsizetype n = controls.size();
    // With 4 controls, forward from index 3 gives (3 + 1) % 4 = 0 and backward from 0 gives (0 +
    // 3) % 4 = 3; adding n - 1 avoids a negative remainder. Focus outside the list enters at the
    // first or last control.
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    // The Tab reasons make a control's FocusRingFilter show its ring.
    controls[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// Counts the controls of the same kind that come earlier: the third of three alike gets occurrence
// 2. A null argument, or a control that is put away or not below root, gives a default place.
ControlPlace placeOf(const QWidget *root, const QWidget *control)
{
    if (!root || !control)
        return {};
    ControlPlace place{kindOf(control), 0};
    for (const QWidget *widget : shownWidgets(root)) {
        if (widget == control)
            return place;
        if (kindOf(widget) == place.kind)
            ++place.occurrence;
    }
    return {};
}

QWidget *controlAt(const QWidget *root, const ControlPlace &place)
{
    if (!root || !place.isValid())
        return nullptr;
    int seen = 0;
    // seen grows only on a matching kind, because of the short-circuit: occurrence 2 passes over
    // two matches and returns the third. With fewer matches the result is null.
    for (const QWidget *widget : shownWidgets(root))
        if (kindOf(widget) == place.kind && seen++ == place.occurrence)
            return const_cast<QWidget *>(widget);
    return nullptr;
}

namespace {

// The accessible interface of a control that carries a state object named `name`: the control
// is described by that state (a disclosure, a stepper) instead of by its widget class.
template<class Control, class State, class Accessible>
QAccessibleInterface *accessibleWithState(QObject *object, const QString &name)
{
    auto *control = qobject_cast<Control *>(object);
    if (!control)
        return nullptr;
    // The state classes declare no Q_OBJECT, so the child is found by name and its type checked by
    // dynamic_cast. Looking at direct children only keeps a nested control's state from describing
    // its container.
    auto *state = dynamic_cast<State *>(control->template findChild<QObject *>(name, Qt::FindDirectChildrenOnly));
    return state ? new Accessible(control, state) : nullptr;
}

const QString disclosureName = QStringLiteral("orvelDisclosure");

// What a disclosure button answers when asked whether its section shows; it goes with the button.
class DisclosureState : public QObject
{
public:
    DisclosureState(QAbstractButton *button, std::function<bool()> isExpanded)
        : QObject(button), isExpanded(std::move(isExpanded))
    {
        // accessibleWithState finds the object by this name, so both must use the same constant.
        setObjectName(disclosureName);
    }
    std::function<bool()> isExpanded;
};

class AccessibleDisclosure : public AccessiblePressable
{
public:
    AccessibleDisclosure(QAbstractButton *button, DisclosureState *state)
        : AccessiblePressable(button, QAccessible::Button, [button] { button->click(); }), m_state(state)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        // A state object already gone, or an empty callback, reads as collapsed.
        s.expanded = m_state && m_state->isExpanded && m_state->isExpanded();
        s.collapsed = !s.expanded;
        // Expanded or collapsed, not checked: a checkable button underneath is an implementation.
        s.checkable = s.checked = false;
        return s;
    }

private:
    QPointer<DisclosureState> m_state;
};

QAccessibleInterface *accessibleDisclosure(const QString &, QObject *object)
{
    return accessibleWithState<QAbstractButton, DisclosureState, AccessibleDisclosure>(object, disclosureName);
}

} // namespace

// Call this before assistive technology first asks about the button: Qt caches an object's
// interface and does not consult the factories again for it.
void describeAsDisclosure(QAbstractButton *button, std::function<bool()> isExpanded)
{
    // Factories are process-wide, so one installation serves all disclosures, and call_once keeps
    // later calls from adding another.
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(accessibleDisclosure); });
    new DisclosureState(button, std::move(isExpanded));
}

namespace {

const QString stepperName = QStringLiteral("orvelStepper");

// How a stepper steps and what it reads; it goes with the control and takes its Up and Down keys.
class StepperState : public QObject
{
public:
    StepperState(QWidget *control, std::function<void(bool)> step, std::function<QString()> value)
        : QObject(control), step(std::move(step)), value(std::move(value))
    {
        setObjectName(stepperName);
        control->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Arrow keys can carry KeypadModifier, so it is masked out; Shift+Up or Ctrl+Up still goes
        // to the control.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if ((key->key() != Qt::Key_Up && key->key() != Qt::Key_Down) || !plain)
            return false;
        stepIf(static_cast<QWidget *>(watched), key->key() == Qt::Key_Up);
        return true;
    }
    // The keys and the accessibility actions both come through here, so a disabled control steps
    // for neither.
    void stepIf(const QWidget *control, bool up) const
    {
        if (control->isEnabled() && step)
            step(up);
    }
    std::function<void(bool)> step;
    std::function<QString()> value;
};

class AccessibleStepper : public QAccessibleWidget
{
public:
    AccessibleStepper(QWidget *control, StepperState *state)
        : QAccessibleWidget(control, QAccessible::SpinBox), m_state(state)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        // Without a state or a value callback, Value falls back to the widget's own text like the
        // other kinds.
        if (t == QAccessible::Value && m_state && m_state->value)
            return m_state->value();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString &name) override
    {
        if (m_state && (name == increaseAction() || name == decreaseAction()))
            m_state->stepIf(widget(), name == increaseAction());
    }
    QStringList keyBindingsForAction(const QString &name) const override
    {
        if (name == increaseAction())
            return {QKeySequence(Qt::Key_Up).toString(QKeySequence::NativeText)};
        if (name == decreaseAction())
            return {QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText)};
        return {};
    }

private:
    QPointer<StepperState> m_state;
};

QAccessibleInterface *accessibleStepper(const QString &, QObject *object)
{
    // With QWidget as the control type any widget qualifies, so the named child alone decides.
    return accessibleWithState<QWidget, StepperState, AccessibleStepper>(object, stepperName);
}

} // namespace

void describeAsStepper(QWidget *control, std::function<void(bool up)> step, std::function<QString()> value)
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(accessibleStepper); });
    new StepperState(control, std::move(step), std::move(value));
}

// Call it after the section has opened or closed: the event tells which states changed, not their
// new values, which a client then reads from the interface. Both flags are set because expanded
// and collapsed flip together.
void announceDisclosure(QAbstractButton *button)
{
    if (!QAccessible::isActive())
        return;
    QAccessible::State changed;
    changed.expanded = changed.collapsed = true;
    QAccessibleStateChangeEvent event(button, changed);
    QAccessible::updateAccessibility(&event);
}

void takeKeyboardFocus(QWidget *control, double radius, Qt::FocusPolicy policy)
{
    control->setFocusPolicy(policy);
    control->installEventFilter(new FocusRingFilter(control, radius));
}

SegmentedAccess::SegmentedAccess(QWidget *widget) : m_widget(widget)
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(accessibleSegments); });
    widget->setFocusPolicy(Qt::StrongFocus);
}

// An index out of range is ignored, not clamped. The keyboard position follows the choice, so
// arrows go on from the chosen segment, and it is set before select so that code run from there
// sees it.
void SegmentedAccess::choose(int index)
{
    if (index < 0 || index >= segmentCount())
        return;
    m_keyboard = index;
    select(index);
    m_widget->update();
    QAccessible::State checked;
    checked.checked = true;
    // Sent after select, so a client that asks for the state in response reads the new selection.
    // The child index points at the segment within the group.
    QAccessibleStateChangeEvent changed(m_widget, checked);
    changed.setChild(index);
    QAccessible::updateAccessibility(&changed);
}

void SegmentedAccess::moveKeyboard(int index)
{
    // Stops at the ends without wrapping: with 3 segments, a move from 2 to 3 is clamped back to 2
    // and returns below without a repaint. The inner max keeps the upper bound at 0 for an empty
    // control, since std::clamp needs its bounds in order.
    index = std::clamp(index, 0, std::max(0, segmentCount() - 1));
    if (index == m_keyboard)
        return;
    m_keyboard = index;
    m_widget->update();
    // An unfocused control moves its position silently, as announcing focus on it would be false.
    if (m_widget->hasFocus() && segmentCount()) {
        QAccessibleEvent focus(m_widget, QAccessible::Focus);
        focus.setChild(index);
        QAccessible::updateAccessibility(&focus);
    }
}

// With no selection the position goes to 0, and with several the last one wins. Unlike
// moveKeyboard, this sends no focus event.
void SegmentedAccess::keyboardToSelection()
{
    m_keyboard = 0;
    for (int i = 0; i < segmentCount(); ++i)
        if (isSelected(i))
            m_keyboard = i;
    m_widget->update();
}

// Arrows move only the keyboard position; Space, Return or Enter turns it into the selection. True
// means the key is used up, even for an arrow at the end that moves nothing, and false leaves it
// to the caller.
bool SegmentedAccess::segmentKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        moveKeyboard(m_keyboard - 1);
        return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
        moveKeyboard(m_keyboard + 1);
        return true;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose(m_keyboard);
        return true;
    default:
        return false;
    }
}

}
