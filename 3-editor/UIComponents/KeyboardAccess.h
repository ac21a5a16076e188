#pragma once

#include <QAccessibleWidget>
#include <QWidget>
#include <QRectF>
#include <QString>

#include <functional>

class QAbstractButton;
class QKeyEvent;
class QPainter;
class QWidget;

namespace OrvelKit {

// The keyboard's place, drawn in the highlight colour just inside `rect`.
void drawFocusRing(QPainter &painter, const QRectF &rect, double radius, const QWidget *widget);

// Lets Tab reach a drawn control and draws the focus ring over it while it has the focus the
// keyboard gave (not the first control's focus of a window just opened); a button also answers
// Return and Enter as it answers Space.
void takeKeyboardFocus(QWidget *control, double radius = 4, Qt::FocusPolicy policy = Qt::StrongFocus);

// A drawn control as assistive technology sees it: its role, and a press action that does what a
// click does (while the control is enabled).
class AccessiblePressable : public QAccessibleWidget
{
public:
    AccessiblePressable(QWidget *control, QAccessible::Role role, std::function<void()> press)
        : QAccessibleWidget(control, role), m_press(std::move(press))
    {
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && widget()->isEnabled() && m_press)
            m_press();
    }

private:
    std::function<void()> m_press;
};

// A button that shows and hides a section, as assistive technology sees it: a button that
// expands and collapses, expanded while `isExpanded` answers true, whose press does what a click
// does. announceDisclosure tells it that the section opened or closed.
void describeAsDisclosure(QAbstractButton *button, std::function<bool()> isExpanded);
void announceDisclosure(QAbstractButton *button);

// A drawn control that steps a value, as assistive technology and the keyboard see it: a spin box
// whose increase and decrease actions, and the plain Up and Down keys while it has the focus, call
// `step` (true for up) while the control is enabled; `value`, when given, is the value it reads.
void describeAsStepper(QWidget *control, std::function<void(bool up)> step, std::function<QString()> value = {});

// Marks a window's own buttons (close, minimise, zoom): the desktop's keys stand for them, so Tab
// passes them by, as it does on this platform's title bars.
void markWindowChrome(QWidget *control);
bool isWindowChrome(const QWidget *control);

// The controls under `root` that Tab reaches (enabled, shown), in the order Tab visits them.
QList<QWidget *> tabChain(const QWidget *root);
// Moves the keyboard to the next (or previous) control of `root`'s chain after the focused one,
// going round and never out of `root`; false when `root` has no such control.
bool cycleFocus(const QWidget *root, bool next);

// Where a control stands among the widgets under a root: its kind,
// object name and accessible name, and how many before it share them. A host that rebuilds its
// controls finds the same control again by it (to give it back the focus, say).
struct ControlPlace {
    QString kind;
    int occurrence = -1;
    bool isValid() const { return occurrence >= 0; }
};
ControlPlace placeOf(const QWidget *root, const QWidget *control);
// The control at `place` under `root`, else null; controls hidden on purpose are passed over.
QWidget *controlAt(const QWidget *root, const ControlPlace &place);

// A control drawn as one widget whose segments act as a group of radio buttons: Tab reaches it,
// the arrows move a focus ring between the segments, Space or Return chooses one, and assistive
// technology sees a named group of radio buttons with the selected one checked.
class SegmentedAccess {
public:
    explicit SegmentedAccess(QWidget *widget);
    virtual ~SegmentedAccess() = default;

    QWidget *segmentsWidget() const { return m_widget; }
    virtual int segmentCount() const = 0;
    virtual QString segmentTitle(int index) const = 0;
    virtual QRectF segmentRect(int index) const = 0;
    virtual bool isSelected(int index) const = 0;
    // Selects the segment at `index` as a click would.
    void choose(int index);
    // The segment the keyboard is on (the focus ring's while the control has the focus).
    int keyboardSegment() const { return m_keyboard; }

protected:
    virtual void select(int index) = 0;
    // Answers whether the key was one of the control's.
    bool segmentKey(QKeyEvent *event);
    // The ring starts on the selected segment, else on the first.
    void keyboardToSelection();
    void moveKeyboard(int index);

private:
    QWidget *m_widget;
    int m_keyboard = 0;
};

}
