#include "Tolm/Files/TolmConflictCopies.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/Files/TolmFileState.h"
#include "Tolm/Files/TolmSaveFormat.h"
#include "Tolm/Files/TolmUnfinishedWrites.h"
#include "Tolm/Files/TolmOpenableTypes.h"
#include "Tolm/Files/TolmOutsideChanges.h"
#include "Tolm/Files/TolmSessionEnd.h"
#include "TolmFullDisk.h"
#include "SmallDisk.h"

#include "Platform/Files.h"
#include "Platform/UserDefaults.h"
#include "TestSupport.h"
#include "VarneCore/Support/VarneSupportDirectory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class TolmDocumentControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::standard().remove(TolmDocumentController::recentDocumentsKey);
        auto &prompts = controller.prompts();
        prompts.closeUnsaved = [this](TolmDocumentObject &document, QWidget *) {
            closePrompts << document.displayName();
            return closeAnswer;
        };
        prompts.saveOverChangedFile = [this](TolmDocumentObject &, QWidget *) {
            ++changedPrompts;
            return saveOverChanged;
        };
        prompts.saveLocation = [this](TolmDocumentObject &, QWidget *) { return saveLocation; };
        prompts.presentError = [this](const QString &message, QWidget *) { errors << message; };
    }
    void TearDown() override { UserDefaults::standard().remove(TolmDocumentController::recentDocumentsKey); }

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    TolmDocumentController controller;
    TolmDocumentController::CloseAnswer closeAnswer = TolmDocumentController::CloseAnswer::cancel;
    QStringList closePrompts;
    int changedPrompts = 0;
    bool saveOverChanged = false;
    std::optional<QString> saveLocation;
    QStringList errors;
};

} // namespace

TEST_F(TolmDocumentControllerTest, RecentDocumentsAreNewestFirstAndAtMostTen)
{
    QStringList paths;
    for (int i = 0; i < 12; ++i)
        paths << write(QStringLiteral("note%1.md").arg(i), "text");
    for (const QString &path : paths)
        ASSERT_TRUE(controller.openDocument(path, false).has_value());
    QStringList expected;
    for (int i = 11; i >= 2; --i)
        expected << paths[i];
    EXPECT_EQ(controller.recentDocumentPaths(), expected);
    // Stored as the platform's list under its key.
    EXPECT_EQ(UserDefaults::standard().arrayValue(TolmDocumentController::recentDocumentsKey)->size(), 10);

    // Opening one again (already open) does not add it twice; noting it moves it to the front.
    controller.noteNewRecentDocument(paths[5]);
    EXPECT_EQ(controller.recentDocumentPaths().first(), paths[5]);
    EXPECT_EQ(controller.recentDocumentPaths().count(paths[5]), 1);
    EXPECT_EQ(controller.recentDocumentPaths().size(), 10);
}

TEST_F(TolmDocumentControllerTest, AnOpenFileIsFoundAgainUnderAnotherSpelling)
{
    const QString path = write(QStringLiteral("a.md"), "# A\n");
    auto first = controller.openDocument(path, false);
    ASSERT_TRUE(first.has_value());
    auto again = controller.openDocument(dir.path() + QStringLiteral("/./sub/../a.md"), false);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*first, *again);
    EXPECT_EQ(controller.documents().size(), 1);
    EXPECT_EQ((*first)->displayName(), QStringLiteral("a.md"));
    EXPECT_EQ((*first)->fileType(), TolmSaveFormat::markdownType);
    auto text = controller.openDocument(write(QStringLiteral("b.txt"), "b"), false);
    EXPECT_EQ((*text)->fileType(), TolmSaveFormat::plainTextType);
}

TEST_F(TolmDocumentControllerTest, ClosingAnEditedUntitledDocumentAsksFirst)
{
    TolmDocumentObject *untouched = controller.newDocument(false);
    EXPECT_EQ(untouched->displayName(), QStringLiteral("Untitled"));
    EXPECT_TRUE(controller.closeDocument(untouched));
    EXPECT_TRUE(closePrompts.isEmpty()); // nothing to lose, nothing asked

    TolmDocumentObject *draft = controller.newDocument(false);
    TolmDocumentObject *second = controller.newDocument(false);
    EXPECT_EQ(draft->displayName(), QStringLiteral("Untitled"));
    EXPECT_EQ(second->displayName(), QStringLiteral("Untitled 2"));
    draft->setText(QStringLiteral("A first line\n"));

    closeAnswer = TolmDocumentController::CloseAnswer::cancel;
    EXPECT_FALSE(controller.closeDocument(draft));
    EXPECT_EQ(closePrompts, QStringList{QStringLiteral("Untitled")});
    EXPECT_TRUE(controller.documents().contains(draft));

    // Save… with the save dialog cancelled keeps the document open.
    closeAnswer = TolmDocumentController::CloseAnswer::save;
    saveLocation.reset();
    EXPECT_FALSE(controller.closeDocument(draft));
    EXPECT_TRUE(controller.documents().contains(draft));

    // Save… to a place writes the file (the extension follows the type) and closes.
    saveLocation = dir.filePath(QStringLiteral("Draft"));
    EXPECT_TRUE(controller.closeDocument(draft));
    EXPECT_FALSE(controller.documents().contains(draft));
    EXPECT_EQ(read(dir.filePath(QStringLiteral("Draft.md"))), QByteArray("A first line\n"));
    EXPECT_EQ(controller.recentDocumentPaths().first(), dir.filePath(QStringLiteral("Draft.md")));

    second->setText(QStringLiteral("gone"));
    closeAnswer = TolmDocumentController::CloseAnswer::dontSave;
    EXPECT_TRUE(controller.closeDocument(second));
    EXPECT_TRUE(controller.documents().isEmpty());
}

TEST_F(TolmDocumentControllerTest, ClosingAnEditedTitledDocumentSavesItInPlace)
{
    const QString path = write(QStringLiteral("kept.md"), "old\n");
    TolmDocumentObject *document = *controller.openDocument(path, false);
    document->setText(QStringLiteral("new\n"));
    EXPECT_TRUE(controller.closeDocument(document));
    EXPECT_TRUE(closePrompts.isEmpty());
    EXPECT_EQ(read(path), QByteArray("new\n"));
}

TEST_F(TolmDocumentControllerTest, SavingOverAFileChangedOnDiskAsksAndAutosaveNeverDoes)
{
    const QString path = write(QStringLiteral("shared.md"), "mine\n");
    TolmDocumentObject *document = *controller.openDocument(path, false);
    document->setText(QStringLiteral("mine, edited\n"));
    EXPECT_FALSE(document->hasChangedOnDisk());

    write(QStringLiteral("shared.md"), "theirs, much longer\n");
    EXPECT_TRUE(document->hasChangedOnDisk());
    EXPECT_FALSE(document->autosave());
    EXPECT_EQ(changedPrompts, 0);
    EXPECT_EQ(read(path), QByteArray("theirs, much longer\n"));

    saveOverChanged = false;
    EXPECT_EQ(document->save(), TolmDocumentObject::SaveResult::cancelled);
    EXPECT_EQ(changedPrompts, 1);
    EXPECT_EQ(read(path), QByteArray("theirs, much longer\n"));

    saveOverChanged = true;
    EXPECT_EQ(document->save(), TolmDocumentObject::SaveResult::saved);
    EXPECT_EQ(read(path), QByteArray("mine, edited\n"));
    EXPECT_FALSE(document->hasChangedOnDisk());

    // The same bytes written again by someone else are no change.
    write(QStringLiteral("shared.md"), "mine, edited\n");
    EXPECT_FALSE(document->hasChangedOnDisk());
}

TEST_F(TolmDocumentControllerTest, TitledDocumentsAutosaveAfterAnIdleDelay)
{
    controller.setAutosaveDelayMs(20);
    const QString path = write(QStringLiteral("auto.md"), "a\n");
    TolmDocumentObject *document = *controller.openDocument(path, false);
    document->setText(QStringLiteral("a\nb\n"));
    EXPECT_TRUE(document->isEdited());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !document->isEdited(); }));
    EXPECT_EQ(read(path), QByteArray("a\nb\n"));

    // Untitled documents are kept in the support folder's unsaved texts, and stay unsaved.
    TolmDocumentObject *untitled = controller.newDocument(false);
    untitled->setText(QStringLiteral("draft"));
    EXPECT_TRUE(untitled->autosave());
    EXPECT_TRUE(untitled->untitledCopy().startsWith(*TolmDocumentController::unsavedFolder()));
    EXPECT_TRUE(untitled->isEdited());
}

TEST_F(TolmDocumentControllerTest, EverySaveAndAutosaveIsNoted)
{
    int noted = 0;
    QObject::connect(&controller, &TolmDocumentController::documentAboutToWrite, [&] { ++noted; });
    const QString path = write(QStringLiteral("noted.md"), "a\n");
    TolmDocumentObject *document = *controller.openDocument(path, false);
    document->setText(QStringLiteral("b\n"));
    EXPECT_EQ(document->save(), TolmDocumentObject::SaveResult::saved);
    document->setText(QStringLiteral("c\n"));
    EXPECT_TRUE(document->autosave());
    EXPECT_EQ(noted, 2);
    EXPECT_EQ(read(path), QByteArray("c\n"));
}

TEST_F(TolmDocumentControllerTest, AFailedSaveIsReported)
{
    const QString path = write(QStringLiteral("locked.md"), "a\n");
    TolmDocumentObject *document = *controller.openDocument(path, false);
    document->setText(QStringLiteral("b\n"));
    // The folder disappears under the document: the save cannot go through.
    QTemporaryDir other;
    const QString gone = other.filePath(QStringLiteral("sub/x.md"));
    EXPECT_EQ(document->saveAs(gone), TolmDocumentObject::SaveResult::failed);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("\u201Clocked.md\u201D could not be saved")));
    EXPECT_TRUE(document->isEdited());
    EXPECT_EQ(document->filePath(), path);
}

namespace {
// Files::environment() for one test.
struct FileEnvironment
{
    Files::Environment saved = Files::environment();
    ~FileEnvironment() { Files::environment() = saved; }
};
} // namespace

TEST_F(TolmDocumentControllerTest, SteadyTypingIsWrittenNoLaterThanTheLongestWait)
{
    // The idle delay never passes while the writer types; the longest wait still does.
    controller.setAutosaveDelayMs(3600 * 1000);
    controller.setAutosaveLongestWaitMs(30);
    const QString path = write(QStringLiteral("steady.md"), "a\n");
    TolmDocumentObject *document = *controller.openDocument(path, false);
    QString text = QStringLiteral("a\n");
    // A key on every turn of the event loop until the file holds some of it.
    const bool written = TestSupport::waitUntil([&] {
        text += u'x';
        document->setText(text);
        return read(path) != "a\n";
    });
    ASSERT_TRUE(written);
    EXPECT_TRUE(read(path).startsWith("a\nx"));
    EXPECT_TRUE(text.startsWith(QString::fromUtf8(read(path))));
}

TEST_F(TolmDocumentControllerTest, AShorterLongestWaitHoldsForTypingAlreadyWaiting)
{
    // Typing began under a long wait; the shorter one set meanwhile still writes it, though
    // later keys never restart the wait.
    controller.setAutosaveDelayMs(3600 * 1000);
    controller.setAutosaveLongestWaitMs(3600 * 1000);
    const QString path = write(QStringLiteral("shortened.md"), "a\n");
    TolmDocumentObject *document = *controller.openDocument(path, false);
    QString text = QStringLiteral("a\nx");
    document->setText(text);
    controller.setAutosaveLongestWaitMs(30);
    int keys = 0;
    const bool written = TestSupport::waitUntil([&] {
        text += u'x';
        ++keys;
        document->setText(text);
        return read(path) != "a\n";
    });
    ASSERT_TRUE(written) << keys << " keys, the file still holding the text from before them";
    EXPECT_TRUE(text.startsWith(QString::fromUtf8(read(path))));
}

TEST_F(TolmDocumentControllerTest, AFailedAutosaveIsToldOnceWithTheSystemsReasonAndRetried)
{
    FileEnvironment restore;
    controller.setAutosaveDelayMs(0);
    controller.setAutosaveRetryMs(5);
    const QString path = write(QStringLiteral("full.md"), "a\n");
    TolmDocumentObject *document = *controller.openDocument(path, false);
    QStringList told;
    QObject::connect(document, &TolmDocumentObject::autosaveFailureChanged,
                     [&](const QString &message) { told << message; });
    int attempts = 0;
    Files::environment().write = [&](int, const char *, size_t) -> ssize_t {
        ++attempts;
        errno = ENOSPC;
        return -1;
    };
    document->setText(QStringLiteral("b\n"));
    // Tried again by itself, told once.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return attempts >= 3; }));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains(QStringLiteral("\u201Cfull.md\u201D")));
    EXPECT_TRUE(told.first().contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << told.first().toStdString();
    EXPECT_TRUE(errors.isEmpty()); // no dialog for an autosave
    EXPECT_TRUE(document->isEdited());
    EXPECT_EQ(document->unsavedMark(), QStringLiteral(" \u2014 Edited"));
    EXPECT_EQ(read(path), QByteArray("a\n"));

    // The next edit tries at once; another reason is told too.
    Files::environment().write = [&](int, const char *, size_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
    document->setText(QStringLiteral("bc\n"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return told.size() == 2; }));
    EXPECT_TRUE(told.last().contains(QString::fromLocal8Bit(std::strerror(EIO))));

    // Once the reason is gone the text reaches the file and the mark goes.
    Files::environment() = restore.saved;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !document->isEdited(); }));
    EXPECT_EQ(read(path), QByteArray("bc\n"));
    EXPECT_EQ(told.last(), QString());
    EXPECT_EQ(document->unsavedMark(), QString());
}

TEST_F(TolmDocumentControllerTest, AFileThatCannotBeReadIsNamedAsSuch)
{
    FileEnvironment restore;
    const QString path = write(QStringLiteral("closed.md"), "a\n");
    const QString other = write(QStringLiteral("other.md"), "o\n");
    TolmDocumentObject *document = *controller.openDocument(path, false);
    document->setText(QStringLiteral("mine\n"));
    // Tests run as root, who reads every file: the refusal comes through the environment.
    const QByteArray closed = QFile::encodeName(path), closedOther = QFile::encodeName(other);
    Files::environment().open = [&](const QByteArray &file, int flags) {
        if (file == closed || file == closedOther) {
            errno = EACCES;
            return -1;
        }
        return ::open(file.constData(), flags);
    };
    EXPECT_EQ(document->save(), TolmDocumentObject::SaveResult::failed);
    EXPECT_EQ(changedPrompts, 0); // not "changed by another application"
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("can no longer be read")));
    EXPECT_TRUE(errors.first().contains(QString::fromLocal8Bit(std::strerror(EACCES))));
    EXPECT_EQ(read(path), QByteArray("a\n"));
    EXPECT_TRUE(document->isEdited());

    // Opening names the permission.
    const auto opened = controller.openDocument(other, false);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, TolmDocument::Error::noPermission);
    EXPECT_TRUE(opened.error().message().contains(QStringLiteral("permission")));
}

// The session's last save of a file written in place (here: another hard link) notes the write
// while it runs, as the window's own saves do, so a kill half way is named at the next open.
TEST_F(TolmDocumentControllerTest, ASessionEndWriteInPlaceIsNotedWhileItRuns)
{
    FileEnvironment restore;
    const QString path = write(QStringLiteral("linked.md"), "old\n");
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(path + QStringLiteral(".link")).constData()), 0);
    TolmSessionEnd::Snapshot snapshot;
    snapshot.document = TolmDocument{QStringLiteral("new text\n")};
    snapshot.filePath = path;
    snapshot.name = QStringLiteral("linked.md");
    snapshot.diskDigest = TolmDocument::digest(QByteArrayView("old\n"));
    snapshot.edited = true;
    std::optional<QString> notedCopy;
    Files::environment().write = [&](int fd, const char *data, size_t size) -> ssize_t {
        // What an open after a kill at this moment would be told.
        if (!notedCopy)
            notedCopy = TolmUnfinishedWrites::damagedFileCopy(path, "cut", TolmDocumentObject::previousVersionsFolder());
        return ::write(fd, data, size);
    };
    EXPECT_TRUE(TolmSessionEnd::keep(snapshot, QDateTime::currentDateTime()).inFile);
    EXPECT_EQ(read(path), QByteArray("new text\n"));
    ASSERT_TRUE(notedCopy.has_value());
    EXPECT_EQ(read(*notedCopy), QByteArray("old\n"));
}

TEST_F(TolmDocumentControllerTest, EndingTheSessionAsksNothingAndKeepsEveryText)
{
    controller.setAutosaveDelayMs(3600 * 1000);
    const QString titledPath = write(QStringLiteral("titled.md"), "t\n");
    const QString heldPath = write(QStringLiteral("held.md"), "h\n");
    TolmDocumentObject *titled = *controller.openDocument(titledPath, false);
    TolmDocumentObject *held = *controller.openDocument(heldPath, false);
    TolmDocumentObject *untitled = controller.newDocument(false);
    titled->setText(QStringLiteral("t edited\n"));
    held->setText(QStringLiteral("h mine\n"));
    held->setAutosaveHeld(true); // a question about the file is open
    untitled->setText(QStringLiteral("draft only here\n"));

    const QStringList kept = controller.endSession().asidePaths();
    EXPECT_TRUE(closePrompts.isEmpty());
    EXPECT_EQ(changedPrompts, 0);
    EXPECT_EQ(read(titledPath), QByteArray("t edited\n"));
    EXPECT_EQ(read(heldPath), QByteArray("h\n")); // not written over while the question is open
    ASSERT_EQ(kept.size(), 2);
    QByteArrayList keptTexts;
    for (const QString &path : kept)
        keptTexts << read(path);
    EXPECT_TRUE(keptTexts.contains("h mine\n"));
    EXPECT_TRUE(keptTexts.contains("draft only here\n"));
    // The untitled text is named on the next start: it leads the recent documents.
    const QString draft = kept[keptTexts.indexOf("draft only here\n")];
    EXPECT_TRUE(draft.startsWith(*TolmDocumentController::unsavedFolder()));
    EXPECT_EQ(controller.recentDocumentPaths().value(0), draft);
    for (TolmDocumentObject *document : {titled, held, untitled})
        EXPECT_FALSE(document->isEdited());
    // Closing afterwards asks nothing either.
    EXPECT_TRUE(controller.closeAll());
    EXPECT_TRUE(closePrompts.isEmpty());
}

TEST_F(TolmDocumentControllerTest, AHardLinkedFileIsSavedInPlaceWithItsOldTextKeptFirst)
{
    const QString path = write(QStringLiteral("linked.md"), "old\n");
    const QString other = dir.filePath(QStringLiteral("elsewhere.md"));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    TolmDocumentObject *document = *controller.openDocument(path, false);
    document->setText(QStringLiteral("new\n"));
    ASSERT_EQ(document->save(), TolmDocumentObject::SaveResult::saved);
    EXPECT_EQ(read(other), QByteArray("new\n")); // still one file under two names
    const QStringList kept = TolmConflictCopies::copies(path, TolmDocumentObject::previousVersionsFolder());
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(read(kept.first()), QByteArray("old\n"));
}

// The data folder on a full disk: the old contents of a file written in place are kept in the
// next place that works (beside it here) before its first byte changes, the save goes through,
// and no copy is left behind; when no place takes them, the save fails, says why, and the file
// is as it was.
TEST_F(TolmDocumentControllerTest, AHardLinkedFileIsSavedWhileTheDataFolderIsFull)
{
    const QString path = write(QStringLiteral("linked.md"), "old\n");
    const QString other = dir.filePath(QStringLiteral("elsewhere.md"));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    TolmDocumentObject *document = *controller.openDocument(path, false);
    const SmallDisk full(*VarneSupportDirectory::varneFolder(), SmallDisk::State::full);
    if (!full.skipReason().isEmpty())
        GTEST_SKIP() << full.skipReason().toStdString();
    // The copies of the old contents lying about when the file itself is first written.
    std::optional<QStringList> keptAtWrite;
    const auto plainWrite = Files::environment().write;
    const auto restore = qScopeGuard([&] { Files::environment().write = plainWrite; });
    const QString canonical = QFileInfo(path).canonicalFilePath();
    Files::environment().write = [&](int fd, const char *data, size_t size) -> ssize_t {
        if (!keptAtWrite && QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd)) == canonical) {
            keptAtWrite.emplace();
            for (const QFileInfo &file : QDir(dir.path()).entryInfoList(QDir::Files)) {
                if (file.filePath() != path && file.filePath() != other && read(file.filePath()) == "old\n")
                    *keptAtWrite << file.filePath();
            }
        }
        return plainWrite(fd, data, size);
    };

    document->setText(QStringLiteral("new\n"));
    ASSERT_EQ(document->save(), TolmDocumentObject::SaveResult::saved) << errors.value(0).toStdString();
    EXPECT_EQ(read(other), "new\n"); // still one file under two names
    ASSERT_TRUE(keptAtWrite);
    ASSERT_EQ(keptAtWrite->size(), 1);
    EXPECT_FALSE(QFileInfo::exists(keptAtWrite->first()));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    {
        const TolmFullDisk nowhere(TolmSessionEnd::fallbackFolders(path));
        document->setText(QStringLiteral("newer\n"));
        EXPECT_EQ(document->save(), TolmDocumentObject::SaveResult::failed);
    }
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("could not be kept aside"))) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << errors[0].toStdString();
    EXPECT_EQ(read(path), "new\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

// A write in place with the data folder full, killed half way: the note of the write goes where
// the old contents went (beside the file here), so the next open names that copy; a write that
// finishes leaves no note behind.
TEST_F(TolmDocumentControllerTest, AWriteInPlaceCutShortIsNamedWhenTheDataFolderIsFull)
{
    const QString path = write(QStringLiteral("linked.md"), "old\n");
    const QString other = dir.filePath(QStringLiteral("elsewhere.md"));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    TolmDocumentObject *document = *controller.openDocument(path, false);
    const SmallDisk full(*VarneSupportDirectory::varneFolder(), SmallDisk::State::full);
    if (!full.skipReason().isEmpty())
        GTEST_SKIP() << full.skipReason().toStdString();
    std::optional<std::optional<QString>> noted;
    QByteArray notedBytes;
    const auto plainWrite = Files::environment().write;
    const auto restore = qScopeGuard([&] { Files::environment().write = plainWrite; });
    const QString canonical = QFileInfo(path).canonicalFilePath();
    Files::environment().write = [&](int fd, const char *data, size_t size) -> ssize_t {
        // What an open after a kill at this moment would be told.
        if (!noted && QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd)) == canonical) {
            noted = TolmUnfinishedWrites::damagedFileCopy(path, "cut", TolmDocumentObject::previousVersionsFolder());
            if (*noted)
                notedBytes = read(**noted);
        }
        return plainWrite(fd, data, size);
    };
    document->setText(QStringLiteral("new\n"));
    ASSERT_EQ(document->save(), TolmDocumentObject::SaveResult::saved) << errors.value(0).toStdString();
    ASSERT_TRUE(noted);
    ASSERT_TRUE(noted->has_value());
    EXPECT_TRUE((*noted)->startsWith(dir.path() + u'/')) << (*noted)->toStdString();
    EXPECT_EQ(notedBytes, "old\n");
    // Written whole: nothing is named, and nothing is left beside the file.
    EXPECT_EQ(TolmUnfinishedWrites::damagedFileCopy(path, "new\n", TolmDocumentObject::previousVersionsFolder()),
              std::nullopt);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Save As onto a file another window has open: the question says so first; that window's text
// is kept among the file's other versions, and it closes, so two windows never share one file.
TEST_F(TolmDocumentControllerTest, SaveAsOntoAFileOpenInAnotherWindowKeepsThatWindowsText)
{
    const QString a = write(QStringLiteral("a.md"), "a\n");
    const QString b = write(QStringLiteral("b.md"), "b\n");
    TolmDocumentObject *first = *controller.openDocument(a, false);
    TolmDocumentObject *second = *controller.openDocument(b, false);
    second->setText(QStringLiteral("typing in b\n"));
    ASSERT_TRUE(second->autosave());
    first->setText(QStringLiteral("a's text\n"));

    const TolmDocumentController::ReplaceQuestion asked = TolmDocumentController::replaceQuestion(b, true);
    EXPECT_TRUE(asked.text.contains(QStringLiteral("\u201Cb.md\u201D is open in another window")))
        << asked.text.toStdString();
    EXPECT_FALSE(TolmDocumentController::replaceQuestion(b, false).text.contains(QStringLiteral("another window")));

    ASSERT_EQ(first->saveAs(b), TolmDocumentObject::SaveResult::saved) << errors.value(0).toStdString();
    EXPECT_EQ(read(b), "a's text\n");
    EXPECT_EQ(first->filePath(), b);
    EXPECT_EQ(controller.documents(), QList<TolmDocumentObject *>{first});
    const QStringList kept = TolmConflictCopies::copies(b, TolmOutsideChanges::conflictCopiesFolder());
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(read(kept[0]), "typing in b\n");
}

// The smaller promises: a file that cannot be written says why even where no one can be asked;
// a name that is not UTF-8 is not called missing; an untitled text's copy is the writer's alone.
TEST_F(TolmDocumentControllerTest, WhatIsToldAndKeptIsTrue)
{
    {
        const QString path = write(QStringLiteral("vw.md"), "v\n");
        const TolmFileState::Environment saved = TolmFileState::environment();
        const auto restore = qScopeGuard([&] { TolmFileState::environment() = saved; });
        // Tests run as root, who may write every file: the refusal comes through the environment.
        TolmFileState::environment().isWritable = [](const QString &) { return false; };
        TolmDocumentObject alone(TolmDocument{QStringLiteral("v\n")}, path, TolmSaveFormat::markdownType, nullptr,
                                 "v\n");
        alone.setText(QStringLiteral("typed\n"));
        EXPECT_EQ(alone.save(), TolmDocumentObject::SaveResult::failed);
        EXPECT_TRUE(alone.lastError().contains(QStringLiteral("\u201Cvw.md\u201D"))) << alone.lastError().toStdString();
        EXPECT_TRUE(alone.lastError().contains(QString::fromLocal8Bit(std::strerror(EACCES))))
            << alone.lastError().toStdString();
    }

    const QByteArray latin1 = QFile::encodeName(dir.path()) + "/caf\xe9-latin1.md";
    const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const auto opened = controller.openDocument(QString::fromLocal8Bit(latin1), false);
    ASSERT_FALSE(opened);
    EXPECT_FALSE(opened.error().message().contains(QStringLiteral("no such file"))) << opened.error().message().toStdString();
    EXPECT_TRUE(opened.error().message().contains(QStringLiteral("UTF-8"))) << opened.error().message().toStdString();

    controller.setAutosaveDelayMs(0);
    TolmDocumentObject *untitled = controller.newDocument(false);
    untitled->setText(QStringLiteral("mine alone\n"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !untitled->untitledCopy().isEmpty(); }));
    EXPECT_EQ(TestSupport::fileMode(untitled->untitledCopy()), 0600u);
    closeAnswer = TolmDocumentController::CloseAnswer::dontSave;
    controller.closeAll();
}

// The shared controller: untitled documents follow the new-document format.
TEST(TolmSaveFormat, UntitledDocumentsFollowTheFormat)
{
    TolmDocumentController &shared = TolmDocumentController::shared();
    UserDefaults::standard().remove(TolmSaveFormat::defaultsKey);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("titled.md")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    TolmDocumentObject *untitled = shared.newDocument(false);
    TolmDocumentObject *titled = *shared.openDocument(file.fileName(), false);
    EXPECT_EQ(untitled->fileType(), TolmSaveFormat::markdownType);

    UserDefaults::standard().setValue(TolmSaveFormat::defaultsKey, QStringLiteral("text"));
    EXPECT_EQ(TolmSaveFormat::current(), TolmSaveFormat::text);
    int changes = 0;
    QObject::connect(untitled, &TolmDocumentObject::fileTypeChanged, [&] { ++changes; });
    TolmSaveFormat::applyToUntitledDocuments();
    TolmSaveFormat::applyToUntitledDocuments();
    EXPECT_EQ(untitled->fileType(), TolmSaveFormat::plainTextType);
    EXPECT_EQ(changes, 1); // already in line: not touched again
    EXPECT_EQ(titled->fileType(), TolmSaveFormat::markdownType);

    EXPECT_EQ(TolmSaveFormat(TolmSaveFormat::text).leading({}), QStringList{TolmSaveFormat::plainTextType});
    EXPECT_EQ(TolmSaveFormat(TolmSaveFormat::markdown)
                  .leading({TolmSaveFormat::plainTextType, TolmSaveFormat::markdownType, QStringLiteral("x/y"),
                            TolmSaveFormat::markdownType}),
              (QStringList{TolmSaveFormat::markdownType, TolmSaveFormat::plainTextType, QStringLiteral("x/y")}));

    EXPECT_TRUE(shared.closeDocument(untitled));
    EXPECT_TRUE(shared.closeDocument(titled));
    UserDefaults::standard().remove(TolmSaveFormat::defaultsKey);
}

TEST_F(TolmDocumentControllerTest, ALockedFileIsSavedOnlyOnceTheWriterUnlocksIt)
{
    const TolmFileState::Environment savedState = TolmFileState::environment();
    // Tests run as root, for whom every file is writable: writable means the owner's write bit.
    TolmFileState::environment().isWritable = [](const QString &file) {
        struct stat info {};
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 && (info.st_mode & S_IWUSR);
    };
    const QString path = write(QStringLiteral("locked.md"), "a\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    TolmDocumentObject *document = *controller.openDocument(path, false);
    document->setText(QStringLiteral("b\n"));
    int asked = 0;
    bool unlock = false;
    controller.prompts().saveLockedFile = [&](TolmDocumentObject &, QWidget *) {
        ++asked;
        return unlock;
    };

    EXPECT_EQ(document->save(), TolmDocumentObject::SaveResult::cancelled);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(read(path), QByteArray("a\n"));

    // Unlocking that the system refuses is told with its reason, and nothing is written.
    unlock = true;
    TolmFileState::environment().setMode = [](const QByteArray &, mode_t) {
        errno = EROFS;
        return -1;
    };
    EXPECT_EQ(document->save(), TolmDocumentObject::SaveResult::failed);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QString::fromLocal8Bit(std::strerror(EROFS)))) << errors.first().toStdString();
    EXPECT_EQ(read(path), QByteArray("a\n"));

    TolmFileState::environment().setMode = savedState.setMode;
    EXPECT_EQ(document->save(), TolmDocumentObject::SaveResult::saved);
    EXPECT_EQ(read(path), QByteArray("b\n"));
    EXPECT_EQ(TestSupport::fileMode(path) & 0777, 0644u);
    TolmFileState::environment() = savedState;
}

TEST_F(TolmDocumentControllerTest, AFailedSaveOverTheFileItselfLeavesItWholeAndStaysShownUntilASaveGoesThrough)
{
    FileEnvironment restore;
    controller.setAutosaveRetryMs(3600 * 1000);
    const QByteArray old = QByteArray(8185, 'o') + "TAIL\n";
    const QString path = write(QStringLiteral("doc.md"), old);
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(dir.filePath("link.md")).constData()), 0);
    TolmDocumentObject *document = *controller.openDocument(path, false);
    QStringList told;
    QObject::connect(document, &TolmDocumentObject::autosaveFailureChanged,
                     [&](const QString &message) { told << message; });
    qsizetype written = 0;
    // The disk fills while the document itself is written; the copy of its old contents fits.
    Files::environment().write = [&](int fd, const char *data, size_t size) -> ssize_t {
        if (!TestSupport::isFile(fd, path))
            return ::write(fd, data, size);
        if (written == 0) {
            written = ::write(fd, data, std::min<size_t>(size, 100));
            return written;
        }
        errno = ENOSPC;
        return -1;
    };
    document->setText(QStringLiteral("new head\n") + QString::fromLatin1(old));
    EXPECT_EQ(document->save(), TolmDocumentObject::SaveResult::failed);
    EXPECT_EQ(read(path), old);
    EXPECT_EQ(read(dir.filePath("link.md")), old);
    EXPECT_FALSE(document->hasChangedOnDisk()); // the window's own write is no other program's
    const QString reason = QString::fromLocal8Bit(std::strerror(ENOSPC));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(reason));
    // Kept shown (not only told) until a save goes through.
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(document->saveTroubleNotice().contains(reason));
    EXPECT_EQ(document->unsavedMark(), QStringLiteral(" \u2014 Edited"));

    Files::environment() = restore.saved;
    EXPECT_TRUE(document->autosave());
    EXPECT_TRUE(read(path).startsWith("new head\n"));
    EXPECT_EQ(document->saveTroubleNotice(), QString());
    EXPECT_EQ(told.last(), QString());
}

TEST_F(TolmDocumentControllerTest, AFileThatASaveNeverFinishedWritingNamesItsPreviousContentsWhenItOpens)
{
    // A save over a hard-linked file stops half way, as in a crash: the write gives up the
    // whole call after its first piece, and nothing after it runs.
    FileEnvironment restore;
    const QByteArray old = "old text\n";
    const QString path = write(QStringLiteral("cut.md"), old);
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(dir.filePath("other.md")).constData()), 0);
    {
        TolmDocumentObject *document = *controller.openDocument(path, false);
        document->setText(QStringLiteral("a much longer new text that never got written whole\n"));
        struct Crash
        {
        };
        Files::environment().write = [&path](int fd, const char *data, size_t size) -> ssize_t {
            if (!TestSupport::isFile(fd, path))
                return ::write(fd, data, size);
            [[maybe_unused]] const ssize_t n = ::write(fd, data, 6);
            throw Crash();
        };
        EXPECT_THROW(document->save(), Crash);
        Files::environment() = restore.saved;
        ASSERT_EQ(read(path), QByteArray("a muchxt\n")); // cut
        document->clearChangeCount();
        controller.closeDocument(document);
    }
    const QStringList kept = TolmConflictCopies::copies(path, TolmDocumentObject::previousVersionsFolder());
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(read(kept.first()), old);

    TolmDocumentObject *reopened = *controller.openDocument(path, false);
    EXPECT_TRUE(reopened->saveTroubleNotice().contains(kept.first())) << reopened->saveTroubleNotice().toStdString();
    // Told until a save goes through; then the next open says nothing.
    EXPECT_EQ(reopened->save(), TolmDocumentObject::SaveResult::saved);
    EXPECT_EQ(reopened->saveTroubleNotice(), QString());
    // The copy the notice named is the only whole one: the copies of many later saves in place
    // never rotate it away; only the writer removes it.
    for (int i = 0; i < TolmConflictCopies::maximumCopies + 5; ++i) {
        reopened->setText(QStringLiteral("save %1\n").arg(i));
        ASSERT_EQ(reopened->save(), TolmDocumentObject::SaveResult::saved);
    }
    EXPECT_EQ(read(kept.first()), old);
    EXPECT_EQ(TolmConflictCopies::copies(path, TolmDocumentObject::previousVersionsFolder()).size(),
              TolmConflictCopies::maximumCopies + 1);
    controller.closeDocument(reopened);
    TolmDocumentObject *again = *controller.openDocument(path, false);
    EXPECT_EQ(again->saveTroubleNotice(), QString());
    controller.closeDocument(again);

    // A write that finished leaves nothing to tell.
    TolmDocumentObject *whole = *controller.openDocument(path, false);
    whole->setText(QStringLiteral("finished\n"));
    EXPECT_EQ(whole->save(), TolmDocumentObject::SaveResult::saved);
    controller.closeDocument(whole);
    EXPECT_EQ((*controller.openDocument(path, false))->saveTroubleNotice(), QString());
}

// Save As starts beside the document under its own name with the format's one extension.
TEST(TolmSavePanel, StartsInTheDocumentsFolderUnderItsName)
{
    QTemporaryDir folder;
    for (const QString &name : {QStringLiteral("notes.md"), QStringLiteral("list.txt")}) {
        const QString path = folder.filePath(name);
        ASSERT_TRUE(TestSupport::writeFile(path, "Text\n"));
        TolmDocumentController controller;
        auto opened = controller.openDocument(path, false);
        ASSERT_TRUE(opened);
        QString shownFolder, shownName;
        EXPECT_TRUE(TestSupport::lookAtModal([&] { (*opened)->saveAsPrompting(); }, [&](QWidget *panel) {
            auto *dialog = qobject_cast<QFileDialog *>(panel);
            ASSERT_TRUE(dialog);
            shownFolder = dialog->directory().absolutePath();
            if (auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                shownName = field->text();
        }));
        EXPECT_EQ(shownFolder, QDir(folder.path()).absolutePath());
        EXPECT_EQ(shownName, name);
        controller.closeAll();
    }
}

// The open panel starts in the folder it is given, else in the one last opened from.
TEST(TolmOpenPanel, StartsInTheGivenOrTheLastFolder)
{
    QTemporaryDir given, used;
    const QString file = QDir(used.path()).filePath(QStringLiteral("a.md"));
    ASSERT_TRUE(TestSupport::writeFile(file, "a\n"));
    QStringList opened;
    QFileDialog *panel = TolmOpenableTypes::showOpenPanel([&](const QString &path) { opened << path; }, given.path());
    EXPECT_EQ(panel->directory().absolutePath(), QDir(given.path()).absolutePath());
    panel->setDirectory(used.path());
    panel->selectFile(file);
    static_cast<QDialog *>(panel)->accept();
    EXPECT_EQ(opened, QStringList{QFileInfo(file).absoluteFilePath()});
    panel = TolmOpenableTypes::showOpenPanel([](const QString &) {});
    EXPECT_EQ(panel->directory().absolutePath(), QDir(used.path()).absolutePath());
    panel->reject();
}

