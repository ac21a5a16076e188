#include "Tolm/Window/TolmContentView.h"
#include "Tolm/Window/TolmFindBar.h"
#include "Tolm/Window/TolmPagePanel.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/App/TolmDocumentWindow.h"
#include "Tolm/Editor/TolmEditor.h"
#include "Tolm/Editor/TolmEditorCoordinator.h"
#include "Tolm/Editor/TolmTextView.h"
#include "VarneCore/Editing/FindEngine.h"
#include "VarneCore/Editing/WordCount.h"

#include "Platform/MainQueue.h"
#include "Platform/WholeTextPasses.h"
#include "VarneEditorKit/TextView/LineNumberGutter.h"
#include "VarneEditorKit/TextView/EditorCaretRest.h"
#include "VarneEditorKit/TextView/EditorCaretStyle.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/Formatting/EditorMenuState.h"
#include "VarneEditorKit/Find/FindReplaceSession.h"
#include "Platform/UserDefaults.h"
#include "TestSupport.h"
#include "TolmTestWindows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <variant>

using Condition = TolmContentView::FileCondition;

namespace {

class TolmContentViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::standard().remove(modeKey);
        UserDefaults::standard().remove(TolmTheme::defaultsKey);
        openDocumentWindowsUnprompted(controller);
    }
    void TearDown() override
    {
        controller.closeAll();
        discardTolmWindows();
        UserDefaults::standard().remove(modeKey);
        UserDefaults::standard().remove(TolmTheme::defaultsKey);
        TolmContentView::timings() = {};
    }

    TolmDocumentWindow *openWindow(const QString &text = {})
    {
        TolmDocumentObject *document = controller.newDocument(true);
        if (!text.isEmpty())
            document->setText(text);
        auto *window = qobject_cast<TolmDocumentWindow *>(controller.windowFor(document));
        EXPECT_TRUE(window);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return window;
    }

    TolmDocumentController controller;
};

} // namespace

TEST(TolmContentViewMode, ComesFromTheSettingAndTheFileCondition)
{
    struct Case { const char *stored; Condition condition; EditorViewMode expected; };
    const Case cases[] = {
        {"write", Condition::fine, EditorViewMode::write},
        {"read", Condition::fine, EditorViewMode::read},
        {"source", Condition::fine, EditorViewMode::source},
        {"Write", Condition::fine, EditorViewMode::write},
        {"preview", Condition::fine, EditorViewMode::write},
        {"write", Condition::readOnly, EditorViewMode::read},
        {"source", Condition::readOnly, EditorViewMode::source},
        {"read", Condition::changedOnDisk, EditorViewMode::read},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TolmContentView::modeFor(QString::fromLatin1(c.stored), c.condition), c.expected)
            << c.stored << " " << int(c.condition);
}

TEST_F(TolmContentViewTest, TypingEditsTheDocumentAndAReloadReachesTheEditor)
{
    TolmDocumentWindow *window = openWindow();
    TolmContentView *view = window->contentView();
    TolmTextView *editor = view->editor()->textView();
    window->activateWindow();
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("Hello"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("world\u00A0!"));
    // Return in Write mode starts a new paragraph.
    EXPECT_EQ(view->document()->text(), QStringLiteral("Hello\n\nworld\u00A0!"));
    EXPECT_TRUE(view->document()->isEdited());

    // A text arriving from the document replaces the editor's text, caret clamped.
    view->document()->setText(QStringLiteral("Hi"));
    EXPECT_EQ(editor->text(), QStringLiteral("Hi"));
    EXPECT_LE(editor->textCursor().position(), 2);
}

TEST_F(TolmContentViewTest, ReadModeEditorTakesNoKeystrokes)
{
    TolmDocumentWindow *window = openWindow(QStringLiteral("Keep me\n"));
    TolmContentView *view = window->contentView();
    TolmTextView *editor = view->editor()->textView();
    window->activateWindow();
    editor->setFocus();

    UserDefaults::standard().setValue(modeKey, QStringLiteral("read"));
    EXPECT_EQ(view->mode(), EditorViewMode::read);
    EXPECT_TRUE(view->readingViewSlot()->isVisible());
    EXPECT_FALSE(editor->hasFocus());
    QTest::keyClicks(window, QStringLiteral("typed unseen"));
    QTest::keyClicks(editor, QStringLiteral("typed unseen"));
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::mouseClick(editor->viewport(), Qt::LeftButton);
    QTest::keyClicks(editor, QStringLiteral("x"));
    EXPECT_EQ(view->document()->text(), QStringLiteral("Keep me\n"));
    EXPECT_FALSE(view->document()->isEdited() && view->document()->text() != QStringLiteral("Keep me\n"));

    // Back in Write the same editor (and its text) takes keys again.
    UserDefaults::standard().setValue(modeKey, QStringLiteral("write"));
    EXPECT_FALSE(view->readingViewSlot()->isVisible());
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral("!"));
    EXPECT_EQ(view->document()->text(), QStringLiteral("Keep me\n!"));
}

TEST_F(TolmContentViewTest, WindowTogglesActOnTheirOwnViewOnly)
{
    TolmContentView *viewA = openWindow()->contentView();
    TolmContentView *viewB = openWindow()->contentView();

    viewA->toggleOutline();
    EXPECT_TRUE(viewA->outlineShowing());
    EXPECT_FALSE(viewB->outlineShowing());

    viewB->toggleFocus();
    viewB->openGoalPopover();
    EXPECT_FALSE(viewA->isFocusing());
    EXPECT_TRUE(viewB->isFocusing());
    EXPECT_FALSE(viewA->pagePanel()->isOpen());
    EXPECT_TRUE(viewB->pagePanel()->isOpen());
    viewB->toggleFocus();
    EXPECT_FALSE(viewB->isFocusing());
    EXPECT_FALSE(viewB->pagePanel()->isOpen()); // toggling focus closes the panel

    // An action is performed; none toggles the bar.
    viewA->toggleFind(FindReplaceSession::setSearchString);
    EXPECT_EQ(viewA->lastFindAction(), FindReplaceSession::setSearchString);
    EXPECT_FALSE(viewA->findShowing());
    viewA->toggleFind();
    EXPECT_TRUE(viewA->findShowing());
    viewA->toggleFind();
    EXPECT_FALSE(viewA->findShowing());
    EXPECT_FALSE(viewB->findShowing());
    EXPECT_EQ(viewB->lastFindAction(), std::nullopt);
}

TEST_F(TolmContentViewTest, ReplacingFollowsTheModeAndTheFile)
{
    TolmDocumentWindow *window = openWindow();
    TolmContentView *view = window->contentView();
    view->toggleFind();
    EXPECT_TRUE(view->findCanReplace());
    UserDefaults::standard().setValue(modeKey, QStringLiteral("read"));
    EXPECT_TRUE(view->findShowing()); // the bar stays open over Read
    EXPECT_FALSE(view->findCanReplace());
    UserDefaults::standard().setValue(modeKey, QStringLiteral("write"));
    EXPECT_TRUE(view->findCanReplace());
    view->setFileCondition(Condition::readOnly);
    EXPECT_EQ(view->mode(), EditorViewMode::read);
    EXPECT_FALSE(view->findCanReplace());
    UserDefaults::standard().setValue(modeKey, QStringLiteral("source"));
    EXPECT_EQ(view->mode(), EditorViewMode::source);
    EXPECT_FALSE(view->findCanReplace());
}

TEST_F(TolmContentViewTest, ANewerNoticeOwnsTheBar)
{
    TolmDocumentWindow *window = openWindow();
    TolmContentView *view = window->contentView();
    // The first notice's time runs out while the second, which has all the time it needs, shows.
    TolmContentView::timings().noticeMs = 20;
    view->say(QStringLiteral("first"));
    EXPECT_TRUE(view->isNoticeVisible());
    bool firstTimeUp = false;
    MainQueue::after(20, view, [&] { firstTimeUp = true; }); // due with the first's, run after it
    TolmContentView::timings().noticeMs = 3'600'000;
    view->say(QStringLiteral("second"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return firstTimeUp; }));
    EXPECT_EQ(view->transientNote(), QStringLiteral("second"));
    // A notice's own time does end it.
    TolmContentView::timings().noticeMs = 20;
    view->say(QStringLiteral("third"));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !view->transientNote(); }));
    EXPECT_FALSE(view->isNoticeVisible());

    // While the file is changed on disk the notice is kept but not shown.
    view->setFileCondition(Condition::changedOnDisk);
    view->say(QStringLiteral("hidden"));
    EXPECT_FALSE(view->isNoticeVisible());
    view->setFileCondition(Condition::fine);
    EXPECT_TRUE(view->isNoticeVisible());
}

TEST_F(TolmContentViewTest, LargeTextsAreCountedInTheBackground)
{
    TolmContentView::timings().recountDelayMs = 10;
    TolmDocumentWindow *window = openWindow();
    TolmContentView *view = window->contentView();
    // Exactly at the limit the bars count the text themselves.
    const QString limit = QStringLiteral("word ").repeated(TolmContentView::largeFileBytes / 5 - 1) +
                          QStringLiteral("\u00E9t\u00E9 abc");
    ASSERT_EQ(limit.toUtf8().size(), TolmContentView::largeFileBytes);
    view->recountLargeFile(limit);
    EXPECT_EQ(view->largeFileWords(), std::nullopt);

    // One byte more: counted at once the first time, in the background after later edits.
    const QString large = limit + QStringLiteral("x");
    view->recountLargeFile(large);
    EXPECT_EQ(view->largeFileWords(), WordCount::count(large));
    const QString edited = large + QStringLiteral(" more words");
    view->recountLargeFile(edited);
    EXPECT_EQ(view->largeFileWords(), WordCount::count(large)); // the recount waits
    const QString later = edited + QStringLiteral(" here");
    view->recountLargeFile(later);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return view->largeFileWords() == WordCount::count(later); }));
    // Shrinking to the limit drops the count at once, and a stale background count is dropped.
    view->recountLargeFile(large + QStringLiteral(" again"));
    view->recountLargeFile(QStringLiteral("small"));
    EXPECT_EQ(view->largeFileWords(), std::nullopt);
    QTest::qWait(60);
    EXPECT_EQ(view->largeFileWords(), std::nullopt);
}

TEST_F(TolmContentViewTest, KeystrokesInALongTextReadOnlyTheStretchTheyChange)
{
    // A fence near the top and prose to exactly the large-file limit: the menus judge
    // the caret by its fence, and the large-file count turns on and off with one typed letter.
    const QString head = QStringLiteral("# Notes\n\n```\nfence\n\nstill code \u00E9\n```\n\n");
    QString text = head;
    while (text.toUtf8().size() + 26 <= TolmContentView::largeFileBytes)
        text += QStringLiteral("Prose words in a line.\n\n");
    text += QString(TolmContentView::largeFileBytes - text.toUtf8().size(), u'x');
    ASSERT_EQ(text.toUtf8().size(), TolmContentView::largeFileBytes);
    TolmDocumentWindow *window = openWindow(text);
    QApplication::setActiveWindow(window);
    TolmTextView *view = window->contentView()->editor()->textView();
    // The find bar open on a word of every line follows the keys too.
    FindReplaceSession *find = window->contentView()->findSession();
    find->setQuery(QStringLiteral("words"));
    find->show();
    view->setFocus();
    auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    view->setSelectedRange({text.indexOf(QStringLiteral("still")), 0});
    QTest::keyClick(view, Qt::Key_A);
    settle();
    QTest::keyClick(view, Qt::Key_Backspace);
    settle();
    const quint64 passes = WholeTextPasses::count();

    // In the fence, then in prose far below it; each key is followed through the whole window.
    // A letter typed over a selected one leaves the text as long as it was.
    struct Step { QString at; QString typed; bool large; std::optional<BlockFormat> block; qsizetype selected = 0; };
    const Step steps[] = {
        {QStringLiteral("still"), QStringLiteral("\u00E9"), true, BlockFormat(BlockFormat::codeBlock)},
        {QStringLiteral("still"), QString(), false, BlockFormat(BlockFormat::codeBlock)},
        {QStringLiteral("Prose"), QStringLiteral("a"), true, BlockFormat(BlockFormat::paragraph)},
        {QStringLiteral("Prose"), QString(), false, BlockFormat(BlockFormat::paragraph)},
        {QStringLiteral("Prose"), QStringLiteral("p"), false, BlockFormat(BlockFormat::paragraph), 1},
        {QStringLiteral("still"), QStringLiteral("S"), false, BlockFormat(BlockFormat::codeBlock), 1},
    };
    for (const Step &step : steps) {
        const qsizetype at = view->text().indexOf(step.at, step.at == u"Prose" ? view->text().size() / 2 : 0);
        view->setSelectedRange({at, step.selected});
        if (step.typed.isEmpty()) {
            QTest::keyClick(view, Qt::Key_Backspace);
        } else {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, step.typed);
            QApplication::sendEvent(view, &press);
        }
        settle();
        EditorMenuState::shared().refresh();
        EXPECT_EQ(view->text().toUtf8().size() > TolmContentView::largeFileBytes, step.large) << qPrintable(step.at);
        EXPECT_EQ(window->contentView()->largeFileWords().has_value(), step.large) << qPrintable(step.at);
        EXPECT_EQ(EditorMenuState::shared().block(), step.block) << qPrintable(step.at);
    }
    EXPECT_EQ(WholeTextPasses::count(), passes);
    EXPECT_EQ(find->matches(), FindEngine::matches(find->query(), view->text(), find->options()).value());
}

// The words of a small text counted for the window's first look are not counted again once it
// shows: opening it reads the whole text twice, for its words and for its bytes.
TEST_F(TolmContentViewTest, AnOpenedTextIsCountedOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("small.md"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# Title\n\nA few words.\n");
    file.close();
    const quint64 before = WholeTextPasses::count();
    const auto document = controller.openDocument(path);
    ASSERT_TRUE(document.has_value());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.windowFor(*document)));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(WholeTextPasses::count() - before, 2u);
}

// The text of a file just opened is held by the document (for saving), the file's watch and the
// styling as well as the editor: the first keys still edit it without copying it whole, and the
// document follows each.
TEST_F(TolmContentViewTest, TheFirstKeysInAnOpenedTextDoNotCopyItWhole)
{
    QString model = QStringLiteral("# Notes\n\n");
    while (model.size() < 64 * 1024)
        model += QStringLiteral("A line of prose.\n\n");
    QTemporaryDir opened;
    QFile file(opened.filePath(QStringLiteral("opened.md")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(model.toUtf8());
    file.close();
    const auto document = controller.openDocument(file.fileName());
    ASSERT_TRUE(document.has_value());
    auto *window = qobject_cast<TolmDocumentWindow *>(controller.windowFor(*document));
    ASSERT_TRUE(window && QTest::qWaitForWindowExposed(window));
    QApplication::setActiveWindow(window);
    TolmTextView *view = window->contentView()->editor()->textView();
    view->setFocus();
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    settle();
    // Far apart, so no edit falls in the stretch of the one before it.
    const quint64 passes = WholeTextPasses::count();
    for (const qsizetype at : {model.size() / 2, qsizetype(12), model.size() - 3, model.size() / 2}) {
        view->setSelectedRange({at, 0});
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(view, &press);
        model.insert(at, u'x');
        settle();
        ASSERT_EQ(view->text(), model) << at;
        ASSERT_EQ(window->document()->text(), model) << at;
    }
    EXPECT_EQ(WholeTextPasses::count(), passes);
    // What was typed is what is saved.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("notes.md"));
    ASSERT_EQ(window->document()->saveAs(path), TolmDocumentObject::SaveResult::saved);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), model);
    // Nor do the keys after a save: what the file was saved with is kept as a digest.
    for (const qsizetype at : {qsizetype(40), model.size() - 9}) {
        view->setSelectedRange({at, 0});
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("y"));
        QApplication::sendEvent(view, &press);
        model.insert(at, u'y');
        settle();
    }
    EXPECT_EQ(view->text(), model);
    EXPECT_EQ(WholeTextPasses::count(), passes);
    EXPECT_EQ(window->document()->save(), TolmDocumentObject::SaveResult::saved);
}

// The counts follow the typed keys from the lines they touch: joining and splitting lines, an
// ordered-list number (not a word) made and unmade at a line start, a character outside the BMP.
TEST_F(TolmContentViewTest, TypedKeysKeepTheWordCountsExact)
{
    TolmContentView::timings().recountDelayMs = 10;
    QString text = QStringLiteral("# Title\n\nfirst line\nsecond line\n\n");
    while (text.toUtf8().size() <= TolmContentView::largeFileBytes + 64)
        text += QStringLiteral("Some prose, with words.\n");
    TolmDocumentWindow *window = openWindow(text);
    QApplication::setActiveWindow(window);
    TolmContentView *view = window->contentView();
    TolmTextView *textView = view->editor()->textView();
    textView->setFocus();
    ASSERT_TRUE(view->largeFileWords());

    struct Key { QString at; qsizetype offset; std::variant<Qt::Key, QString> key; };
    const Key keys[] = {
        {QStringLiteral("second"), -1, Qt::Key_Backspace},        // "first linesecond line"
        {QStringLiteral("linesecond"), 4, Qt::Key_Return},        // split again
        {QStringLiteral("second"), 0, QStringLiteral("1")},       // "1second": still a word
        {QStringLiteral("1second"), 1, QStringLiteral(".")},      // "1.second"
        {QStringLiteral("1.second"), 2, QStringLiteral(" ")},     // "1. second": a list number
        {QStringLiteral("Some prose"), 4, QStringLiteral("\U0001F600")},
        {QStringLiteral("1. second"), 3, Qt::Key_Backspace},      // "1.second"
    };
    for (const Key &key : keys) {
        textView->setSelectedRange({textView->text().indexOf(key.at) + key.offset, 0});
        if (const auto *typed = std::get_if<QString>(&key.key)) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, *typed);
            QApplication::sendEvent(textView, &press);
        } else {
            QTest::keyClick(textView, std::get<Qt::Key>(key.key));
        }
        const qsizetype words = WordCount::count(textView->text());
        EXPECT_TRUE(TestSupport::waitUntil([&] { return view->largeFileWords() == words; }))
            << qPrintable(key.at) << " " << view->largeFileWords().value_or(-1) << " != " << words;
    }
    // Under the limit again the bars' count follows the same way.
    textView->setSelectedRange({0, 0});
    const QString tail = textView->text().sliced(textView->text().indexOf(QStringLiteral("Some prose")) + 4000);
    textView->setSelectedRange({textView->text().size() - tail.size(), tail.size()});
    QTest::keyClick(textView, Qt::Key_Backspace);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    ASSERT_FALSE(view->largeFileWords());
    for (const QString &typed : {QStringLiteral("x"), QStringLiteral(" "), QStringLiteral("2)"), QStringLiteral(" y")}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
        QApplication::sendEvent(textView, &press);
        EXPECT_EQ(view->currentWordCount(), WordCount::count(textView->text())) << qPrintable(typed);
    }
}

// The window in every theme: the page in the theme's colour with the text drawn on it.
// A window that opens in Source shows its line numbers, loses them only while there is no room
// beside the column, and gets them back when widened.
TEST_F(TolmContentViewTest, SourceModeOpensWithLineNumbers)
{
    UserDefaults::standard().setValue(modeKey, QStringLiteral("source"));
    TolmDocumentWindow *window = openWindow(QStringLiteral("one\ntwo\nthree\n"));
    window->resize(1000, 600);
    QWidget *gutter = window->contentView()->editor()->coordinator()->gutter();
    ASSERT_TRUE(gutter);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return gutter->isVisible(); }));
    TestSupport::saveArtifact(window->grab().toImage(), QStringLiteral("source-line-numbers.png"));
    window->resize(420, 600);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !gutter->isVisible(); }));
    window->resize(1000, 600);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return gutter->isVisible(); }));
}

TEST_F(TolmContentViewTest, ScreenshotsInEveryTheme)
{
    TolmDocumentWindow *window = openWindow(QStringLiteral(
        "# A quiet place\n\nWrite in Markdown and the page stays calm. This window hosts a plain editor until the "
        "styled one arrives.\n\n- one\n- two\n\n> A quote, plainly.\n"));
    window->resize(860, 600);
    const QWidget *page = window->contentView()->editor()->textView()->viewport();
    for (TolmTheme theme : TolmTheme::allCases()) {
        SCOPED_TRACE(theme.rawValue().toStdString());
        UserDefaults::standard().setValue(TolmTheme::defaultsKey, theme.rawValue());
        QCoreApplication::processEvents();
        const QImage image = window->grab().toImage();
        TestSupport::saveArtifact(image, QStringLiteral("document-window-%1.png").arg(theme.rawValue()));
        const QColor paper = theme.palette().page;
        EXPECT_EQ(image.pixelColor(window->width() / 2, 4), paper);
        const QRect text = TestSupport::rectIn(window, page);
        const qsizetype ink = TestSupport::inkPixels(image, text, paper);
        EXPECT_GT(ink, 1000); // the heading, paragraph, list and quote
        EXPECT_LT(ink, text.width() * text.height() / 4); // on the page's own colour
    }
}

// A caret blink in an idle window redraws the caret's spot of the text and nothing else, and
// keeps the shaped glyphs of the caret's paragraph only, so a blink shapes nothing again.
TEST_F(TolmContentViewTest, CaretBlinkRepaintsOnlyTheCaret)
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("A paragraph of prose that is long enough to wrap over a line or two of the page. ")
                    .repeated(2) + QStringLiteral("\n\n");
    TolmDocumentWindow *window = openWindow(text);
    window->resize(900, 700);
    QApplication::setActiveWindow(window);
    TolmTextView *view = window->contentView()->editor()->textView();
    const int flash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(40);
    view->setFocus();
    const qsizetype first = text.indexOf(QStringLiteral("enough"), 500);
    view->setSelectedRange({first, 0});

    struct PaintLog : QObject {
        QList<std::pair<QObject *, QRect>> painted;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                painted.append({watched, static_cast<QPaintEvent *>(event)->rect()});
            return false;
        }
    } log;
    QApplication::instance()->installEventFilter(&log);
    // What opening started (counts, styling) settles first: until a stretch paints the text alone.
    for (int i = 0; i < 100; ++i) {
        log.painted.clear();
        QTest::qWait(200);
        if (std::ranges::all_of(log.painted, [&](const auto &p) { return p.first == view->viewport(); }))
            break;
    }
    log.painted.clear();
    QTest::qWait(200);
    QApplication::instance()->removeEventFilter(&log);

    ASSERT_GE(log.painted.size(), 2);
    const QRect caret = view->cursorRect();
    for (const auto &[widget, rect] : log.painted) {
        EXPECT_EQ(widget, view->viewport());
        EXPECT_TRUE(rect.contains(caret)) << rect.x() << ',' << rect.y();
        EXPECT_LE(rect.width(), 4 * caret.height());
        EXPECT_LE(rect.height(), 2 * caret.height());
    }
    // The smooth pulse redraws the same spot, not its line.
    const QRectF pulse = EditorCaretBlinker::strip(*view);
    EXPECT_TRUE(pulse.toAlignedRect().contains(caret));
    EXPECT_LE(pulse.width(), 4 * caret.height());
    const QTextBlock block = view->document()->findBlock(int(first));
    EXPECT_TRUE(block.layout()->cacheEnabled());

    // On another paragraph the first gives up its glyphs.
    const qsizetype second = text.indexOf(QStringLiteral("enough"), 5000);
    view->setSelectedRange({second, 0});
    QTest::qWait(200);
    QApplication::setCursorFlashTime(flash);
    EXPECT_FALSE(block.layout()->cacheEnabled());
    EXPECT_TRUE(view->document()->findBlock(int(second)).layout()->cacheEnabled());
}

// A key redraws the lines it changed: the edited line, and everything below it when a line's
// height or the styling below changes. What the window then shows (the old picture with the
// redrawn region painted over it) is what a whole redraw of the same state shows.
TEST_F(TolmContentViewTest, KeystrokesRedrawOnlyWhatTheyChange)
{
    QString text = QStringLiteral("# Notes\n\n");
    const QString prose = QStringLiteral("A paragraph of prose that wraps over a line or two of the page, written plainly. ");
    text += prose.repeated(3) + QStringLiteral("\n\n```\nlet code = 1;\nlet more = 2;\n```\n\n");
    text += prose + QStringLiteral("\n\nLine to head\n\n```\nan open fence\n\n");
    for (int i = 0; i < 12; ++i)
        text += prose + QStringLiteral("\n\n");
    TolmDocumentWindow *window = openWindow(text);
    window->resize(900, 1000);
    QApplication::setActiveWindow(window);
    TolmTextView *view = window->contentView()->editor()->textView();
    QWidget *viewport = view->viewport();
    const int flash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    view->setFocus();

    struct PaintLog : QObject {
        QWidget *watched = nullptr;
        QRegion painted;
        int paints = 0;
        bool eventFilter(QObject *object, QEvent *event) override
        {
            if (object == watched && event->type() == QEvent::Paint) {
                painted += static_cast<QPaintEvent *>(event)->region();
                ++paints;
            }
            return false;
        }
    } log;
    log.watched = viewport;
    QApplication::instance()->installEventFilter(&log);
    auto settle = [&] {
        for (int quiet = 0, round = 0; quiet < 3 && round < 100; ++round) {
            const int before = log.paints;
            QTest::qWait(40);
            quiet = log.paints == before && view->layoutManager()->isFullyLaidOut() ? quiet + 1 : 0;
        }
    };
    auto whole = [&] {
        QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        viewport->render(&image);
        return image;
    };
    settle();
    QImage shown = whole();

    struct Case { const char *name; QString at; int offset; QString keys; bool below; };
    const Case cases[] = {
        {"prose", QStringLiteral("wraps over"), 5, QStringLiteral("x"), false},
        {"code", QStringLiteral("let code"), 3, QStringLiteral("y"), false},
        {"heading", QStringLiteral("Line to head"), 0, QStringLiteral("# "), true},
        {"fence end", QStringLiteral("an open fence\n"), 14, QStringLiteral("```"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype at = view->text().indexOf(c.at);
        ASSERT_GE(at, 0);
        view->setSelectedRange({at + c.offset, 0});
        settle();
        shown = whole();
        QRect reach;
        for (const QChar key : c.keys) {
            log.painted = {};
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(key));
            QApplication::sendEvent(view, &press);
            settle();
            const QRegion painted = log.painted.intersected(viewport->rect());
            // Painted as the window paints it: only the redrawn region, over what it showed.
            viewport->render(&shown, painted.boundingRect().topLeft(), painted);
            reach = reach.united(painted.boundingRect());
            const QImage full = whole();
            if (shown != full) {
                TestSupport::saveArtifact(shown, QStringLiteral("redraw-shown.png"));
                TestSupport::saveArtifact(full, QStringLiteral("redraw-full.png"));
            }
            ASSERT_TRUE(shown == full) << "after " << qPrintable(QString(key));
        }
        const QRect caret = view->cursorRect();
        if (c.below) {
            EXPECT_GE(reach.bottom(), viewport->height() - 1);
        } else {
            // The edited paragraph and the blocks its styling pass looked at, not the page.
            EXPECT_TRUE(reach.contains(caret));
            EXPECT_LT(reach.height(), viewport->height() / 3);
        }
    }
    EXPECT_TRUE(view->text().contains(QStringLiteral("# Line to head")));
    EXPECT_TRUE(view->text().contains(QStringLiteral("an open fence\n```")));
    QApplication::instance()->removeEventFilter(&log);
    QApplication::setCursorFlashTime(flash);
}

// With no input for a while the caret rests: shown steadily, and the idle window paints nothing.
// A key brings the blink back.
TEST_F(TolmContentViewTest, CaretRestsAfterAStretchWithoutInput)
{
    TolmDocumentWindow *window = openWindow(QStringLiteral("# Rest\n\nA line of prose to rest the caret in.\n"));
    QApplication::setActiveWindow(window);
    TolmTextView *view = window->contentView()->editor()->textView();
    const int flash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(40);
    view->setFocus();
    view->setSelectedRange({12, 0});
    EditorCaretRest::install(150);
    for (int i = 0; i < 100 && !EditorCaretRest::isResting(); ++i)
        QTest::qWait(50);
    ASSERT_TRUE(EditorCaretRest::isResting());
    EXPECT_EQ(QApplication::cursorFlashTime(), 0);

    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } count;
    view->viewport()->installEventFilter(&count);
    // What opening started may still paint; a resting caret then leaves stretches with none.
    bool quiet = false;
    for (int i = 0; i < 20 && !quiet; ++i) {
        count.paints = 0;
        QTest::qWait(200);
        quiet = count.paints == 0;
    }
    EXPECT_TRUE(quiet);

    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_FALSE(EditorCaretRest::isResting());
    EXPECT_EQ(QApplication::cursorFlashTime(), 40);
    count.paints = 0;
    for (int i = 0; i < 20 && count.paints < 3; ++i)
        QTest::qWait(50);
    view->viewport()->removeEventFilter(&count);
    EXPECT_GE(count.paints, 3); // blinking again
    EditorCaretRest::uninstall();
    QApplication::setCursorFlashTime(flash);
}

// The find and replace card floats over the page's top: the first lines can come out from under
// it, the current match shows below it, and it takes its room away when it closes.
TEST_F(TolmContentViewTest, TheFindCardNeverHidesTheCurrentMatch)
{
    TolmDocumentWindow *window = openWindow(QStringLiteral("A long first line that runs under the find card\n")
                                            + QStringLiteral("words\n").repeated(200));
    window->resize(700, 500);
    QApplication::setActiveWindow(window);
    TolmContentView *content = window->contentView();
    TolmTextView *view = content->editor()->textView();
    QScrollBar *bar = view->verticalScrollBar();
    const auto shownAt = [&](qsizetype location) {
        return view->layoutManager()->caretRect(location).top() - bar->value();
    };
    const auto cardBottom = [&] {
        const int bottom = content->findBar()->mapTo(window, QPoint(0, content->findBar()->height())).y();
        return bottom - 12 - view->viewport()->mapTo(window, QPoint(0, 0)).y();
    };
    view->setSelectedRange({0, 0});
    content->toggleFind(FindReplaceSession::showReplaceInterface);
    QCoreApplication::processEvents();
    ASSERT_TRUE(content->findShowing());
    const double shownBefore = shownAt(0);
    FindReplaceSession *find = content->findSession();
    find->setQuery(QStringLiteral("first"));
    QCoreApplication::processEvents();
    EXPECT_GT(cardBottom(), 0);
    EXPECT_GE(shownAt(find->matches().first().location), cardBottom());
    // Scrolled to the very top, the first line is clear of the card.
    bar->setValue(0);
    EXPECT_GE(shownAt(0), cardBottom());

    // Closed, the card takes its room with it.
    find->hide();
    QCoreApplication::processEvents();
    bar->setValue(0);
    EXPECT_EQ(shownAt(0), shownBefore);
}
