#include "Tolm/App/TolmApp.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/Files/TolmSessionEnd.h"
#include "TolmFullDisk.h"
#include "SmallDisk.h"

#include "Platform/EndingSignals.h"
#include "Platform/UserDefaults.h"
#include "TestSupport.h"
#include "VarneCore/Support/VarneSupportDirectory.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace {

class TolmSessionEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::standard().remove(TolmDocumentController::recentDocumentsKey);
        prepare(controller);
    }
    void TearDown() override { UserDefaults::standard().remove(TolmDocumentController::recentDocumentsKey); }

    void prepare(TolmDocumentController &each)
    {
        each.setAutosaveDelayMs(3600 * 1000);
        each.setAutosaveLongestWaitMs(3600 * 1000);
        each.prompts().closeUnsaved = [this](TolmDocumentObject &, QWidget *) { return closeAnswer; };
        each.prompts().saveLocation = [this](TolmDocumentObject &, QWidget *) { return saveLocation; };
        each.prompts().presentError = [](const QString &, QWidget *) {};
        each.prompts().saveOverChangedFile = [](TolmDocumentObject &, QWidget *) { return false; };
    }

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(TestSupport::writeFile(path, bytes));
        return path;
    }
    static QByteArray read(const QString &path) { return TestSupport::readFile(path); }

    QTemporaryDir dir;
    TolmDocumentController controller;
    TolmDocumentController::CloseAnswer closeAnswer = TolmDocumentController::CloseAnswer::cancel;
    std::optional<QString> saveLocation;
};

} // namespace

// An untitled window's text is written on the same waits as a titled one's, into the support
// folder's unsaved texts, so a crash or kill -9 finds it there and the next start names it. It
// goes once the window is saved or closed deliberately.
TEST_F(TolmSessionEndTest, AnUntitledTextIsKeptOnTheAutosaveWaitsUntilSavedOrClosed)
{
    controller.setAutosaveDelayMs(0);
    const QDir unsaved(*TolmDocumentController::unsavedFolder());
    const qsizetype before = unsaved.entryList(QDir::Files).size();
    TolmDocumentObject *untitled = controller.newDocument(false);
    untitled->setText(QStringLiteral("first draft\n"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !untitled->untitledCopy().isEmpty(); }));
    const QString copy = untitled->untitledCopy();
    EXPECT_TRUE(copy.startsWith(*TolmDocumentController::unsavedFolder() + u'/')) << copy.toStdString();
    EXPECT_EQ(read(copy), "first draft\n");
    EXPECT_EQ(controller.recentDocumentPaths().value(0), copy);
    EXPECT_TRUE(untitled->isEdited()); // kept aside, not saved

    // Later text replaces it in the same copy.
    untitled->setText(QStringLiteral("second draft\n"));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return read(copy) == "second draft\n"; }));
    EXPECT_EQ(untitled->untitledCopy(), copy);
    EXPECT_EQ(unsaved.entryList(QDir::Files).size(), before + 1);

    // Saved: the copy has done its work.
    saveLocation = dir.filePath(QStringLiteral("saved.md"));
    ASSERT_EQ(untitled->save(), TolmDocumentObject::SaveResult::saved);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(controller.recentDocumentPaths().contains(copy));

    // Closed: Cancel keeps the copy, Don't Save removes it.
    TolmDocumentObject *other = controller.newDocument(false);
    other->setText(QStringLiteral("thrown away\n"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !other->untitledCopy().isEmpty(); }));
    const QString otherCopy = other->untitledCopy();
    EXPECT_FALSE(controller.closeDocument(other));
    EXPECT_EQ(read(otherCopy), "thrown away\n");
    closeAnswer = TolmDocumentController::CloseAnswer::dontSave;
    EXPECT_TRUE(controller.closeDocument(other));
    EXPECT_FALSE(QFileInfo::exists(otherCopy));
    EXPECT_FALSE(controller.recentDocumentPaths().contains(otherCopy));
}

// The data folder on a full disk: an untitled text goes to the next place that works (home
// here) and is in that file by the time the window names it, so a kill -9 loses nothing; later
// text replaces that copy, the session's end keeps it there, and once the data folder has room
// again the text goes back there, leaving no second copy.
TEST_F(TolmSessionEndTest, AnUntitledTextIsKeptElsewhereWhileTheDataFolderIsFull)
{
    const QString home = qEnvironmentVariable("HOME");
    ASSERT_TRUE(QDir().mkpath(home));
    std::optional<SmallDisk> full(std::in_place, *VarneSupportDirectory::varneFolder(), SmallDisk::State::full);
    if (!full->skipReason().isEmpty())
        GTEST_SKIP() << full->skipReason().toStdString();
    TolmDocumentObject *untitled = controller.newDocument(false);
    QStringList told;
    QObject::connect(untitled, &TolmDocumentObject::autosaveFailureChanged,
                     [&](const QString &message) { told << message; });

    untitled->setText(QStringLiteral("first draft\n"));
    ASSERT_TRUE(untitled->autosave()) << untitled->saveTroubleNotice().toStdString();
    const QString copy = untitled->untitledCopy();
    EXPECT_TRUE(copy.startsWith(home + u'/')) << copy.toStdString();
    EXPECT_EQ(read(copy), "first draft\n");
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0], untitled->saveTroubleNotice());
    EXPECT_TRUE(told[0].contains(copy)) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << told[0].toStdString();
    EXPECT_EQ(untitled->unsavedMark(), QString()); // kept, not failed
    EXPECT_EQ(controller.recentDocumentPaths().value(0), copy); // named at the next start

    untitled->setText(QStringLiteral("second draft\n"));
    ASSERT_TRUE(untitled->autosave());
    EXPECT_EQ(untitled->untitledCopy(), copy);
    EXPECT_EQ(read(copy), "second draft\n");
    EXPECT_EQ(told.size(), 1) << told.join(u"\n"_qs).toStdString(); // told once

    untitled->setText(QStringLiteral("at the end\n"));
    const TolmSessionEnd::Report ended = controller.endSession();
    ASSERT_EQ(ended.texts.size(), 1);
    EXPECT_EQ(ended.texts[0].path, copy);
    EXPECT_EQ(read(copy), "at the end\n");

    // Room again: back in the data folder, the copy at home gone, nothing more to tell.
    full.reset();
    TolmDocumentObject *later = controller.newDocument(false);
    later->setText(QStringLiteral("kept elsewhere\n"));
    {
        const SmallDisk again(*VarneSupportDirectory::varneFolder(), SmallDisk::State::full);
        ASSERT_TRUE(later->autosave());
    }
    const QString elsewhere = later->untitledCopy();
    ASSERT_TRUE(elsewhere.startsWith(home + u'/')) << elsewhere.toStdString();
    later->setText(QStringLiteral("back home\n"));
    ASSERT_TRUE(later->autosave());
    EXPECT_TRUE(later->untitledCopy().startsWith(*TolmDocumentController::unsavedFolder() + u'/'))
        << later->untitledCopy().toStdString();
    EXPECT_EQ(read(later->untitledCopy()), "back home\n");
    EXPECT_FALSE(QFileInfo::exists(elsewhere));
    EXPECT_FALSE(controller.recentDocumentPaths().contains(elsewhere));
    EXPECT_EQ(later->saveTroubleNotice(), QString());
}

// A copy kept while the data folder had room, once that folder is full: a later text never
// empties it (it keeps its text, or the later text goes elsewhere whole), and every copy the
// window or the session's end names holds the text it is said to.
TEST_F(TolmSessionEndTest, ACopyKeptWhileThereWasRoomIsNeverEmptiedOnceTheDataFolderFills)
{
    struct Kind
    {
        const char *name;
        bool untitled;
    };
    const Kind kinds[] = {{"an untitled text's copy", true}, {"a conflict's copy of the typing", false}};
    int round = 0;
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        SmallDisk support(*VarneSupportDirectory::varneFolder(), SmallDisk::State::room);
        if (!support.skipReason().isEmpty())
            GTEST_SKIP() << support.skipReason().toStdString();
        TolmDocumentController each;
        prepare(each);
        TolmDocumentObject *document = nullptr;
        if (kind.untitled) {
            document = each.newDocument(false);
        } else {
            document = *each.openDocument(write(QStringLiteral("conflict%1.md").arg(round++), "theirs\n"), false);
            document->setAutosaveHeld(true);
        }
        const auto keep = [&] { return kind.untitled ? document->autosave() : document->keepHeldText(); };
        const auto copy = [&] { return kind.untitled ? document->untitledCopy() : document->heldCopy(); };
        const QByteArray first = "first words kept while there was room. ";
        document->setText(QString::fromUtf8(first));
        ASSERT_TRUE(keep());
        const QString roomy = copy();
        ASSERT_EQ(read(roomy), first);

        support.fill();
        // Short: a buffered writer would hold it until the end and fail unseen there.
        const QByteArray later = first + "and later words.\n";
        document->setText(QString::fromUtf8(later));
        keep();
        // Gone only where a later copy holds the later text.
        EXPECT_TRUE(read(roomy) == first || read(roomy) == later || (!QFileInfo::exists(roomy) && copy() != roomy))
            << read(roomy).size();
        if (!copy().isEmpty()) {
            EXPECT_EQ(read(copy()), later) << copy().toStdString();
        }

        const QString named = copy();
        const TolmSessionEnd::Report report = each.endSession();
        ASSERT_EQ(report.texts.size(), 1);
        ASSERT_FALSE(report.texts[0].path.isEmpty()) << report.texts[0].reason.toStdString();
        EXPECT_EQ(read(report.texts[0].path), later) << report.texts[0].path.toStdString();
        // The copy the window named serves; no second one is made.
        EXPECT_EQ(report.texts[0].path, named);
        for (const QString &kept : report.asidePaths()) {
            if (!kept.startsWith(*VarneSupportDirectory::varneFolder() + u'/'))
                QFile::remove(kept);
        }
        each.prompts().closeUnsaved = [](TolmDocumentObject &, QWidget *) {
            return TolmDocumentController::CloseAnswer::dontSave;
        };
        each.closeAll();
    }
}

// The document's own disk full or read-only: every failed write keeps the text in the data
// folder within the autosave delay (one copy, replaced as the typing goes on), the notice says
// where and why, and the copy is offered at the next start; once the file takes the text again
// the copy is no longer offered.
TEST_F(TolmSessionEndTest, TypingIsKeptInTheDataFolderWhileTheDocumentsDiskFails)
{
    struct Case
    {
        const char *name;
        SmallDisk::State state;
        int error;
    };
    const Case cases[] = {{"full", SmallDisk::State::full, ENOSPC}, {"read-only", SmallDisk::State::readOnly, EROFS}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QString::fromLatin1(c.name));
        SmallDisk disk(folder, c.state, {{QStringLiteral("doc.md"), "on disk\n"}});
        if (!disk.skipReason().isEmpty())
            GTEST_SKIP() << disk.skipReason().toStdString();
        const QString path = folder + QStringLiteral("/doc.md");
        TolmDocumentController each;
        prepare(each);
        each.setAutosaveDelayMs(0);
        TolmDocumentObject *document = *each.openDocument(path, false);

        document->setText(QStringLiteral("typed on a failing disk\n"));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !document->unwrittenCopy().isEmpty(); }));
        const QString copy = document->unwrittenCopy();
        EXPECT_TRUE(copy.startsWith(*VarneSupportDirectory::varneFolder() + u'/')) << copy.toStdString();
        EXPECT_EQ(read(copy), "typed on a failing disk\n");
        EXPECT_EQ(read(path), "on disk\n");
        const QString notice = document->saveTroubleNotice();
        EXPECT_TRUE(notice.contains(copy)) << notice.toStdString();
        EXPECT_TRUE(notice.contains(QString::fromLocal8Bit(std::strerror(c.error)))) << notice.toStdString();
        EXPECT_TRUE(each.recentDocumentPaths().contains(copy));

        document->setText(QStringLiteral("and more typed\n"));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return read(copy) == "and more typed\n"; }));
        EXPECT_EQ(document->unwrittenCopy(), copy);

        // The session's end names that copy rather than make another.
        document->setText(QStringLiteral("at the end\n"));
        const TolmSessionEnd::Report ended = each.endSession();
        ASSERT_EQ(ended.texts.size(), 1);
        EXPECT_EQ(ended.texts[0].path, copy);
        EXPECT_EQ(read(copy), "at the end\n");

        if (c.state == SmallDisk::State::full) {
            // Room again: the file takes the text, and the copy is offered no more.
            disk.empty();
            document->setText(QStringLiteral("saved at last\n"));
            ASSERT_TRUE(TestSupport::waitUntil([&] { return read(path) == "saved at last\n"; }));
            EXPECT_EQ(document->unwrittenCopy(), QString());
            EXPECT_FALSE(each.recentDocumentPaths().contains(copy));
            EXPECT_EQ(document->saveTroubleNotice(), QString());
        }
        each.prompts().closeUnsaved = [](TolmDocumentObject &, QWidget *) {
            return TolmDocumentController::CloseAnswer::dontSave;
        };
        each.closeAll();
    }
}

// Session end on a full disk: each text goes to the first place that takes it (its file, the
// support folder, the document's folder, home, the runtime or temporary folder), the report says
// where, and a text kept nowhere makes the exit status a failure.
TEST_F(TolmSessionEndTest, ASessionEndOnAFullDiskKeepsEachTextWhereItCanAndSaysWhere)
{
    const QString support = *VarneSupportDirectory::varneFolder();
    const QString home = qEnvironmentVariable("HOME");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    ASSERT_FALSE(home.isEmpty());
    ASSERT_TRUE(QDir().mkpath(home));
    struct Case
    {
        const char *name;
        QStringList full;
        // Where the titled, the held and the untitled text go ("file", "support", "home", "").
        const char *titled, *held, *untitled;
    };
    const Case cases[] = {
        {"room everywhere", {}, "file", "support", "support"},
        {"the document's disk full", {dir.path()}, "support", "support", "support"},
        {"support and document full", {support, dir.path()}, "home", "home", "home"},
        {"every disk full", {support, dir.path(), home, runtime, QDir::tempPath()}, "", "", ""},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TolmDocumentController each;
        prepare(each);
        const QString titledPath = write(QStringLiteral("titled%1.md").arg(round), "t\n");
        const QString heldPath = write(QStringLiteral("held%1.md").arg(round), "h\n");
        ++round;
        TolmDocumentObject *titled = *each.openDocument(titledPath, false);
        TolmDocumentObject *held = *each.openDocument(heldPath, false);
        TolmDocumentObject *untitled = each.newDocument(false);
        titled->setText(QStringLiteral("titled text\n"));
        // Held before the edit: nothing is kept aside until the session ends.
        held->setAutosaveHeld(true);
        held->setText(QStringLiteral("held text\n"));
        untitled->setText(QStringLiteral("untitled text\n"));

        TolmSessionEnd::Report report;
        {
            const TolmFullDisk full(c.full);
            report = each.endSession();
        }
        ASSERT_EQ(report.texts.size(), 3);
        const auto where = [&](const TolmSessionEnd::Kept &kept) -> std::string {
            if (kept.path.isEmpty())
                return "";
            if (kept.inFile)
                return "file";
            if (kept.path.startsWith(support + u'/'))
                return "support";
            if (kept.path.startsWith(home + u'/'))
                return "home";
            return kept.path.toStdString();
        };
        EXPECT_EQ(where(report.texts[0]), c.titled);
        EXPECT_EQ(where(report.texts[1]), c.held);
        EXPECT_EQ(where(report.texts[2]), c.untitled);
        const QByteArray texts[] = {"titled text\n", "held text\n", "untitled text\n"};
        for (int i = 0; i < 3; ++i) {
            if (!report.texts[i].path.isEmpty()) {
                EXPECT_EQ(read(report.texts[i].path), texts[i]) << i;
            }
        }
        EXPECT_EQ(read(heldPath), "h\n"); // never written over while its question is open
        const QString said = report.describe(QStringLiteral("tolm"));
        EXPECT_EQ(report.exitStatus(), *c.titled ? 0 : 1);
        if (*c.titled) {
            EXPECT_TRUE(said.contains(report.texts[2].path)) << said.toStdString();
            for (TolmDocumentObject *document : {titled, held, untitled})
                EXPECT_FALSE(document->isEdited());
        } else {
            EXPECT_EQ(said.count(QStringLiteral("could not be kept anywhere")), 3) << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("\u201Ctitled3.md\u201D"))) << said.toStdString();
            for (TolmDocumentObject *document : {titled, held, untitled})
                EXPECT_TRUE(document->isEdited());
        }
        each.prompts().closeUnsaved = [](TolmDocumentObject &, QWidget *) {
            return TolmDocumentController::CloseAnswer::dontSave;
        };
        each.closeAll();
    }
}

// A main thread that no longer runs its event loop still keeps its texts when a signal comes:
// the watchdog keeps the last text each editor handed over and ends the process.
TEST_F(TolmSessionEndTest, ASignalTheBlockedLoopNeverTakesIsHandledFromAThreadOfOurOwn)
{
    const QString path = write(QStringLiteral("frozen.md"), "before\n");
    TolmDocumentObject *titled = *controller.openDocument(path, false);
    TolmDocumentObject *untitled = controller.newDocument(false);
    const QDir unsavedFolder(*TolmDocumentController::unsavedFolder());
    const QStringList before = unsavedFolder.entryList(QDir::Files);
    titled->setEditedText(QStringLiteral("typed before the freeze\n"));
    untitled->setEditedText(QStringLiteral("untitled before the freeze\n"));

    QObject context;
    std::atomic<int> status{-1};
    bool tookItInTheLoop = false;
    EndingSignals::install(&context, {[&] { tookItInTheLoop = true; }, TolmApp::keepTextsFromThisThread, 0,
                                      [&](int each) { status = each; }});
    ASSERT_EQ(::raise(SIGTERM), 0);
    // The main thread is blocked here: it runs no event loop until the watchdog is done (the
    // bound only ends a broken run).
    for (int i = 0; i < 60000 && status.load() < 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(status.load(), 0);
    EXPECT_EQ(read(path), "typed before the freeze\n");
    QStringList unsaved = unsavedFolder.entryList(QDir::Files);
    for (const QString &old : before)
        unsaved.removeAll(old);
    ASSERT_EQ(unsaved.size(), 1);
    EXPECT_EQ(read(unsavedFolder.filePath(unsaved.first())), "untitled before the freeze\n");
    // The loop, running again, leaves it to the watchdog.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(tookItInTheLoop);

    EndingSignals::install(&context, {});
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (const int each : EndingSignals::all())
        ::sigaction(each, &standard, nullptr);
    closeAnswer = TolmDocumentController::CloseAnswer::dontSave;
    controller.closeAll();
}

// A logout while a text can be kept nowhere: the session manager is asked to stop it, and the
// writer is told which text and why; with room, the logout goes on without a word.
TEST_F(TolmSessionEndTest, ALogoutThatWouldLoseATextIsStoppedWithTheReason)
{
    const QString path = write(QStringLiteral("logout.md"), "before\n");
    TolmDocumentObject *document = *controller.openDocument(path, false);
    document->setText(QStringLiteral("typed\n"));
    int cancelled = 0;
    QStringList said;
    const auto commit = [&] {
        return TolmApp::commitData(controller, [&] { ++cancelled; }, [&](const QString &why) { said << why; });
    };
    {
        const TolmFullDisk full({*VarneSupportDirectory::varneFolder(), dir.path(), qEnvironmentVariable("HOME"),
                                 qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath()});
        EXPECT_FALSE(commit());
    }
    EXPECT_EQ(cancelled, 1);
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains(QStringLiteral("\u201Clogout.md\u201D"))) << said[0].toStdString();
    EXPECT_TRUE(said[0].contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << said[0].toStdString();
    EXPECT_TRUE(document->isEdited());
    EXPECT_EQ(read(path), "before\n");

    EXPECT_TRUE(commit());
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(said.size(), 1);
    EXPECT_EQ(read(path), "typed\n");
}
