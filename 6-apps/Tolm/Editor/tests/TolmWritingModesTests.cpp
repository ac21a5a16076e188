/*
 * Drives whole document windows through the find bar, vim keys and focus mode, checking the text
 * view together with what hangs on it: the document, the status bar and the painted pixels. The
 * fixture's controller owns the flow: openWindow() makes a document, sets its text and returns the
 * window shown for it, and TearDown() closes everything and restores the shared settings. Some
 * results arrive through the event loop, so tests process events or wait before they read labels
 * or grab images.
 */
#include "Tolm/Window/TolmContentView.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/App/TolmDocumentWindow.h"
#include "Tolm/Editor/TolmEditor.h"
#include "Tolm/Window/TolmFindBar.h"
#include "Tolm/Window/TolmStatusBar.h"
#include "Tolm/Editor/TolmTextView.h"

#include "VarneEditorKit/Focus/EditorFocusPainter.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/Find/FindReplaceBar.h"
#include "VarneEditorKit/Find/FindReplaceSession.h"
#include "VarneCore/Editing/FindEngine.h"

#include "Platform/UserDefaults.h"
#include "TestSupport.h"
#include "TolmTestWindows.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QPaintEvent>
#include <QTest>

namespace {

const QString vimKey = QStringLiteral("tolm.vimKeys");

class TolmWritingModesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The focus test grabs its image after a single processEvents() and waits for no
        // animation. The override is static, so TearDown() resets it.
        EditorFocusPainter::reduceMotionOverride = true;
        openDocumentWindowsUnprompted(controller);
    }
    void TearDown() override
    {
        controller.closeAll();
        discardTolmWindows();
        // The stored default would outlive the test and turn vim keys on in the windows of later
        // ones.
        UserDefaults::standard().remove(vimKey);
        EditorFocusPainter::reduceMotionOverride.reset();
    }

    TolmDocumentWindow *openWindow(const QString &text)
    {
        TolmDocumentObject *document = controller.newDocument(true);
        document->setText(text);
        auto *window = qobject_cast<TolmDocumentWindow *>(controller.windowFor(document));
        // ASSERT macros need a function returning void, so these checks record a failure and carry
        // on; a caller may then receive null.
        EXPECT_TRUE(window);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return window;
    }

    TolmDocumentController controller;
};

} // namespace

TEST_F(TolmWritingModesTest, FindBarSearchesTheEditorAndReplaceAllUndoesInOneStep)
{
    TolmDocumentWindow *window = openWindow(QStringLiteral("A cat sat. The cat ran. Cats nap."));
    TolmContentView *view = window->contentView();
    TolmTextView *text = view->editor()->textView();
    FindReplaceSession *session = view->findSession();
    EXPECT_EQ(session->textView(), text);

    view->toggleFind();
    ASSERT_TRUE(view->findShowing());
    auto *bar = qobject_cast<FindReplaceBar *>(view->findBar()->bar());
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    QTest::keyClicks(bar->findField(), QStringLiteral("cat"));
    // The three matches include the "Cat" of "Cats", so the search ignores case and accepts parts
    // of words.
    EXPECT_EQ(bar->summaryLabel()->text(), QStringLiteral("1 of 3"));
    QTest::keyClick(bar->findField(), Qt::Key_Return);
    EXPECT_EQ(bar->summaryLabel()->text(), QStringLiteral("2 of 3"));

    // With the bar already open, this call adds the replace row instead of hiding the bar.
    view->toggleFind(FindReplaceSession::showReplaceInterface);
    EXPECT_TRUE(bar->replaceRow()->isVisible());
    QTest::keyClicks(bar->replaceField(), QStringLiteral("dog"));
    const TextRange before = text->selectedRange();
    bar->button(QStringLiteral("All"))->click();
    // "Cats" becomes "dogs" in lower case: the replacement goes in as typed, without taking over
    // the capital of the match. A single undo below must bring back all three words.
    EXPECT_EQ(text->text(), QStringLiteral("A dog sat. The dog ran. dogs nap."));
    EXPECT_EQ(view->document()->text(), text->text());
    EXPECT_EQ(bar->summaryLabel()->text(), QStringLiteral("None"));
    const TextRange after = text->selectedRange();
    text->performUndo();
    EXPECT_EQ(text->text(), QStringLiteral("A cat sat. The cat ran. Cats nap."));
    // Undo and redo put the selection back where the change left it, not at the start.
    EXPECT_EQ(text->selectedRange(), before);
    text->performRedo();
    EXPECT_EQ(text->selectedRange(), after);
    text->performUndo();

    // Escape hides the bar and gives the keys back to the text.
    QTest::keyClick(bar->findField(), Qt::Key_Escape);
    EXPECT_FALSE(view->findShowing());
    EXPECT_FALSE(bar->isVisible());
}

// With the find bar open, a key typed far from the current match leaves the page where the writer
// types and repaints the typed line, not the page; the matches stay those of a fresh search.
TEST_F(TolmWritingModesTest, TypingWithTheFindBarOpenStaysWhereTheWriterTypes)
{
    // The only match sits at the very top and the typing happens some 300 paragraphs below, so a
    // jump to the current match would show clearly in the scroll value.
    const QString text = QStringLiteral("needle at the top\n\n") + QStringLiteral("A line of prose.\n\n").repeated(300);
    TolmDocumentWindow *window = openWindow(text);
    window->resize(900, 700);
    QApplication::setActiveWindow(window);
    TolmTextView *view = window->contentView()->editor()->textView();
    FindReplaceSession *find = window->contentView()->findSession();
    find->setQuery(QStringLiteral("needle"));
    find->show();
    view->setFocus();
    view->setSelectedRange({view->text().size(), 0});
    QScrollBar *bar = view->verticalScrollBar();
    bar->setValue(bar->maximum());
    // Lets pending layout and painting finish before the log is installed, so that it records only
    // what the typing causes.
    QTest::qWait(50);
    ASSERT_GT(bar->value(), 0);

    // Adds up the regions painted on the viewport. Returning false lets each event go on to the
    // widget, so watching does not stop the painting.
    struct PaintLog : QObject {
        QWidget *watched = nullptr;
        QRegion painted;
        bool eventFilter(QObject *object, QEvent *event) override
        {
            if (object == watched && event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent *>(event)->region();
            return false;
        }
    } log;
    log.watched = view->viewport();
    view->viewport()->installEventFilter(&log);
    for (const QChar key : QStringLiteral("needle")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(key));
        QApplication::sendEvent(view, &press);
        QTest::qWait(20);
        // The view must stay within one viewport height of the end after each key.
        EXPECT_GT(bar->value(), bar->maximum() - view->viewport()->height()) << qPrintable(QString(key));
    }
    view->viewport()->removeEventFilter(&log);
    // Under the find bar the page shows its new count; elsewhere only the typed line is redrawn.
    const QWidget *findLayer = window->contentView()->findChild<QWidget *>(QStringLiteral("findLayer"));
    ASSERT_TRUE(findLayer);
    // The layer's corner goes through the window, the common ancestor of both widgets, to reach
    // viewport coordinates.
    const QRect underTheBar(view->viewport()->mapFrom(window, findLayer->mapTo(window, QPoint())), findLayer->size());
    // The bounding rectangle spans everything painted, so even two small repaints far apart would
    // exceed a third of the height.
    EXPECT_LT(log.painted.subtracted(underTheBar).boundingRect().height(), view->viewport()->height() / 3);
    // The typed word raises the count to 2, but the match at the top stays the current one.
    EXPECT_EQ(find->summary(), QStringLiteral("1 of 2"));
    EXPECT_EQ(find->matches(), FindEngine::matches(find->query(), view->text(), find->options()).value());
}

TEST_F(TolmWritingModesTest, VimKeysEditTheDocumentAndSlashOpensFind)
{
    // Set before the window opens, because the new text view is expected to have its vim state
    // straight away.
    UserDefaults::standard().setValue(vimKey, true);
    TolmDocumentWindow *window = openWindow(QStringLiteral("one two three"));
    TolmContentView *view = window->contentView();
    TolmTextView *text = view->editor()->textView();
    ASSERT_TRUE(text->vim());
    text->setFocus();
    text->setSelectedRange({0, 0});
    // From offset 0, w moves to "two" at 4 and dw deletes "two " with its space. That is why the
    // caret is expected at 4 after u.
    QTest::keyClicks(text, QStringLiteral("wdw"));
    EXPECT_EQ(text->text(), QStringLiteral("one three"));
    EXPECT_EQ(view->document()->text(), QStringLiteral("one three"));
    QTest::keyClicks(text, QStringLiteral("u"));
    EXPECT_EQ(text->text(), QStringLiteral("one two three"));
    // The caret is back at the undone change, and the block caret counts as no selection.
    EXPECT_EQ(text->selectedRange().location, 4);
    EXPECT_LE(text->selectedRange().length, 1);
    text->setSelectedRange({4, 1});
    // A one-character block caret must count as empty, or the status bar would count the words of
    // a selection instead of all 3.
    EXPECT_EQ(text->countedSelection(), (TextRange{4, 0}));
    QApplication::processEvents();
    EXPECT_EQ(view->statusBar()->wordText(), TolmStatusBar::wordLabel(3));
    QTest::keyClicks(text, QStringLiteral("/"));
    EXPECT_TRUE(view->findShowing());
    EXPECT_EQ(text->text(), QStringLiteral("one two three"));
}

TEST_F(TolmWritingModesTest, FocusModeDimsAllButTheCaretsSentence)
{
    TolmDocumentWindow *window = openWindow(QStringLiteral("Bright words here. Dim words there."));
    TolmContentView *view = window->contentView();
    TolmTextView *text = view->editor()->textView();
    text->setSelectedRange({0, 0});
    view->toggleFocus();
    ASSERT_TRUE(view->isFocusing());
    QApplication::processEvents();
    QImage image = text->viewport()->grab().toImage();
    const QColor page = text->palette().color(QPalette::Base);
    // The strongest ink of each sentence: the dimmed one stays nearer the page.
    auto contrastOf = [&](qsizetype from, qsizetype to) {
        const QRectF a = text->layoutManager()->caretRect(from).translated(0, -text->verticalScrollBar()->value());
        const QRectF b = text->layoutManager()->caretRect(to).translated(0, -text->verticalScrollBar()->value());
        int best = 0;
        for (int x = int(a.left()); x < int(b.left()); ++x) {
            for (int y = int(a.top()); y < int(a.bottom()); ++y) {
                const QColor c = image.pixelColor(x, y);
                best = std::max(best, std::abs(c.lightness() - page.lightness()));
            }
        }
        return best;
    };
    // Offsets 0 to 17 cover "Bright words here" and 19 to 34 "Dim words there", each without its
    // full stop.
    const int bright = contrastOf(0, 17);
    const int dim = contrastOf(19, 34);
    EXPECT_GT(bright, dim + 40);
    // Leaving focus gives every sentence its ink back.
    view->toggleFocus();
    QApplication::processEvents();
    // The lambda captures image by reference, so the calls below measure this new grab.
    image = text->viewport()->grab().toImage();
    EXPECT_LT(std::abs(contrastOf(0, 17) - contrastOf(19, 34)), 20);
}
