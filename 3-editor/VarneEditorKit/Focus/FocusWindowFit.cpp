/*
 * Works out a narrower frame for a window and moves the window there and back. enter() gathers the
 * screen's available area and any stored frame, lets focusFrame() decide, and notes the old
 * geometry only when a narrowing follows. leave() depends on that note: without it nothing is
 * stored or moved. Both end in setFrame(), which jumps or glides.
 */
#include "VarneEditorKit/Focus/FocusWindowFit.h"

#include "VarneEditorKit/Focus/FocusViewMetrics.h"

#include "UIComponents/WindowFrameStore.h"

#include "Platform/UserDefaults.h"

#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QWidget>

#include <algorithm>

std::optional<QRectF> FocusWindowFit::focusFrame(QRectF current, QRectF visible, double measure,
                                                 std::optional<QRectF> remembered, bool isFullScreen)
{
    if (isFullScreen)
        return std::nullopt;
    double wanted = measure + 2 * FocusViewMetrics::windowAir;
    // Only the width of a stored frame counts, and 400 or less is ignored: with a measure of 640,
    // a stored 380 still gives 640 + 2 * 120 = 880.
    if (remembered && remembered->width() > 400)
        wanted = remembered->width();
    // The visible width is applied last, so it wins over the minimum: with 700 points visible the
    // target is 700, not 760.
    const double target = std::min(visible.width(), std::max(FocusViewMetrics::windowMinimumWidth, wanted));
    if (!(target < current.width() - 1))
        return std::nullopt;
    const double height = std::min(visible.height(), current.height());
    const double x = std::max(visible.left(), std::min(visible.right() - target, current.center().x() - target / 2));
    // The top edge stays, unless the bottom would leave the visible area.
    const double y = std::max(visible.top(), std::min(current.top(), visible.bottom() - height));
    return QRectF(x, y, target, height);
}

void FocusWindowFit::enter(QWidget *window, double measure, const QString &frameKey, bool reduceMotion)
{
    if (!window)
        return;
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    std::optional<QRectF> remembered;
    if (const QVariant stored = UserDefaults::standard().value(frameKey); stored.typeId() == QMetaType::QString)
        remembered = WindowFrameStore::rectFromString(stored.toString());
    const std::optional<QRectF> frame = focusFrame(window->geometry(), screen->availableGeometry(), measure, remembered,
                                                   window->isFullScreen());
    if (!frame)
        return;
    // Taken before setFrame(), which may change the geometry at once.
    m_before = window->geometry();
    setFrame(window, *frame, reduceMotion);
}

void FocusWindowFit::leave(QWidget *window, const QString &frameKey, bool reduceMotion)
{
    if (!window || window->isFullScreen()) {
        // Leaving while full screen drops the noted frame, so a later leave() can't apply it.
        m_before.reset();
        return;
    }
    if (!m_before)
        return;
    UserDefaults::standard().setValue(frameKey, WindowFrameStore::rectString(window->geometry()));
    const QRectF before = *m_before;
    m_before.reset();
    setFrame(window, before, reduceMotion);
}

void FocusWindowFit::setFrame(QWidget *window, QRectF frame, bool reduceMotion)
{
    // Rounded edge by edge would widen a frame on a half pixel, and the width remembered from it
    // would grow by a pixel on every visit: the size is kept as it is.
    const QRect target(qRound(frame.x()), qRound(frame.y()), qRound(frame.width()), qRound(frame.height()));
    if (reduceMotion || !window->isVisible()) {
        window->setGeometry(target);
        return;
    }
    // With no start value the glide begins at the window's current geometry; as the window's child
    // it can't outlive the window.
    auto *animation = new QPropertyAnimation(window, "geometry", window);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
