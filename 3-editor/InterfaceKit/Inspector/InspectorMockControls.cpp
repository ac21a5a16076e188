/*
 * Implements two painted controls, a segmented picker and a small stepper glyph. The picker's base
 * class owns geometry, painting and input, while a subclass supplies the count, the titles and the
 * selection through virtuals. Painting, the mouse hit test and the focus ring share segmentRect,
 * so what is drawn and what responds stay aligned. A left release goes to choose and a key press
 * to segmentKey, both inherited from SegmentedAccess. The stepper holds no value: its two halves
 * and its accessibility hook end in the same pair of callbacks.
 */
#include "InterfaceKit/Inspector/InspectorMockControls.h"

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

// Segmented control

Color MockSegmentedControlBase::trackFill()
{
    // Both colours are translucent, so the track tints whatever lies behind it; the pill's colours
    // are opaque.
    return Color(QColor::fromRgbF(0, 0, 0, 0.06f), QColor::fromRgbF(1, 1, 1, 0.08f));
}

Color MockSegmentedControlBase::pillFill()
{
    return Color(QColor(Qt::white), QColor(99, 99, 102));
}

// count, titleAt and selectedAt are pure virtual here, so nothing that reaches them, such as
// sizeHint or segmentRect, may be called from this constructor.
MockSegmentedControlBase::MockSegmentedControlBase(const QString &label, bool fitted, double scale, QWidget *parent)
    : QWidget(parent), SegmentedAccess(this), m_fitted(fitted), m_scale(scale)
{
    setAccessibleName(label);
    setSizePolicy(fitted ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool MockSegmentedControlBase::isSelected(int index) const
{
    return selectedAt(index);
}

// The weight depends on the current selection, so in a stretched control a title's measured width
// can change when it is chosen. In a fitted control it stays put, which keeps the segments after
// it from shifting.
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

// At scale 1, fitted titles 30 and 50 wide give (30 + 20) + (50 + 20) + 4 = 124. Three stretched
// segments whose widest title is 40 give (40 + 12) × 3 + 4 = 160. Both lengths round up so that no
// title loses a fraction of a point.
QSize MockSegmentedControlBase::sizeHint() const
{
    // Stretched segments share the track equally, so each needs room for the widest title, in
    // the selected weight, with air on both sides so titles never run together where the
    // track is not stretched.
    double width = 0, widest = 0;
    // Gathers both measures in one pass: the sum serves a fitted control, the widest title a
    // stretched one.
    for (int i = 0; i < count(); ++i) {
        width += titleWidth(i) + 2 * sidePadding();
        QFont selected = titleFont(i);
        selected.setWeight(QFont::Medium);
        widest = std::max(widest, QFontMetricsF(selected).horizontalAdvance(titleAt(i)));
    }
    if (!m_fitted)
        width = (widest + 2 * stretchedAir * m_scale) * count();
    const double vertical = m_fitted ? 2 * m_scale : verticalPadding * m_scale;
    const double text = QFontMetricsF(FontPoints::sized(QApplication::font(), fontSize * m_scale)).height();
    const double pad = trackPadding * m_scale;
    return {int(std::ceil(width + 2 * pad)), int(std::ceil(text + 2 * vertical + 2 * pad))};
}

// Fitted segments are placed by adding up the widths before them, stretched ones by equal shares.
// At scale 1 a stretched control 204 wide with four segments has 200 inside its padding, so
// segment 2 starts at 2 + 2 × 50 = 102.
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
            // The shadow goes down first, so the opaque pill covers all of it but the sliver along
            // the bottom.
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
    // Drawn last so that no pill covers the ring. Without segments there is nothing to ring, so it
    // goes round the whole track with the track's radius.
    if (hasFocus())
        drawFocusRing(painter, count() ? segmentRect(keyboardSegment()) : QRectF(rect()),
                      (count() ? pillRadius : trackRadius) * m_scale, this);
}

// A key that segmentKey declines goes to the base class, which lets it travel on to the parent.
void MockSegmentedControlBase::keyPressEvent(QKeyEvent *event)
{
    if (!segmentKey(event))
        QWidget::keyPressEvent(event);
}

void MockSegmentedControlBase::focusInEvent(QFocusEvent *event)
{
    keyboardToSelection();
    QWidget::focusInEvent(event);
}

void MockSegmentedControlBase::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // The ring is painted only while the widget has focus, so losing focus needs a repaint to
    // erase it.
    update();
}

// Acts on release, wherever the press began inside the control. A release on the track's padding
// or outside the segments changes nothing.
void MockSegmentedControlBase::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < count(); ++i)
        if (segmentRect(i).contains(event->position())) {
            // QRectF::contains counts its edges, so a point on a shared edge lies in both
            // neighbours; returning here gives it to the lower index.
            choose(i);
            return;
        }
}

// Stepper glyph

MockStepperGlyph::MockStepperGlyph(const QString &label, double scale, std::function<void()> increment,
                                   std::function<void()> decrement, QWidget *parent)
    : QWidget(parent), m_scale(scale), m_increment(std::move(increment)), m_decrement(std::move(decrement))
{
    // The explicit this-> is needed: the constructor's parameters have the same names as the
    // methods and would hide them.
    describeAsStepper(this, [this](bool up) { up ? this->increment() : this->decrement(); });
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// An empty callback makes this a no-op; calling an empty std::function would throw.
void MockStepperGlyph::increment() const
{
    if (m_increment)
        m_increment();
}

void MockStepperGlyph::decrement() const
{
    if (m_decrement)
        m_decrement();
}

QSize MockStepperGlyph::sizeHint() const
{
    return {int(std::lround(15 * m_scale)), int(std::lround(22 * m_scale))};
}

// Works from the nominal 15 × 22 box, not the widget's rounded size. At scale 1 the centre is
// (7.5, 11): the upper apex sits at y 11 − 4.55 = 6.45 with its feet at 8.55, and the lower one
// mirrors it at 15.55 and 13.45.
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
    // Dragging off the glyph before letting go cancels the step.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // The exact middle belongs to the lower half: at height 22, y 10.9 increments and y 11
    // decrements.
    if (event->position().y() < height() / 2.0)
        increment();
    else
        decrement();
}

}
