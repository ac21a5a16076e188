#pragma once
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>

class Clock;
class QWidget;

// Remembers where windows were left: a window's frame is stored in the standard user defaults
// under a key whenever the window moves, resizes or closes, and a new window is placed from it
// (moved onto a screen when it lies off every screen, and cascaded away from open windows).
//
// Frames are in Qt's screen coordinates (origin at the top left of the virtual desktop, y going
// down), stored in the rectangle string form "{{x, y}, {width, height}}". A cascade step goes
// right and down. Under Wayland, where a client cannot place its windows, only the size is
// restored. Main thread only.
namespace WindowFrameStore {

inline const QString key = QStringLiteral("DunmoDocumentWindowFrame");
inline const QString welcomeKey = QStringLiteral("DunmoWelcomeWindowFrame");
inline constexpr QSizeF minimumSize{480, 400};
inline constexpr QSizeF welcomeMinimumSize{320, 240};
inline constexpr double cascadeStep = 22;
// Two frames share a corner when their left and top edges each differ by less than this.
inline constexpr double cornerTolerance = 4;
inline constexpr int maximumCascadeSteps = 40;
inline constexpr int cascadeColumns = 5;

// "{{120, 96}, {860, 800}}": whole numbers without a fraction, others in their shortest form.
QString rectString(const QRectF &rect);
// Reads the four numbers of a rectangle string in order; missing numbers read as 0 (so text
// that is not a rectangle gives an empty rectangle).
QRectF rectFromString(QStringView text);

// The frame stored under `key` when present, parseable and at least `minimumSize` in both
// directions; none otherwise. No side effect.
std::optional<QRectF> storedFrame(const QString &key, QSizeF minimumSize);

// The frame moved by cascade steps until it shares no corner with any of `frames`, wrapping
// to the top of `within` (in one of five columns) when it would leave that area; at most 40
// steps.
QRectF cascaded(QRectF frame, const QList<QRectF> &frames, std::optional<QRectF> within);

// A default window size as shares of a visible screen area, in whole points; `minimum` when no
// usable area is given.
QSizeF documentSize(std::optional<QRectF> visible, QSizeF minimum, double widthShare, double heightShare,
                    double maxWidth);

// What the screens look like to a window being placed.
struct Screens
{
    QList<QRectF> visibleFrames;              // every screen's available area, in screen order
    std::optional<QRectF> mainVisibleFrame;   // the primary screen's
    std::optional<QRectF> windowVisibleFrame; // the screen the window is on, when known
};

// The placing rule of `restore`, as a pure function: the frame to give a window from a stored
// frame (already checked by storedFrame) or a requested size, avoiding `openFrames`. None means
// "leave the window as it is" (nothing stored and nothing requested). A stored frame is fitted
// into its screen's available area, so the drawn title bar can always be reached (a frame stored
// on a larger screen, or at a smaller scale factor, comes back smaller).
std::optional<QRectF> placedFrame(std::optional<QRectF> stored, std::optional<QSizeF> requestedSize,
                                  const Screens &screens, const QList<QRectF> &openFrames);

// The available area of the screen that holds most of `frame`; the main screen's when it lies
// on none; none without screens.
std::optional<QRectF> screenArea(const QRectF &frame, const Screens &screens);
// The frame made no larger than `area` and moved the least way to lie wholly inside it.
QRectF fitted(const QRectF &frame, const QRectF &area);

// The screens of the running application.
Screens currentScreens(const QWidget *window);

// Starts persisting the window's frame under `key`; false when it is already adopted.
bool adopt(QWidget *window, const QString &key, QSizeF minimumSize);
bool isAdopted(const QWidget *window);
// Places the window from the stored frame or from sizeForNextWindow (consumed here).
void restore(QWidget *window, const QString &key, QSizeF minimumSize);
// Stores the window's frame unless saves are suppressed or the frame is below the minimum.
void save(QWidget *window, const QString &key, QSizeF minimumSize);

// Skips saves for `seconds` from now (replacing any earlier moment).
void suppressSaves(double seconds);
bool isSuppressed();
// While held, the window's frame is not its own to store (focus mode's narrow frame): no save
// of that window, whether it moves, resizes, closes or the application quits.
void holdSaves(QWidget *window, bool held);

std::optional<QSizeF> sizeForNextWindow();
void setSizeForNextWindow(std::optional<QSizeF> size);

// The frames of the other visible adopted windows.
QList<QRectF> openFrames(const QWidget *excluding);

// A diagnostic hook (category, message); every message has the category "window". Does nothing
// unless set.
using LogHook = std::function<void(const QString &category, const QString &message)>;
void setLog(LogHook hook);

// The clock behind suppression; the system clock unless a test sets another (null restores it).
void setClock(const Clock *clock);

}
