#include "VarneWriteFile.h"

#include "Tolm/Files/TolmConflictCopies.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/Files/TolmFileState.h"
#include "Tolm/Files/TolmOutsideChanges.h"
#include "Tolm/Files/TolmWarningBar.h"

#include "VarneEditorKit/WritingView/MarkdownWritingView.h"
#include "VarneEditorKit/WritingView/WritingTextView.h"

#include "Platform/EndingSignals.h"
#include "Platform/Files.h"
#include "TestSupport.h"

#include <QMainWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

namespace {

QByteArray utf16LE(const QString &text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// varne-write's window as the program builds it: a writing view over the file, its text's
// changes noted, closing watched.
struct Window
{
    explicit Window(const QString &path)
    {
        std::expected<TolmDocument, QString> read = VarneWriteFile::read(path);
        EXPECT_TRUE(read) << (read ? std::string() : read.error().toStdString());
        if (!read)
            return;
        window = std::make_unique<QMainWindow>();
        view = new MarkdownWritingView(MarkdownWritingStyle(), window.get());
        window->setCentralWidget(view);
        view->setText(read->text);
        file = std::make_unique<VarneWriteFile>(path, std::move(*read), window.get(), [v = view] { return v->text(); });
        view->onTextChange = [f = file.get()](const QString &) { f->noteEdited(); };
        window->resize(600, 400);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        view->focus();
    }
    // Types at the very start of the text, as a writer whose caret is there.
    void typeAtStart(const QString &keys)
    {
        QTest::keyClick(view->textView(), Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(view->textView(), keys);
    }

    std::unique_ptr<QMainWindow> window;
    MarkdownWritingView *view = nullptr;
    std::unique_ptr<VarneWriteFile> file;
};

} // namespace

TEST(VarneWrite, ASaveChangesOnlyWhatWasTypedInTheFilesOwnEncodingAndLineEndings)
{
    struct Case
    {
        const char *name;
        QByteArray before;
        QByteArray after;
    };
    const Case cases[] = {
        {"UTF-16 LE with CR LF", utf16LE(QStringLiteral("caf\u00E9\r\nline two\r\n")),
         utf16LE(QStringLiteral("Xcaf\u00E9\r\nline two\r\n"))},
        {"UTF-8 with CR LF", "caf\xC3\xA9\r\nline two\r\n", "Xcaf\xC3\xA9\r\nline two\r\n"},
        {"UTF-8 with a mark and CR", "\xEF\xBB\xBF" "caf\xC3\xA9\rline two\r", "\xEF\xBB\xBF" "Xcaf\xC3\xA9\rline two\r"},
        {"mixed endings", "caf\xC3\xA9\r\nline two\nthree\r\n", "Xcaf\xC3\xA9\r\nline two\nthree\r\n"},
    };
    QTemporaryDir dir;
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("file%1.md").arg(++n));
        ASSERT_TRUE(TestSupport::writeFile(path, c.before));
        Window w(path);
        ASSERT_TRUE(w.file);
        w.typeAtStart(QStringLiteral("X"));
        EXPECT_TRUE(w.file->isModified());
        ASSERT_TRUE(w.file->save());
        EXPECT_EQ(TestSupport::readFile(path), c.after);
        EXPECT_FALSE(w.file->isModified());
    }
}

TEST(VarneWrite, AFileNoUnicodeEncodingDecodesIsRefusedAndLeftAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("latin.md"));
    const QByteArray latin1("caf\xE9\r\n");
    ASSERT_TRUE(TestSupport::writeFile(path, latin1));
    const std::expected<TolmDocument, QString> read = VarneWriteFile::read(path);
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().contains(QStringLiteral("\u201Clatin.md\u201D")));
    EXPECT_TRUE(read.error().contains(QStringLiteral("text encoding")));
    EXPECT_EQ(TestSupport::readFile(path), latin1);
    // A file that does not exist yet starts empty.
    const std::expected<TolmDocument, QString> fresh = VarneWriteFile::read(dir.filePath(QStringLiteral("new.md")));
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->text.isEmpty());
}

TEST(VarneWrite, ClosingWithUnsavedEditsAsks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note.md"));
    ASSERT_TRUE(TestSupport::writeFile(path, "note\n"));
    Window w(path);
    ASSERT_TRUE(w.file);
    int asked = 0;
    VarneWriteFile::CloseAnswer answer = VarneWriteFile::CloseAnswer::cancel;
    w.file->askToClose = [&] {
        ++asked;
        return answer;
    };
    w.typeAtStart(QStringLiteral("A "));
    EXPECT_FALSE(w.window->close());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(w.window->isVisible());
    EXPECT_EQ(TestSupport::readFile(path), "note\n");

    answer = VarneWriteFile::CloseAnswer::save;
    EXPECT_TRUE(w.window->close());
    EXPECT_EQ(TestSupport::readFile(path), "A note\n");

    // Nothing unsaved: no question; Don't Save leaves the file as it is.
    Window again(path);
    ASSERT_TRUE(again.file);
    again.file->askToClose = [&] {
        ++asked;
        return VarneWriteFile::CloseAnswer::dontSave;
    };
    EXPECT_TRUE(again.window->close());
    EXPECT_EQ(asked, 2);
    Window third(path);
    ASSERT_TRUE(third.file);
    third.file->askToClose = again.file->askToClose;
    third.typeAtStart(QStringLiteral("B"));
    EXPECT_TRUE(third.window->close());
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(TestSupport::readFile(path), "A note\n");
}

// varne-write keeps the application's open-file state: another program's save is taken over
// while the window has no edits, and when both changed the other version is kept aside, the bar
// asks, and Ctrl+S does not write over it.
TEST(VarneWrite, AnotherProgramsSaveIsTakenOverOrKeptAsideNeverOverwritten)
{
    const TolmFileState::Environment saved = TolmFileState::environment();
    TolmFileState::environment().quietMs = 20;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vw.md"));
    ASSERT_TRUE(TestSupport::writeFile(path, "# Shared\n\nbase line\n"));
    Window w(path);
    ASSERT_TRUE(w.file);
    w.file->replaceText = VarneWriteFile::replacingTextOf(w.view);

    // The application autosaves its edit; this window has none: it takes the file's text.
    ASSERT_TRUE(TestSupport::writeFile(path, "# Shared\n\nbase line\nVW-EDIT\n"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return w.view->text().contains(QStringLiteral("VW-EDIT")); }, 4000));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !w.file->isModified(); }, 4000));
    w.typeAtStart(QStringLiteral("VARNEWRITE "));
    ASSERT_TRUE(w.file->save());
    EXPECT_EQ(TestSupport::readFile(path), "VARNEWRITE # Shared\n\nbase line\nVW-EDIT\n");

    // Both change: Ctrl+S before the window has looked does not write over the other version;
    // once it has, that version is kept aside and the bar asks.
    w.typeAtStart(QStringLiteral("Mine "));
    ASSERT_TRUE(TestSupport::writeFile(path, "Theirs only\n"));
    EXPECT_FALSE(w.file->save());
    EXPECT_EQ(TestSupport::readFile(path), "Theirs only\n");
    TolmWarningBar *bar = w.file->warningBar();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return bar->isVisibleTo(w.window.get()); }, 4000));
    EXPECT_EQ(TestSupport::readFile(path), "Theirs only\n");
    const QStringList copies = TolmConflictCopies::copies(w.file->documentObject()->filePath(),
                                                          TolmOutsideChanges::conflictCopiesFolder());
    ASSERT_FALSE(copies.isEmpty());
    EXPECT_EQ(TestSupport::readFile(copies.first()), "Theirs only\n");
    EXPECT_TRUE(w.view->text().startsWith(QStringLiteral("Mine VARNEWRITE")));
    // Keep mine: the writer's answer writes the window's text, the other one safe aside.
    w.file->outsideChanges()->keepMine();
    EXPECT_EQ(TestSupport::readFile(path), "Mine VARNEWRITE # Shared\n\nbase line\nVW-EDIT\n");
    EXPECT_FALSE(bar->isVisibleTo(w.window.get()));
    TolmFileState::environment() = saved;
}

// A save the disk refuses says why, in the system's words, and leaves the file as it was.
TEST(VarneWrite, AFailedSaveSaysWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.md"));
    ASSERT_TRUE(TestSupport::writeFile(path, "before\n"));
    Window w(path);
    ASSERT_TRUE(w.file);
    w.typeAtStart(QStringLiteral("typed "));
    const Files::Environment environment = Files::environment();
    Files::environment().write = [](int, const char *, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    const std::expected<void, QString> saved = w.file->save();
    Files::environment() = environment;
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << saved.error().toStdString();
    EXPECT_TRUE(saved.error().contains(QStringLiteral("\u201Cfull.md\u201D"))) << saved.error().toStdString();
    EXPECT_EQ(TestSupport::readFile(path), "before\n");
}

// SIGTERM, SIGHUP and SIGINT ask nothing: the text goes to its file (aside while the bar asks
// about another program's version) and the status says it was kept.
TEST(VarneWrite, AnEndingSignalKeepsTheTextWithoutAsking)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note.md"));
    ASSERT_TRUE(TestSupport::writeFile(path, "note\n"));
    int asked = 0;
    std::optional<int> status;
    const auto restore = qScopeGuard([] {
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        for (const int each : EndingSignals::all())
            ::sigaction(each, &standard, nullptr);
    });
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        Window w(path);
        ASSERT_TRUE(w.file);
        w.file->askToClose = [&] {
            ++asked;
            return VarneWriteFile::CloseAnswer::cancel;
        };
        status.reset();
        w.file->endOnSignals([&](int each) { status = each; });
        const QByteArray before = TestSupport::readFile(path);
        w.typeAtStart(QStringLiteral("A "));
        ASSERT_EQ(::raise(signal), 0);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return status.has_value(); }));
        EXPECT_EQ(*status, 0);
        EXPECT_EQ(TestSupport::readFile(path), "A " + before);
        EXPECT_FALSE(w.file->isModified());
    }
    EXPECT_EQ(asked, 0);
}
