/*
 * Keeps window frames across runs: adopting a window places it, then installs an event filter that
 * writes its geometry back as it changes. Placing goes from the stored frame or a one-time
 * requested size through placedFrame, which picks a screen area, fits and cascades, to applyFrame.
 * Saving goes from the watcher's timer, a close event or application quit to save, where
 * suppression, a per-window hold or the minimum size can stop it. One static State, used without
 * locking, holds the adopted windows, the pending size, the log hook and the clock.
 */
#include "UIComponents/WindowFrameStore.h"

#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace WindowFrameStore {
namespace {

// The hold is a dynamic property on the widget itself, so it works before adoption and disappears
// with the window.
constexpr const char *heldProperty = "windowFrameStoreHeld";

// Watches one adopted window and saves its frame: shortly after the last move or resize (a
// drag or live resize sends many), and at once when it closes.
class FrameWatcher : public QObject
{
public:
    FrameWatcher(QWidget *window, const QString &key, QSizeF minimumSize)
        : QObject(window), m_window(window), m_key(key), m_minimumSize(minimumSize)
    {
        // Each start() restarts the 300 ms wait, so events at 0, 100 and 200 ms give one save at
        // about 500 ms.
        m_settle.setSingleShot(true);
        m_settle.setInterval(300);
        connect(&m_settle, &QTimer::timeout, this, [this] {
            if (m_window)
                save(m_window, m_key, m_minimumSize);
        });
        window->installEventFilter(this);
    }

    // Returns false on every path, so the window still receives the events watched here.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            // A move or resize after a close request means the window is still in use, so a later
            // Hide is not taken for the end of that close.
            m_closing = false;
            if (m_window->isVisible())
                m_settle.start();
            break;
        // The filter runs before the window handles the event, so the frame is saved even when the
        // close is then refused.
        case QEvent::Close:
            m_settle.stop();
            save(m_window, m_key, m_minimumSize);
            m_closing = true;
            break;
        // The release waits for the next event loop turn, so the filter is not removed while it
        // runs. With the window as the timer's context, the call is dropped if the window is
        // destroyed first. Hiding without a close keeps the adoption.
        case QEvent::Hide:
            // A close that went through ends the adoption; a refused close sends no Hide.
            if (m_closing)
                QTimer::singleShot(0, m_window, [w = m_window] { release(w); });
            break;
        default:
            break;
        }
        return false;
    }

    static void release(QWidget *window);

    // Saves now, as a closing window does.
    void saveNow()
    {
        // Stopping the timer keeps a pending save from repeating this one.
        m_settle.stop();
        if (m_window && m_window->isVisible())
            save(m_window, m_key, m_minimumSize);
    }

private:
    QPointer<QWidget> m_window;
    QString m_key;
    QSizeF m_minimumSize;
    QTimer m_settle;
    bool m_closing = false;
};

struct State
{
    // The key is used as an address; the QPointer value turns null if the watcher dies before its
    // entry is removed.
    QHash<const QWidget *, QPointer<FrameWatcher>> adopted;
    std::optional<QDateTime> suppressedUntil;
    std::optional<QSizeF> sizeForNextWindow;
    LogHook log;
    const Clock *clock = nullptr;
};

State &state()
{
    static State s;
    return s;
}

const Clock &clock()
{
    return state().clock ? *state().clock : Clock::system();
}

void log(const QString &message)
{
    if (state().log)
        state().log(QStringLiteral("window"), message);
}

QString number(double v)
{
    // 120.0 gives "120" and 120.5 gives "120.5". The 1e15 bound keeps the conversion to qint64 in
    // range.
    if (v == std::floor(v) && std::abs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString sizeString(QSizeF size)
{
    return QStringLiteral("{%1, %2}").arg(number(size.width()), number(size.height()));
}

bool isWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Intersection with a positive area, as the platform counts it.
bool intersects(const QRectF &a, const QRectF &b)
{
    // Areas that only touch along an edge share zero width or height and do not count.
    const QRectF i = a.intersected(b);
    return i.width() > 0 && i.height() > 0;
}

QRectF centred(QSizeF size, const QRectF &area)
{
    // A size of 860 by 800 in an area of 1920 by 1080 at the origin lands at x 530, y 140.
    return QRectF(area.x() + std::round((area.width() - size.width()) / 2),
                  area.y() + std::round((area.height() - size.height()) / 2), size.width(), size.height());
}

void applyFrame(QWidget *window, const QRectF &frame)
{
    const QRect rect = frame.toRect();
    if (isWayland()) {
        window->resize(rect.size());
        return;
    }
    // An unchanged geometry is not set again.
    if (window->geometry() != rect)
        window->setGeometry(rect);
}

void FrameWatcher::release(QWidget *window)
{
    if (!window)
        return;
    // take() removes the entry as it reads it, so a second release finds null and does nothing.
    if (auto watcher = state().adopted.take(window)) {
        window->removeEventFilter(watcher);
        watcher->deleteLater();
    }
}

} // namespace

QString rectString(const QRectF &rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(number(rect.x()), number(rect.y()), number(rect.width()), number(rect.height()));
}

QRectF rectFromString(QStringView text)
{
    // Scans for number-like runs and skips everything else, braces and commas included. In "{{-5,
    // 96}, {860, 800}}" the minus counts because a digit follows it. A sign inside a run is
    // accepted only straight after an exponent letter. A run that does not convert, such as
    // "1.2.3", is dropped and the next number takes its slot.
    double values[4] = {0, 0, 0, 0};
    int found = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && found < 4) {
        const QChar c = text[i];
        const bool startsNumber = c.isDigit() || ((c == u'-' || c == u'+' || c == u'.') && i + 1 < n &&
                                                  (text[i + 1].isDigit() || text[i + 1] == u'.'));
        if (!startsNumber) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && (text[j].isDigit() || text[j] == u'.' || text[j] == u'e' || text[j] == u'E' ||
                         ((text[j] == u'-' || text[j] == u'+') && (text[j - 1] == u'e' || text[j - 1] == u'E'))))
            ++j;
        bool ok = false;
        const double v = text.mid(i, j - i).toDouble(&ok);
        if (ok && std::isfinite(v))
            values[found++] = v;
        i = j;
    }
    return QRectF(values[0], values[1], values[2], values[3]);
}

std::optional<QRectF> storedFrame(const QString &key, QSizeF minimumSize)
{
    const QString text = UserDefaults::standard().stringValue(key);
    if (text.isEmpty())
        return std::nullopt;
    const QRectF frame = rectFromString(text);
    // Text without numbers reads as zero width and height, so a positive minimum rejects it here.
    if (frame.width() < minimumSize.width() || frame.height() < minimumSize.height())
        return std::nullopt;
    return frame;
}

QRectF cascaded(QRectF frame, const QList<QRectF> &frames, std::optional<QRectF> within)
{
    if (frames.isEmpty())
        return frame;
    // i counts the steps taken. With open windows at (100, 100) and (122, 122), a frame at (100,
    // 100) moves to (122, 122), then to (144, 144), and is returned with i at 2. At the step limit
    // it is returned even if it still shares a corner, which ends the loop.
    for (int i = 0;; ++i) {
        const bool sharesCorner = std::any_of(frames.begin(), frames.end(), [&](const QRectF &other) {
            return std::abs(other.x() - frame.x()) < cornerTolerance && std::abs(other.y() - frame.y()) < cornerTolerance;
        });
        if (!sharesCorner || i == maximumCascadeSteps) {
            if (i > 0)
                log(QStringLiteral("cascaded %1 step(s) to avoid an open window").arg(i));
            return frame;
        }
        frame.translate(cascadeStep, cascadeStep);
        if (within && (frame.x() + frame.width() > within->x() + within->width() ||
                       frame.y() + frame.height() > within->y() + within->height())) {
            // The column comes from the step count: at i = 7 it is 7 % 5 = 2, so the frame
            // restarts 44 to the right of the area's left edge, at its top.
            frame.moveTo(within->x() + (i % cascadeColumns) * cascadeStep, within->y());
        }
    }
}

QSizeF documentSize(std::optional<QRectF> visible, QSizeF minimum, double widthShare, double heightShare,
                    double maxWidth)
{
    if (!visible || visible->width() <= 0 || visible->height() <= 0)
        return minimum;
    // The visible area is applied last, so it wins over the minimum and the maximum. For 1920 by
    // 1080, a minimum of 480 by 400, shares of 0.5 and 0.8 and a maximum width of 860, the width
    // is min(860, 960) = 860 and the height 864.
    const double width =
        std::min(visible->width(), std::min(maxWidth, std::max(minimum.width(), widthShare * visible->width())));
    const double height = std::min(visible->height(), std::max(minimum.height(), heightShare * visible->height()));
    return QSizeF(std::round(width), std::round(height));
}

std::optional<QRectF> placedFrame(std::optional<QRectF> stored, std::optional<QSizeF> requestedSize,
                                  const Screens &screens, const QList<QRectF> &openFrames)
{
    // A requested size wins over a stored frame. It is cut to the screen and centred; without a
    // screen it stays uncut at the origin.
    if (requestedSize) {
        const std::optional<QRectF> screen =
            screens.windowVisibleFrame ? screens.windowVisibleFrame : screens.mainVisibleFrame;
        QRectF frame(QPointF(0, 0), *requestedSize);
        if (screen) {
            const QSizeF size(std::min(requestedSize->width(), screen->width()),
                              std::min(requestedSize->height(), screen->height()));
            frame = centred(size, *screen);
        }
        return cascaded(frame, openFrames, screen);
    }
    if (!stored)
        return std::nullopt;
    QRectF frame = *stored;
    const bool onSomeScreen = std::any_of(screens.visibleFrames.begin(), screens.visibleFrames.end(),
                                          [&](const QRectF &area) { return intersects(frame, area); });
    // Recentring comes before fitting, since a frame larger than the main screen is still too
    // large once centred, and the area below must be the one it now lies on.
    if (!onSomeScreen && screens.mainVisibleFrame) {
        frame = centred(frame.size(), *screens.mainVisibleFrame);
        log(QStringLiteral("stored frame was off-screen; recentred"));
    }
    const std::optional<QRectF> area = screenArea(frame, screens);
    if (area) {
        const QRectF inside = fitted(frame, *area);
        if (inside != frame) {
            frame = inside;
            log(QStringLiteral("stored frame did not fit its screen; fitted"));
        }
    }
    return cascaded(frame, openFrames, area);
}

std::optional<QRectF> screenArea(const QRectF &frame, const Screens &screens)
{
    // The screen holding most of the frame (the first of equals); else the main screen.
    std::optional<QRectF> area;
    // Starting at 0 with a strict comparison leaves the area unset when nothing overlaps, and
    // keeps the earlier screen on a tie.
    double most = 0;
    for (const QRectF &visible : screens.visibleFrames) {
        const QRectF shared = frame.intersected(visible);
        const double size = shared.width() > 0 && shared.height() > 0 ? shared.width() * shared.height() : 0;
        if (size > most) {
            most = size;
            area = visible;
        }
    }
    return area ? area : screens.mainVisibleFrame;
}

QRectF fitted(const QRectF &frame, const QRectF &area)
{
    if (area.width() <= 0 || area.height() <= 0)
        return frame;
    // The size is cut first, so the upper bound of each clamp cannot fall below the lower one. In
    // an area of 1280 by 720 at the origin, a frame of 860 by 800 at (1000, 100) becomes 860 by
    // 720 at (420, 0).
    const double width = std::min(frame.width(), area.width());
    const double height = std::min(frame.height(), area.height());
    const double x = std::clamp(frame.x(), area.x(), area.x() + area.width() - width);
    const double y = std::clamp(frame.y(), area.y(), area.y() + area.height() - height);
    return QRectF(x, y, width, height);
}

Screens currentScreens(const QWidget *window)
{
    Screens screens;
    for (QScreen *screen : QGuiApplication::screens())
        screens.visibleFrames.append(screen->availableGeometry());
    if (QScreen *primary = QGuiApplication::primaryScreen())
        screens.mainVisibleFrame = primary->availableGeometry();
    // A window not yet visible leaves this unset, so placedFrame falls back to the main screen for
    // a requested size.
    if (window && window->windowHandle() && window->windowHandle()->screen() && window->isVisible())
        screens.windowVisibleFrame = window->windowHandle()->screen()->availableGeometry();
    return screens;
}

namespace {
// Quitting closes no window here, so every adopted window saves its frame as if it closed; the
// active one goes last, so it is the one the next window comes back to.
void saveAllOnQuit()
{
    // Each adoption calls this, but the quit handler is connected once. Without an application the
    // flag stays false, so a later call can still connect.
    static bool connected = false;
    if (connected || !qApp)
        return;
    connected = true;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
        QWidget *active = QApplication::activeWindow();
        QPointer<FrameWatcher> last;
        for (auto it = state().adopted.cbegin(); it != state().adopted.cend(); ++it) {
            if (!it.value())
                continue;
            if (it.key() == active)
                last = it.value();
            else
                it.value()->saveNow();
        }
        if (last)
            last->saveNow();
    });
}
}

bool isAdopted(const QWidget *window)
{
    // An entry whose watcher is already gone counts as not adopted.
    return state().adopted.contains(window) && state().adopted.value(window);
}

bool adopt(QWidget *window, const QString &key, QSizeF minimumSize)
{
    if (!window || isAdopted(window))
        return false;
    // Restoring comes before the watcher exists, so placing the window does not itself start a
    // save.
    restore(window, key, minimumSize);
    saveAllOnQuit();
    auto *watcher = new FrameWatcher(window, key, minimumSize);
    state().adopted.insert(window, watcher);
    // The pointer serves only as a key here and is not dereferenced. Removing the entry keeps a
    // later widget at the same address from meeting a stale one.
    QObject::connect(window, &QObject::destroyed, watcher, [window] { state().adopted.remove(window); });
    log(QStringLiteral("adopted a window for frame persistence under ") + key);
    return true;
}

void restore(QWidget *window, const QString &key, QSizeF minimumSize)
{
    // The request is cleared as it is read, so it serves one window, and the stored frame is not
    // consulted while a request exists.
    const std::optional<QSizeF> requested = state().sizeForNextWindow;
    state().sizeForNextWindow.reset();
    const std::optional<QRectF> stored = requested ? std::nullopt : storedFrame(key, minimumSize);
    const std::optional<QRectF> frame = placedFrame(stored, requested, currentScreens(window), openFrames(window));
    if (!frame)
        return;
    applyFrame(window, *frame);
    if (requested)
        log(QStringLiteral("opened at requested size ") + sizeString(*requested));
    else
        log(QStringLiteral("restored frame ") + rectString(*frame));
}

void save(QWidget *window, const QString &key, QSizeF minimumSize)
{
    if (!window)
        return;
    // A save stopped here is dropped, not postponed; the frame is stored at the next save that
    // gets through.
    if (isSuppressed() || window->property(heldProperty).toBool())
        return;
    // geometry() leaves out the window manager's decorations, matching the setGeometry call in
    // applyFrame.
    const QRectF frame = window->geometry();
    if (frame.width() >= minimumSize.width() && frame.height() >= minimumSize.height()) {
        const QString text = rectString(frame);
        // An unchanged frame is not written again, though it is still logged.
        if (UserDefaults::standard().stringValue(key) != text)
            UserDefaults::standard().setValue(key, text);
        log(QStringLiteral("saved frame %1 for %2").arg(text, key));
    } else {
        log(QStringLiteral("skipped saving implausible frame ") + rectString(frame));
    }
}

void holdSaves(QWidget *window, bool held)
{
    if (window)
        window->setProperty(heldProperty, held);
}

void suppressSaves(double seconds)
{
    // Seconds are rounded to whole milliseconds: 0.35 becomes 350.
    state().suppressedUntil = clock().now().addMSecs(qint64(std::llround(seconds * 1000)));
    log(QStringLiteral("frame saves suppressed for %1s (mode transition)").arg(number(seconds)));
}

bool isSuppressed()
{
    if (!state().suppressedUntil)
        return false;
    // The end moment itself no longer suppresses, and the expired value is cleared by the query
    // that notices it.
    if (clock().now() >= *state().suppressedUntil) {
        state().suppressedUntil.reset();
        return false;
    }
    return true;
}

std::optional<QSizeF> sizeForNextWindow()
{
    return state().sizeForNextWindow;
}

void setSizeForNextWindow(std::optional<QSizeF> size)
{
    state().sizeForNextWindow = size;
}

QList<QRectF> openFrames(const QWidget *excluding)
{
    QList<QRectF> frames;
    if (!qApp)
        return frames;
    // Walks the live top-level widgets instead of the adopted map, so a map key is never
    // dereferenced.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window == excluding || !window->isVisible() || !isAdopted(window))
            continue;
        frames.append(window->geometry());
    }
    return frames;
}

void setLog(LogHook hook)
{
    state().log = std::move(hook);
}

void setClock(const Clock *c)
{
    // Only the pointer is kept, so the clock must outlive its use here.
    state().clock = c;
}

}
