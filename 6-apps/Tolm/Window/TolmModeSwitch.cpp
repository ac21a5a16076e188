/*
 * Draws and runs a hand-painted mode switch: a track, a pill under the current mode and a label
 * for each segment. The mode lives in the binding, not here, so size, segments and pill position
 * are worked out from it whenever they are needed. A choice sets the binding and then calls
 * refresh(), which resizes the switch and slides the pill. Whoever changes the mode from outside
 * has to call refresh() too, or the pill stays where it was. Painting, hit testing and tool tips
 * all go through the rectangles of segments().
 */
#include "Tolm/Window/TolmModeSwitch.h"

#include "Themes/AccessibilitySettings.h"
#include "Themes/PlatformFonts.h"
#include "Tolm/Controls/TolmMotion.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>

namespace {

constexpr double padding = 2;
// Comes to 14.95 + 10 = 24.95, which sizeHint() rounds up once the padding is added.
constexpr double segmentHeight = 11.5 * 1.3 + 10; // label line plus 5 above and below

double widthOf(EditorViewMode mode)
{
    return mode == EditorViewMode::source ? 64 : 52;
}

// The offsets are the running sums of widthOf(): Read starts after Write's 52, Source after 52 +
// 52 = 104. A changed width has to be carried over here and into sizeHint().
double offsetOf(EditorViewMode mode)
{
    if (mode == EditorViewMode::read)
        return 52;
    if (mode == EditorViewMode::source)
        return 104;
    return 0;
}

QString labelOf(EditorViewMode mode)
{
    if (mode == EditorViewMode::read)
        return QStringLiteral("Read");
    if (mode == EditorViewMode::source)
        return QStringLiteral("Source");
    return QStringLiteral("Write");
}

} // namespace

TolmModeSwitch::TolmModeSwitch(TolmBinding<EditorViewMode> mode, TolmTheme theme, bool enabled, QWidget *parent)
    : QWidget(parent), SegmentedAccess(this), m_mode(std::move(mode)), m_theme(theme), m_enabled(enabled)
{
    setObjectName(QStringLiteral("modeSwitch"));
    setAccessibleName(QStringLiteral("Mode"));
    // Without tracking, move events would arrive only while a button is held, and the hover wash
    // would not follow the pointer.
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
    // Tab only: a click leaves the keys with the editor.
    setFocusPolicy(Qt::TabFocus);
    // The pill starts in its place, so the first paint shows it without a slide.
    m_pill = targetPill();
    m_animation = new QVariantAnimation(this);
    const Animation pill = TolmMotion::pill();
    m_animation->setDuration(pill.durationMilliseconds());
    m_animation->setEasingCurve(pill.easingCurve());
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_pill = v.toRectF();
        update();
    });
    setFixedSize(sizeHint());
}

QString TolmModeSwitch::toolTip(EditorViewMode mode)
{
    const auto shortcut = [](const char *keys) {
        return QKeySequence(QString::fromLatin1(keys)).toString(QKeySequence::NativeText);
    };
    if (mode == EditorViewMode::read)
        return QStringLiteral("Read (%1)").arg(shortcut("Ctrl+2"));
    if (mode == EditorViewMode::source)
        return QStringLiteral("Source (%1)").arg(shortcut("Ctrl+3"));
    return QStringLiteral("Write (%1)").arg(shortcut("Ctrl+1"));
}

QSize TolmModeSwitch::sizeHint() const
{
    const double segmentsWidth = m_mode.get() == EditorViewMode::source ? 168 : 104;
    // In Write or Read this is 104 + 4 = 108 wide, in Source 168 + 4 = 172; the height is 24.95 +
    // 4 = 28.95, rounded up to 29.
    return QSize(int(segmentsWidth + 2 * padding), int(std::ceil(segmentHeight + 2 * padding)));
}

void TolmModeSwitch::setTheme(TolmTheme theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    update();
}

void TolmModeSwitch::setSwitchEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    // This flag is the switch's own and leaves QWidget's enabled state alone, so tool tips still
    // appear while choices are refused and the drawing is dimmed.
    m_enabled = enabled;
    update();
}

QRectF TolmModeSwitch::targetPill() const
{
    const EditorViewMode mode = m_mode.get();
    return QRectF(padding + offsetOf(mode), padding, widthOf(mode), segmentHeight);
}

void TolmModeSwitch::refresh()
{
    // Going into or out of Source adds or drops a segment, so the fixed size has to follow the
    // mode.
    if (size() != sizeHint())
        setFixedSize(sizeHint());
    const QRectF target = targetPill();
    // A pill already at rest in its place needs no animation, but the repaint still picks up other
    // changes.
    if (target == m_pill && m_animation->state() != QAbstractAnimation::Running) {
        update();
        return;
    }
    // A slide in progress is stopped where it is, and the new one starts from the current m_pill,
    // so a quick second change does not make the pill jump.
    m_animation->stop();
    if (AccessibilitySettings::reduceMotion() || !isVisible()) {
        m_pill = target;
        update();
        return;
    }
    m_animation->setStartValue(m_pill);
    m_animation->setEndValue(target);
    m_animation->start();
}

QList<std::pair<EditorViewMode, QRectF>> TolmModeSwitch::segments() const
{
    QList<std::pair<EditorViewMode, QRectF>> result;
    QList<EditorViewMode> modes = {EditorViewMode::write, EditorViewMode::read};
    if (m_mode.get() == EditorViewMode::source)
        modes.append(EditorViewMode::source);
    for (EditorViewMode mode : modes)
        result.append({mode, QRectF(padding + offsetOf(mode), padding, widthOf(mode), segmentHeight)});
    return result;
}

std::optional<EditorViewMode> TolmModeSwitch::segmentAt(QPointF point) const
{
    // Points in the padding belong to no segment. QRectF::contains() counts the edges, so a point
    // at x = 54, where Write ends and Read begins, goes to Write, which comes first.
    for (const auto &[mode, r] : segments()) {
        if (r.contains(point))
            return mode;
    }
    return std::nullopt;
}

void TolmModeSwitch::paintEvent(QPaintEvent *)
{
    const OrvelWritingPalette palette = m_theme.palette();
    const EditorViewMode selected = m_mode.get();
    const auto shown = segments();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_enabled ? 1.0 : 0.4);
    // The last segment's right edge plus the padding: 106 + 2 = 108 without Source, the same as
    // the width in sizeHint().
    const double trackWidth = shown.last().second.right() + padding;
    QColor track = palette.ink;
    track.setAlphaF(0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(QRectF(0, 0, trackWidth, segmentHeight + 2 * padding), 6, 6);
    p.setBrush(palette.accent);
    // Drawn before the labels so that the text stays on top while the pill slides. The label
    // colours switch at once, as they follow the mode and not the pill.
    p.drawRoundedRect(m_pill, 4, 4);
    for (const auto &[mode, r] : shown) {
        const bool isSelected = mode == selected;
        const bool hover = m_hovered == mode && !isSelected && m_enabled;
        if (hover) {
            QColor wash = palette.ink;
            wash.setAlphaF(0.07);
            p.setPen(Qt::NoPen);
            p.setBrush(wash);
            p.drawRoundedRect(r, 4, 4);
        }
        p.setFont(PlatformFonts::systemFont(11.5, isSelected ? QFont::DemiBold : QFont::Medium));
        p.setPen(isSelected ? palette.onAccent : hover ? palette.ink : palette.secondary);
        p.drawText(r, Qt::AlignCenter, labelOf(mode));
    }
    // The bound keeps a keyboard index from reaching past the list, which is one shorter outside
    // Source.
    if (hasFocus() && keyboardSegment() < shown.size()) {
        // Undoes the dimming of a disabled switch, so the focus ring is drawn at full strength.
        p.setOpacity(1);
        OrvelKit::drawFocusRing(p, shown[keyboardSegment()].second, 4, this);
    }
}

QString TolmModeSwitch::segmentTitle(int index) const
{
    const auto shown = segments();
    return index >= 0 && index < shown.size() ? labelOf(shown[index].first) : QString();
}

bool TolmModeSwitch::isSelected(int index) const
{
    const auto shown = segments();
    return index >= 0 && index < shown.size() && shown[index].first == m_mode.get();
}

void TolmModeSwitch::select(int index)
{
    const auto shown = segments();
    if (!m_enabled || index < 0 || index >= shown.size())
        return;
    // The list was read before the mode changes, so the index still means the segment that was
    // chosen. refresh() then reads the mode back from the binding, and the pill goes to whatever
    // it holds.
    m_mode.set(shown[index].first);
    refresh();
}

void TolmModeSwitch::keyPressEvent(QKeyEvent *event)
{
    // Keys that the segment handling does not take go on to QWidget, so they can still reach the
    // parent.
    if (!segmentKey(event))
        QWidget::keyPressEvent(event);
}

void TolmModeSwitch::focusInEvent(QFocusEvent *event)
{
    keyboardToSelection();
    QWidget::focusInEvent(event);
}

void TolmModeSwitch::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // The focus ring is painted only while the switch has focus, so it takes a repaint to remove
    // it.
    update();
}

void TolmModeSwitch::mousePressEvent(QMouseEvent *event)
{
    // A press on a segment is the switch's own: it never reaches the title bar to move the window.
    event->accept();
}

void TolmModeSwitch::mouseMoveEvent(QMouseEvent *event)
{
    const std::optional<EditorViewMode> at = segmentAt(event->position());
    // Repaints only when the pointer crosses into another segment or out of them, not on each
    // move.
    if (at != m_hovered) {
        m_hovered = at;
        update();
    }
}

void TolmModeSwitch::leaveEvent(QEvent *)
{
    if (m_hovered) {
        m_hovered.reset();
        update();
    }
}

void TolmModeSwitch::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_enabled)
        return;
    // The release point alone decides: pressing on Write and letting go over Read chooses Read,
    // and letting go outside the segments chooses nothing.
    if (const std::optional<EditorViewMode> at = segmentAt(event->position())) {
        // The loop runs over a copy of the segments, which stays the same even if choosing changes
        // the mode and with it the list. Each mode occurs once, so at most one choice is made.
        const auto shown = segments();
        for (int i = 0; i < shown.size(); ++i)
            if (shown[i].first == *at)
                choose(i);
    }
}

bool TolmModeSwitch::event(QEvent *event)
{
    // The tool tip depends on the segment under the pointer, so it is looked up here instead of
    // being set once on the widget. Over the padding a tip still showing is hidden.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (const std::optional<EditorViewMode> at = segmentAt(help->pos()))
            QToolTip::showText(help->globalPos(), toolTip(*at), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}
