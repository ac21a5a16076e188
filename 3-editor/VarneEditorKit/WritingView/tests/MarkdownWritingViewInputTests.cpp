// The writing view on the kit's key, input-method, paste and drop road, its caret look, context
// menu and typing attributes.
#include "VarneEditorKit/WritingView/MarkdownWritingView.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"
#include "VarneEditorKit/WritingView/WritingTextView.h"
#include "VarneEditorKit/WritingView/WritingUndoManager.h"

#include "WritingTestStyle.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Kind = MarkdownRichProjection::Kind;

const QString inputTable = QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |");
// "Before." and two line ends take nine units, so in the projection, where the table shrinks to
// one object character, that character stands at display offset 9.
const QString source = QStringLiteral("Before.\n\n") + inputTable + QStringLiteral("\n\nAfter.");

// A writing view with its callbacks recorded. Edits are kept as strings so that a test can compare
// the whole list at once, which also catches a report too many.
struct InputView {
    MarkdownWritingView view{testWritingStyle()};
    QStringList edits; // onTextEdit reports, "location,length→replacementLength"
    int changes = 0;
    InputView()
    {
        view.onTextEdit = [this](TextRange range, qsizetype length) {
            edits.append(QStringLiteral("%1,%2→%3").arg(range.location).arg(range.length).arg(length));
        };
        view.onTextChange = [this](const QString &) { ++changes; };
        // Each object gets the same 40 by 20 picture, so layout tests can count on its width.
        view.setRichObjectAttachment([](const MarkdownRichProjection::Object &) {
            QImage picture(40, 20, QImage::Format_ARGB32);
            picture.fill(Qt::red);
            return std::optional(picture);
        });
    }
    WritingTextView &text() { return *view.textView(); }
    // Sends one input-method event straight to the text view. A preedit alone keeps the
    // composition open; an empty preedit with a commit string ends it and enters the text.
    void compose(const QString &preedit, const QString &commit = {})
    {
        QInputMethodEvent event(preedit, {});
        if (!commit.isEmpty())
            event.setCommitString(commit);
        QApplication::sendEvent(view.textView(), &event);
    }
};

} // namespace

// Runs the same paste and drop on the plain view and on the projection. The expected edits are
// equal in both, since reports count in source offsets even where the shown text is shorter.
TEST(MarkdownWritingViewInput, PasteAndDropTakeTheChangeRoadIntoTheSource)
{
    for (const bool projected : {false, true}) {
        SCOPED_TRACE(projected ? "projection" : "plain");
        InputView v;
        v.view.setText(source);
        if (projected)
            v.view.setRichProjectionEnabled(true);
        const qsizetype after = source.indexOf(QStringLiteral("After"));
        auto *clip = new QMimeData;
        // Nine units on the clipboard, eight in the source: the carriage return is dropped on the
        // way in. Hence the reported length of 8 and the caret at after + 8.
        clip->setText(QStringLiteral("So\r\nthen "));
        QApplication::clipboard()->setMimeData(clip);

        // Set by source offset, because in the projection the table before "After" is a single
        // character and the display offset is smaller.
        v.view.setSourceSelectedRange({after, 0});
        QTest::keyClick(v.view.textView(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(v.view.text(), QString(source).insert(after, QStringLiteral("So\nthen ")));
        EXPECT_EQ(v.edits, QStringList{QStringLiteral("%1,0→8").arg(after)});
        EXPECT_EQ(v.text().undoManager()->undoActionName(), QStringLiteral("Paste"));
        EXPECT_EQ(v.view.sourceSelectedRange(), (TextRange{after + 8, 0}));

        // Pasting over the object character never goes in.
        if (projected) {
            // Selects just the object character that stands for the table.
            v.text().setSelectedRange({9, 1});
            QTest::keyClick(v.view.textView(), Qt::Key_V, Qt::ControlModifier);
            EXPECT_TRUE(v.view.text().contains(inputTable));
        }

        // A drop lands where it falls, one step that undo takes back whole.
        v.view.resize(800, 600);
        v.view.show();
        v.text().viewport()->repaint();
        v.edits.clear();
        // Offset 3 lies between "Bef" and "ore". The rectangle is in layout coordinates, so the
        // scroll offset is taken off to get a viewport point for the events.
        const QRectF at = v.text().layoutManager()->caretRect(3);
        const QPoint point = (at.center() - EditorViewGeometry::scrollOffset(v.text())).toPoint();
        QMimeData dropped;
        dropped.setText(QStringLiteral("XY"));
        // The enter comes before the drop, as in a real drag, so that the viewport has accepted
        // the data first.
        QDragEnterEvent enter(point, Qt::CopyAction, &dropped, Qt::LeftButton, {});
        QApplication::sendEvent(v.text().viewport(), &enter);
        QDropEvent drop(point, Qt::CopyAction, &dropped, Qt::LeftButton, {});
        QApplication::sendEvent(v.text().viewport(), &drop);
        EXPECT_EQ(v.view.text().left(9), QStringLiteral("BefXYore."));
        EXPECT_EQ(v.edits, QStringList{QStringLiteral("3,0→2")});
        // A single undo has to remove both letters.
        v.text().performUndo();
        EXPECT_EQ(v.view.text().left(7), QStringLiteral("Before."));
    }
}

// Follows one composition from preedit to commit. While it is open the marked text is painted, but
// source, edits and change count stay untouched; the commit then arrives as one edit of two units.
TEST(MarkdownWritingViewInput, CompositionIsDrawnAtTheCaretAndEntersTheSourceOnlyWhenCommitted)
{
    InputView v;
    v.view.resize(600, 300);
    v.view.show();
    v.view.setText(source);
    v.view.setRichProjectionEnabled(true);
    int marked = 0;
    // The projection's own follower stays installed: the host's count rides beside it.
    auto follow = v.text().onMarkedTextChange;
    v.text().onMarkedTextChange = [&] {
        ++marked;
        if (follow)
            follow();
    };
    int offered = 0;
    // Declines each offer, so the callback changes nothing and just counts how often the view
    // asks.
    v.view.typingEdit = [&](TextRange, const QString &) -> std::optional<MarkdownWritingView::TypingEdit> {
        ++offered;
        return std::nullopt;
    };
    v.view.setSourceSelectedRange({source.size(), 0});
    // A display offset, smaller than source.size() because the table is one character here. It is
    // read once, so the ink check keeps looking beside the place where the composition began.
    const qsizetype caret = v.text().selectedRange().location;

    // Counts dark pixels in a band right of the caret, at its height. The band starts two pixels
    // past the caret's edge so that the caret itself is not counted. With the caret at the end of
    // the text the band is empty until a preedit is painted there.
    const auto inkRightOfCaret = [&] {
        const QImage shot = v.text().viewport()->grab().toImage();
        const QRectF at = v.text().layoutManager()->caretRect(caret).translated(
            -EditorViewGeometry::scrollOffset(v.text()));
        int dark = 0;
        for (int x = int(at.right()) + 2; x < int(at.right()) + 40; ++x) {
            for (int y = int(at.top()); y < int(at.bottom()); ++y)
                dark += qGray(shot.pixel(x, y)) < 128;
        }
        return dark;
    };
    EXPECT_EQ(inkRightOfCaret(), 0);

    v.compose(QStringLiteral("にほ"));
    EXPECT_EQ(v.text().markedText(), QStringLiteral("にほ"));
    EXPECT_EQ(v.view.text(), source);
    EXPECT_EQ(marked, 1);
    EXPECT_GT(inkRightOfCaret(), 0);
    EXPECT_TRUE(v.edits.isEmpty());

    v.compose(QString(), QStringLiteral("日本"));
    EXPECT_FALSE(v.text().hasMarkedText());
    // Clearing the marked text is a change as well, so the count goes from 1 to 2.
    EXPECT_EQ(marked, 2);
    EXPECT_EQ(v.view.text(), source + QStringLiteral("日本"));
    EXPECT_EQ(v.edits, QStringList{QStringLiteral("%1,0→2").arg(source.size())});
    // Composed text is not the host's to rewrite.
    EXPECT_EQ(offered, 0);
    EXPECT_EQ(v.changes, 1);
    // The projection has to take in the committed text too, or its source and the view's would
    // drift apart.
    EXPECT_EQ(v.view.richProjection()->source(), v.view.text());
}

// Covers the caret look first, then the context menu: a provider that empties the menu it is
// given, and a second menu whose Cut must still be there and work.
TEST(MarkdownWritingViewInput, CaretLookAndContextMenuReachTheTextView)
{
    InputView v;
    EXPECT_FALSE(v.view.caretStyle());
    // With no caret style set, the insertion point takes the text colour of the style.
    EXPECT_EQ(v.text().insertionPointColor(), testWritingStyle().textColor);
    const EditorCaretStyle::Style thick{EditorCaretStyle::Shape::bar, EditorCaretStyle::Weight::thick,
                                        EditorCaretStyle::Blink::off};
    v.view.setCaretStyle(thick);
    EXPECT_EQ(v.view.caretStyle(), thick);
    EXPECT_EQ(v.text().layoutManager()->cursorWidth(), 4); // widened to cover the thick bar
    v.view.setCaretStyle(std::nullopt);
    EXPECT_EQ(v.text().layoutManager()->cursorWidth(), 1);

    // Each menu is new, so a provider that removes items changes no other menu; every item
    // edits through the change road.
    v.view.setText(QStringLiteral("Some words."));
    v.text().setSelectedRange({0, 5});
    int provided = 0;
    v.view.setContextMenuProvider([&](QMenu *menu, QContextMenuEvent *) {
        ++provided;
        menu->clear();
    });
    EXPECT_TRUE(v.view.contextMenuProvider());
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), v.text().viewport()->mapToGlobal(QPoint(5, 5)));
    // Sending the event does not return while the menu is open. The timer is queued beforehand so
    // that it fires inside the menu's own loop and closes it.
    QTimer::singleShot(0, [] {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    });
    QApplication::sendEvent(v.text().viewport(), &event);
    EXPECT_EQ(provided, 1);
    // Built directly, without the provider having emptied it. The caller owns this menu, so the
    // unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(v.text().makeContextMenu());
    QAction *cut = nullptr;
    for (QAction *item : menu->actions())
        if (item->text() == u"Cut")
            cut = item;
    ASSERT_TRUE(cut);
    ASSERT_TRUE(cut->isEnabled());
    cut->trigger();
    // The selection of five units takes in the space after "Some", so nothing is left before
    // "words.".
    EXPECT_EQ(v.view.text(), QStringLiteral("words."));
    EXPECT_EQ(v.text().undoManager()->undoActionName(), QStringLiteral("Cut"));
    EXPECT_EQ(v.edits.last(), QStringLiteral("0,5→0"));
}

// The host may take the view away from inside its open menu (a key the menu passed on): the
// menu goes with it, once, and the event that opened it returns.
TEST(MarkdownWritingViewInput, TheViewMayGoWhileItsContextMenuRuns)
{
    // Held by pointer so that the timer can destroy the view while the menu is still running.
    auto v = std::make_unique<InputView>();
    v->view.resize(400, 300);
    v->view.show();
    v->view.setText(QStringLiteral("Some words."));
    // Timers an earlier case left behind fire first, not inside this menu.
    QCoreApplication::processEvents();
    // Becomes null when the viewport is destroyed, which lets the test ask about it after the view
    // has gone.
    QPointer<QWidget> viewport = v->text().viewport();
    bool shown = false;
    QTimer::singleShot(0, [&] {
        // Noted before the reset, since the menu goes with the view. Without this check the test
        // would also pass if no menu had opened at all.
        shown = qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr;
        v.reset();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), viewport->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(viewport, &event);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(viewport);
    EXPECT_FALSE(QApplication::activePopupWidget());
}

// Presses Return at the end of each text and reads the typing attributes. The key leaves a final
// line end with the caret behind it, the state in which alignTypingIndent() sets them. Prose gives
// the next paragraph an indent; a hard break or a heading gives 0, unless first paragraphs are
// indented too.
TEST(MarkdownWritingViewInput, BookParagraphsGiveTheNextParagraphItsTypingIndent)
{
    struct Case {
        const char *name;
        QString text;
        bool indentsFirst;
        double indent;
    };
    const Case cases[] = {
        {"after prose", QStringLiteral("A prose paragraph."), false, 27},
        {"after a backslash break", QStringLiteral("A line\\"), false, 0},
        {"after two spaces", QStringLiteral("A line  "), false, 0},
        {"after a heading", QStringLiteral("# Title"), false, 0},
        {"after a heading, first indented", QStringLiteral("# Title"), true, 27},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases with an indent expect 27, one and a half times the 18 passed here.
        MarkdownWritingStyle s = testWritingStyle(18);
        s.bookParagraphs = true;
        s.indentsFirstParagraph = c.indentsFirst;
        MarkdownWritingView view(s);
        view.setText(c.text);
        view.textView()->setSelectedRange({c.text.size(), 0});
        QTest::keyClick(view.textView(), Qt::Key_Return);
        ASSERT_TRUE(view.textView()->text().endsWith(u'\n'));
        const TextAttributes &typing = view.textView()->typingAttributes;
        // alignTypingIndent() replaces the whole set with font, colour and paragraph style, so
        // nothing else may be left in it.
        ASSERT_EQ(typing.size(), 3);
        EXPECT_EQ(typing.value(AttributeKey::font).value<QFont>(), s.bodyFont);
        EXPECT_EQ(typing.value(AttributeKey::foregroundColor).value<QColor>(), s.textColor);
        EXPECT_DOUBLE_EQ(typing.value(AttributeKey::paragraphStyle).value<ParagraphStyle>().firstLineHeadIndent,
                         c.indent);
    }
}

// Typing in a long text with many notes must keep the note index up to date from the edit alone.
// The count of whole scans is taken after setText() and may not grow with any keystroke.
TEST(MarkdownWritingViewInput, FootnoteNumberingFollowsKeystrokesWithoutRescanning)
{
    QString text;
    // 300 references share the seven labels n0 to n6, first used in that order, so n6 begins as
    // the seventh note.
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("Paragraph %1 with a note[^n%2].\n\n").arg(i).arg(i % 7);
    for (int i = 0; i < 7; ++i)
        text += QStringLiteral("[^n%1]: Note %1.\n").arg(i);
    MarkdownWritingStyle s = testWritingStyle();
    s.typesetsBlocks = true;
    MarkdownWritingView view(s);
    view.setText(text);
    const int scans = view.noteIndex().wholeScans();
    // "Paragraph" has nine letters, so the caret stands right behind the word, in the middle of
    // the text.
    view.textView()->setSelectedRange({text.indexOf(QStringLiteral("Paragraph 150")) + 9, 0});
    QTest::keyClicks(view.textView(), QStringLiteral("ab[^n6]"));
    // Takes the closing bracket away again, so the reference just typed falls apart.
    QTest::keyClick(view.textView(), Qt::Key_Backspace);
    EXPECT_EQ(view.noteIndex().wholeScans(), scans);
    // A typed reference that renumbers is still found from the edit.
    view.textView()->setSelectedRange({0, 0});
    QTest::keyClicks(view.textView(), QStringLiteral("[^n6]"));
    EXPECT_EQ(view.noteIndex().wholeScans(), scans);
    // With n6 now used first, it becomes note 1 and the others move up, so the restyled range must
    // reach over the whole text.
    EXPECT_EQ(view.lastStyledRange().length, view.textView()->text().size());
    QString number;
    // The number may sit on any of the five units of "[^n6]", so the loop takes the first one that
    // carries it.
    for (qsizetype at = 0; at < 5 && number.isEmpty(); ++at)
        number = view.textView()->attributes().attribute(TextAttributeKey::varneFootnoteReferenceGlyph, at).toString();
    EXPECT_EQ(number, QStringLiteral("1"));
}

TEST(MarkdownWritingViewInput, WikiLinksAskTheHostWhetherTheyResolve)
{
    InputView v;
    QStringList asked;
    v.view.wikiIsResolved = [&](const QString &target) {
        asked.append(target);
        return target == u"Known";
    };
    v.view.setText(QStringLiteral("See [[Known]] and [[Missing]]."));
    // Sorted because the order of the questions does not matter. The exact list still shows that
    // each target was asked about once.
    asked.sort();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Known"), QStringLiteral("Missing")}));
}

// The text column must be centred for the viewport width the window ends up with, not for one
// measured during the earlier resize.
TEST(MarkdownWritingViewInput, ColumnFollowsTheWidthAWindowFirstShowsWith)
{
    // Sized before it is shown: the text view's visible width settles only after the view's own
    // resize.
    QWidget window;
    // The window is the parent and deletes the view.
    auto *view = new MarkdownWritingView(testWritingStyle(), &window);
    view->setText(QStringLiteral("Words enough to wrap if the column were narrow."));
    window.resize(1000, 400);
    view->resize(1000, 400);
    window.show();
    QCoreApplication::processEvents();
    const int width = view->textView()->viewport()->width();
    ASSERT_GT(width, 860);
    const EditorLayoutManager *layout = view->textView()->layoutManager();
    // The container counts a padding on each side, so both come off to leave the 700 of the text
    // column.
    EXPECT_DOUBLE_EQ(layout->containerWidth() - 2 * EditorLayoutManager::lineFragmentPadding, 700);
    // Inset and padding together make the left margin: a viewport 1000 wide would leave 150 on
    // each side of the column.
    EXPECT_DOUBLE_EQ(layout->containerInset().width() + EditorLayoutManager::lineFragmentPadding, (width - 700) / 2.0);
}

// An object must advance the line by its picture's width, both within a sentence and alone on its
// line.
TEST(MarkdownWritingViewInput, AnObjectBesideTextTakesItsPicturesRoom)
{
    InputView v; // pictures 40 points wide
    v.view.resize(800, 400);
    v.view.show();
    v.view.setText(QStringLiteral("See $$b$$ here.\n\n$$c$$"));
    v.view.setRichProjectionEnabled(true);
    v.text().viewport()->repaint();
    const EditorLayoutManager *layout = v.text().layoutManager();
    const qsizetype object = v.text().text().indexOf(QChar(MarkdownRichProjection::objectCharacter));
    // "See " is four units long, so the inline object follows at offset 4.
    ASSERT_EQ(object, 4);
    EXPECT_NEAR(layout->caretRect(object + 1).left() - layout->caretRect(object).left(), 40, 0.5);
    // A lone object is centred with its picture's width.
    const qsizetype lone = v.text().text().size() - 1;
    const double column = layout->containerWidth() - 2 * EditorLayoutManager::lineFragmentPadding;
    // Caret 0 marks the column's left edge. In a column 700 wide, a picture of 40 would start 330
    // in from there.
    const double start = layout->caretRect(lone).left() - layout->caretRect(0).left();
    EXPECT_NEAR(start, (column - 40) / 2, 1);
}

// Typing against a block object has to add the blank line that keeps its Markdown apart, while an
// inline object takes the text directly. Each case types on one side of the object, checks source,
// projection and caret, then takes it back with Backspace.
TEST(MarkdownWritingViewInput, TypingBesideABlockObjectKeepsItsMarkdownWhole)
{
    const QString fence = QStringLiteral("```mermaid\ngraph TD\n  A --> B\n```");
    struct Case {
        const char *name;
        QString text;
        qsizetype caretAfterObject; // 0: just before the object, 1: just after it
        QString typed;
        QString expected;
    };
    // A typed letter brings two line ends with it, on whichever side it faces the object. Return
    // after the table adds just its own line end, and the equation in running text adds none.
    const Case cases[] = {
        {"after a diagram", QStringLiteral("Top.\n\n") + fence, 1, QStringLiteral("X"),
         QStringLiteral("Top.\n\n") + fence + QStringLiteral("\n\nX")},
        {"before a table", QStringLiteral("Top.\n\n") + inputTable, 0, QStringLiteral("Y"),
         QStringLiteral("Top.\n\nY\n\n") + inputTable},
        {"a new line after a table", inputTable, 1, QStringLiteral("\n"), inputTable + u'\n'},
        {"after an inline equation", QStringLiteral("See $$x$$"), 1, QStringLiteral("!"),
         QStringLiteral("See $$x$$!")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InputView v;
        v.view.setText(c.text);
        v.view.setRichProjectionEnabled(true);
        const qsizetype object = v.text().text().indexOf(QChar(MarkdownRichProjection::objectCharacter));
        ASSERT_GE(object, 0);
        v.text().setSelectedRange({object + c.caretAfterObject, 0});
        if (c.typed == u"\n")
            QTest::keyClick(v.view.textView(), Qt::Key_Return);
        else
            QTest::keyClicks(v.view.textView(), c.typed);
        EXPECT_EQ(v.view.text(), c.expected);
        // The shown text is still the source's projection, and the caret follows the typing.
        EXPECT_EQ(v.text().text(), MarkdownRichProjection(c.expected, v.view.richProjectionKinds()).display());
        // After an object the search starts at the last unit of the old text, so the line end
        // typed behind the table is not mistaken for one inside it. Before an object the first
        // match is the typed letter.
        const qsizetype typedAt = c.expected.indexOf(c.typed, c.caretAfterObject ? c.text.size() - 1 : 0);
        EXPECT_EQ(v.view.sourceSelectedRange(), (TextRange{typedAt + c.typed.size(), 0}));
        // Backspace right after takes the typing back with the blank line it added.
        QTest::keyClick(v.view.textView(), Qt::Key_Backspace);
        EXPECT_EQ(v.view.text(), c.text);
    }
    // Text typed after a diagram with a paragraph below it: Backspace leaves the one blank line.
    {
        InputView v;
        const QString text = fence + QStringLiteral("\n\nText");
        v.view.setText(text);
        v.view.setRichProjectionEnabled(true);
        // The whole diagram is one character at offset 0, so 1 is the place right behind it.
        v.text().setSelectedRange({1, 0});
        QTest::keyClicks(v.view.textView(), QStringLiteral("Q"));
        EXPECT_EQ(v.view.text(), fence + QStringLiteral("\n\nQ\n\nText"));
        QTest::keyClick(v.view.textView(), Qt::Key_Backspace);
        EXPECT_EQ(v.view.text(), text);
    }
    // Deleting the line end between a diagram and the text after it would close nothing: refused.
    {
        InputView v;
        const QString text = fence + QStringLiteral("\nNext.");
        v.view.setText(text);
        v.view.setRichProjectionEnabled(true);
        // Display offsets: the object is 0, the line end 1, the "N" 2.
        v.text().setSelectedRange({2, 0}); // before "Next."
        QTest::keyClick(v.view.textView(), Qt::Key_Backspace);
        // Joined to the closing fence, "Next." would stop that line from ending the diagram, so
        // the source must stay as it was.
        EXPECT_EQ(v.view.text(), text);
        QTest::keyClick(v.view.textView(), Qt::Key_Delete);
        // The literal reads as a line end followed by "ext.": the forward delete took just the
        // "N", which also shows that the refused Backspace left the caret in place.
        EXPECT_EQ(v.view.text(), fence + QStringLiteral("\next."));
    }
    // A source edit says exactly what it wants.
    InputView v;
    v.view.setText(inputTable);
    v.view.setRichProjectionEnabled(true);
    // The edit names the range, the new text and the selection afterwards. "Z" lands directly
    // behind the table with no blank line added, unlike a typed letter.
    ASSERT_TRUE(v.view.applySourceEdit({{inputTable.size(), 0}, QStringLiteral("Z"), {inputTable.size() + 1, 0}}));
    EXPECT_EQ(v.view.text(), inputTable + u'Z');
}
