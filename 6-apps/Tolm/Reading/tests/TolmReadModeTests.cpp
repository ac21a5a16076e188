/*
 * Drives a real document window through its Read and Write modes and checks what each shows,
 * finds, copies and jumps to. The mode is a stored user default; the open window follows a change
 * to it by building or dropping its reading page. Find and the outline belong to the content view
 * and act on whichever view is shown, so several tests cross from one mode to the other. Scrolling
 * and rich copies may finish later, so those checks poll for the result instead of reading it
 * once.
 */
#include "Tolm/Window/TolmContentView.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/App/TolmDocumentWindow.h"
#include "Tolm/Editor/TolmEditor.h"
#include "Tolm/Reading/TolmJump.h"
#include "Tolm/Reading/TolmOutlinePanel.h"
#include "Tolm/Reading/TolmReadingPage.h"
#include "Tolm/Reading/TolmReadingView.h"
#include "Tolm/Editor/TolmTextView.h"

#include "MarkdownReading/ReadingText.h"
#include "VarneEditorKit/Find/FindReplaceSession.h"

#include "Platform/UserDefaults.h"
#include "TestSupport.h"
#include "TolmTestWindows.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The controller is a member, so each test gets its own documents and windows. The stored mode
// would outlast the test, and is therefore removed at both ends.
class ReadMode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::standard().remove(modeKey);
        // Documents must open and close without a dialog, which would leave the test waiting for
        // an answer.
        openDocumentWindowsUnprompted(controller);
    }
    void TearDown() override
    {
        controller.closeAll();
        discardTolmWindows();
        UserDefaults::standard().remove(modeKey);
    }

    // Opens the text in a window that is exposed, active and of a fixed size, since focus,
    // scrolling and visibility are all checked against it. It uses EXPECT because the ASSERT
    // macros work just in functions that return nothing.
    TolmContentView *open(const QString &text)
    {
        TolmDocumentObject *document = controller.newDocument(true);
        document->setText(text);
        auto *window = qobject_cast<TolmDocumentWindow *>(controller.windowFor(document));
        EXPECT_TRUE(window && QTest::qWaitForWindowExposed(window));
        window->resize(900, 700);
        window->activateWindow();
        QCoreApplication::processEvents();
        return window->contentView();
    }

    // Changes the mode as a setting and not through the window; the tests expect the view to have
    // followed by the time this returns.
    static void setMode(const char *mode) { UserDefaults::standard().setValue(modeKey, QString::fromLatin1(mode)); }

    TolmDocumentController controller;
};

// Three headings: one at the top, one inside a closed details section in the middle and one near
// the end. The 40 paragraphs on either side of the middle make sure that reaching it takes
// scrolling and that there is room to scroll past it.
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
    // The heading and the paragraph.
    EXPECT_EQ(view->readingView()->blocks().size(), 2);

    // Typing in Write builds no page.
    setMode("write");
    EXPECT_EQ(view->readingView(), nullptr);
    TolmTextView *editor = view->editor()->textView();
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    // The caret is on the empty line right after "Body.". With no blank line between them,
    // Markdown joins the new words to that paragraph, so the last block must end with them.
    QTest::keyClicks(editor, QStringLiteral("More words"));
    EXPECT_EQ(view->readingView(), nullptr);

    // Coming back shows the new text.
    setMode("read");
    ASSERT_TRUE(view->readingView());
    EXPECT_TRUE(view->readingView()->blocks().last().block.as<MarkdownRenderer::Block::Paragraph>()->text.text().endsWith(
        QStringLiteral("More words")));

    // A text from outside (a reload) reaches the shown page.
    view->document()->setText(QStringLiteral("Replaced.\n"));
    // The mode was not touched, so the page itself must have been rebuilt: one paragraph instead
    // of two blocks.
    EXPECT_EQ(view->readingView()->blocks().size(), 1);
}

TEST_F(ReadMode, FindSearchesThePageHighlightsAndScrolls)
{
    QString text = QStringLiteral("# Start\n\nA needle near the top.\n\n");
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("Paragraph %1 of hay.\n\n").arg(i);
    // Markdown that Read shows differently from its source: the page's own text is searched.
    text += QStringLiteral("The **needle** far below, ~~and~~ `one` more needle.\n");
    TolmContentView *view = open(text);
    setMode("read");
    TolmReadingView *page = view->readingView();
    ASSERT_TRUE(page);
    view->toggleFind();
    FindReplaceSession *find = view->findSession();
    ASSERT_TRUE(find->isShowing());
    // In the source the bold marks stand between these two words, so a search of the Markdown
    // would find nothing.
    find->setQuery(QStringLiteral("needle far"));
    ASSERT_EQ(find->matches().size(), 1) << "the bold marks are not in the page's text";
    find->setQuery(QStringLiteral("needle"));
    // One near the top and two in the last paragraph.
    ASSERT_EQ(find->matches().size(), 3);

    // Gathers the marks from the text widgets themselves, each with the full text it belongs to,
    // so that the checks see what is drawn and not what the find session believes.
    auto marks = [&] {
        QList<std::pair<QString, ReadingText::Found>> all;
        for (ReadingText *t : page->page()->findChildren<ReadingText *>()) {
            for (const ReadingText::Found &f : t->found())
                all.append({t->text().text(), f});
        }
        return all;
    };
    // Finds the current mark, makes sure it covers the searched word, and moves its line from the
    // coordinates of its text widget to those of the viewport. The line must be wholly in sight.
    auto currentVisible = [&] {
        for (ReadingText *t : page->page()->findChildren<ReadingText *>()) {
            for (const ReadingText::Found &f : t->found()) {
                if (!f.current)
                    continue;
                const QRect line = t->lineRect(f.location).toRect().translated(t->mapTo(page->viewport(), QPoint(0, 0)));
                return t->text().text().sliced(f.location, f.length) == u"needle"
                    && page->viewport()->rect().contains(line);
            }
        }
        return false;
    };

    // Step to the last match: the page scrolls to it and it is marked as the current one.
    find->next();
    find->next();
    // The index counts from 0 and starts at the first match, so two steps reach the third.
    EXPECT_EQ(find->index(), 2);
    ASSERT_TRUE(TestSupport::waitUntil(currentVisible));
    EXPECT_GT(page->verticalScrollBar()->value(), 0);
    QList<std::pair<QString, ReadingText::Found>> far;
    for (const auto &mark : marks()) {
        if (mark.first.endsWith(u"one more needle."_qs))
            far.append(mark);
    }
    // The marks of one text come in reading order, so the second of these two is the match that
    // was stepped to.
    ASSERT_EQ(far.size(), 2) << "both matches of the last paragraph";
    EXPECT_FALSE(far[0].second.current);
    EXPECT_TRUE(far[1].second.current);
    EXPECT_TRUE(far[1].first.endsWith(u"one more needle."_qs));

    // Back to the first: the top again.
    find->next();
    ASSERT_TRUE(TestSupport::waitUntil(currentVisible));
    EXPECT_LT(page->verticalScrollBar()->value(), 200);

    // Closing the bar clears the marks; Write mode's find searches the editor again.
    find->hide();
    EXPECT_TRUE(marks().isEmpty());
    setMode("write");
    // One session serves both modes; the switch gives it the editor's text view to search.
    EXPECT_EQ(find->textView(), view->editor()->textView());
}

TEST_F(ReadMode, TheOutlineShrinksToWhatItListsAndJumpsInLongPagesLand)
{
    // More blocks than are built at once, so rows are measured as the page moves.
    QString text;
    // Twelve sections of one heading and 40 paragraphs make 492 blocks.
    for (int section = 0; section < 12; ++section) {
        text += QStringLiteral("## Section %1\n\n").arg(section);
        for (int i = 0; i < 40; ++i)
            text += QStringLiteral("Line %1 of section %2, long enough to wrap once or twice in the column that "
                                   "the page gives it, which makes its guessed height wrong.\n\n").arg(i).arg(section);
    }
    TolmContentView *view = open(text);
    setMode("read");
    TolmReadingView *page = view->readingView();
    // The test means nothing on a page that is built whole, so this is made certain first.
    ASSERT_TRUE(page && page->isLazy());
    view->toggleOutline();
    TolmOutlinePanel *panel = view->outlinePanel();
    ASSERT_TRUE(panel);
    QWidget *layer = view->findChild<QWidget *>(QStringLiteral("outlineLayer"));
    ASSERT_TRUE(layer);
    // The layer must have its full height before that is taken as the measure.
    QCoreApplication::processEvents();
    const int full = layer->height();
    panel->setQuery(QStringLiteral("Section 11"));
    // The list falls from twelve rows to one, which by the panel's own heights is 308 to 33, so a
    // drop of more than 100 cannot be a rounding matter.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return layer->height() < full - 100; })) << full << " " << layer->height();
    // Shrinking must not go so far that the panel is cut off.
    EXPECT_GE(layer->height(), panel->sizeHint().height());

    QTest::keyClick(panel->field(), Qt::Key_Return);
    // The last section is the final 41 blocks, so its heading is block 492 - 41 = 451.
    const int last = int(page->blocks().size()) - 41;
    ASSERT_EQ(page->blocks()[last].block.kind(), MarkdownRenderer::Block::Kind::heading);
    double seen = 0;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        QCoreApplication::processEvents();
        const QRectF row = page->rowRect(last);
        const double top = row.top() - page->verticalScrollBar()->value();
        // The jump lines up the point a fifth of the way down the row with the point a fifth of
        // the way down the viewport. This is the distance still missing, zero on a perfect
        // landing; it is kept outside the lambda for the failure message.
        seen = top + 0.2 * row.height() - 0.2 * page->viewport()->height();
        return std::abs(seen) < 3;
    })) << seen << " value " << page->verticalScrollBar()->value() << " of " << page->verticalScrollBar()->maximum();
}

TEST_F(ReadMode, OutlinePicksReachTheShownView)
{
    const QString text = longText();
    TolmContentView *view = open(text);

    // Write: the caret goes to the heading's first character.
    view->toggleOutline();
    ASSERT_TRUE(view->outlinePanel());
    const QList<MarkdownOutlineItem> items = view->outlinePanel()->items();
    // The heading inside the details section is listed although the section is closed.
    ASSERT_EQ(items.size(), 3);
    view->outlinePanel()->setQuery(QStringLiteral("last"));
    QTest::keyClick(view->outlinePanel()->field(), Qt::Key_Return);
    EXPECT_FALSE(view->outlineShowing());
    // On the heading's line (Write mode may step the caret over the hidden marker).
    EXPECT_EQ(view->editor()->textView()->textCursor().block().position(), items[2].range.location);
    // The pick ends the showing at once, but the panel is looked for after pending events have
    // run.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->outlinePanel(), nullptr);

    // Read: the page scrolls to the heading, also to one inside a details section.
    setMode("read");
    TolmReadingView *page = view->readingView();
    ASSERT_TRUE(page);
    view->toggleOutline();
    ASSERT_TRUE(view->outlinePanel());
    // Pictures for a person to look at; no check depends on them.
    if (TestSupport::artifactsEnabled()) {
        QCoreApplication::processEvents();
        view->window()->grab().save(TestSupport::artifactPath(QStringLiteral("read-mode-outline.png")));
    }
    view->outlinePanel()->setQuery(QStringLiteral("folded"));
    QTest::keyClick(view->outlinePanel()->field(), Qt::Key_Return);
    EXPECT_FALSE(view->jump()->readingHeading());
    ReadingText *folded = nullptr;
    // The text is looked up anew on each try, because the page may build or replace its widgets
    // while it scrolls. Being visible means that the pick has opened the details section, and the
    // upper half of the viewport that the page has stopped near the heading and not merely brought
    // it into sight.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        for (ReadingText *t : page->page()->findChildren<ReadingText *>())
            if (t->text().text() == QStringLiteral("Folded heading"))
                folded = t;
        if (!folded || !folded->isVisible())
            return false;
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
    // Five points from the left edge is inside the first word, which a double click selects.
    QTest::mouseDClick(text, Qt::LeftButton, {}, QPoint(5, text->height() / 2));
    EXPECT_EQ(text->selectedText(), QStringLiteral("Copy"));
    // Emptied first, so that text left by an earlier copy cannot pass for this one.
    QApplication::clipboard()->clear();
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Copy"));
    // Nothing in the page edits the text.
    QTest::keyClicks(text, QStringLiteral("typed"));
    // The page has no way to write back, so the document must be exactly as it was opened.
    EXPECT_EQ(view->document()->text(), QStringLiteral("Copy this sentence.\n"));
}

// Edit > Copy in Read mode gives the Markdown behind the copied text, as HTML and as the
// Markdown itself; the editor's own copies are left as they are.
TEST_F(ReadMode, CopyFromThePageGivesItsMarkdownAsRichText)
{
    TolmContentView *view = open(QStringLiteral("# Title\n\nPlain and **bold** text.\n"));
    setMode("read");
    ASSERT_TRUE(view->readingView());
    ReadingText *text = nullptr;
    // The heading is a text widget too, so the paragraph is picked out by what it shows: without
    // the bold marks.
    for (ReadingText *t : view->readingView()->page()->findChildren<ReadingText *>())
        if (t->text().text() == QStringLiteral("Plain and bold text."))
            text = t;
    ASSERT_TRUE(text);
    text->setFocus();
    // The copy concerns the focused text, and focus may arrive late.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QApplication::focusWidget() == text; }));
    // Positions count in the shown text and the end is exclusive: "and" starts at 6 and "bold"
    // ends before 14. The Markdown for it is longer, since the marks come back.
    text->setSelection(6, 14); // "and bold"
    QApplication::clipboard()->clear();
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    // Plain text may reach the clipboard first and the rich form after it, so the wait is for the
    // HTML.
    ASSERT_TRUE(TestSupport::waitUntil([] {
        const QMimeData *data = QApplication::clipboard()->mimeData();
        return data && data->hasHtml();
    }));
    const QMimeData *data = QApplication::clipboard()->mimeData();
    EXPECT_EQ(data->text(), QStringLiteral("and **bold**"));
    EXPECT_TRUE(data->html().contains(QStringLiteral("<strong>bold</strong>"))) << data->html().toStdString();

    // The page's own Copy (no menu taking the key) is upgraded the same way.
    text->setSelection(10, 14); // "bold"
    QApplication::clipboard()->clear();
    // Sent straight to the widget, past the shortcut handling that could give the key to a menu.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QCoreApplication::sendEvent(text, &press);
    ASSERT_TRUE(TestSupport::waitUntil([] {
        const QMimeData *data = QApplication::clipboard()->mimeData();
        return data && data->hasHtml();
    }));
    EXPECT_EQ(QApplication::clipboard()->mimeData()->text(), QStringLiteral("**bold**"));
}

TEST_F(ReadMode, TheOutlineStartsAfreshEachTimeItShows)
{
    TolmContentView *view = open(QStringLiteral("# A\n\n## B\n"));
    view->toggleOutline();
    ASSERT_TRUE(view->outlinePanel());
    // Leaves a query behind that the next panel must not take over.
    view->outlinePanel()->setQuery(QStringLiteral("b"));
    // Focus mode closes it, as the toggle and Escape do.
    view->toggleFocus();
    EXPECT_FALSE(view->outlineShowing());
    EXPECT_EQ(view->outlinePanel(), nullptr);
    // Leaves focus mode again before the outline is asked for.
    view->toggleFocus();
    view->toggleOutline();
    ASSERT_TRUE(view->outlinePanel());
    // The old panel was destroyed and not hidden, so the new one starts with an empty field.
    EXPECT_EQ(view->outlinePanel()->query(), QString());
    QTest::keyClick(view->outlinePanel()->field(), Qt::Key_Escape);
    EXPECT_FALSE(view->outlineShowing());
    EXPECT_EQ(view->outlinePanel(), nullptr);
}
