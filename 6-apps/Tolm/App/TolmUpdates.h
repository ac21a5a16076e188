#pragma once
#include "Updates/UpdateChecker.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class Clock;
class QMessageBox;
class QObject;
class QWidget;
class UpdateSession;
class UserDefaults;

// The application's update check (the edition distributed directly): the automatic check at
// launch with its notice, and the manual check behind Help ▸ "Check for Updates…" with its
// alerts. In the store edition nothing of it runs. Main thread.
namespace TolmUpdates {

// The outcome of a manual check.
struct ManualCheck {
    // packaged: the build has no feed; updates come from the system's package manager.
    enum class Kind { update, upToDate, failed, packaged };
    Kind kind = Kind::failed;
    std::optional<UpdateChecker::Update> update; // with Kind::update

    static ManualCheck available(UpdateChecker::Update u) { return {Kind::update, std::move(u)}; }
    static ManualCheck upToDate() { return {Kind::upToDate, std::nullopt}; }
    static ManualCheck failed() { return {Kind::failed, std::nullopt}; }
    static ManualCheck packaged() { return {Kind::packaged, std::nullopt}; }
    bool operator==(const ManualCheck &) const = default;
};

// Build settings (TOLM_UPDATE_FEED_URL, TOLM_PRODUCT_PAGE_URL); empty when not set.
QUrl feedURL();
// Whether the build names an https feed: without one nothing checks for updates, and the menu
// command says they come from the system's package manager.
bool hasFeed();
QUrl pageURL();
// The application's version; "0" when it has none.
QString currentVersion();
// The application's one checker.
UpdateChecker &checker();

// Called once when launching has finished.
void autoCheckOnLaunch();
// The menu command: fetches the feed and shows the update, "up to date" or failure alert over
// `window` (any window, or none).
void checkNowFromMenu(QWidget *window = nullptr);

// Fetches the feed once, bypassing caches, and delivers the outcome later in the main thread
// unless `context` is gone. A reply must be 2xx and a readable feed; a successful read postpones
// the next automatic check.
void manualCheck(const QString &currentVersion, const QUrl &feedURL, const QUrl &fallbackURL, UpdateSession &session,
                 UserDefaults &defaults, QObject *context, std::function<void(ManualCheck)> completion,
                 const Clock *clock = nullptr);

// The alert for an outcome, not yet shown; for Kind::update, "View Update" opens the update's
// address when it is https.
QMessageBox *alert(const ManualCheck &outcome, QWidget *parent = nullptr);
// Shows an alert as an application-modal window that deletes itself when closed.
void present(QMessageBox *alert);

// Opens an address with the desktop; replaced by tests.
std::function<void(const QUrl &)> &urlOpener();

} // namespace TolmUpdates
