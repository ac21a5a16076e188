/*
 * Picks what to show at launch, or on a second start with nothing on screen, and follows top-level
 * windows through an event filter on the application. The will-finish step comes first: it
 * restarts the launch clock and begins the dialog watch before files open. The did-finish step
 * queues the launch choice and starts acting on window activation. The choice is made from a
 * snapshot of the screen, so a document opened during the delay suppresses it. An ordinary window
 * that becomes active closes the welcome window and the launch dialog.
 */
#include "Tolm/App/TolmAppDelegate.h"


#include "Platform/Clock.h"
#include "Platform/MainQueue.h"
#include "Platform/UserDefaults.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Preferences/TolmFace.h"
#include "Tolm/Files/TolmOpenableTypes.h"
#include "Tolm/App/TolmReviewPrompter.h"
#include "Tolm/App/TolmUpdates.h"
#include "Tolm/App/TolmWelcome.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>

TolmAppDelegate::TolmAppDelegate(const Clock *clock, QObject *parent)
    : QObject(parent), m_clock(clock ? clock : &Clock::system())
{
    m_launchedAt = m_clock->now();
}

TolmAppDelegate::~TolmAppDelegate()
{
    // The application object may be destroyed before the delegate, and qApp is null then.
    if (qApp)
        qApp->removeEventFilter(this);
}

void TolmAppDelegate::applicationWillFinishLaunching()
{
    m_launchedAt = m_clock->now();
    TolmFace::migrateSerifSwitch(UserDefaults::standard());
    // For the first moments, every window that shows is checked for a foreign open dialog.
    m_watchingLaunchPanels = true;
    qApp->installEventFilter(this);
    // The timer clears just the flag. The filter stays installed, because window activations still
    // need it.
    MainQueue::after(m_timings.launchPanelWatchMs, this, [this] { m_watchingLaunchPanels = false; });
}

void TolmAppDelegate::applicationDidFinishLaunching()
{
    TolmUpdates::autoCheckOnLaunch();
    TolmReviewPrompter::install();
    MainQueue::after(m_timings.launchChoiceMs, this, [this] { showOpenPanelIfThereIsNothingToSee(); });
    m_observingKey = true;
    // Installing the same filter object again does not double its calls: Qt moves it to the front.
    qApp->installEventFilter(this);
}

bool TolmAppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    // True makes TolmApp::reopen bring the main window forward; false leaves it nothing more to
    // do.
    if (hasVisibleWindows)
        return true;
    if (reopenAppliesLaunchChoice(secondsSinceLaunch()))
        showOpenPanelIfThereIsNothingToSee();
    return false;
}

TolmAppDelegate::LaunchAction TolmAppDelegate::launchAction(const Scene &scene, TolmLaunch door)
{
    if (scene.ordinaryWindowVisible || scene.hasDocuments || scene.ownPanelShowing)
        return LaunchAction::nothing;
    switch (door.value) {
    case TolmLaunch::welcome: return LaunchAction::showWelcome;
    case TolmLaunch::newDocument: return LaunchAction::newDocument;
    case TolmLaunch::openPanel: return LaunchAction::openPanel;
    }
    return LaunchAction::showWelcome;
}

bool TolmAppDelegate::reopenAppliesLaunchChoice(double secondsSinceLaunch)
{
    // A second start 0.4 s after launch changes nothing, as the launch brings its own choice; at
    // exactly 1.0 s the choice applies.
    return secondsSinceLaunch >= launchingSeconds;
}

TolmAppDelegate::Scene TolmAppDelegate::currentScene() const
{
    Scene scene;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !TolmWelcome::isPanel(window) && window != TolmWelcome::window()) {
            scene.ordinaryWindowVisible = true;
            break;
        }
    }
    scene.hasDocuments = !TolmDocumentController::shared().documents().isEmpty();
    scene.ownPanelShowing = m_frontDoor != nullptr;
    return scene;
}

void TolmAppDelegate::showOpenPanelIfThereIsNothingToSee()
{
    switch (launchAction(currentScene(), TolmLaunch::current())) {
    case LaunchAction::nothing: break;
    case LaunchAction::showWelcome: TolmWelcome::show(); break;
    case LaunchAction::newDocument: TolmDocumentController::shared().newDocument(); break;
    case LaunchAction::openPanel: showFrontDoor(); break;
    }
}

void TolmAppDelegate::showFrontDoor()
{
    // One alert per file that fails; the others still open.
    QFileDialog *panel = TolmOpenableTypes::showOpenPanel(
        [](const QString &path) { TolmDocumentController::shared().openDocumentPresentingErrors(path); });
    m_frontDoor = panel;
    connect(panel, &QDialog::finished, this, [this, panel] {
        // A newer dialog may have taken the place of this one, and its pointer must survive the
        // older one's end.
        if (m_frontDoor == panel)
            m_frontDoor = nullptr;
    });
}

void TolmAppDelegate::dismissFrontDoor()
{
    TolmWelcome::dismissUnlessGrowing();
    if (QFileDialog *panel = m_frontDoor) {
        // Cleared before reject, which emits finished at once: the handler in showFrontDoor then
        // finds no match.
        m_frontDoor = nullptr;
        panel->reject();
    }
}

QFileDialog *TolmAppDelegate::frontDoor() const
{
    return m_frontDoor;
}

double TolmAppDelegate::secondsSinceLaunch() const
{
    return m_launchedAt.msecsTo(m_clock->now()) / 1000.0;
}

bool TolmAppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sits on the application, so events of objects that are not widgets arrive here
    // too. The answer is false on each path, so the events go on to their receivers.
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (!widget->isWindow())
        return false;
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::UpdateRequest:
        if (m_watchingLaunchPanels)
            windowUpdated(widget);
        break;
    case QEvent::WindowActivate:
        if (m_observingKey)
            windowBecameKey(widget);
        break;
    default:
        break;
    }
    return false;
}

void TolmAppDelegate::windowUpdated(QWidget *window)
{
    TolmWelcome::hideLaunchPanel(window, secondsSinceLaunch() < launchingSeconds, m_frontDoor, TolmLaunch::current());
}

void TolmAppDelegate::windowBecameKey(QWidget *window)
{
    // The save-panel fix joins here once it lands.
    if (TolmWelcome::isOpenPanel(window)) {
        // Our own launch dialog has come to the front; nothing is to be hidden or cancelled.
        if (m_frontDoor)
            return;
        const bool hidden =
            TolmWelcome::hideLaunchPanel(window, secondsSinceLaunch() < launchingSeconds, nullptr, TolmLaunch::current());
        if (!hidden)
            TolmWelcome::cancelForeignOpenPanels(m_clock->now());
        return;
    }
    // Another kind of panel does not count as a real window, so the welcome window and launch
    // dialog stay.
    if (TolmWelcome::isPanel(window))
        return;
    if (window == TolmWelcome::window())
        return;
    dismissFrontDoor();
}
