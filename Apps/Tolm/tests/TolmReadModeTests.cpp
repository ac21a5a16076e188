/*
 * Checks a document window's content view as modes change and the outline is used. The tests open
 * a window through the controller, switch mode by writing the stored mode, and drive the outline
 * with notifications posted for that window. They cover when the reading page exists, where an
 * outline pick leads, copying from the page, and the outline's empty query on opening. The stored
 * mode is shared between tests, so the fixture clears it before and after.
 */
#include "Tolm/TolmContentView.h"
#include "Tolm/TolmDocumentController.h"
#include "Tolm/TolmDocumentObject.h"
#include "Tolm/TolmDocumentWindow.h"
#include "Tolm/TolmEditor.h"
#include "Tolm/TolmJump.h"
#include "Tolm/TolmOutlinePanel.h"
#include "Tolm/TolmReadingPage.h"
#include "Tolm/TolmReadingView.h"
#include "Tolm/TolmTextView.h"

#include "MarkdownReading/ReadingText.h"

#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "TestSupport.h"
#include "TolmTestWindows.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString modeKey = QStringLiteral("tolm.mode");

class ReadMode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::standard().remove(modeKey);
        openDocumentWindowsUnprompted(controller);
    }
    void TearDown() override
    {
        controller.closeAll();
        discardTolmWindows();
        UserDefaults::standard().remove(modeKey);
    }

    // Fills a new document and waits until its window is exposed, because the tests send it keys
    // and mouse clicks and measure positions in it.
    TolmContentView *open(const QString &text)
    {
        TolmDocumentObject *document = controller.newDocument(true);
        document->setText(text);
        auto *window = qobject_cast<TolmDocumentWindow *>(controller.windowFor(document));
        EXPECT_TRUE(window && QTest::qWaitForWindowExposed(window));
        window->resize(900, 700);
        window->activateWindow();
        // Handles the resize and activation events already queued, so the caller gets the view
        // after them.
        QCoreApplication::processEvents();
        return window->contentView();
    }

    // The tests look at the view straight after this call, so the view must follow the change
    // before setValue returns.
    static void setMode(const char *mode) { UserDefaults::standard().setValue(modeKey, QString::fromLatin1(mode)); }

    TolmDocumentController controller;
};

// Has three headings: Start, Folded heading and Last. Forty paragraphs stand before each of the
// later two, so in a window 700 high they are reached by scrolling. The middle one sits inside a
// details section.
QString longText()
{
    QString text = QStringLiteral("# Start\n\n");
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("Paragraph %1 of the opening.\n\n").arg(i);
    text += QStringLiteral("> quoted\n\n- listed\n\n<details>\n<summary>More</summary>\n\n## Folded heading\n\nInside.\n\n</details>\n\n");
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("Paragraph %1 of the close.\n\n").arg(i);
    return text + QStringLiteral("## Last\n\nEnd.\n");
}

} // namespace

TEST_F(ReadMode, ThePageExistsOnlyWhileReadIsShown)
{
    TolmContentView *view = open(QStringLiteral("# Title\n\nBody.\n"));
    EXPECT_EQ(view->readingView(), nullptr);
    setMode("read");
    ASSERT_TRUE(view->readingView());
    EXPECT_TRUE(view->readingView()->isVisible());
    EXPECT_EQ(view->readingView()->blocks().size(), 2);

    // Typing in Write builds no page.
    setMode("write");
    EXPECT_EQ(view->readingView(), nullptr);
    TolmTextView *editor = view->editor()->textView();
    editor->setFocus();
    // The caret lands after the final line break, so the typed words continue the "Body."
    // paragraph. That is why the later check looks at how the last block ends.
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral("More words"));
    EXPECT_EQ(view->readingView(), nullptr);

    // Coming back shows the new text.
    setMode("read");
    ASSERT_TRUE(view->readingView());
    EXPECT_TRUE(view->readingView()->blocks().last().block.as<MarkdownRenderer::Block::Paragraph>()->text.text().endsWith(
        QStringLiteral("More words")));

    // A text from outside (a reload) reaches the shown page.
    view->document()->setText(QStringLiteral("Replaced.\n"));
    // The mode was not switched in between, so the page that is already shown must have rebuilt
    // itself, from two blocks to one.
    EXPECT_EQ(view->readingView()->blocks().size(), 1);
}

TEST_F(ReadMode, OutlinePicksReachTheShownView)
{
    const QString text = longText();
    TolmContentView *view = open(text);
    NotificationCenter &center = NotificationCenter::defaultCenter();

    // Write: the caret goes to the heading's first character.
    center.post(QStringLiteral("tolm.toggleOutline"), view->window());
    ASSERT_TRUE(view->outlinePanel());
    const QList<MarkdownOutlineItem> items = view->outlinePanel()->items();
    ASSERT_EQ(items.size(), 3);
    // The query leaves "Last", the third heading, for Return to pick, hence items[2] below.
    view->outlinePanel()->setQuery(QStringLiteral("last"));
    QTest::keyClick(view->outlinePanel()->field(), Qt::Key_Return);
    EXPECT_FALSE(view->outlineShowing());
    // On the heading's line (Write mode may step the caret over the hidden marker).
    EXPECT_EQ(view->editor()->textView()->textCursor().block().position(), items[2].range.location);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->outlinePanel(), nullptr);

    // Read: the page scrolls to the heading, also to one inside a details section.
    setMode("read");
    TolmReadingView *page = view->readingView();
    ASSERT_TRUE(page);
    center.post(QStringLiteral("tolm.toggleOutline"), view->window());
    ASSERT_TRUE(view->outlinePanel());
    if (TestSupport::artifactsEnabled()) {
        // Lets the panel be laid out and painted before the picture is taken.
        QCoreApplication::processEvents();
        view->window()->grab().save(TestSupport::artifactPath(QStringLiteral("read-mode-outline.png")));
    }
    view->outlinePanel()->setQuery(QStringLiteral("folded"));
    QTest::keyClick(view->outlinePanel()->field(), Qt::Key_Return);
    // The request must be used up as soon as the pick returns. The scroll may take longer, so the
    // position is polled below.
    EXPECT_FALSE(view->jump()->readingHeading());
    ReadingText *folded = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        // The page is searched again on every try, because the heading's widget may appear or
        // become visible only once its section is open.
        for (ReadingText *t : page->page()->findChildren<ReadingText *>())
            if (t->text().text() == QStringLiteral("Folded heading"))
                folded = t;
        if (!folded || !folded->isVisible())
            return false;
        // Measured from the top of the viewport, so the heading must stand in its upper half: in a
        // viewport 600 high, y from 1 to 299 passes.
        const int y = folded->mapTo(page->viewport(), QPoint(0, 0)).y();
        return y > 0 && y < page->viewport()->height() / 2;
    }));
    if (TestSupport::artifactsEnabled())
        view->window()->grab().save(TestSupport::artifactPath(QStringLiteral("read-mode-after-pick.png")));
}

TEST_F(ReadMode, SelectAndCopyInThePage)
{
    TolmContentView *view = open(QStringLiteral("Copy this sentence.\n"));
    setMode("read");
    ASSERT_TRUE(view->readingView());
    ReadingText *text = view->readingView()->page()->findChild<ReadingText *>();
    ASSERT_TRUE(text);
    // Five pixels from the left edge is inside the first word, which a double click selects.
    QTest::mouseDClick(text, Qt::LeftButton, {}, QPoint(5, text->height() / 2));
    EXPECT_EQ(text->selectedText(), QStringLiteral("Copy"));
    // Emptied first, so text left from an earlier copy cannot pass the check.
    QApplication::clipboard()->clear();
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Copy"));
    // Nothing in the page edits the text.
    QTest::keyClicks(text, QStringLiteral("typed"));
    EXPECT_EQ(view->document()->text(), QStringLiteral("Copy this sentence.\n"));
}

TEST_F(ReadMode, TheOutlineStartsAfreshEachTimeItShows)
{
    TolmContentView *view = open(QStringLiteral("# A\n\n## B\n"));
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.post(QStringLiteral("tolm.toggleOutline"), view->window());
    ASSERT_TRUE(view->outlinePanel());
    // Leaves a query behind for the reopened panel to be checked against.
    view->outlinePanel()->setQuery(QStringLiteral("b"));
    // Focus mode closes it, as the toggle and Escape do.
    center.post(QStringLiteral("tolm.toggleFocus"), view->window());
    EXPECT_FALSE(view->outlineShowing());
    // The panel must be gone at once here; no events are run in between.
    EXPECT_EQ(view->outlinePanel(), nullptr);
    // The second toggle leaves focus mode again before the outline is reopened.
    center.post(QStringLiteral("tolm.toggleFocus"), view->window());
    center.post(QStringLiteral("tolm.toggleOutline"), view->window());
    ASSERT_TRUE(view->outlinePanel());
    EXPECT_EQ(view->outlinePanel()->query(), QString());
    QTest::keyClick(view->outlinePanel()->field(), Qt::Key_Escape);
    EXPECT_FALSE(view->outlineShowing());
    EXPECT_EQ(view->outlinePanel(), nullptr);
}
