/*
 * Checks the update check from feed to alert: a local HTTPS server supplies the replies,
 * manualCheck turns each into a ManualCheck outcome, and alert() turns an outcome into a message
 * box whose button may open an address. The stages are tested apart, so the alert tests build
 * their outcomes by hand. The address opener and the application version are global, and the tests
 * that change them restore them at the end.
 */
#include "Tolm/App/TolmUpdates.h"

#include "LocalHTTPSServer.h"
#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"
#include "TestSupport.h"
#include "Updates/UpdateSession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

using TolmUpdates::ManualCheck;

// Hidden boxes are passed over, because a closed alert can remain among the top-level widgets
// until its deferred deletion runs. Gives null when none is visible.
QMessageBox *shownAlert()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(window); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Compares the label as stored, including any mnemonic "&", and gives null when nothing matches.
QAbstractButton *button(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// The box may never have been shown, so it is sized to its contents before being drawn into the
// picture.
void keepPicture(QWidget *box, const QString &name)
{
    if (TestSupport::artifactsEnabled()) {
        box->adjustSize();
        box->grab().save(TestSupport::artifactPath(name));
    }
}

} // namespace

TEST(TolmUpdates, ManualCheckAgainstAServer)
{
    LocalHTTPSServer server([](const QByteArray &path) -> LocalHTTPSServer::Reply {
        if (path == "/newer")
            return {200, R"({"version":"1.3.0","downloadURL":"https://example.org/tolm-1.3.0.tar.gz"})"};
        // Against 1.2.0 this is newer only if the parts are compared as numbers, 10 against 2; as
        // text, 1.10 would sort before 1.2. With no address in the feed, the outcome carries the
        // page passed to manualCheck.
        if (path == "/newer-without-download")
            return {200, R"({"version":"1.10"})"};
        // Must equal the running 1.2.0, so a missing last part counts as zero.
        if (path == "/same")
            return {200, R"({"version":"1.2"})"};
        if (path == "/older")
            return {200, R"({"version":"1.1.9"})"};
        // The closing brace is missing: a version could be picked out of the text, but the reply
        // as a whole isn't valid JSON.
        if (path == "/malformed")
            return {200, R"({"version": "1.3")"};
        if (path == "/missing")
            return {404, R"({"version":"1.3"})"}; // a readable feed on an error page still fails
        return {200, {}, false};                  // never answers
    });
    ASSERT_TRUE(server.isListening());
    // The /slow case ends only when this session gives up, which has to happen well inside the
    // ten-second wait below.
    UpdateSession session({300, 1024 * 1024}, server.certificates());
    const QUrl page(u"https://example.org/tolm"_qs);
    const struct {
        QString path;
        ManualCheck outcome;
    } cases[] = {
        {u"/newer"_qs, ManualCheck::available({u"1.3.0"_qs, QUrl(u"https://example.org/tolm-1.3.0.tar.gz"_qs)})},
        {u"/newer-without-download"_qs, ManualCheck::available({u"1.10"_qs, page})},
        {u"/same"_qs, ManualCheck::upToDate()},
        {u"/older"_qs, ManualCheck::upToDate()},
        {u"/malformed"_qs, ManualCheck::failed()},
        {u"/missing"_qs, ManualCheck::failed()},
        {u"/slow"_qs, ManualCheck::failed()},
    };
    int serial = 0;
    for (const auto &c : cases) {
        // A new store for each case, otherwise the check time saved by a successful case would
        // still be there for a failing one.
        UserDefaults defaults(QStringLiteral("tolm-manual-check-%1").arg(++serial));
        ManualClock clock;
        // Stays empty until the callback runs, which tells "no answer yet" apart from a failed
        // check.
        std::optional<ManualCheck> got;
        TolmUpdates::manualCheck(u"1.2.0"_qs, server.url(c.path), page, session, defaults, qApp,
                                 [&](const ManualCheck &o) { got = o; }, &clock);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return got.has_value(); }, 10000)) << c.path.toStdString();
        EXPECT_EQ(*got, c.outcome) << c.path.toStdString();
        // Only a feed that was read postpones the next automatic check; the notice stays untouched.
        const bool read = c.outcome.kind != ManualCheck::Kind::failed;
        // The manual clock is never advanced here, so the stored time can be compared exactly.
        EXPECT_EQ(defaults.dateValue(UpdateChecker::lastCheckKey), read ? std::optional(clock.now()) : std::nullopt)
            << c.path.toStdString();
        EXPECT_FALSE(defaults.contains(UpdateChecker::notifiedVersionKey));
    }
}

TEST(TolmUpdates, AlertsSayWhatHappened)
{
    const struct {
        ManualCheck outcome;
        QString text, informative, picture;
        QStringList buttons;
    } cases[] = {
        {ManualCheck::available({u"1.3"_qs, QUrl(u"https://example.org/d"_qs)}), u"Tolm 1.3 is available"_qs,
         u"A newer version is ready. Tolm is free, and stays free."_qs, u"update-available.png"_qs,
         {u"View Update"_qs, u"Later"_qs}},
        {ManualCheck::upToDate(), u"You're up to date"_qs, u"This is the newest version of Tolm."_qs,
         u"update-up-to-date.png"_qs, {u"OK"_qs}},
        {ManualCheck::failed(), u"Tolm couldn't check for updates"_qs,
         u"The update information could not be reached. Check your internet connection and try again later."_qs,
         u"update-failed.png"_qs, {u"OK"_qs}},
        {ManualCheck::packaged(), u"Updates come from the system's package manager"_qs,
         u"This build of Tolm does not look for updates itself. Update it the way it was installed, with the "
         u"system's package manager."_qs,
         u"update-packaged.png"_qs, {u"OK"_qs}},
    };
    for (const auto &c : cases) {
        // The box is never presented, so nothing else will delete it and the test takes ownership.
        std::unique_ptr<QMessageBox> box(TolmUpdates::alert(c.outcome));
        EXPECT_EQ(box->text(), c.text);
        EXPECT_EQ(box->informativeText(), c.informative);
        QStringList texts;
        for (QAbstractButton *b : box->buttons())
            texts.append(b->text().remove(u'&'));
        // Button order can vary with the platform's style, so both lists are sorted and only the
        // set of labels matters.
        texts.sort();
        QStringList expected = c.buttons;
        expected.sort();
        EXPECT_EQ(texts, expected);
        keepPicture(box.get(), c.picture);
    }
}

TEST(TolmUpdates, ViewUpdateOpensOnlySecureAddresses)
{
    QList<QUrl> opened;
    const auto keep = TolmUpdates::urlOpener();
    TolmUpdates::urlOpener() = [&](const QUrl &url) { opened.append(url); };
    const QUrl download(u"https://example.org/tolm.tar.gz"_qs);
    // The last two cases press the same button as the first and differ only in scheme: neither
    // http nor file may reach the opener.
    const struct {
        QUrl url;
        QString press;
        QList<QUrl> opens;
    } cases[] = {
        {download, u"View Update"_qs, {download}},
        {download, u"Later"_qs, {}},
        {QUrl(u"http://example.org/tolm.tar.gz"_qs), u"View Update"_qs, {}},
        {QUrl(u"file:///usr/bin/xterm"_qs), u"View Update"_qs, {}},
    };
    for (const auto &c : cases) {
        opened.clear();
        QMessageBox *box = TolmUpdates::alert(ManualCheck::available({u"2"_qs, c.url}));
        TolmUpdates::present(box);
        // The click may lead to the box being deleted, so the later check goes through a guarded
        // pointer.
        QPointer<QMessageBox> alive(box);
        button(box, c.press)->click();
        // deleteLater() takes effect only when its event is delivered, and no event loop is
        // running here, so those events are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(opened, c.opens) << c.url.toString().toStdString() << " " << c.press.toStdString();
        // Either end is accepted: the box is gone, or it still exists but is hidden.
        EXPECT_TRUE(!alive || !alive->isVisible());
    }
    TolmUpdates::urlOpener() = keep;
}

TEST(TolmUpdates, MenuCheckWithoutAFeedPointsAtThePackageManager)
{
    // A build names no feed unless it is configured with one: nothing is fetched, and the
    // command says where updates come from. With a feed, a test program never reaches the network.
    const bool configured = !TolmUpdates::feedURL().isEmpty();
    EXPECT_EQ(TolmUpdates::hasFeed(), configured);
    if (configured) {
        EXPECT_EQ(TolmUpdates::feedURL().scheme(), u"https");
    }
    TolmUpdates::checkNowFromMenu();
    // The alert may appear only after the check has finished, so it is waited for rather than
    // expected at once.
    ASSERT_TRUE(TestSupport::waitUntil([] { return shownAlert() != nullptr; }));
    QMessageBox *box = shownAlert();
    EXPECT_EQ(box->text(), configured ? u"Tolm couldn't check for updates"_qs
                                      : u"Updates come from the system's package manager"_qs);
    EXPECT_TRUE(box->isModal());
    box->close();
    // Carries out the pending deletion so that no alert is left for a later test to find through
    // shownAlert().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shownAlert(), nullptr);

    // The version is global to the application. An empty one must read as "0", which still gives
    // the comparison a number to work with.
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(TolmUpdates::currentVersion(), u"0");
    QCoreApplication::setApplicationVersion(u"1.4"_qs);
    EXPECT_EQ(TolmUpdates::currentVersion(), u"1.4");
    QCoreApplication::setApplicationVersion(version);
}
