#pragma once
#include "Tolm/Files/TolmConflictCopies.h"
#include "Tolm/Window/TolmContentView.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/App/TolmDocumentWindow.h"
#include "Tolm/Editor/TolmEditor.h"
#include "Tolm/Files/TolmFileState.h"
#include "Tolm/Files/TolmOutsideChanges.h"
#include "Tolm/Editor/TolmTextView.h"
#include "Tolm/Files/TolmWarningBar.h"

#include "TestSupport.h"
#include "TolmTestWindows.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

// A document window on a real file, with another program (a shell) at hand to change it.
class TolmOutsideChangesFixture : public ::testing::Test
{
protected:
    // Tests run as root, for whom every file is writable: writable means the owner's write bit.
    static bool ownerMayWrite(const QString &path)
    {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 && (info.st_mode & S_IWUSR);
    }

    void SetUp() override
    {
        TolmFileState::environment().isWritable = ownerMayWrite;
        TolmFileState::environment().quietMs = 20;
        openDocumentWindowsUnprompted(controller);
        // Saves happen when a test says so.
        controller.setAutosaveDelayMs(3600 * 1000);
        controller.prompts().saveOverChangedFile = [](TolmDocumentObject &, QWidget *) { return false; };
        controller.prompts().saveLocation = [this](TolmDocumentObject &, QWidget *) { return saveLocation; };
        controller.prompts().presentError = [](const QString &, QWidget *) {};
    }

    void TearDown() override
    {
        controller.closeAll();
        discardTolmWindows();
        TolmFileState::environment() = savedEnvironment;
    }

    // Opens `name` holding `contents` in a window.
    void open(const QString &name = QStringLiteral("note.md"), const QByteArray &contents = "first line\n")
    {
        ASSERT_TRUE(TestSupport::writeFile(dir.filePath(name), contents));
        openExisting(name);
    }

    // Opens the file `name` as it is.
    void openExisting(const QString &name)
    {
        path = dir.filePath(name);
        auto opened = controller.openDocument(path, true);
        ASSERT_TRUE(opened);
        document = *opened;
        ASSERT_NO_FATAL_FAILURE(takeWindow());
        ASSERT_TRUE(outside->fileState().isWatchingFile());
    }

    // Takes the window shown for `document`, with what its file questions ask of the desktop.
    void takeWindow()
    {
        window = qobject_cast<TolmDocumentWindow *>(controller.windowFor(document));
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        view = window->contentView();
        outside = view->outsideChanges();
        textView = view->editor()->textView();
        QObject::connect(outside, &TolmOutsideChanges::revealRequested, outside,
                         [this](const QString &path) { revealed = path; });
        QObject::connect(outside, &TolmOutsideChanges::keptTextOpenRequested, outside,
                         [this](const QString &path) { openedKeptTexts << path; });
        QObject::connect(outside, &TolmOutsideChanges::troubleNoted, outside, [this] { ++troubles; });
        // Connected after the window's own handler, which looks at the file as it is told.
        QObject::connect(&outside->fileState(), &TolmFileState::fileChanged, outside, [this] { ++looked; });
    }
    // Touches the file (its contents stay) and waits until the window has looked at it: what
    // the file's events before the touch were to bring has come by then, as they come in order.
    ::testing::AssertionResult lookedAfterATouch()
    {
        const int before = looked;
        other(QStringLiteral("touch \"$FILE\""));
        if (TestSupport::waitUntil([&] { return looked > before; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the window never looked at the touched file";
    }

    // Runs a shell command with FILE set to the document's path: another program at work.
    void other(const QString &script)
    {
        QProcess shell;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FILE"), path);
        shell.setProcessEnvironment(environment);
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
        ASSERT_TRUE(shell.waitForFinished(5000));
        ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    }

    // Types at the end of the text, through the editor's own road.
    void type(const QString &typed)
    {
        const qsizetype end = textView->text().size();
        ASSERT_TRUE(textView->replace({end, 0}, typed, TextRange{end + typed.size(), 0}));
    }

    QByteArray disk() const { return QFile::exists(path) ? TestSupport::readFile(path) : QByteArray("<missing>"); }

    QStringList copies() const { return TolmConflictCopies::copies(path, TolmOutsideChanges::conflictCopiesFolder()); }

    static QByteArray contents(const QString &file) { return TestSupport::readFile(file); }

    TolmWarningBar *bar() const { return outside->warningBar(); }
    bool barShows(const QString &message) const { return bar()->isVisibleTo(view) && bar()->message() == message; }
    bool waitUntil(const std::function<bool()> &pred, int ms = 4000) { return TestSupport::waitUntil(pred, ms); }

    const TolmFileState::Environment savedEnvironment = TolmFileState::environment();
    TolmDocumentController controller;
    QTemporaryDir dir;
    QString path;
    std::optional<QString> saveLocation;
    QString revealed;
    QStringList openedKeptTexts;
    // Another program's changes the windows met (the review rule's troubles).
    int troubles = 0;
    // The file's changes the window looked at.
    int looked = 0;
    TolmDocumentObject *document = nullptr;
    TolmDocumentWindow *window = nullptr;
    TolmContentView *view = nullptr;
    TolmOutsideChanges *outside = nullptr;
    TolmTextView *textView = nullptr;
};
