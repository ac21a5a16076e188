/*
 * Checks how the writing view carries Markdown through copy, cut, paste, deletion and undo while
 * part of the source is hidden or stands as object characters. ClipboardView builds the view, and
 * the tests drive its text view with selections, keys and clipboard calls, then compare the shown
 * text, the source and the clipboard. The system clipboard is shared state that outlives a test,
 * so a test fills it before reading or pasting. Further tests compare scoped source parsing with
 * whole parses and check caret drawing, caret movement and the column width.
 */
#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorCaretStyle.h"
#include "VarneEditorKit/WritingView/MarkdownWritingView.h"
#include "WritingTestStyle.h"
#include "QStringPrinting.h"
#include "VarneEditorKit/RichText/RTFReader.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"
#include "VarneEditorKit/TextView/WritingPasteboard.h"
#include "VarneEditorKit/WritingView/WritingSourceRanges.h"
#include "VarneEditorKit/WritingView/WritingTextView.h"
#include "VarneEditorKit/WritingView/WritingUndoManager.h"

#include "VarneCore/Markdown/VarneMarkdown.h"

#include "Platform/Clock.h"
#include "Platform/FontPoints.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

MarkdownWritingStyle typesetStyle()
{
    MarkdownWritingStyle style = testWritingStyle();
    style.typesetsBlocks = true;
    return style;
}

// No line feed at either end, so callers add the blank lines around it. With objects on, these
// three lines show as a single U+FFFC.
const QString clipTable = QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |");

// A view with its shown text and source within easy reach. The two differ in length only once
// objects are on: hidden markers keep their positions in the shown text, while an object's whole
// source shrinks to one character.
struct ClipboardView {
    std::unique_ptr<MarkdownWritingView> view = std::make_unique<MarkdownWritingView>(typesetStyle());
    QStringList changes;

    explicit ClipboardView(const QString &text, bool objects = false)
    {
        // The callback holds this object's address, so an instance must stay where it was built; a
        // moved one would still report to the old place.
        view->onTextChange = [this](const QString &source) { changes.append(source); };
        view->setRichObjectAttachment([](const MarkdownRichProjection::Object &object) {
            QImage picture(40, 20, QImage::Format_ARGB32);
            picture.fill(Qt::red);
            // Only tables get a label, so a test can tell how labelled and unlabelled objects are
            // copied.
            if (object.kind == MarkdownRichProjection::Kind::table)
                picture.setText(QStringLiteral("Description"), QStringLiteral("Table"));
            return std::optional(picture);
        });
        view->setText(text);
        view->setRichProjectionEnabled(objects);
    }
    WritingTextView &textView() { return *view->textView(); }
    QString shown() { return textView().text(); }
    // Ranges count characters of the shown text, not of the source. After an object the two drift
    // apart.
    void select(TextRange range) { textView().setSelectedRange(range); }
    // Keys go to the inner text view, which does the editing, not to the view around it.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(view->textView(), Qt::Key(key), modifiers); }
};

// The clipboard owns the returned data and may replace it at the next copy, so fetch it anew and
// don't keep the pointer.
const QMimeData *clipboard()
{
    return QGuiApplication::clipboard()->mimeData();
}

// A format that isn't on the clipboard gives an empty string, not a failure.
QString clipboardText(const QString &format)
{
    return QString::fromUtf8(clipboard()->data(format));
}

} // namespace

TEST(WritingTextView, CopyWritesReadableTextRtfAndSourceInThatOrder)
{
    ClipboardView v(QStringLiteral("- One\n- Two\n\n***\n\nA note[^1] and **bold** words.\n\n[^1]: Said."));
    v.select({0, v.shown().size()});
    v.textView().copySelection();
    const QStringList formats = clipboard()->formats();
    ASSERT_GE(formats.size(), 3);
    // The first three formats must come in this order; more may follow them.
    EXPECT_EQ(formats.mid(0, 3), (QStringList{QStringLiteral("text/rtf"), QStringLiteral("text/plain"),
                                             WritingTextView::renderedSourcePasteboardType}));
    // Bullets and the note number written out, the scene break read as words, markers left out.
    const QString plain = clipboard()->text();
    EXPECT_TRUE(plain.startsWith(QStringLiteral("• One\n• Two\n\nScene break\n\nA note1 and bold words.")))
        << plain.toStdString();
    // The whole selection stands for the whole source.
    EXPECT_EQ(clipboardText(WritingTextView::renderedSourcePasteboardType), v.view->text());

    const std::optional<RTFReader::Document> rtf = RTFReader::read(clipboard()->data(QStringLiteral("text/rtf")));
    ASSERT_TRUE(rtf);
    // Forty characters reach from the first bullet to the "bo" of "bold", so the comparison takes
    // in both bullets, the scene break and the note number.
    EXPECT_EQ(rtf->text.left(40), plain.left(40));
    const qsizetype bold = rtf->text.indexOf(QStringLiteral("bold"));
    EXPECT_TRUE(rtf->attributes.font(bold).value_or(QFont()).bold());
    // Two characters before "bold" is the "d" of "and", which shows that the bold run starts no
    // earlier than the word.
    EXPECT_FALSE(rtf->attributes.font(bold - 2).value_or(QFont()).bold());
}

TEST(WritingTextView, CopyNamesLabelledObjectsAndLeavesTheClipboardAloneWithoutASelection)
{
    ClipboardView v(clipTable + QStringLiteral("\n\n![pic](p.png)\n\nEnd."), true);
    ASSERT_EQ(v.shown(), QStringLiteral("\uFFFC\n\n\uFFFC\n\nEnd."));
    // Four characters: the table, two line feeds and the picture. In the source they stand for
    // both objects in full.
    v.select({0, 4});
    v.textView().copySelection();
    // The table's picture has a label, the picture's none.
    EXPECT_EQ(clipboard()->text(), QStringLiteral("Table\n\n\uFFFC"));
    EXPECT_EQ(clipboardText(WritingTextView::renderedSourcePasteboardType),
              clipTable + QStringLiteral("\n\n![pic](p.png)"));

    // Known text goes on the clipboard first, so a copy from an empty selection would show up as a
    // change to it.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    v.select({2, 0});
    v.textView().copySelection();
    EXPECT_EQ(clipboard()->text(), QStringLiteral("kept"));
}

TEST(WritingTextView, PastedSourceGoesInUnchangedWhateverThePlainTextSays)
{
    const QString markdown = QStringLiteral("- One\n- **Two**\n\n* * *\n\nText.");
    ClipboardView from(markdown);
    from.select({0, from.shown().size()});
    from.textView().copySelection();

    // The target starts empty and is tried with and without objects, because the source must
    // arrive the same whether or not the table-like parts are projected.
    for (const bool objects : {false, true}) {
        ClipboardView to(QString(), objects);
        to.textView().pastesParagraphs = true; // not consulted for the source
        // The plain text on the clipboard has bullets and "Scene break" in it, so getting the
        // Markdown back proves that the source format was used.
        to.textView().pasteFromClipboard();
        EXPECT_EQ(to.view->text(), markdown) << objects;
        EXPECT_EQ(to.textView().undoManager()->undoActionName(), QStringLiteral("Paste"));
    }

    // The host is offered the source first.
    ClipboardView host(QStringLiteral("x"));
    struct Host : WritingTextView::Delegate {
        QString offered;
        bool pastePlainText(const QString &pasted) override
        {
            offered = pasted;
            // True tells the text view that the host has dealt with the paste, which is why the
            // view's own text stays "x".
            return true;
        }
    } delegate;
    host.textView().setDelegate(&delegate);
    host.textView().pasteFromClipboard();
    const QString offered = delegate.offered;
    // The delegate is declared after the host view and so is destroyed before it; clearing it here
    // keeps the view from holding a dangling pointer.
    host.textView().setDelegate(nullptr);
    EXPECT_EQ(offered, markdown);
    EXPECT_EQ(host.view->text(), QStringLiteral("x"));
}

TEST(WritingTextView, CutRemovesAPlainSelectionAsOneStepAndNothingWhenReadOnly)
{
    ClipboardView v(QStringLiteral("Plain words here."));
    // Characters 6 to 11 are "words " with its trailing space, so the cut leaves single spacing
    // behind.
    v.select({6, 6});
    v.textView().cutSelection();
    EXPECT_EQ(v.view->text(), QStringLiteral("Plain here."));
    EXPECT_EQ(clipboard()->text(), QStringLiteral("words "));
    // Nothing hidden behind plain words: the source is the words as shown.
    EXPECT_EQ(clipboardText(WritingTextView::renderedSourcePasteboardType), QStringLiteral("words "));
    v.textView().undoManager()->undo();
    EXPECT_EQ(v.view->text(), QStringLiteral("Plain words here."));

    v.textView().setReadOnly(true);
    v.select({0, 5});
    v.textView().cutSelection();
    EXPECT_EQ(v.view->text(), QStringLiteral("Plain words here."));
}

TEST(MarkdownWritingView, SourceBackedRangesCoverWhatTheSelectionHides)
{
    struct Case {
        const char *name;
        QString source;
        QString selected; // the shown text selected (first occurrence)
        // Empty when the selection hides no Markdown, so that the shown words are already the
        // source.
        std::optional<QString> copied;
    };
    // In "A **bold** word." the word covers 4 to 8 and widens to 2 to 10, taking in both pairs of
    // asterisks. "ol" covers 5 to 7, touches neither edge of the span and stays as it is. A style
    // name counts only if its brace closes.
    const Case cases[] = {
        {"strong, whole word", QStringLiteral("A **bold** word."), QStringLiteral("bold"), QStringLiteral("**bold**")},
        {"strong, part of it", QStringLiteral("A **bold** word."), QStringLiteral("ol"), std::nullopt},
        {"plain words", QStringLiteral("Just plain words."), QStringLiteral("plain"), std::nullopt},
        {"nested marks", QStringLiteral("An *__odd__ one* here."), QStringLiteral("odd__ one"),
         QStringLiteral("*__odd__ one*")},
        {"named highlight", QStringLiteral("See ==this=={.warm} now."), QStringLiteral("this"),
         QStringLiteral("==this=={.warm}")},
        {"highlight, unclosed name", QStringLiteral("See ==this=={.warm now."), QStringLiteral("this"),
         QStringLiteral("==this==")},
        {"list item", QStringLiteral("- One\n- Two"), QStringLiteral("Two"), QStringLiteral("- Two")},
    };
    for (const Case &c : cases) {
        ClipboardView v(c.source);
        const qsizetype at = v.shown().indexOf(c.selected);
        ASSERT_GE(at, 0) << c.name;
        EXPECT_EQ(v.view->copySource({at, c.selected.size()}), c.copied) << c.name;
    }
}

TEST(MarkdownWritingView, DeletingWhatHidesMarkdownRemovesItWhole)
{
    // The visible word of a strong span: the asterisks go with it; part of it: only that part.
    ClipboardView strong(QStringLiteral("A **bold** word."));
    // The selection holds only the four letters, yet the deletion must take all eight characters
    // of the span, leaving the two spaces that stood around it.
    strong.select({strong.shown().indexOf(QStringLiteral("bold")), 4});
    strong.key(Qt::Key_Backspace);
    EXPECT_EQ(strong.view->text(), QStringLiteral("A  word."));
    EXPECT_EQ(strong.textView().undoManager()->undoActionName(), QStringLiteral("Delete"));
    strong.textView().undoManager()->undo();
    EXPECT_EQ(strong.view->text(), QStringLiteral("A **bold** word."));
    strong.select({strong.shown().indexOf(QStringLiteral("ol")), 2});
    strong.key(Qt::Key_Backspace);
    EXPECT_EQ(strong.view->text(), QStringLiteral("A **bd** word."));

    // An object character: the whole table, one step that undoes and redoes.
    const QString source = QStringLiteral("Before.\n\n") + clipTable + QStringLiteral("\n\nAfter.");
    ClipboardView objects(source, true);
    // "Before." and two line feeds fill 0 to 8, the table's character is at 9, and so the caret
    // goes to 10.
    objects.select({10, 0}); // just after the table's character
    objects.key(Qt::Key_Backspace);
    EXPECT_EQ(objects.view->text(), QStringLiteral("Before.\n\n\n\nAfter."));
    EXPECT_EQ(objects.shown(), QStringLiteral("Before.\n\n\n\nAfter."));
    WritingUndoManager *undo = objects.textView().undoManager();
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Delete"));
    undo->undo();
    EXPECT_EQ(objects.view->text(), source);
    EXPECT_EQ(objects.shown(), QStringLiteral("Before.\n\n\uFFFC\n\nAfter."));
    // One undo must use up the history: removing the table's source and its object character
    // counts as a single step, and loading the text added none.
    EXPECT_FALSE(undo->canUndo());
    undo->redo();
    EXPECT_EQ(objects.view->text(), QStringLiteral("Before.\n\n\n\nAfter."));
}

TEST(MarkdownWritingView, CuttingInsideAFootnoteMarkerRemovesTheWholeReference)
{
    ClipboardView v(QStringLiteral("Said so[^note] here.\n\n") + clipTable + QStringLiteral("\n\n[^note]: Where."), true);
    // The bracket is at 7, so this is 9, the "n" inside the marker. The table comes later in the
    // text, so shown and source positions still agree here.
    const qsizetype number = v.shown().indexOf(QStringLiteral("[^note]")) + 2;
    ASSERT_TRUE(v.textView().attributes().has(TextAttributeKey::varneHiddenMarker, number));
    // Two characters in the middle of the marker are enough to take all of "[^note]", in the
    // source and on the clipboard. The definition at the end stays.
    v.select({number, 2});
    v.textView().cutSelection();
    EXPECT_EQ(v.view->text(), QStringLiteral("Said so here.\n\n") + clipTable + QStringLiteral("\n\n[^note]: Where."));
    EXPECT_EQ(v.textView().undoManager()->undoActionName(), QStringLiteral("Cut"));
    EXPECT_EQ(clipboardText(WritingTextView::renderedSourcePasteboardType), QStringLiteral("[^note]"));
}

TEST(MarkdownWritingView, PastedObjectsShowAsObjectsAndPlainTextPastesPlainly)
{
    ClipboardView v(QStringLiteral("One.\n\nTwo."), true);
    v.select({4, 0});
    QGuiApplication::clipboard()->setText(QStringLiteral("\n\n$$x^2$$\n\nMid."));
    v.textView().pasteFromClipboard();
    EXPECT_EQ(v.view->text(), QStringLiteral("One.\n\n$$x^2$$\n\nMid.\n\nTwo."));
    EXPECT_EQ(v.shown(), QStringLiteral("One.\n\n\uFFFC\n\nMid.\n\nTwo."));
    // The pasted source is 15 characters long: two line feeds, seven for the equation, two more
    // line feeds and "Mid.". The caret is checked in source terms because the equation takes only
    // one character in the shown text.
    EXPECT_EQ(v.view->sourceSelectedRange(), (TextRange{4 + 15, 0}));
    WritingUndoManager *undo = v.textView().undoManager();
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Paste"));
    undo->undo();
    EXPECT_EQ(v.view->text(), QStringLiteral("One.\n\nTwo."));
    undo->redo();
    EXPECT_EQ(v.shown(), QStringLiteral("One.\n\n\uFFFC\n\nMid.\n\nTwo."));

    // Text without Markdown goes through the same call while an object stands after the caret, and
    // the equation's source must come out untouched.
    QGuiApplication::clipboard()->setText(QStringLiteral(" plain"));
    v.select({4, 0});
    v.textView().pasteFromClipboard();
    EXPECT_EQ(v.view->text(), QStringLiteral("One. plain\n\n$$x^2$$\n\nMid.\n\nTwo."));
}

TEST(MarkdownWritingView, LineEndsOfEveryKindArriveAsLineFeeds)
{
    for (const bool objects : {false, true}) {
        ClipboardView v(QStringLiteral("A.\n\n") + clipTable, objects);
        v.select({2, 0});
        // Three kinds of line end at once: CR LF, a lone CR and the paragraph separator U+2029.
        // The CR LF pair must become one line feed, not two.
        QGuiApplication::clipboard()->setText(QStringLiteral(" b\r\nc\rd\u2029e"));
        v.textView().pasteFromClipboard();
        EXPECT_EQ(v.view->text(), QStringLiteral("A. b\nc\nd\ne\n\n") + clipTable) << objects;
        // Nine characters go in and eight arrive, since the CR LF pair shrinks to one, so the
        // caret moves from 2 to 10.
        EXPECT_EQ(v.textView().selectedRange().location, 10) << objects;
        v.key(Qt::Key_Return, Qt::ShiftModifier);
        EXPECT_EQ(v.view->text(), QStringLiteral("A. b\nc\nd\ne\n\n\n") + clipTable) << objects;
        // The shown text and the source still agree outside the objects.
        EXPECT_EQ(v.view->richProjection() ? v.view->richProjection()->display() : v.view->text(), v.shown());

        // An edit in source terms with a CR LF: one line feed, the caret after it, undone exactly.
        const QString before = v.view->text();
        // The requested caret, 4, counts the CR. Once that is dropped the inserted text has three
        // characters, so the caret must be moved back to 3 to stay after the "y".
        ASSERT_TRUE(v.view->applySourceEdit({{0, 0}, QStringLiteral("x\r\ny"), {4, 0}}, QStringLiteral("Edit")));
        EXPECT_EQ(v.view->text(), QStringLiteral("x\ny") + before) << objects;
        EXPECT_EQ(v.view->sourceSelectedRange(), (TextRange{3, 0})) << objects;
        v.textView().undoManager()->undo();
        EXPECT_EQ(v.view->text(), before) << objects;
    }
}

TEST(WritingSourceRanges, ScopedWideningEqualsAWholeParseAcrossEdits)
{
    const QStringList pieces = {
        QStringLiteral("Plain *em* and **strong** text.\n\n"), QStringLiteral("- item *a*\n- item **b**\n\n"),
        QStringLiteral("> quoted ~~gone~~\n\n"),           QStringLiteral("# Head *x*\n\n"),
        QStringLiteral("Link [to *here*](http://a.b) ok.\n\n"), QStringLiteral("```\ncode *not*\n```\n\n"),
        QStringLiteral("Note[^1] ==mark=={.hot}.\n\n"),    QStringLiteral("[^1]: The *note*.\n\n"),
    };
    // The fixed seed repeats the same edits on each run, so a failing step can be reproduced.
    QRandomGenerator random(42);
    QString text;
    // The shortest piece has 12 characters, so the text starts with at least 360. The 300 steps
    // remove at most one each, so it can't run empty and the random bounds stay above zero.
    for (int i = 0; i < 30; ++i)
        text += pieces[random.bounded(int(pieces.size()))];
    // One object serves all the steps, so whatever it keeps from an earlier text must still give
    // right answers after the next edit.
    WritingSourceRanges ranges;
    for (int step = 0; step < 300; ++step) {
        // An edit: a piece in, a character out, or a marker typed.
        const qsizetype at = random.bounded(int(text.size()));
        switch (random.bounded(3)) {
        case 0: text.insert(at, pieces[random.bounded(int(pieces.size()))]); break;
        case 1: text.remove(at, 1); break;
        default: text.insert(at, QStringLiteral("*")); break;
        }
        const qsizetype from = random.bounded(int(text.size()));
        // The length runs from 1 to 40 and stops at the end of the text, so the range is never
        // empty and never reaches past it.
        const TextRange range{from, random.bounded(int(std::min<qsizetype>(40, text.size() - from)) + 1)};
        // The reference answer comes from a fresh parse of the whole text, which is slow but
        // doesn't depend on earlier edits.
        const TextRange expected = WritingSourceRanges::widenedOver(VarneMarkdown::parse(text), text, range);
        ASSERT_EQ(ranges.widened(text, range), expected) << step << " " << text.toStdString();
    }
    // Parsed whole only where an edit changed the definitions or reached too far.
    EXPECT_LT(ranges.wholeParses(), 300 / 4);
}

TEST(MarkdownWritingView, BackspaceParsesOnlyAroundTheEdit)
{
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("Paragraph %1 with **strong** words.\n\n").arg(i);
    ClipboardView v(text);
    // Nine characters on is just after the "h" of "Paragraph", so six backspaces leave "Par" and
    // stay inside one word of one paragraph.
    const qsizetype at = text.indexOf(QStringLiteral("Paragraph 150")) + 9;
    v.select({at, 0});
    v.key(Qt::Key_Backspace);
    // The first deletion may need one whole parse to get started; the five that follow must add
    // none.
    const int whole = v.view->sourceRanges().wholeParses();
    EXPECT_LE(whole, 1);
    for (int i = 0; i < 5; ++i)
        v.key(Qt::Key_Backspace);
    EXPECT_EQ(v.view->sourceRanges().wholeParses(), whole);
    EXPECT_EQ(v.view->text().size(), text.size() - 6);
}

TEST(EditorCaretBlinker, SmoothPulseRunsOnTheInjectedClock)
{
    using Blink = EditorCaretStyle::Blink;
    ClipboardView v(QStringLiteral("Text."));
    ManualClock clock;
    // The blinker is given the clock's address, so the clock is declared first and outlives it.
    EditorCaretBlinker blinker(&clock);
    const QColor ink(Qt::black);
    // A 1.2-second cycle from fully opaque, down to 0.12 half way.
    const std::pair<double, double> phases[] = {{0, 1}, {0.6, 0.12}, {0.6, 1}};
    // Each first number is a step, not a time: the checks fall at 0, 0.6 and 1.2 seconds, the last
    // one a full cycle after the first.
    for (const auto &[advance, alpha] : phases) {
        clock.advance(advance);
        const auto [shows, colour] = blinker.appearance(Blink::smooth, false, ink, &v.textView());
        EXPECT_TRUE(shows);
        EXPECT_NEAR(colour.alphaF(), alpha, 0.01) << advance;
    }
    EXPECT_EQ(blinker.appearance(Blink::off, false, ink, &v.textView()), std::pair(true, ink));
}

TEST(WritingTextView, CaretStaysOffAHiddenLineBreakBackslash)
{
    ClipboardView v(QStringLiteral("One\\\nTwo"));
    ASSERT_TRUE(v.textView().attributes().has(TextAttributeKey::varneHiddenMarker, 3));
    // The backslash is at 3 and the line feed at 4. Position 4 lies between them, where no caret
    // can be seen, so it goes back to 3.
    v.select({4, 0}); // just after the backslash
    EXPECT_EQ(v.textView().selectedRange(), (TextRange{3, 0}));
    // From 3, one press passes the backslash and the line feed together and lands at 5, before
    // "Two". The next press moves a single character again.
    v.key(Qt::Key_Right);
    EXPECT_EQ(v.textView().selectedRange(), (TextRange{5, 0}));
    v.key(Qt::Key_Right);
    EXPECT_EQ(v.textView().selectedRange(), (TextRange{6, 0}));

    // The host is asked about the move first, there too.
    QList<WritingTextView::Command> asked;
    v.view->onCommand = [&](WritingTextView::Command command) {
        asked.append(command);
        // Returning true claims the move for the host, so the caret must stay at 3.
        return command == WritingTextView::Command::moveRight;
    };
    v.select({3, 0});
    v.key(Qt::Key_Right);
    EXPECT_EQ(asked, QList{WritingTextView::Command::moveRight});
    EXPECT_EQ(v.textView().selectedRange(), (TextRange{3, 0}));
}

TEST(MarkdownWritingView, AViewSizedBeforeItShowsTakesItsColumnFromItsShownSize)
{
    // The window is the view's parent and deletes it, so the plain pointer needs no clean-up.
    QWidget window;
    auto *view = new MarkdownWritingView(typesetStyle(), &window);
    view->setText(QStringLiteral("# A heading\n\nText."));
    // The size is set while nothing is on screen yet, so the column must be right once the window
    // shows, without a later resize to correct it.
    view->resize(900, 600);
    window.resize(900, 600);
    window.show();
    const EditorLayoutManager *layout = view->textView()->layoutManager();
    // The container's width includes the padding on both sides, so it is taken off twice to get
    // the 700 of the text column.
    EXPECT_DOUBLE_EQ(layout->containerWidth() - 2 * EditorLayoutManager::lineFragmentPadding, 700);
}

TEST(WritingTextView, PlainLinesPasteAsParagraphsOnlyInParagraphWriting)
{
    for (const bool rule : {false, true}) {
        // Braces are needed here: with round brackets this line would declare a function.
        ClipboardView v{QString()};
        if (rule)
            v.view->setParagraphRule(ParagraphEditing::Rule::prose);
        QGuiApplication::clipboard()->setText(QStringLiteral("First line\nSecond line"));
        v.textView().pasteFromClipboard();
        EXPECT_EQ(v.view->text(), rule ? QStringLiteral("First line\n\nSecond line") : QStringLiteral("First line\nSecond line"));
    }
}

TEST(MarkdownWritingView, UndoingTypingTakesBackOnlyWhatWasTyped)
{
    ClipboardView v(QStringLiteral("A ****."));
    // Position 4 has two asterisks on either side. The typed "x" turns them into a strong span,
    // yet undo must take back the letter alone and leave all four asterisks, unlike a deletion of
    // the word.
    v.select({4, 0}); // between the pairs
    QTest::keyClicks(v.view->textView(), QStringLiteral("x"));
    ASSERT_EQ(v.view->text(), QStringLiteral("A **x**."));
    v.textView().undoManager()->undo();
    EXPECT_EQ(v.view->text(), QStringLiteral("A ****."));
    v.textView().undoManager()->redo();
    EXPECT_EQ(v.view->text(), QStringLiteral("A **x**."));
}

TEST(WritingSourceRanges, NameSuffixClosesWithinEightyCharacters)
{
    // The closing brace counts while it lies within 80 characters of the highlight's end.
    const auto sourceWithBraceAt = [](qsizetype at) {
        // Puts the closing brace exactly "at" characters after the highlight's end: two for the
        // opening brace and dot, the rest filled with letters. The offset must be at least 2.
        return QStringLiteral("==x==") + QStringLiteral("{.") + QString(at - 2, u'n') + u'}' + QStringLiteral(" after");
    };
    const qsizetype end = 5;
    // A brace at offset 79 makes a suffix of 80 characters, the longest accepted; at offset 80 it
    // would be 81 and is refused.
    EXPECT_EQ(WritingSourceRanges::namedStyleSuffix(end, sourceWithBraceAt(79)), (TextRange{end, 80}));
    EXPECT_EQ(WritingSourceRanges::namedStyleSuffix(end, sourceWithBraceAt(80)), std::nullopt);
    // A name that never closes gives no suffix, and neither does one parted from the highlight by
    // a space.
    EXPECT_EQ(WritingSourceRanges::namedStyleSuffix(end, u"==x=={."), std::nullopt);
    EXPECT_EQ(WritingSourceRanges::namedStyleSuffix(end, u"==x== {.a}"), std::nullopt);
}
