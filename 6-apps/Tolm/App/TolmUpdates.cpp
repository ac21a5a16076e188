/*
 * Offers two routes to one set of alerts. autoCheckOnLaunch() goes through the shared checker()
 * and speaks up only when it is handed an update; checkNowFromMenu() runs manualCheck(), which
 * reports whatever happened. Either way the result becomes a ManualCheck, alert() turns that into
 * a message box and present() shows it without blocking. Both routes use the same session() and
 * UserDefaults, and both stop first when AppChannel says this edition does not offer its own
 * updates.
 */
#include "Tolm/App/TolmUpdates.h"

#include "Platform/Clock.h"
#include "Platform/MainQueue.h"
#include "Platform/UserDefaults.h"
#include "Updates/AppChannel.h"
#include "Updates/UpdateSession.h"
#include "VarneCore/Support/VarneSupportDirectory.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#ifndef TOLM_UPDATE_FEED_URL
#define TOLM_UPDATE_FEED_URL ""
#endif
#ifndef TOLM_PRODUCT_PAGE_URL
#define TOLM_PRODUCT_PAGE_URL ""
#endif

namespace TolmUpdates {

namespace {

// Test programs never reach the network: there every fetch fails at once.
class OfflineSession : public UpdateSession
{
public:
    void fetch(const QUrl &, bool, QObject *context, std::function<void(FeedResponse)> done) override
    {
        // The reply is queued rather than made inside fetch, so the caller has returned before
        // `done` runs, as with a real request. Without a context the queued call is tied to this
        // session.
        MainQueue::async(context ? context : this, [done] { done({}); });
    }
};

UpdateSession &session()
{
    if (VarneSupportDirectory::isTesting()) {
        // Made on first use and never deleted, so the reference handed out stays valid while the
        // process shuts down.
        static OfflineSession *offline = new OfflineSession;
        return *offline;
    }
    return UpdateSession::shared();
}

} // namespace

QUrl feedURL()
{
    static const QUrl url(QStringLiteral(TOLM_UPDATE_FEED_URL));
    return url;
}

bool hasFeed()
{
    return UpdateChecker::isSecureAddress(feedURL());
}

QUrl pageURL()
{
    static const QUrl url(QStringLiteral(TOLM_PRODUCT_PAGE_URL));
    return url;
}

QString currentVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0") : version;
}

UpdateChecker &checker()
{
    // The arguments are read on the first call only, so the application version must be set before
    // anything asks for the checker.
    static UpdateChecker *checker = new UpdateChecker(currentVersion(), feedURL(), pageURL(), false,
                                                      UserDefaults::standard(), session());
    return *checker;
}

std::function<void(const QUrl &)> &urlOpener()
{
    // Handed out by reference: assigning to it changes what later "View Update" clicks do, since
    // they look the function up when clicked.
    static std::function<void(const QUrl &)> open = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    return open;
}

void present(QMessageBox *alert)
{
    // The box deletes itself on closing, so a caller must not delete it or keep a plain pointer to
    // it.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::ApplicationModal);
    alert->show();
    alert->raise();
    alert->activateWindow();
}

void autoCheckOnLaunch()
{
    // Tested before checker() is touched, so without a feed no checker is created here.
    if (!AppChannel::offersItsOwnUpdates() || !hasFeed())
        return;
    checker().autoCheckIfDue(Clock::system().now(), [](const UpdateChecker::Update &update) {
        present(alert(ManualCheck::available(update)));
    });
}

void checkNowFromMenu(QWidget *window)
{
    if (!AppChannel::offersItsOwnUpdates())
        return;
    // The reply comes later, when the window may be gone; the pointer is then null and the alert
    // opens without a parent.
    QPointer<QWidget> parent(window);
    if (!hasFeed()) {
        present(alert(ManualCheck::packaged(), parent));
        return;
    }
    // The application is the context, not the window, so closing the window does not lose the
    // answer.
    manualCheck(currentVersion(), feedURL(), pageURL(), session(), UserDefaults::standard(), qApp,
                [parent](const ManualCheck &outcome) { present(alert(outcome, parent)); });
}

void manualCheck(const QString &currentVersion, const QUrl &feedURL, const QUrl &fallbackURL, UpdateSession &session,
                 UserDefaults &defaults, QObject *context, std::function<void(ManualCheck)> completion,
                 const Clock *clock)
{
    // The reply handler keeps a reference to this clock, so a clock passed in must outlive the
    // fetch. The defaults are watched through a QPointer instead and may go away earlier.
    const Clock &now = clock ? *clock : Clock::system();
    QPointer<UserDefaults> store(&defaults);
    session.fetch(feedURL, true, context, [=, &now](const FeedResponse &response) {
        // Starts as failed, so a bad status, a missing body and an unreadable feed need no
        // branches of their own.
        ManualCheck outcome = ManualCheck::failed();
        // A reply that is not HTTP has no status to judge. For HTTP, 200 to 299 pass; a 304 or 404
        // fails even when it carries data.
        const bool accepted = !response.isHTTP || (response.statusCode >= 200 && response.statusCode <= 299);
        if (accepted && response.data) {
            if (const auto feed = UpdateChecker::Feed::decode(*response.data)) {
                // Stored before the versions are compared, so "up to date" counts as a check too;
                // a failed one leaves the old time.
                if (store)
                    store->setValue(UpdateChecker::lastCheckKey, now.now());
                const auto update = UpdateChecker::updateAvailable(currentVersion, *feed, fallbackURL, false);
                outcome = update ? ManualCheck::available(*update) : ManualCheck::upToDate();
            }
        }
        // Called without a test, so the completion must not be empty.
        completion(outcome);
    });
}

QMessageBox *alert(const ManualCheck &outcome, QWidget *parent)
{
    auto *box = new QMessageBox(parent);
    box->setWindowTitle(QStringLiteral("Tolm"));
    switch (outcome.kind) {
    case ManualCheck::Kind::update: {
        // An update outcome built without its update falls back to a default one instead of
        // reading an empty optional.
        const UpdateChecker::Update update = outcome.update.value_or(UpdateChecker::Update{});
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("Tolm ") + update.version + QStringLiteral(" is available"));
        box->setInformativeText(QStringLiteral("A newer version is ready. Tolm is free, and stays free."));
        QPushButton *view = box->addButton(QStringLiteral("View Update"), QMessageBox::AcceptRole);
        box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        // Return chooses "View Update"; Escape chooses "Later", the one button with the reject
        // role.
        box->setDefaultButton(view);
        // The address is copied into the handler because `update` ends with this block, long
        // before the click.
        QObject::connect(view, &QPushButton::clicked, box, [url = update.url] {
            // Never anything but an https page, whatever the feed said.
            if (UpdateChecker::isSecureAddress(url))
                urlOpener()(url);
        });
        break;
    }
    case ManualCheck::Kind::upToDate:
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("You're up to date"));
        box->setInformativeText(QStringLiteral("This is the newest version of Tolm."));
        box->setStandardButtons(QMessageBox::Ok);
        break;
    case ManualCheck::Kind::packaged:
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("Updates come from the system's package manager"));
        box->setInformativeText(QStringLiteral("This build of Tolm does not look for updates itself. Update it "
                                               "the way it was installed, with the system's package manager."));
        box->setStandardButtons(QMessageBox::Ok);
        break;
    case ManualCheck::Kind::failed:
        box->setIcon(QMessageBox::Warning);
        box->setText(QStringLiteral("Tolm couldn't check for updates"));
        box->setInformativeText(QStringLiteral("The update information could not be reached. Check your internet "
                                               "connection and try again later."));
        box->setStandardButtons(QMessageBox::Ok);
        break;
    }
    return box;
}

} // namespace TolmUpdates
