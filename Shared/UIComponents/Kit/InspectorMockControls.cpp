/*
 * Draws and drives two custom controls, a segmented picker and a two-way stepper glyph, and
 * exposes both to assistive technology. Mouse, keyboard and accessibility actions meet in the same
 * calls: choose() for the picker, increment() and decrement() for the stepper. The picker reads
 * its titles and selection through count(), titleAt() and selectedAt(), and changes them through
 * select(). Painting, hit testing and the accessible rectangles share segmentRect(), so a layout
 * change there reaches all three. Both constructors make sure the accessibility factory is
 * installed.
 */
#include "UIComponents/Kit/InspectorMockControls.h"

#include "Platform/FontPoints.h"
#include "Themes/OrvelTheme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <array>
#include <cmath>
#include <mutex>

namespace OrvelKit {

namespace {

// The keyboard's place, drawn in the highlight colour just inside `rect`.
void drawFocusRing(QPainter &painter, const QRectF &rect, double radius, const QWidget *widget)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(widget->palette().color(QPalette::Highlight), 2));
    // A 2-wide pen is centred on its path, so moving the path in by 1 keeps the whole stroke
    // inside: a rect from 0 to 40 gets a path from 1 to 39.
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

// One segment of the picker: a radio button, checked when selected; pressing it selects it.
class AccessibleSegment : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    AccessibleSegment(MockSegmentedControlBase *control, int index) : m_control(control), m_index(index) {}

    // False once the widget is gone or has fewer segments than when this was made; the methods
    // that read a segment check it first.
    bool isValid() const override { return m_control && m_index < m_control->segmentCount(); }
    // A segment has no QObject of its own, so Qt cannot find it by object;
    // AccessiblePicker::child() registers it and keeps its id instead.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_control ? m_control->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_control); }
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
        // Rounds outward to whole pixels before moving to screen coordinates: a segment from 2.5
        // to 22.7 is reported as 2 to 23.
        const QRect local = m_control->segmentRect(m_index).toAlignedRect();
        return QRect(m_control->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::RadioButton; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        s.checkable = s.selectable = s.focusable = true;
        s.checked = s.selected = m_control->isSelected(m_index);
        // Keyboard focus belongs to the whole widget, so the focused segment is the one the arrow
        // keys have reached, which need not be the selected one.
        s.focused = m_control->hasFocus() && m_control->keyboardSegment() == m_index;
        s.disabled = !m_control->isEnabled();
        s.invisible = !m_control->isVisible();
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast is needed because the result is a void pointer: the action base sits at a
        // different address from the first base, and a plain "this" would point to the wrong one.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // A disabled control gets no mouse or key input from Qt, but this call arrives directly,
        // so it checks for itself.
        if (name == pressAction() && isValid() && m_control->isEnabled())
            m_control->choose(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // Becomes null when the widget is destroyed, as a client may still hold this interface then.
    QPointer<MockSegmentedControlBase> m_control;
    int m_index;
};

// The segmented control as a native picker: a named group of radio buttons.
class AccessiblePicker : public QAccessibleWidget
{
public:
    explicit AccessiblePicker(MockSegmentedControlBase *control) : QAccessibleWidget(control, QAccessible::Grouping) {}
    ~AccessiblePicker() override
    {
        // The segments were registered by child(), so they are released here along with the
        // picker.
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    MockSegmentedControlBase *control() const { return static_cast<MockSegmentedControlBase *>(widget()); }
    int childCount() const override { return control()->segmentCount(); }
    QAccessibleInterface *child(int index) const override
    {
        // Also keeps a cached segment from being handed out after the control has shrunk below its
        // index.
        if (index < 0 || index >= childCount())
            return nullptr;
        // Segments are made on first request and then reused, so the same index keeps the same
        // interface; indexOfChild() relies on this when it compares pointers.
        if (const auto found = m_children.constFind(index); found != m_children.cend())
            return QAccessible::accessibleInterface(*found);
        auto *segment = new AccessibleSegment(control(), index);
        m_children.insert(index, QAccessible::registerAccessibleInterface(segment));
        return segment;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (auto it = m_children.cbegin(); it != m_children.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        // A segment that child() has not made yet is not in the table and cannot be what the
        // caller holds.
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The point comes in screen coordinates, while segmentRect() works in the widget's. A
        // point on the track's padding hits no segment.
        const QPointF local = control()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < childCount(); ++i)
            if (control()->segmentRect(i).contains(local))
                return child(i);
        return nullptr;
    }

private:
    // Segment index to registered id. Mutable because child() is const but fills it on demand.
    mutable QHash<int, QAccessible::Id> m_children;
};

// The stepper glyph as one adjustable element: increase and decrease call its two functions.
class AccessibleStepper : public QAccessibleWidget
{
public:
    explicit AccessibleStepper(MockStepperGlyph *glyph) : QAccessibleWidget(glyph, QAccessible::SpinBox) {}

    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QStringList actionNames() const override
    {
        return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
    }
    void doAction(const QString &name) override
    {
        const auto *glyph = static_cast<MockStepperGlyph *>(widget());
        // Assistive technology can call this on a disabled glyph, which keys and clicks do not
        // reach.
        if (!glyph->isEnabled())
            return;
        if (name == QAccessibleActionInterface::increaseAction())
            glyph->increment();
        else if (name == QAccessibleActionInterface::decreaseAction())
            glyph->decrement();
    }
};

// Goes by the object's C++ type and ignores the class name, so subclasses of either control are
// covered. Returning null lets Qt go on to its other factories.
QAccessibleInterface *accessibleMock(const QString &, QObject *object)
{
    if (auto *control = dynamic_cast<MockSegmentedControlBase *>(object))
        return new AccessiblePicker(control);
    if (auto *glyph = dynamic_cast<MockStepperGlyph *>(object))
        return new AccessibleStepper(glyph);
    return nullptr;
}

void installAccessibility()
{
    // Each control's constructor comes through here; the flag limits the installation to the
    // first.
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(accessibleMock); });
}

} // namespace

// Segmented control

Color MockSegmentedControlBase::trackFill()
{
    return Color(QColor::fromRgbF(0, 0, 0, 0.06f), QColor::fromRgbF(1, 1, 1, 0.08f));
}

Color MockSegmentedControlBase::pillFill()
{
    // Both colours are opaque, unlike the track's, so the pill hides the shadow painted under it
    // except for the strip that sticks out below.
    return Color(QColor(Qt::white), QColor(99, 99, 102));
}

MockSegmentedControlBase::MockSegmentedControlBase(const QString &label, bool fitted, double scale, QWidget *parent)
    : QWidget(parent), m_fitted(fitted), m_scale(scale)
{
    // Comes before the name is set, because naming a widget notifies assistive technology, which
    // can create and cache its interface right then.
    installAccessibility();
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    // A fitted control stays at its size hint, while a stretched one takes the width offered; the
    // height is fixed for both.
    setSizePolicy(fitted ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool MockSegmentedControlBase::isSelected(int index) const
{
    return selectedAt(index);
}

// Fitted segments are laid out from their title widths, so a heavier selected title would shift
// its neighbours with each choice. Stretched segments have equal shares and can afford the
// emphasis.
QFont MockSegmentedControlBase::titleFont(int index) const
{
    QFont font = FontPoints::sized(QApplication::font(), fontSize * m_scale);
    // A fitted control never emphasises its selected title.
    font.setWeight(!m_fitted && isSelected(index) ? QFont::Medium : QFont::Normal);
    return font;
}

double MockSegmentedControlBase::titleWidth(int index) const
{
    return QFontMetricsF(titleFont(index)).horizontalAdvance(titleAt(index));
}

// For titles 30 and 50 wide, a stretched control asks for 2 * 50 = 100 and a fitted one for 30 +
// 50 plus two side paddings per title; both then add the track's padding. Rounding up avoids
// cutting off a fraction of a point.
QSize MockSegmentedControlBase::sizeHint() const
{
    // Stretched segments share the track equally, so each needs room for the widest title.
    double width = 0, widest = 0;
    for (int i = 0; i < count(); ++i) {
        width += titleWidth(i) + 2 * sidePadding();
        widest = std::max(widest, titleWidth(i));
    }
    if (!m_fitted)
        width = widest * count();
    const double vertical = m_fitted ? 2 * m_scale : verticalPadding * m_scale;
    const double text = QFontMetricsF(FontPoints::sized(QApplication::font(), fontSize * m_scale)).height();
    const double pad = trackPadding * m_scale;
    return {int(std::ceil(width + 2 * pad)), int(std::ceil(text + 2 * vertical + 2 * pad))};
}

// The index is not checked here. Stretched: with an inner left of 2 and width of 90, three
// segments are 30 wide and index 1 starts at 32. Fitted: the start is the sum of the segments
// before it, so with titles 30 and 50 and a side padding of 8, index 1 starts 46 in and is 66
// wide.
QRectF MockSegmentedControlBase::segmentRect(int index) const
{
    const double pad = trackPadding * m_scale;
    const QRectF inner = QRectF(rect()).adjusted(pad, pad, -pad, -pad);
    double x = inner.left();
    if (m_fitted) {
        for (int i = 0; i < index; ++i)
            x += titleWidth(i) + 2 * sidePadding();
        return {x, inner.top(), titleWidth(index) + 2 * sidePadding(), inner.height()};
    }
    // Segments share the track.
    const double share = count() ? inner.width() / count() : 0;
    return {inner.left() + share * index, inner.top(), share, inner.height()};
}

// Paints back to front: track, then for each segment the shadow, pill and title, and the focus
// ring on top. With no segments the ring goes round the whole track.
void MockSegmentedControlBase::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), trackRadius * m_scale, trackRadius * m_scale);
    painter.fillPath(track, trackFill().resolved(this));
    const QColor text = OrvelTheme::textPrimary().resolved(this);
    for (int i = 0; i < count(); ++i) {
        const QRectF segment = segmentRect(i);
        if (isSelected(i)) {
            QPainterPath pill;
            pill.addRoundedRect(segment, pillRadius * m_scale, pillRadius * m_scale);
            // The pill's shadow: 1 point down, not scaled.
            painter.fillPath(pill.translated(0, 1), QColor::fromRgbF(0, 0, 0, 0.12f));
            painter.fillPath(pill, pillFill().resolved(this));
        }
        painter.setFont(titleFont(i));
        painter.setPen(text);
        painter.drawText(segment, Qt::AlignCenter | Qt::TextSingleLine, titleAt(i));
    }
    if (hasFocus())
        drawFocusRing(painter, count() ? segmentRect(m_keyboard) : QRectF(rect()),
                      (count() ? pillRadius : trackRadius) * m_scale, this);
}

void MockSegmentedControlBase::choose(int index)
{
    // Also covers Space on an empty control, where the keyboard's place is 0 but no segment
    // exists.
    if (index < 0 || index >= count())
        return;
    // Moves the keyboard's place too, so after a click the arrows go on from the clicked segment.
    m_keyboard = index;
    select(index);
    QAccessible::State checked;
    // The event's state names which flags changed, not their new values; a client then reads the
    // segment's state(). The child index leads it to that segment through
    // AccessiblePicker::child().
    checked.checked = true;
    QAccessibleStateChangeEvent changed(this, checked);
    changed.setChild(index);
    QAccessible::updateAccessibility(&changed);
}

// Moves the ring without selecting; choose() does that.
void MockSegmentedControlBase::moveKeyboard(int index)
{
    // Stops at the ends instead of wrapping: with three segments, 3 becomes 2 and -1 becomes 0.
    // The inner max keeps the upper bound from being -1 on an empty control, which clamp does not
    // allow.
    index = std::clamp(index, 0, std::max(0, count() - 1));
    if (index == m_keyboard)
        return;
    m_keyboard = index;
    update();
    // The widget's own focus does not change here, so the move has to be announced as focus on the
    // new segment.
    if (hasFocus() && count()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(index);
        QAccessible::updateAccessibility(&focus);
    }
}

void MockSegmentedControlBase::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        moveKeyboard(m_keyboard - 1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        moveKeyboard(m_keyboard + 1);
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose(m_keyboard);
        break;
    default:
        // The base class leaves the key unaccepted, so a parent can still handle it.
        QWidget::keyPressEvent(event);
    }
}

void MockSegmentedControlBase::focusInEvent(QFocusEvent *event)
{
    // The ring starts on the selected segment, else on the first.
    m_keyboard = 0;
    for (int i = 0; i < count(); ++i)
        if (isSelected(i))
            m_keyboard = i;
    QWidget::focusInEvent(event);
    update();
}

void MockSegmentedControlBase::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void MockSegmentedControlBase::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Where the button is released decides, not where it was pressed. QRectF counts its edges as
    // inside, so a point on a shared edge lies in two segments; returning at the first gives it to
    // the left one.
    for (int i = 0; i < count(); ++i)
        if (segmentRect(i).contains(event->position())) {
            choose(i);
            return;
        }
}

// Stepper glyph

MockStepperGlyph::MockStepperGlyph(const QString &label, double scale, std::function<void()> increment,
                                   std::function<void()> decrement, QWidget *parent)
    : QWidget(parent), m_scale(scale), m_increment(std::move(increment)), m_decrement(std::move(decrement))
{
    installAccessibility();
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MockStepperGlyph::increment() const
{
    // Calling an empty std::function throws, so a glyph made without this function does nothing.
    if (m_increment)
        m_increment();
}

void MockStepperGlyph::decrement() const
{
    if (m_decrement)
        m_decrement();
}

void MockStepperGlyph::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Up)
        increment();
    else if (event->key() == Qt::Key_Down)
        decrement();
    else
        QWidget::keyPressEvent(event);
}

QSize MockStepperGlyph::sizeHint() const
{
    // Rounds to the nearest whole size: at scale 1.5, 22.5 by 33 becomes 23 by 33.
    return {int(std::lround(15 * m_scale)), int(std::lround(22 * m_scale))};
}

// Three points per chevron, mirrored about the centre. At scale 1 the centre is (7.5, 11): the
// upper tip is at y 6.45 with its ends at 8.55, the lower tip at 15.55 with its ends at 13.45, and
// the ends reach from x 5.35 to 9.65. The tips are thus 9.1 apart.
std::pair<std::array<QPointF, 3>, std::array<QPointF, 3>> MockStepperGlyph::chevrons() const
{
    const double w = 15 * m_scale, h = 22 * m_scale;
    const double a = 2.15 * m_scale, b = 2.1 * m_scale, g = 9.1 * m_scale / 2;
    const double cx = w / 2, cy = h / 2;
    return {{QPointF(cx - a, cy - g + b), QPointF(cx, cy - g), QPointF(cx + a, cy - g + b)},
            {QPointF(cx - a, cy + g - b), QPointF(cx, cy + g), QPointF(cx + a, cy + g - b)}};
}

void MockStepperGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(ToolbarPopUpFace::chevronColor().resolved(this), 1 * m_scale, Qt::SolidLine, Qt::RoundCap,
             Qt::RoundJoin);
    painter.setPen(pen);
    const auto [up, down] = chevrons();
    painter.drawPolyline(up.data(), 3);
    painter.drawPolyline(down.data(), 3);
    if (hasFocus())
        drawFocusRing(painter, QRectF(rect()), 4 * m_scale, this);
}

void MockStepperGlyph::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // dragging off the glyph cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // The middle belongs to the lower half: at height 22, y 10.9 increments and y 11 decrements.
    if (event->position().y() < height() / 2.0)
        increment();
    else
        decrement();
}

}
