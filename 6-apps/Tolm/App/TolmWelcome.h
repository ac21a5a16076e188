#pragma once
#include "Tolm/Preferences/TolmLaunch.h"

#include <QDateTime>
#include <QRectF>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class Clock;
class QFileDialog;

// The welcome window, shown when the application starts with nothing to show; opening a file or
// a new document from it grows it into the document window. Also the guards against open
// dialogs the application did not open itself during launch. Main thread.
namespace TolmWelcome {

// The welcome window's class: every animated frame change lasts 0.32 s; closing only hides it.
class WelcomeWindow : public QWidget
{
    Q_OBJECT
public:
    explicit WelcomeWindow(QWidget *parent = nullptr);
    static constexpr double animationResizeTime = 0.32;
};

inline constexpr double documentFadeInTime = 0.18;
// Foreign open dialogs are cancelled while the welcome window has shown for less than this.
inline constexpr double foreignPanelWindow = 2.0;

// Shows a new welcome window (replacing an earlier one), centred, with the recent files and
// the stored theme.
void show();
QWidget *window();
std::optional<QDateTime> shownAt();
bool isGrowing();
QFileDialog *ownPanel();

// At most five of the paths whose files exist, in order.
QStringList recents(const QStringList &paths);

// Whether the window is an open dialog (a file dialog choosing files to open), or any panel
// (a dialog, tool window or popup).
bool isOpenPanel(const QWidget *window);
bool isPanel(const QWidget *window);

// The launch-panel rule over plain facts.
struct PanelFacts
{
    bool isOpenPanel = false;
    bool isWelcomesOwn = false; // the welcome window's own open dialog
    bool isTolmsOwn = false;    // the delegate's own launch dialog
    bool alphaIsZero = false;
};
enum class HideDecision { leave, alreadyHidden, hide };
// `hasTolmsOwn`: whether the delegate's own launch dialog was given.
HideDecision hideLaunchPanelDecision(const std::optional<PanelFacts> &panel, bool hasTolmsOwn, bool stillLaunching,
                                     TolmLaunch door);
// Applies the rule to a window: a foreign open dialog seen while still launching is made
// invisible at once and cancelled on the next turn if still visible. True when it was taken on.
bool hideLaunchPanel(QWidget *window, bool stillLaunching, QFileDialog *tolmsOwn, TolmLaunch door);

// Whether foreign open dialogs are cancelled now: the welcome window is visible and was shown
// less than 2 s ago.
bool shouldCancelForeignPanels(bool welcomeVisible, const std::optional<QDateTime> &shownAt, const QDateTime &now);
// Cancels every visible open dialog except the welcome window's own, when the rule says so.
void cancelForeignOpenPanels(const QDateTime &now);
// Hides the welcome window unless it is growing into a document window.
void dismissUnlessGrowing();

// The frame a document window opened from the welcome window gets: the stored document frame,
// else 860 × 800 centred on the screen of `near` (else the primary screen, else 1440 × 900).
QRectF documentFrame(const QWidget *near);
// Fades and grows the welcome window into `documentFrame`, runs the action, then fades the new
// document window in over that frame; without motion (or welcome window) just runs the action.
void grow(bool reduced, const std::function<void()> &action);

// The welcome window's buttons.
void open(const QString &path);
void newDocument();
void openFile();

// The clock behind shownAt; the system clock unless a test sets another (null restores it).
void setClock(const Clock *clock);

}
