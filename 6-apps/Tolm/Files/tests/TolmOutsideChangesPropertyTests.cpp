#include "TolmFullDisk.h"
#include "TolmOutsideChangesFixture.h"
#include "RealWindowSession.h"

#include "Tolm/App/TolmApp.h"
#include "VarneCore/Support/VarneSupportDirectory.h"

#include "Platform/Files.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <cerrno>
#include <csignal>
#include <random>
#include <unistd.h>

using Condition = TolmFileState::Condition;

namespace {

class TolmOutsideChangesProperty : public TolmOutsideChangesFixture
{
protected:
    void SetUp() override
    {
        TolmOutsideChangesFixture::SetUp();
        TolmFileState::environment().quietMs = 5;
        TolmFileState::environment().longestWaitMs = 40;
    }

    // Another program writes: in place, or a new file renamed over the old one.
    void outsideWrite(const QByteArray &bytes, bool rename)
    {
        const QString target = rename ? path + QStringLiteral(".tmp") : path;
        ASSERT_TRUE(TestSupport::writeFile(target, bytes));
        if (rename) {
            ASSERT_EQ(::rename(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
        }
    }

    // Another process writes: a shell, in place or through a file of its own moved over the old one.
    void processWrite(const QByteArray &bytes, bool rename)
    {
        QString escaped;
        for (const char byte : bytes)
            escaped += QStringLiteral("\\%1").arg(uint(uchar(byte)), 3, 8, QChar(u'0'));
        other(rename ? QStringLiteral("printf '%1' > \"$FILE.new\" && mv \"$FILE.new\" \"$FILE\"").arg(escaped)
                     : QStringLiteral("printf '%1' > \"$FILE\"").arg(escaped));
    }

    // The file's text in another form: line endings and byte-order mark toggled.
    QByteArray reformed()
    {
        QByteArray bytes = disk();
        bytes = bytes.contains("\r\n") ? bytes.replace("\r\n", "\n") : bytes.replace("\n", "\r\n");
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        else
            bytes.prepend("\xEF\xBB\xBF");
        return bytes;
    }

    // Another program writes the file's text in another form.
    void reformFile(bool rename) { outsideWrite(reformed(), rename); }

    // A file's text as a document reads it (any line endings, a byte-order mark).
    static QString textOf(const QByteArray &bytes)
    {
        const auto read = TolmDocument::fromContents(bytes);
        return read ? read->text : QString::fromUtf8(bytes);
    }

    // Every text that still has a claim is in the editor (while the window is open), in a file of
    // the folder or in a conflict copy of any path the document had.
    void expectNothingLost(const QSet<QString> &owed, const QStringList &paths, bool windowOpen,
                           const std::string &trace)
    {
        QSet<QString> homes;
        if (windowOpen)
            homes.insert(document->text());
        // The folders (the document's, wherever it was renamed to, and where a full data folder
        // sends copies), and the home folder where a full disk sends what the session's end keeps.
        for (const QString &folder : {dir.path(), qEnvironmentVariable("HOME")}) {
            QDirIterator files(folder, QDir::Files, folder == dir.path() ? QDirIterator::Subdirectories
                                                                         : QDirIterator::NoIteratorFlags);
            while (files.hasNext())
                homes.insert(textOf(contents(files.next())));
        }
        for (const QString &each : paths) {
            for (const QString &copy : TolmConflictCopies::copies(each, TolmOutsideChanges::conflictCopiesFolder()))
                homes.insert(textOf(contents(copy)));
        }
        for (const QString &text : owed) {
            EXPECT_TRUE(homes.contains(text)) << "lost: " << text.toStdString() << "\n" << trace;
        }
        if (windowOpen) {
            EXPECT_EQ(textView->text(), document->text()) << trace;
        }
    }
};

} // namespace

// Random interleavings of typing, saves, autosave ticks, other programs' writes, renames and
// moves, changes of the file's form alone (line endings, byte-order mark), waits, the warning
// bar's buttons and the writer's answers when the window closes. A
// text has a claim from the moment it exists until its owner replaces it: the writer by typing
// on, the other program by writing the file again.
TEST_F(TolmOutsideChangesProperty, NoVersionIsLostAndOwnSavesRaiseNoConflict)
{
    enum Step {
        type, save, autosave, writeInPlace, writeAndRename, moveAway, wait, reload, keepMine, close, reform, reformTypeAutosave,
        sessionEnds, processWrites, processReforms, steadyTyping, signal, conflictTyping, untitledKilled, undoReload,
        fullDiskEnds, folderRenamed, dataFolderFull, stepCount
    };
    const char *names[] = {"type", "save", "autosave", "write", "rename over", "move", "wait", "reload", "keep mine", "close",
                           "reform", "reform+type+autosave", "session ends", "process writes", "process reforms",
                           "steady typing", "signal", "conflict typing", "untitled killed", "undo reload",
                           "full disk ends", "folder renamed", "data folder full"};
    // SIGTERM and SIGHUP end the session as the application has them do: through the event loop.
    QObject signalContext;
    bool signalled = false;
    // What is checked at once when the session ends: the program exits right after, so nothing
    // that would come later counts.
    std::function<void()> ended;
    TolmApp::endOnSignals(&signalContext, [&] {
        signalled = true;
        controller.endSession();
        if (ended)
            ended();
    });
    const auto restoreSignals = qScopeGuard([] {
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        for (const int each : TolmApp::endingSignals())
            ::sigaction(each, &standard, nullptr);
    });
    // Only the longest wait writes steady typing: the idle delay never passes between keys.
    constexpr int longestWaitMs = 15;
    for (int seed = 0; seed < 32; ++seed) {
        // Each run's file in a folder of its own, which another program may rename.
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("in%1").arg(seed)));
        open(QStringLiteral("in%1/run%1.md").arg(seed), "v0\n");
        // The data folder full for a few steps: what it would keep goes beside the document.
        std::optional<TolmFullDisk> dataFull;
        int dataFullSteps = 0;
        std::mt19937 random(seed);
        // Apart from the steps, so the runs take the same steps as without full disks.
        std::mt19937 fullDisk(seed + 1000);
        // The pauses between keys apart too: how many keys a loop takes depends on the machine's
        // speed, and a seed takes the same steps however many it took.
        std::mt19937 pauses(seed + 2000);
        // Every other run's file has a second name (in a folder of its own, which holds no claim),
        // so saves write it in place.
        if (seed % 2 == 1) {
            ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("links")));
            const QString second = dir.filePath(QStringLiteral("links/run%1.md").arg(seed));
            ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(second).constData()), 0);
        }
        // One run in three has no other program: the window's own saves alone.
        const bool alone = seed % 3 == 0;
        QSet<QString> owed{QStringLiteral("v0\n")};
        QStringList paths{path};
        int outsideSinceAgreement = 0;
        std::string trace = "seed " + std::to_string(seed) + ":";
        TolmDocumentController::CloseAnswer answer = TolmDocumentController::CloseAnswer::cancel;
        controller.prompts().closeUnsaved = [&answer](TolmDocumentObject &, QWidget *) { return answer; };
        // A conflict may only arise after another program wrote since editor and disk last agreed.
        QObject guard;
        QObject::connect(&outside->fileState(), &TolmFileState::conditionChanged, &guard, [&](Condition condition) {
            if (condition == Condition::changedOnDisk) {
                EXPECT_GT(outsideSinceAgreement, 0) << "a conflict nobody made: " << trace;
            }
        });
        bool windowOpen = true;
        for (int i = 0; i < 30 && windowOpen && !HasFailure(); ++i) {
            Step step = Step(std::uniform_int_distribution<int>(0, stepCount - 1)(random));
            if (alone && (step == writeInPlace || step == writeAndRename || step == moveAway || step == reform ||
                          step == reformTypeAutosave || step == processWrites || step == processReforms ||
                          step == undoReload || step == folderRenamed))
                step = wait;
            if (dataFull && --dataFullSteps < 0) {
                dataFull.reset();
                trace += " (data folder has room)";
            }
            trace += std::string(" ") + names[step];
            switch (step) {
            case type: {
                const QString before = document->text();
                this->type(QStringLiteral(" w%1").arg(i));
                owed.remove(before);
                owed.insert(document->text());
                break;
            }
            case save:
            case autosave: {
                // Now and then the document's disk is full as the writer types on: the autosave
                // that cannot write the file keeps the text elsewhere at once, so a kill -9 loses
                // none of it. (Only a write that is tried: a change of the file's not yet looked
                // at is asked about first.)
                if (step == autosave && fullDisk() % 4 == 0 && QFile::exists(path) && document->filePath() == path
                    && !document->isAutosaveHeld()) {
                    trace += "(document's disk full)";
                    const TolmFullDisk documentFull({QFileInfo(path).absolutePath()});
                    const QString before = document->text();
                    this->type(QStringLiteral(" d%1").arg(i));
                    owed.remove(before);
                    owed.insert(document->text());
                    const bool tried = !document->hasChangedOnDisk() && outside->fileState().condition() == Condition::fine;
                    const bool saved = document->autosave();
                    if (tried) {
                        EXPECT_FALSE(saved) << trace;
                        EXPECT_FALSE(document->unwrittenCopy().isEmpty()) << trace;
                        EXPECT_EQ(textOf(contents(document->unwrittenCopy())), document->text()) << trace;
                    }
                    break;
                }
                // Now and then the disk fills up part way through the write: the file stays as it
                // was, and the window's own failed write raises no conflict (checked above).
                const bool full = fullDisk() % 3 == 0;
                const Files::Environment environment = Files::environment();
                if (full) {
                    trace += "(disk full)";
                    Files::environment().write = [written = ssize_t(0)](int fd, const char *data, size_t size) mutable -> ssize_t {
                        if (written == 0) {
                            written = ::write(fd, data, std::min<size_t>(size, 3));
                            return written;
                        }
                        errno = ENOSPC;
                        return -1;
                    };
                }
                const QByteArray before = disk();
                if (step == save)
                    document->save();
                else
                    document->autosave();
                Files::environment() = environment;
                if (full) {
                    EXPECT_EQ(disk(), before) << trace;
                }
                break;
            }
            case writeInPlace:
            case writeAndRename:
            case processWrites: {
                owed.remove(textOf(disk()));
                // All of one length, so only the contents tell them apart.
                const QByteArray theirs = QStringLiteral("outside %1 %2\n").arg(seed, 2, 10, QChar(u'0')).arg(i, 2, 10, QChar(u'0')).toUtf8();
                const bool rename = step == writeAndRename || (step == processWrites && random() % 2 == 0);
                if (step == processWrites)
                    processWrite(theirs, rename);
                else
                    outsideWrite(theirs, rename);
                owed.insert(QString::fromUtf8(theirs));
                ++outsideSinceAgreement;
                break;
            }
            case processReforms:
                // Another process changes the form alone: no claim changes, and no conflict may follow.
                if (QFile::exists(path))
                    processWrite(reformed(), random() % 2 == 0);
                break;
            case steadyTyping: {
                // Keys keep coming, never far enough apart for the idle delay: the longest wait
                // still writes them. A crash at any moment finds one whole version of the window's
                // text in the file, not an older one than the longest wait allows.
                // (A file written in place has its old text kept in the data folder first.)
                if (!QFile::exists(path) || document->filePath() != path ||
                    outside->fileState().condition() != Condition::fine || document->isAutosaveHeld() || dataFull)
                    break;
                controller.setAutosaveLongestWaitMs(longestWaitMs);
                const QString first = textOf(disk());
                QStringList versions;
                bool written = false;
                // Keys until the write the longest wait owes is there; the bound is for failing only.
                QDeadlineTimer bound(30000);
                int key = 0;
                for (; !written && !bound.hasExpired(); ++key) {
                    const QString before = document->text();
                    this->type(QString(QChar(u'a' + key % 26)));
                    owed.remove(before);
                    owed.insert(document->text());
                    versions << document->text();
                    QTest::qWait(int(pauses() % 3));
                    // The crash: what the file holds now.
                    const QString held = textOf(disk());
                    written = versions.contains(held);
                    if (!written) {
                        EXPECT_EQ(held, first) << "torn: " << trace;
                    }
                    if (outside->fileState().condition() != Condition::fine)
                        break;
                }
                controller.setAutosaveLongestWaitMs(3600 * 1000);
                EXPECT_TRUE(written || outside->fileState().condition() != Condition::fine)
                    << "steady typing never written: " << key << " keys, the file holding "
                    << (textOf(disk()) == first ? "the text from before them" : "another text") << ": " << trace;
                break;
            }
            case signal: {
                // SIGTERM or SIGHUP at this moment: nothing is asked, and every text is in a file
                // or kept aside afterwards.
                signalled = false;
                ended = [&] {
                    EXPECT_FALSE(document->isEdited()) << trace;
                    expectNothingLost(owed, paths, false, trace);
                };
                ASSERT_EQ(::raise(random() % 2 ? SIGTERM : SIGHUP), 0);
                EXPECT_TRUE(waitUntil([&] { return signalled; })) << trace;
                ended = nullptr;
                windowOpen = false;
                break;
            }
            case conflictTyping: {
                // Keys while the bar asks: the longest wait keeps them in the conflict's "yours"
                // copy, so a kill -9 at any moment finds one whole version of them there.
                if (outside->fileState().condition() != Condition::changedOnDisk)
                    break;
                controller.setAutosaveLongestWaitMs(longestWaitMs);
                QStringList versions;
                bool kept = false;
                for (int key = 0; key < 2000 && !kept; ++key) {
                    const QString before = document->text();
                    this->type(QString(QChar(u'a' + key % 26)));
                    owed.remove(before);
                    owed.insert(document->text());
                    versions << document->text();
                    QTest::qWait(int(pauses() % 3));
                    // The kill -9: what the copy holds now.
                    kept = !document->heldCopy().isEmpty() &&
                           versions.contains(textOf(contents(document->heldCopy())));
                    if (outside->fileState().condition() != Condition::changedOnDisk)
                        break;
                }
                controller.setAutosaveLongestWaitMs(3600 * 1000);
                EXPECT_TRUE(kept || outside->fileState().condition() != Condition::changedOnDisk)
                    << "typing in a conflict never kept: " << trace;
                break;
            }
            case untitledKilled: {
                // An untitled window beside it: its keys reach the unsaved texts on the longest
                // wait, and a kill -9 at any moment finds one whole version there. Closed
                // deliberately, its copy goes. (Its texts live in the data folder alone.)
                if (dataFull)
                    break;
                TolmDocumentObject *untitled = controller.newDocument(true);
                controller.setAutosaveLongestWaitMs(longestWaitMs);
                QStringList versions;
                bool kept = false;
                for (int key = 0; key < 2000 && !kept; ++key) {
                    untitled->setText(untitled->text() + QChar(u'a' + key % 26));
                    versions << untitled->text();
                    QTest::qWait(int(pauses() % 3));
                    kept = !untitled->untitledCopy().isEmpty() &&
                           versions.contains(textOf(contents(untitled->untitledCopy())));
                }
                controller.setAutosaveLongestWaitMs(3600 * 1000);
                EXPECT_TRUE(kept) << "untitled typing never kept: " << trace;
                const QString copy = untitled->untitledCopy();
                answer = TolmDocumentController::CloseAnswer::dontSave;
                EXPECT_TRUE(controller.closeDocument(untitled)) << trace;
                EXPECT_FALSE(QFile::exists(copy)) << trace;
                break;
            }
            case undoReload: {
                // Another program's version taken over silently, then undone: autosave writes the
                // writer's text over it, so it must be kept aside first.
                if (!QFile::exists(path) || document->filePath() != path || document->isEdited() ||
                    outside->fileState().condition() != Condition::fine)
                    break;
                owed.remove(textOf(disk()));
                const QByteArray theirs = QStringLiteral("undone %1 %2\n").arg(seed).arg(i).toUtf8();
                outsideWrite(theirs, false);
                owed.insert(QString::fromUtf8(theirs));
                ++outsideSinceAgreement;
                if (!waitUntil([&] { return document->text() == QString::fromUtf8(theirs); }, 2000))
                    break; // a question instead: the bar's steps take it from here
                if (textView->undoActionName() != TolmOutsideChanges::reloadAction)
                    break;
                textView->performUndo();
                owed.insert(document->text());
                document->autosave();
                break;
            }
            case fullDiskEnds: {
                // The session ends while the document's disk and the support folder's are full:
                // what cannot go to its file or the support folder goes elsewhere.
                const TolmFullDisk full({dir.path(), *VarneSupportDirectory::varneFolder()});
                const TolmSessionEnd::Report report = controller.endSession();
                EXPECT_TRUE(report.allKept()) << trace;
                EXPECT_FALSE(document->isEdited()) << trace;
                expectNothingLost(owed, paths, false, trace);
                windowOpen = false;
                break;
            }
            case folderRenamed: {
                // Another program renames the folder holding the file: no event for the file itself.
                const QString folder = QFileInfo(path).absolutePath();
                if (!QFile::exists(path) || folder == QFileInfo(dir.path()).absoluteFilePath())
                    break;
                const QString to = dir.filePath(QStringLiteral("in%1-renamed%2").arg(seed).arg(i));
                ASSERT_EQ(::rename(QFile::encodeName(folder).constData(), QFile::encodeName(to).constData()), 0);
                path = to + u'/' + QFileInfo(path).fileName();
                paths.append(path);
                // The window follows it, so autosave goes on writing it.
                EXPECT_TRUE(waitUntil([&] { return document->filePath() == path; }, 2000)) << trace;
                break;
            }
            case dataFolderFull:
                if (!dataFull) {
                    dataFull.emplace(QStringList{*VarneSupportDirectory::varneFolder()});
                    dataFullSteps = std::uniform_int_distribution<int>(1, 6)(random);
                }
                break;
            case moveAway: {
                if (!QFile::exists(path))
                    break;
                const QString to = QFileInfo(path).dir().filePath(QStringLiteral("run%1-moved%2.md").arg(seed).arg(i));
                ASSERT_EQ(::rename(QFile::encodeName(path).constData(), QFile::encodeName(to).constData()), 0);
                path = to;
                paths.append(to);
                break;
            }
            case wait: QTest::qWait(std::uniform_int_distribution<int>(0, 25)(random)); break;
            case reload:
                if (QAbstractButton *button = bar()->button(QStringLiteral("Reload")))
                    button->click();
                break;
            case keepMine:
                if (QAbstractButton *button = bar()->button(QStringLiteral("Keep mine")))
                    button->click();
                break;
            case close: {
                const bool held = document->isAutosaveHeld() && document->isEdited();
                answer = std::uniform_int_distribution<int>(0, 1)(random) ? TolmDocumentController::CloseAnswer::save
                                                                          : TolmDocumentController::CloseAnswer::cancel;
                trace += answer == TolmDocumentController::CloseAnswer::save ? "(save)" : "(cancel)";
                QPointer<TolmDocumentWindow> shown(window);
                windowOpen = !window->close();
                if (held && answer == TolmDocumentController::CloseAnswer::cancel) {
                    EXPECT_TRUE(windowOpen) << trace;
                }
                if (!windowOpen) {
                    // Whatever the window held went somewhere first.
                    expectNothingLost(owed, paths, false, trace);
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    EXPECT_FALSE(shown) << trace;
                }
                break;
            }
            case reform:
                // The same text in another form: no claim changes, and no conflict may follow.
                if (QFile::exists(path))
                    reformFile(std::uniform_int_distribution<int>(0, 1)(random) == 1);
                break;
            case reformTypeAutosave: {
                // Autosave never stops silently: with nothing asked of the writer, edits reach the
                // file after a change of its form too.
                // (Only where the window and this test agree on the file: a move may still be on its way.)
                if (!QFile::exists(path) || document->filePath() != path ||
                    outside->fileState().condition() != Condition::fine || dataFull)
                    break;
                reformFile(std::uniform_int_distribution<int>(0, 1)(random) == 1);
                // Once the window has looked, the file is either known again or a question is up.
                EXPECT_TRUE(waitUntil([&] {
                    return outside->fileState().condition() != Condition::fine || !document->hasChangedOnDisk();
                }, 2000)) << trace;
                if (outside->fileState().condition() != Condition::fine)
                    break;
                const QString before = document->text();
                this->type(QStringLiteral(" a%1").arg(i));
                owed.remove(before);
                owed.insert(document->text());
                EXPECT_TRUE(document->autosave()) << trace;
                EXPECT_EQ(textOf(disk()), document->text()) << trace;
                break;
            }
            case sessionEnds:
                // A signal or a logout: nothing is asked, and every text is in a file afterwards.
                controller.endSession();
                EXPECT_FALSE(document->isEdited()) << trace;
                expectNothingLost(owed, paths, false, trace);
                windowOpen = false;
                break;
            case stepCount: break;
            }
            if (!windowOpen)
                break;
            expectNothingLost(owed, paths, true, trace);
            if (document->text() == textOf(disk()))
                outsideSinceAgreement = 0;
        }
        if (windowOpen) {
            QTest::qWait(80);
            expectNothingLost(owed, paths, true, trace);
            if (alone) {
                EXPECT_TRUE(copies().isEmpty()) << trace;
            }
        }
        // Pruning never had to drop a copy in these runs.
        EXPECT_LT(copies().size(), TolmConflictCopies::maximumCopies) << trace;
        dataFull.reset();
        controller.prompts().closeUnsaved = closeWithoutSaving;
        controller.closeAll();
        if (HasFailure())
            break;
    }
}

// A real tolm process gets keys from the X server while kill -9, SIGTERM or SIGHUP come at a
// random moment. Its autosave waits are set so only the longest wait writes steady typing. The
// file always holds one whole version the window had; it holds typed text before the end comes,
// and a signal's save leaves it no older than it was.
TEST(TolmRealProcess, SteadyTypingSurvivesKillAndSignals)
{
    const QString tolm = QCoreApplication::applicationDirPath() + QStringLiteral("/tolm");
    if (!TestSupport::RealWindowSession::canRun(tolm, {QStringLiteral("xdotool")}))
        GTEST_SKIP() << "needs the tolm program beside the tests, Xvfb and xdotool";
    // An X server of its own, so the keys reach no other program's windows.
    TestSupport::RealWindowSession x;
    ASSERT_TRUE(x.start());
    // The idle delay never passes; the longest wait is short.
    x.environment.insert(QStringLiteral("TOLM_AUTOSAVE_MS"), QStringLiteral("3600000,150"));
    const QString path = x.path(QStringLiteral("steady.md"));
    ASSERT_TRUE(TestSupport::writeFile(path, "start\n"));
    const auto bytes = [&] { return TestSupport::readFile(path); };
    const auto disk = [&] {
        const auto read = TolmDocument::fromContents(bytes());
        return read ? read->text : QString();
    };

    std::mt19937 random(65);
    const int ends[] = {SIGKILL, SIGTERM, SIGHUP};
    for (int round = 0; round < 6; ++round) {
        const int end = ends[round % 3];
        SCOPED_TRACE("round " + std::to_string(round) + ", signal " + std::to_string(end));
        const QString start = disk();
        QProcess &app = x.app;
        const QString window = x.startApp(tolm, {path});
        ASSERT_FALSE(window.isEmpty()) << app.readAllStandardError().toStdString() << x.lastError.toStdString();
        x.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+End")});
        // A few keys, written by the longest wait once they stop.
        QString first;
        for (int word = 0; word < 6; ++word)
            first += QStringLiteral("r%1a%2 ").arg(round).arg(word);
        x.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), first});
        EXPECT_TRUE(TestSupport::waitUntil([&] { return disk() == start + first; }, 30000));
        // Every other round another process changes the line endings alone: autosave goes on,
        // in the file's new form.
        const QString written = disk();
        const bool reform = round % 2 == 1;
        const bool crlf = bytes().contains("\r\n") != reform;
        if (reform) {
            x.run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"),
                                              crlf ? QStringLiteral("sed -i '$!s/$/\\r/' \"$1\"")
                                                   : QStringLiteral("sed -i 's/\\r$//' \"$1\""),
                                              QStringLiteral("sh"), path});
            ASSERT_EQ(bytes().contains("\r\n"), crlf);
        }
        QString typed;
        for (int word = 0; word < 60; ++word)
            typed += QStringLiteral("r%1w%2 ").arg(round).arg(word);
        QProcess keys;
        keys.setProcessEnvironment(x.environment);
        keys.start(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), typed});
        ASSERT_TRUE(keys.waitForStarted(10000));
        // While the keys keep coming, the longest wait writes them.
        EXPECT_TRUE(TestSupport::waitUntil([&] { return disk() != written; }, 30000));
        QTest::qWait(int(random() % 300));
        const QString before = disk();
        ::kill(pid_t(app.processId()), end);
        EXPECT_TRUE(app.waitForFinished(30000));
        keys.kill();
        keys.waitForFinished(10000);
        if (end != SIGKILL) {
            // Nothing was asked: the program ended by itself.
            EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(app.exitCode(), 0);
        }
        const QString after = disk();
        // One whole version the window had: the text it started from and a part of the keys.
        ASSERT_TRUE(after.startsWith(written)) << after.toStdString();
        EXPECT_TRUE(typed.startsWith(after.sliced(written.size()))) << after.toStdString();
        EXPECT_GT(after.size(), written.size());
        EXPECT_TRUE(after.startsWith(before)) << before.toStdString() << "\n" << after.toStdString();
        EXPECT_EQ(bytes().contains("\r\n"), crlf);
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(10000);
        }
    }
}
