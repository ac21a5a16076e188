#include "TolmFullDisk.h"
#include "TolmOutsideChangesFixture.h"
#include "SmallDisk.h"
#include "Tolm/Files/TolmTransientBar.h"

#include "Platform/Files.h"
#include "Tolm/Files/TolmSessionEnd.h"
#include "VarneCore/Support/VarneSupportDirectory.h"
#include "Tolm/Files/TolmKeptTextsBar.h"


#include <cerrno>
#include <cstring>
#include <fcntl.h>

using Condition = TolmFileState::Condition;

namespace {
const QString reloaded = QStringLiteral("Changed on disk by another app. Reloaded.");
const QString conflict = QStringLiteral("Changed on disk by another app. Your typing is kept aside.");
const QString keptAside = QStringLiteral("Changed on disk by another app. Its version and your typing are kept aside.");

class TolmOutsideChangesTest : public TolmOutsideChangesFixture
{
};
} // namespace

TEST_F(TolmOutsideChangesTest, AnotherProgramsVersionIsTakenOverWhenThereAreNoEdits)
{
    struct Case
    {
        const char *name;
        const char *script;
    };
    const Case cases[] = {
        {"written in place", "printf 'second line\\n' > \"$FILE\""},
        {"a new file renamed over it", "printf 'second line\\n' > \"$FILE.tmp\" && mv \"$FILE.tmp\" \"$FILE\""},
        {"appended to", "printf 'second line\\n' >> \"$FILE\""},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(QStringLiteral("note%1.md").arg(++n));
        const QString before = document->text();
        const int troublesBefore = troubles;
        other(QString::fromLatin1(c.script));
        const QString expected = QString::fromUtf8(disk());
        ASSERT_TRUE(waitUntil([&] { return document->text() == expected; }));
        EXPECT_EQ(troubles, troublesBefore + 1);
        EXPECT_EQ(textView->text(), expected);
        EXPECT_EQ(view->transientNote(), reloaded);
        EXPECT_TRUE(view->isNoticeVisible());
        EXPECT_FALSE(bar()->isVisibleTo(view));
        // In step with the file: not edited, and saving raises no question about another app.
        EXPECT_TRUE(waitUntil([&] { return !document->isEdited(); }));
        EXPECT_FALSE(document->hasChangedOnDisk());
        EXPECT_TRUE(copies().isEmpty());

        // The watch follows the file: the next change is taken over too.
        other(QStringLiteral("printf 'third\\n' > \"$FILE\""));
        ASSERT_TRUE(waitUntil([&] { return document->text() == QStringLiteral("third\n"); }));

        // Each reload is one undoable edit.
        EXPECT_EQ(textView->undoActionName(), QStringLiteral("Reload"));
        textView->performUndo();
        EXPECT_EQ(textView->text(), expected);
        textView->performUndo();
        EXPECT_EQ(textView->text(), before);
        controller.closeAll();
    }
}

TEST_F(TolmOutsideChangesTest, ADeletedFileLeavesTheWindowAsTheOnlyCopyUntilItComesBack)
{
    open();
    other(QStringLiteral("rm \"$FILE\""));
    ASSERT_TRUE(waitUntil([&] { return barShows(QStringLiteral("This window holds the only copy")); }));
    EXPECT_EQ(bar()->buttonTitles(), QStringList{QStringLiteral("Save as\u2026")});
    EXPECT_EQ(document->text(), QStringLiteral("first line\n"));

    other(QStringLiteral("printf 'restored\\n' > \"$FILE\""));
    ASSERT_TRUE(waitUntil([&] { return document->text() == QStringLiteral("restored\n"); }));
    EXPECT_FALSE(bar()->isVisibleTo(view));

    // Gone again, and saved elsewhere from the bar: the window now watches the new file.
    other(QStringLiteral("rm \"$FILE\""));
    ASSERT_TRUE(waitUntil([&] { return bar()->isVisibleTo(view); }));
    saveLocation = dir.filePath(QStringLiteral("rescued.md"));
    bar()->button(QStringLiteral("Save as\u2026"))->click();
    EXPECT_EQ(contents(*saveLocation), "restored\n");
    EXPECT_EQ(outside->fileState().url(), saveLocation);
    EXPECT_EQ(outside->fileState().condition(), Condition::fine);
    EXPECT_FALSE(bar()->isVisibleTo(view));
}

TEST_F(TolmOutsideChangesTest, ALockedFileShowsReadAndOffersUnlock)
{
    open();
    // Touching the file changes nothing visible, once the window has looked at it.
    ASSERT_TRUE(lookedAfterATouch());
    EXPECT_FALSE(view->transientNote());
    EXPECT_FALSE(bar()->isVisibleTo(view));

    other(QStringLiteral("chmod a-w \"$FILE\""));
    ASSERT_TRUE(waitUntil([&] { return barShows(QStringLiteral("This file is locked")); }));
    EXPECT_EQ(bar()->buttonTitles(), QStringList{QStringLiteral("Unlock")});
    EXPECT_EQ(view->mode(), EditorViewMode::read);
    EXPECT_EQ(document->text(), QStringLiteral("first line\n"));

    bar()->button(QStringLiteral("Unlock"))->click();
    EXPECT_TRUE(ownerMayWrite(path));
    EXPECT_FALSE(bar()->isVisibleTo(view));
    EXPECT_EQ(view->mode(), EditorViewMode::write);
}

TEST_F(TolmOutsideChangesTest, BytesThatCannotBeDecodedAreNeitherShownNorOverwritten)
{
    open();
    type(QStringLiteral(" and mine"));
    other(QStringLiteral("printf '\\303\\050\\240\\241\\377' > \"$FILE\""));
    ASSERT_TRUE(waitUntil([&] {
        return barShows(QStringLiteral("Couldn't read the file on disk: the text encoding of its contents can\u2019t be "
                                       "determined. Your text is safe here: keep it with Save as\u2026"));
    }));
    EXPECT_EQ(bar()->buttonTitles(), QStringList{QStringLiteral("Save as\u2026")});
    EXPECT_EQ(document->text(), QStringLiteral("first line\n and mine"));
    EXPECT_FALSE(document->autosave());
    EXPECT_EQ(disk(), QByteArray("\xC3\x28\xA0\xA1\xFF", 5));
}

TEST_F(TolmOutsideChangesTest, BothChangedKeepsTheirsAsideAndReloadKeepsYours)
{
    open();
    type(QStringLiteral(" mine"));
    const QString mine = document->text();
    other(QStringLiteral("printf 'theirs \\342\\200\\224 caf\\303\\251\\n' > \"$FILE\""));
    ASSERT_TRUE(waitUntil([&] { return barShows(keptAside); }));
    EXPECT_EQ(bar()->buttonTitles(), (QStringList{"Reload", "Keep mine", "Show other version"}));
    EXPECT_EQ(document->text(), mine);
    // Theirs, and the writer's typing at once, so the bar is true from the moment it shows.
    ASSERT_EQ(copies().size(), 2);
    EXPECT_TRUE(copies()[0].endsWith(QStringLiteral(" theirs.md")));
    EXPECT_EQ(contents(copies()[0]), disk());
    EXPECT_TRUE(copies()[1].endsWith(QStringLiteral(" yours.md")));
    EXPECT_EQ(contents(copies()[1]), mine.toUtf8());

    // Another write of the same version while the bar shows keeps no second copy.
    const int lookedBefore = looked;
    other(QStringLiteral("printf 'theirs \\342\\200\\224 caf\\303\\251\\n' > \"$FILE\""));
    ASSERT_TRUE(waitUntil([&] { return looked > lookedBefore; }));
    EXPECT_EQ(copies().size(), 2);
    // A different version is kept too.
    other(QStringLiteral("printf 'theirs, again\\n' > \"$FILE\""));
    ASSERT_TRUE(waitUntil([&] { return copies().size() == 3; }));
    EXPECT_EQ(contents(copies()[0]), "theirs, again\n");

    bar()->button(QStringLiteral("Show other version"))->click();
    EXPECT_EQ(revealed, copies()[0]);

    // The writer's version is kept already: the reload adds no copy of it.
    bar()->button(QStringLiteral("Reload"))->click();
    EXPECT_EQ(document->text(), QString::fromUtf8(disk()));
    EXPECT_FALSE(bar()->isVisibleTo(view));
    ASSERT_EQ(copies().size(), 3);
    EXPECT_EQ(contents(copies()[2]), mine.toUtf8());
    // The reload is one step: undo brings the writer's version back.
    textView->performUndo();
    EXPECT_EQ(document->text(), mine);
}

// A file on a read-only file system: no unlocking can help, so the bar says why and offers what
// works (another place, a copy kept aside), and a save says so too.
TEST_F(TolmOutsideChangesTest, AFileOnAReadOnlyFileSystemOffersWhatCanWork)
{
    const SmallDisk mount(dir.filePath(QStringLiteral("ro")), SmallDisk::State::readOnly,
                              {{QStringLiteral("note.md"), "first line\n"}});
    if (!mount.skipReason().isEmpty())
        GTEST_SKIP() << mount.skipReason().toStdString();
    // The system's own answer (a read-only file system refuses root too).
    TolmFileState::environment().isWritable = savedEnvironment.isWritable;
    QStringList errors;
    controller.prompts().presentError = [&errors](const QString &message, QWidget *) { errors << message; };
    openExisting(QStringLiteral("ro/note.md"));
    ASSERT_TRUE(waitUntil([&] { return bar()->isVisibleTo(view); }));
    EXPECT_TRUE(bar()->message().contains(QStringLiteral("read-only file system"))) << bar()->message().toStdString();
    EXPECT_EQ(bar()->buttonTitles(), (QStringList{QStringLiteral("Save as\u2026"), QStringLiteral("Keep a copy")}));

    type(QStringLiteral(" typed"));
    bar()->button(QStringLiteral("Keep a copy"))->click();
    ASSERT_FALSE(revealed.isEmpty());
    EXPECT_EQ(contents(revealed), document->text().toUtf8());

    EXPECT_EQ(document->save(), TolmDocumentObject::SaveResult::failed);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("read-only file system"))) << errors[0].toStdString();
    EXPECT_EQ(disk(), "first line\n");

    saveLocation = dir.filePath(QStringLiteral("elsewhere.md"));
    bar()->button(QStringLiteral("Save as\u2026"))->click();
    EXPECT_EQ(contents(*saveLocation), "first line\n typed");
    ASSERT_TRUE(waitUntil([&] { return !bar()->isVisibleTo(view); }));
}

TEST_F(TolmOutsideChangesTest, ReloadKeepsTheEditorTextWhenItCannotBeKeptAside)
{
    open();
    // Something in the way of the document's copy folder, and every other place full: no copy
    // can be written anywhere.
    const QString blocked = TolmConflictCopies::folder(path, *TolmOutsideChanges::conflictCopiesFolder());
    QDir().mkpath(QFileInfo(blocked).path());
    QFile obstacle(blocked);
    ASSERT_TRUE(obstacle.open(QIODevice::WriteOnly));
    obstacle.close();
    const TolmFullDisk full(TolmSessionEnd::fallbackFolders(path));
    QStringList errors;
    controller.prompts().presentError = [&errors](const QString &message, QWidget *) { errors << message; };
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));

    type(QStringLiteral(" mine"));
    const QString mine = document->text();
    other(QStringLiteral("printf 'theirs\\n' > \"$FILE\""));
    // The bar says what is so: neither version could be kept, and why.
    ASSERT_TRUE(waitUntil([&] { return bar()->isVisibleTo(view) && bar()->message().contains(noSpace); }))
        << bar()->message().toStdString();
    EXPECT_TRUE(bar()->message().contains(QStringLiteral("Your typing could not be kept aside")))
        << bar()->message().toStdString();
    EXPECT_FALSE(bar()->message().contains(QStringLiteral("Your typing is kept aside")));
    EXPECT_TRUE(bar()->button(QStringLiteral("Save as\u2026")));
    EXPECT_FALSE(outside->theirsKept());
    // Keep mine writes nothing over a version that is kept nowhere, and says why.
    bar()->button(QStringLiteral("Keep mine"))->click();
    EXPECT_EQ(disk(), "theirs\n");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(noSpace)) << errors[0].toStdString();

    bar()->button(QStringLiteral("Reload"))->click();
    EXPECT_EQ(document->text(), mine);
    EXPECT_EQ(textView->text(), mine);
    EXPECT_EQ(disk(), "theirs\n");
    EXPECT_TRUE(bar()->isVisibleTo(view));
    EXPECT_TRUE(bar()->message().contains(QStringLiteral("couldn't be kept aside")));
    EXPECT_TRUE(outside->fileState().isLastKnownDiskText(u"first line\n"));
}

// The data folder on a full disk: both versions of a conflict go beside the document instead, the
// bar names where, and Keep mine saves the writer's version.
TEST_F(TolmOutsideChangesTest, AConflictWithTheDataFolderFullKeepsBothBesideTheFile)
{
    open();
    const SmallDisk full(*VarneSupportDirectory::varneFolder(), SmallDisk::State::full);
    if (!full.skipReason().isEmpty())
        GTEST_SKIP() << full.skipReason().toStdString();
    QStringList errors;
    controller.prompts().presentError = [&errors](const QString &message, QWidget *) { errors << message; };
    type(QStringLiteral(" mine"));
    other(QStringLiteral("printf 'theirs\\n' > \"$FILE\""));
    ASSERT_TRUE(waitUntil([&] { return bar()->isVisibleTo(view) && outside->theirsKept(); }))
        << bar()->message().toStdString();
    // Both are in files now, so a kill -9 loses neither.
    const QString yours = document->heldCopy();
    ASSERT_FALSE(yours.isEmpty());
    EXPECT_EQ(QFileInfo(yours).absolutePath(), QFileInfo(path).absolutePath());
    EXPECT_EQ(contents(yours), document->text().toUtf8());
    QStringList theirs;
    for (const QFileInfo &file : QDir(dir.path()).entryInfoList(QDir::Files)) {
        if (contents(file.filePath()) == "theirs\n" && file.filePath() != path)
            theirs << file.filePath();
    }
    ASSERT_EQ(theirs.size(), 1);
    EXPECT_TRUE(bar()->message().contains(yours)) << bar()->message().toStdString();
    EXPECT_TRUE(bar()->message().contains(theirs[0])) << bar()->message().toStdString();
    bar()->button(QStringLiteral("Show other version"))->click();
    EXPECT_EQ(revealed, theirs[0]);

    bar()->button(QStringLiteral("Keep mine"))->click();
    EXPECT_EQ(disk(), "first line\n mine");
    EXPECT_TRUE(errors.isEmpty()) << errors.value(0).toStdString();
    ASSERT_TRUE(waitUntil([&] { return !bar()->isVisibleTo(view); }));
}

// Reload in a conflict with the data folder full: the writer's version stays in the one copy
// the bar named (no second one is made), and the notice that follows says where it is.
TEST_F(TolmOutsideChangesTest, AReloadWithTheDataFolderFullSaysWhereYourVersionWent)
{
    open();
    const SmallDisk full(*VarneSupportDirectory::varneFolder(), SmallDisk::State::full);
    if (!full.skipReason().isEmpty())
        GTEST_SKIP() << full.skipReason().toStdString();
    type(QStringLiteral(" mine"));
    other(QStringLiteral("printf 'theirs\\n' > \"$FILE\""));
    ASSERT_TRUE(waitUntil([&] { return bar()->isVisibleTo(view) && outside->theirsKept(); }))
        << bar()->message().toStdString();
    const QString yours = document->heldCopy();
    ASSERT_FALSE(yours.isEmpty());
    bar()->button(QStringLiteral("Reload"))->click();
    ASSERT_TRUE(waitUntil([&] { return document->text() == QStringLiteral("theirs\n"); }));
    QStringList mine;
    for (const QFileInfo &file : QDir(dir.path()).entryInfoList(QDir::Files)) {
        if (contents(file.filePath()) == "first line\n mine")
            mine << file.filePath();
    }
    EXPECT_EQ(mine, QStringList{yours});
    auto *notice = window->findChild<TolmTransientBar *>();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->message().contains(yours)) << notice->message().toStdString();
}

TEST_F(TolmOutsideChangesTest, KeepMineWritesTheWritersVersionOnceTheirsIsSafe)
{
    open();
    type(QStringLiteral(" mine"));
    other(QStringLiteral("printf 'theirs\\n' > \"$FILE\""));
    ASSERT_TRUE(waitUntil([&] { return barShows(keptAside); }));
    bar()->button(QStringLiteral("Keep mine"))->click();
    EXPECT_EQ(disk(), "first line\n mine");
    ASSERT_TRUE(waitUntil([&] { return !bar()->isVisibleTo(view); }));
    EXPECT_FALSE(outside->theirsKept());
    EXPECT_EQ(contents(copies().value(0)), "theirs\n");
}

TEST_F(TolmOutsideChangesTest, TheWindowsOwnSavesAreNoConflict)
{
    open();
    for (int i = 0; i < 5; ++i) {
        type(QStringLiteral(" word%1").arg(i));
        ASSERT_EQ(document->save(), TolmDocumentObject::SaveResult::saved);
        // Typing on before the save's echo is read; the echo has been looked at once a touch after it is.
        type(QStringLiteral(" more%1").arg(i));
        ASSERT_TRUE(lookedAfterATouch());
        EXPECT_EQ(outside->fileState().condition(), Condition::fine);
    }
    EXPECT_FALSE(bar()->isVisibleTo(view));
    EXPECT_TRUE(copies().isEmpty());
    EXPECT_FALSE(view->transientNote());
    EXPECT_EQ(troubles, 0);
}

TEST_F(TolmOutsideChangesTest, ChangesOfAnotherWindowsFileAreIgnored)
{
    open();
    TolmFileState stranger;
    emit stranger.fileChanged();
    type(QStringLiteral(" mine"));
    QFile(path).open(QIODevice::WriteOnly); // emptied; no event of our own state is read yet
    emit stranger.fileChanged();
    EXPECT_EQ(outside->fileState().condition(), Condition::fine);
}

TEST_F(TolmOutsideChangesTest, AnotherVersionWithTheSameSizeAndDateIsNeverSavedOver)
{
    open();
    type(QStringLiteral(" mine"));
    // A copy tool that keeps dates (cp -p, rsync -t) puts a same-sized version in place.
    other(QStringLiteral("printf 'other line\\n' > \"$FILE.tmp\" && touch -r \"$FILE\" \"$FILE.tmp\" && mv \"$FILE.tmp\" \"$FILE\""));
    EXPECT_FALSE(document->autosave()); // before the watcher has even looked
    EXPECT_EQ(disk(), "other line\n");
}

TEST_F(TolmOutsideChangesTest, ATextTheEditorRefusesToInsertIsStillTakenOver)
{
    open();
    // An object replacement character is refused by the editor's edit road.
    other(QStringLiteral("printf 'picture \\357\\277\\274 here\\n' > \"$FILE\""));
    const QString expected = QStringLiteral("picture \uFFFC here\n");
    ASSERT_TRUE(waitUntil([&] { return document->text() == expected; }));
    EXPECT_EQ(textView->text(), expected);
    EXPECT_TRUE(waitUntil([&] { return !document->isEdited(); }));
}

TEST_F(TolmOutsideChangesTest, AConflictWaitsForTheWritersAnswer)
{
    int asked = 0;
    auto answer = TolmDocumentController::CloseAnswer::cancel;
    controller.prompts().closeUnsaved = [&](TolmDocumentObject &, QWidget *) {
        ++asked;
        return answer;
    };
    open();
    type(QStringLiteral("mine"));
    other(QStringLiteral("echo 'Theirs line.' >> \"$FILE\""));
    ASSERT_TRUE(waitUntil([&] { return barShows(keptAside); }));
    controller.setAutosaveDelayMs(0);
    const QByteArray theirs = disk();
    ASSERT_TRUE(theirs.contains("Theirs line."));

    // Every road an autosave takes writes nothing to the file while the bar asks: the typing goes
    // to the writer's copy.
    type(QStringLiteral(" more"));
    // The autosave the typing started has run.
    ASSERT_TRUE(waitUntil([&] { return !document->isAutosaveDue(); }));
    EXPECT_FALSE(document->autosave());
    controller.autosaveAll();
    QEvent deactivated(QEvent::ActivationChange);
    QCoreApplication::sendEvent(window, &deactivated);
    EXPECT_EQ(disk(), theirs);
    EXPECT_TRUE(barShows(keptAside));
    EXPECT_EQ(document->text(), QStringLiteral("first line\nmine more"));
    ASSERT_EQ(copies().size(), 2);
    EXPECT_EQ(contents(document->heldCopy()), "first line\nmine more");

    // A second outside version is kept aside too, and the bar goes on asking.
    other(QStringLiteral("printf 'Theirs again.\\n' > \"$FILE\""));
    ASSERT_TRUE(waitUntil([&] { return copies().size() == 3; }));
    EXPECT_EQ(contents(copies()[0]), "Theirs again.\n");
    EXPECT_TRUE(barShows(keptAside));

    // Closing asks as for an unsaved document; cancelled, nothing changes.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(disk(), "Theirs again.\n");

    // Reload still offers the version on disk.
    EXPECT_TRUE(outside->fileState().isLastKnownDiskText(u"first line\n"));

    // The writer's own save writes the window's text and ends the conflict.
    EXPECT_EQ(document->save(), TolmDocumentObject::SaveResult::saved);
    EXPECT_EQ(disk(), "first line\nmine more");
    EXPECT_FALSE(bar()->isVisibleTo(view));
    EXPECT_FALSE(document->isAutosaveHeld());
    QStringList kept;
    for (const QString &copy : copies())
        kept.append(QString::fromUtf8(contents(copy)));
    EXPECT_TRUE(kept.contains(QString::fromUtf8(theirs)));
    EXPECT_TRUE(kept.contains(QStringLiteral("Theirs again.\n")));
    controller.prompts().closeUnsaved = closeWithoutSaving;
}

TEST_F(TolmOutsideChangesTest, QuittingInAConflictAsksAndSaveKeepsTheirsAside)
{
    int asked = 0;
    controller.prompts().closeUnsaved = [&](TolmDocumentObject &, QWidget *) {
        ++asked;
        return TolmDocumentController::CloseAnswer::save;
    };
    open();
    type(QStringLiteral("mine"));
    other(QStringLiteral("echo 'Theirs line.' >> \"$FILE\""));
    ASSERT_TRUE(waitUntil([&] { return barShows(keptAside); }));
    // A newer version lands after the bar showed, before the watcher has looked.
    other(QStringLiteral("printf 'Newest.\\n' > \"$FILE\""));
    EXPECT_TRUE(controller.closeAll());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(disk(), "first line\nmine");
    bool newestKept = false;
    for (const QString &copy : copies())
        newestKept = newestKept || contents(copy) == "Newest.\n";
    EXPECT_TRUE(newestKept);
    controller.prompts().closeUnsaved = closeWithoutSaving;
}

TEST_F(TolmOutsideChangesTest, ARenameOrMoveIsFollowedAndOnlyADeletionLeavesTheOnlyCopy)
{
    open(QStringLiteral("Locked.md"));
    const QString locked = path;
    const QString moved = dir.filePath(QStringLiteral("Moved.md"));
    other(QStringLiteral("mv \"$FILE\" \"$(dirname \"$FILE\")/Moved.md\""));
    ASSERT_TRUE(waitUntil([&] { return document->filePath() == moved; }));
    path = moved;
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Moved.md"));
    EXPECT_EQ(outside->fileState().url(), moved);
    EXPECT_FALSE(bar()->isVisibleTo(view));
    EXPECT_EQ(controller.recentDocumentPaths().value(0), moved);
    EXPECT_FALSE(controller.recentDocumentPaths().contains(locked));

    type(QStringLiteral("typed"));
    EXPECT_TRUE(document->autosave());
    EXPECT_FALSE(QFile::exists(locked));
    EXPECT_EQ(contents(moved), "first line\ntyped");

    // Into another folder of the same file system, with edits not yet saved.
    type(QStringLiteral(" on"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("drafts")));
    const QString deeper = dir.filePath(QStringLiteral("drafts/Deeper.md"));
    other(QStringLiteral("mv \"$FILE\" \"$(dirname \"$FILE\")/drafts/Deeper.md\""));
    ASSERT_TRUE(waitUntil([&] { return document->filePath() == deeper; }));
    path = deeper;
    EXPECT_TRUE(document->autosave());
    EXPECT_EQ(contents(deeper), "first line\ntyped on");
    EXPECT_FALSE(QFile::exists(moved));
    // The watch went along: the next outside change there is taken over.
    other(QStringLiteral("printf 'outside\\n' > \"$FILE\""));
    ASSERT_TRUE(waitUntil([&] { return document->text() == QStringLiteral("outside\n"); }));

    // Moved to the trash counts as deleted: the window keeps the only copy and recreates nothing.
    const QString trash = QDir::home().filePath(QStringLiteral(".local/share/Trash/files"));
    ASSERT_TRUE(QDir().mkpath(trash));
    other(QStringLiteral("mv \"$FILE\" \"$HOME/.local/share/Trash/files/Deeper.md\""));
    ASSERT_TRUE(waitUntil([&] { return barShows(QStringLiteral("This window holds the only copy")); }));
    EXPECT_EQ(document->filePath(), deeper);
    type(QStringLiteral(" kept"));
    EXPECT_FALSE(document->autosave());
    controller.autosaveAll();
    EXPECT_FALSE(QFile::exists(deeper));
    // Until the writer saves.
    EXPECT_EQ(document->save(), TolmDocumentObject::SaveResult::saved);
    EXPECT_EQ(contents(deeper), "outside\n kept");
    ASSERT_TRUE(waitUntil([&] { return !bar()->isVisibleTo(view); }));
}

// The folder holding the file renamed while it is open: no event comes for the file itself, yet
// the window follows it; a folder further up gives no event at all, and the autosave that finds
// the file gone has the window look for it. Gone with its folder, the file gets the bar and the
// typing a copy: autosave never stops without a word.
TEST_F(TolmOutsideChangesTest, AFileWhoseFolderIsRenamedIsFollowedOrItsTextKeptAside)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("top/in")));
    open(QStringLiteral("top/in/doc.md"));
    type(QStringLiteral(" one"));
    EXPECT_TRUE(document->autosave());
    const auto rename = [this](const char *from, const char *to) {
        return ::rename(QFile::encodeName(dir.filePath(QString::fromUtf8(from))).constData(),
                        QFile::encodeName(dir.filePath(QString::fromUtf8(to))).constData());
    };
    ASSERT_EQ(rename("top/in", "top/moved"), 0);
    const QString moved = dir.filePath(QStringLiteral("top/moved/doc.md"));
    ASSERT_TRUE(waitUntil([&] { return document->filePath() == moved; })) << document->filePath().toStdString();
    path = moved;
    type(QStringLiteral(" two"));
    EXPECT_TRUE(document->autosave());
    EXPECT_EQ(contents(moved), "first line\n one two");

    ASSERT_EQ(rename("top", "renamed"), 0);
    const QString further = dir.filePath(QStringLiteral("renamed/moved/doc.md"));
    type(QStringLiteral(" three"));
    document->autosave();
    ASSERT_TRUE(waitUntil([&] { return contents(further) == "first line\n one two three"; }))
        << document->filePath().toStdString();
    EXPECT_EQ(document->filePath(), further);
    EXPECT_FALSE(document->isEdited());
    path = further;

    type(QStringLiteral(" four"));
    other(QStringLiteral("rm -r \"$(dirname \"$FILE\")\""));
    ASSERT_TRUE(waitUntil([&] {
        return !document->heldCopy().isEmpty() && contents(document->heldCopy()) == document->text().toUtf8();
    }));
    // The bar says where the typing is, not that the window is its only home.
    ASSERT_TRUE(waitUntil([&] {
        return barShows(QStringLiteral("The file is gone. Your typing is kept in \u201C%1\u201D.").arg(document->heldCopy()));
    })) << bar()->message().toStdString();
    EXPECT_EQ(document->text(), QStringLiteral("first line\n one two three four"));
}

TEST_F(TolmOutsideChangesTest, ARenameToABackupNameWithANewFileInPlaceIsNoMove)
{
    open();
    // An editor that keeps its backup by renaming, then writes the new version at the name.
    other(QStringLiteral("mv \"$FILE\" \"$FILE~\" && printf 'rewritten\\n' > \"$FILE\""));
    ASSERT_TRUE(waitUntil([&] { return document->text() == QStringLiteral("rewritten\n"); }));
    EXPECT_EQ(document->filePath(), path);
    EXPECT_EQ(outside->fileState().url(), path);
}

// Another program that changes only the form of the file (line endings, a byte-order mark) leaves
// the text as it was: the document takes the new form and autosave goes on, with or without edits
// of the writer's own waiting.
TEST_F(TolmOutsideChangesTest, AChangeOfFormOnlyIsTakenOverAndAutosaveGoesOn)
{
    open(QStringLiteral("form.md"), "one\ntwo\n");
    other(QStringLiteral("printf '\\357\\273\\277one\\r\\ntwo\\r\\n' > \"$FILE\""));
    ASSERT_TRUE(waitUntil([&] { return !document->hasChangedOnDisk(); }));
    EXPECT_FALSE(bar()->isVisibleTo(view));
    EXPECT_EQ(document->text(), QStringLiteral("one\ntwo\n"));
    EXPECT_FALSE(document->isEdited());
    type(QStringLiteral("three"));
    EXPECT_TRUE(document->autosave());
    EXPECT_EQ(disk(), "\xEF\xBB\xBFone\r\ntwo\r\nthree");

    // Edits waiting while the form changes back: they are written in the new form.
    type(QStringLiteral(" more"));
    other(QStringLiteral("printf 'one\\ntwo\\nthree' > \"$FILE\""));
    ASSERT_TRUE(waitUntil([&] { return !document->hasChangedOnDisk(); }));
    EXPECT_FALSE(bar()->isVisibleTo(view));
    EXPECT_TRUE(document->isEdited());
    EXPECT_TRUE(document->autosave());
    EXPECT_EQ(disk(), "one\ntwo\nthree more");
    EXPECT_TRUE(copies().isEmpty());
}

// A silent reload keeps the caret and selection at the same text, not the same offset.
TEST(TolmCarriedSelection, TheSelectionStaysAtTheSameText)
{
    struct Case
    {
        const char16_t *before, *after;
        TextRange selection, expected;
    };
    const Case cases[] = {
        // A line above grows: the caret at the end of line 3 stays there.
        {u"one\ntwo\nthree", u"one, longer\ntwo\nthree", {13, 0}, {21, 0}},
        // Lines above and below change, the caret's line is left alone: same column.
        {u"a\nbb\nc", u"aa\nbb\ncc", {3, 0}, {4, 0}},
        // A selection across an unchanged line keeps its ends.
        {u"x\nkeep this\ny", u"xx\nkeep this\nyy", {4, 5}, {5, 5}},
        // Before the change: untouched.
        {u"start\nend", u"start\nEND!", {2, 2}, {2, 2}},
        // In a line that was rewritten: next to the change, within the new text.
        {u"x\nold line\ny", u"x\nnew\ny", {9, 0}, {5, 0}},
        // Text that grew shorter than the caret's offset.
        {u"long text here", u"", {10, 0}, {0, 0}},
    };
    for (const Case &c : cases) {
        const QString before = QString::fromUtf16(c.before), after = QString::fromUtf16(c.after);
        SCOPED_TRACE(before.toStdString());
        EXPECT_EQ(TolmOutsideChanges::carriedSelection(before, after, c.selection), c.expected);
    }
}

TEST_F(TolmOutsideChangesTest, TypingAfterASilentReloadLandsWhereTheCaretWas)
{
    open(QStringLiteral("caret.md"), "one\ntwo\nthree");
    textView->setSelectedRange({13, 0}); // the end of line 3
    other(QStringLiteral("printf 'one, said another program\\ntwo\\nthree' > \"$FILE\""));
    ASSERT_TRUE(waitUntil([&] { return document->text().startsWith(QStringLiteral("one, said")); }));
    const TextRange caret = textView->selectedRange();
    ASSERT_TRUE(textView->replace(caret, QStringLiteral("!"), TextRange{caret.location + 1, 0}));
    EXPECT_EQ(document->text(), QStringLiteral("one, said another program\ntwo\nthree!"));
}

// Another program takes away the right to read the file while the writer has edits: the bar
// names the system's reason and what can be done; with the right back, autosave goes on.
TEST_F(TolmOutsideChangesTest, AFileNoLongerReadableSaysWhyAndWhatToDo)
{
    const Files::Environment saved = Files::environment();
    open();
    type(QStringLiteral(" and mine"));
    // Tests run as root, who reads every file: the refusal comes through the environment.
    const QByteArray closed = QFile::encodeName(path);
    Files::environment().open = [&](const QByteArray &file, int flags) {
        struct stat info {};
        if (file == closed && ::stat(file.constData(), &info) == 0 && (info.st_mode & 0777) == 0) {
            errno = EACCES;
            return -1;
        }
        return ::open(file.constData(), flags);
    };
    other(QStringLiteral("chmod 000 \"$FILE\""));
    const QString denied = QStringLiteral("Couldn't read the file on disk: %1. Give yourself read access to it again, "
                                          "or keep your text with Save as\u2026")
                               .arg(QString::fromLocal8Bit(std::strerror(EACCES)));
    EXPECT_TRUE(waitUntil([&] { return barShows(denied); })) << bar()->message().toStdString();
    EXPECT_EQ(bar()->buttonTitles(), QStringList{QStringLiteral("Save as\u2026")});
    EXPECT_FALSE(document->autosave());
    EXPECT_EQ(document->text(), QStringLiteral("first line\n and mine"));

    other(QStringLiteral("chmod 644 \"$FILE\""));
    EXPECT_TRUE(waitUntil([&] { return !bar()->isVisibleTo(view); })) << bar()->message().toStdString();
    EXPECT_TRUE(document->autosave());
    EXPECT_EQ(disk(), "first line\n and mine");
    Files::environment() = saved;
}

// The notice of another program's write comes late (or never): the autosave that meets the
// change first has the window look at once, so autosave goes on after a change of form, and a
// change of text raises the question instead of leaving the edits unwritten without a word.
TEST_F(TolmOutsideChangesTest, AnAutosaveThatMeetsAnUnseenChangeHasTheWindowLook)
{
    open(QStringLiteral("late.md"), "one\n");
    controller.setAutosaveLongestWaitMs(20);
    TolmFileState::environment().quietMs = 3600 * 1000;
    TolmFileState::environment().longestWaitMs = 3600 * 1000;
    other(QStringLiteral("printf 'one\\r\\n' > \"$FILE\""));
    type(QStringLiteral("two"));
    EXPECT_TRUE(waitUntil([&] { return disk() == "one\r\ntwo"; })) << disk().toStdString();
    EXPECT_FALSE(bar()->isVisibleTo(view));

    other(QStringLiteral("printf 'theirs\\n' > \"$FILE\""));
    type(QStringLiteral(" three"));
    EXPECT_TRUE(waitUntil([&] { return bar()->isVisibleTo(view); }));
    EXPECT_EQ(outside->fileState().condition(), Condition::changedOnDisk);
    EXPECT_EQ(disk(), "theirs\n");
    EXPECT_EQ(document->text(), QStringLiteral("one\ntwo three"));
}

// A save over a hard-linked file on a full disk fails half way: the file is left as it was, the
// window does not take its own failed write for another program's, and the failure stays shown.
TEST_F(TolmOutsideChangesTest, AFailedSaveOfTheWindowsOwnIsNoOtherProgramsChange)
{
    const Files::Environment saved = Files::environment();
    controller.setAutosaveRetryMs(3600 * 1000);
    const QByteArray old = QByteArray(8185, 'o') + "TAIL\n";
    open(QStringLiteral("doc.md"), old);
    other(QStringLiteral("ln \"$FILE\" \"$FILE.link\""));
    textView->setSelectedRange({0, 0});
    ASSERT_TRUE(textView->replace({0, 0}, QStringLiteral("new head "), TextRange{9, 0}));
    qsizetype written = 0;
    const QString file = document->filePath();
    // The disk fills while the document itself is written; the copy of its old contents fits.
    Files::environment().write = [&](int fd, const char *data, size_t size) -> ssize_t {
        if (!TestSupport::isFile(fd, file))
            return ::write(fd, data, size);
        if (written == 0) {
            written = ::write(fd, data, std::min<size_t>(size, 4096));
            return written;
        }
        errno = ENOSPC;
        return -1;
    };
    const TolmContentView::Timings savedTimings = TolmContentView::timings();
    TolmContentView::timings().noticeMs = 10;
    EXPECT_FALSE(document->autosave());
    const QString reason = QString::fromLocal8Bit(std::strerror(ENOSPC));
    // Past the file's events and the notice's own time.
    ASSERT_TRUE(lookedAfterATouch());
    ASSERT_TRUE(waitUntil([&] { return !view->transientNote(); }));
    TolmContentView::timings() = savedTimings;
    EXPECT_EQ(disk(), old);
    EXPECT_EQ(outside->fileState().condition(), Condition::fine);
    EXPECT_FALSE(bar()->isVisibleTo(view));
    // The one copy is the window's text, kept because the file could not take it; none of the file's.
    EXPECT_EQ(copies(), QStringList{document->unwrittenCopy()});
    EXPECT_EQ(contents(document->unwrittenCopy()), document->text().toUtf8());
    EXPECT_TRUE(view->isNoticeVisible());
    EXPECT_TRUE(view->shownNotice().contains(reason)) << view->shownNotice().toStdString();
    EXPECT_TRUE(view->shownNotice().contains(document->unwrittenCopy())) << view->shownNotice().toStdString();

    Files::environment() = saved;
    EXPECT_TRUE(document->autosave());
    EXPECT_TRUE(disk().startsWith("new head "));
    EXPECT_FALSE(view->isNoticeVisible());
}

TEST_F(TolmOutsideChangesTest, AnUnlockTheSystemRefusesSaysWhy)
{
    QStringList errors;
    controller.prompts().presentError = [&](const QString &message, QWidget *) { errors << message; };
    open();
    other(QStringLiteral("chmod a-w \"$FILE\""));
    ASSERT_TRUE(waitUntil([&] { return barShows(QStringLiteral("This file is locked")); }));
    TolmFileState::environment().setMode = [](const QByteArray &, mode_t) {
        errno = EROFS;
        return -1;
    };
    bar()->button(QStringLiteral("Unlock"))->click();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QString::fromLocal8Bit(std::strerror(EROFS)))) << errors.first().toStdString();
    EXPECT_TRUE(barShows(QStringLiteral("This file is locked")));
}

// While the bar asks, the writer's typing is kept on the autosave waits in one "yours" copy,
// replaced each time, so a kill -9 loses none of it; the file is not written, and the bar says
// where the typing goes.
TEST_F(TolmOutsideChangesTest, TypingDuringAConflictIsKeptInOneYoursCopyReplacedEachTime)
{
    open();
    type(QStringLiteral(" mine"));
    other(QStringLiteral("printf 'theirs\\n' > \"$FILE\""));
    ASSERT_TRUE(waitUntil([&] { return barShows(keptAside); }));
    controller.setAutosaveDelayMs(0);
    type(QStringLiteral(" more"));
    ASSERT_TRUE(waitUntil([&] {
        return !document->heldCopy().isEmpty() && contents(document->heldCopy()) == document->text().toUtf8();
    }));
    const QString copy = document->heldCopy();
    EXPECT_TRUE(copy.endsWith(QStringLiteral(" yours.md"))) << copy.toStdString();
    EXPECT_TRUE(copies().contains(copy));
    EXPECT_EQ(contents(copy), document->text().toUtf8());
    const qsizetype kept = copies().size();
    type(QStringLiteral(" and more"));
    ASSERT_TRUE(waitUntil([&] { return contents(copy) == document->text().toUtf8(); }));
    EXPECT_EQ(copies().size(), kept);
    EXPECT_EQ(disk(), "theirs\n");
    EXPECT_TRUE(document->isEdited());
}

// Undo of a reload takes back another program's version, which autosave then writes over: the
// version it drops is kept aside as "theirs" first.
TEST_F(TolmOutsideChangesTest, UndoingAReloadKeepsTheVersionItDropsAside)
{
    open();
    type(QStringLiteral("mine"));
    ASSERT_EQ(document->save(), TolmDocumentObject::SaveResult::saved);
    other(QStringLiteral("sed -i 's/mine/theirs/' \"$FILE\""));
    const QByteArray theirs = disk();
    ASSERT_EQ(theirs, "first line\ntheirs");
    ASSERT_TRUE(waitUntil([&] { return document->text().toUtf8() == theirs; }));
    EXPECT_TRUE(copies().isEmpty());
    textView->performUndo();
    EXPECT_EQ(document->text(), QStringLiteral("first line\nmine"));
    ASSERT_EQ(copies().size(), 1);
    EXPECT_TRUE(copies()[0].endsWith(QStringLiteral(" theirs.md")));
    EXPECT_EQ(contents(copies()[0]), theirs);
}

// A text kept aside at a session's end (here during a conflict) is named the next time its
// file opens, with a button to open it; once the file is saved again, it is no longer named.
TEST_F(TolmOutsideChangesTest, TextsKeptAsideSinceTheLastSaveAreNamedWhenTheFileOpens)
{
    const auto reopen = [&] {
        auto again = controller.openDocument(path, true);
        ASSERT_TRUE(again);
        document = *again;
        ASSERT_NO_FATAL_FAILURE(takeWindow());
        // The watch has begun: the kept texts are looked for in the same step.
        ASSERT_TRUE(waitUntil([&] { return outside->fileState().isWatchingFile(); }));
    };
    open();
    type(QStringLiteral(" mine"));
    other(QStringLiteral("printf 'theirs\\n' > \"$FILE\""));
    ASSERT_TRUE(waitUntil([&] { return barShows(keptAside); }));
    const QStringList kept = controller.endSession().asidePaths();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(contents(kept[0]), "first line\n mine");
    controller.closeAll();

    reopen();
    TolmKeptTextsBar *named = outside->keptTextsBar();
    ASSERT_TRUE(waitUntil([&] { return named->isVisibleTo(view); }));
    EXPECT_EQ(named->copies(), kept); // their version, which the file holds, is not named
    ASSERT_TRUE(named->button(TolmKeptTextsBar::openTitle(kept[0])));
    named->button(TolmKeptTextsBar::openTitle(kept[0]))->click();
    EXPECT_EQ(openedKeptTexts, kept);
    named->button(QStringLiteral("Dismiss"))->click();
    EXPECT_FALSE(named->isVisibleTo(view));

    type(QStringLiteral(" again"));
    ASSERT_EQ(document->save(), TolmDocumentObject::SaveResult::saved);
    controller.closeAll();
    reopen();
    EXPECT_FALSE(outside->keptTextsBar()->isVisibleTo(view));
}
