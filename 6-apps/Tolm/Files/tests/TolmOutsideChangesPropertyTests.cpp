#include "TolmOutsideChangesFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <random>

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

    // Another program writes the file's text in another form: line endings and byte-order mark
    // toggled.
    void reformFile(bool rename)
    {
        QByteArray bytes = disk();
        bytes = bytes.contains("\r\n") ? bytes.replace("\r\n", "\n") : bytes.replace("\n", "\r\n");
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        else
            bytes.prepend("\xEF\xBB\xBF");
        outsideWrite(bytes, rename);
    }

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
        for (const QFileInfo &file : QDir(dir.path()).entryInfoList(QDir::Files))
            homes.insert(textOf(contents(file.filePath())));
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
        sessionEnds, stepCount
    };
    const char *names[] = {"type", "save", "autosave", "write", "rename over", "move", "wait", "reload", "keep mine", "close",
                           "reform", "reform+type+autosave", "session ends"};
    for (int seed = 0; seed < 32; ++seed) {
        open(QStringLiteral("run%1.md").arg(seed), "v0\n");
        std::mt19937 random(seed);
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
                          step == reformTypeAutosave))
                step = wait;
            trace += std::string(" ") + names[step];
            switch (step) {
            case type: {
                const QString before = document->text();
                this->type(QStringLiteral(" w%1").arg(i));
                owed.remove(before);
                owed.insert(document->text());
                break;
            }
            case save: document->save(); break;
            case autosave: document->autosave(); break;
            case writeInPlace:
            case writeAndRename: {
                owed.remove(textOf(disk()));
                // All of one length, so only the contents tell them apart.
                const QByteArray theirs = QStringLiteral("outside %1 %2\n").arg(seed, 2, 10, QChar(u'0')).arg(i, 2, 10, QChar(u'0')).toUtf8();
                outsideWrite(theirs, step == writeAndRename);
                owed.insert(QString::fromUtf8(theirs));
                ++outsideSinceAgreement;
                break;
            }
            case moveAway: {
                if (!QFile::exists(path))
                    break;
                const QString to = dir.filePath(QStringLiteral("run%1-moved%2.md").arg(seed).arg(i));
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
                    outside->fileState().condition() != Condition::fine)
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
        controller.prompts().closeUnsaved = closeWithoutSaving;
        controller.closeAll();
        if (HasFailure())
            break;
    }
}
