#pragma once
#include "Tolm/Preferences/TolmLaunch.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

class Clock;
class QFileDialog;
class QWidget;

// Decides what the writer sees when the application starts or is started again with nothing on
// screen (the launch choice), keeps open dialogs the application did not open itself out of
// sight during launch, and closes the welcome window and its own launch dialog as soon as a
// real window takes over. Main thread; lives as long as the application.
class TolmAppDelegate : public QObject
{
    Q_OBJECT
public:
    // Delays, shortened by tests.
    struct Timings
    {
        int launchChoiceMs = 250;
        int launchPanelWatchMs = 1500;
    };

    explicit TolmAppDelegate(const Clock *clock = nullptr, QObject *parent = nullptr);
    ~TolmAppDelegate() override;

    Timings &timings() { return m_timings; }

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    // Without visible windows, and at least 1 s after launch, applies the launch choice; answers
    // `hasVisibleWindows`.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

    // What the launch choice does, from what is up.
    enum class LaunchAction { nothing, showWelcome, newDocument, openPanel };
    struct Scene
    {
        bool ordinaryWindowVisible = false; // a visible window that is not a panel nor the welcome window
        bool hasDocuments = false;
        bool ownPanelShowing = false;
    };
    static LaunchAction launchAction(const Scene &scene, TolmLaunch door);
    // Whether a reopen request with no visible window applies the launch choice.
    static bool reopenAppliesLaunchChoice(double secondsSinceLaunch);
    static inline constexpr double launchingSeconds = 1.0;

    void showOpenPanelIfThereIsNothingToSee();
    void dismissFrontDoor();
    Scene currentScene() const;

    QFileDialog *frontDoor() const;
    QDateTime launchedAt() const { return m_launchedAt; }
    double secondsSinceLaunch() const;
    bool isWatchingLaunchPanels() const { return m_watchingLaunchPanels; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void windowUpdated(QWidget *window);
    void windowBecameKey(QWidget *window);
    void showFrontDoor();

    const Clock *m_clock;
    Timings m_timings;
    QDateTime m_launchedAt;
    QPointer<QFileDialog> m_frontDoor;
    bool m_watchingLaunchPanels = false;
    bool m_observingKey = false;
};
