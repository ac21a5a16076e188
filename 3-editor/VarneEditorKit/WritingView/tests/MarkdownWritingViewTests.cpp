/*
 * Drives a MarkdownWritingView and its WritingTextView through key events, mouse events and direct
 * calls, then compares the text, attributes, layout numbers and undo steps that come out. Source
 * text goes in through setText; with the rich projection on, the text view shows one object
 * character where the source has a whole table or equation, so many checks hold a display offset
 * against a source offset. The Fixture wires the view's callbacks to lists and a counter that the
 * tests read or clear. The shared style, the sample table and the Fixture's picture size are the
 * base of many expected numbers.
 */
#include "VarneEditorKit/WritingView/MarkdownWritingView.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"
#include "VarneEditorKit/WritingView/WritingLinkOpener.h"
#include "VarneEditorKit/WritingView/WritingTextView.h"
#include "VarneEditorKit/WritingView/WritingUndoManager.h"

#include "VarneCore/Editing/ParagraphKeys.h"

#include "Platform/FontPoints.h"
#include "Platform/Regex.h"
#include "Themes/PlatformFonts.h"

#include <QFile>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "WritingTestStyle.h"

#include <memory>

namespace {

using Kind = MarkdownRichProjection::Kind;

// The layout numbers expected below rest on this style: a text column of at most 700, side margins
// of 40, a top inset of 20 and a bottom inset of 30. Changing one of these in the shared test
// style breaks cases here.
MarkdownWritingStyle writingStyle()
{
    return testWritingStyle();
}

// 29 characters: three rows of nine and two newlines. Shown as an object it takes one character,
// so display offsets after it are 28 lower than source offsets.
const QString table = QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |");
// The table starts at 9, after "Before." and two newlines, and "After." starts at 9 + 29 + 2 = 40.
// This is built from the constant above and has to stay below it, since such constants are set up
// in the order they are written.
const QString tableSource = QStringLiteral("Before.\n\n") + table + QStringLiteral("\n\nAfter.");

// The callbacks capture this, so a Fixture must stay where it was built; moving one would leave
// the view calling into the old object.
struct Fixture {
    std::unique_ptr<MarkdownWritingView> view = std::make_unique<MarkdownWritingView>(writingStyle());
    QStringList edits;   // onTextEdit reports, "location,length→replacementLength"
    QStringList changes; // onTextChange sources
    int attachmentRequests = 0;

    Fixture()
    {
        // Ranges arrive in source offsets even while the projection is on. An entry gives the
        // replaced range and the length that took its place: one character typed at 7 reads 7,0→1.
        view->onTextEdit = [this](TextRange range, qsizetype length) {
            edits.append(QStringLiteral("%1,%2→%3").arg(range.location).arg(range.length).arg(length));
        };
        view->onTextChange = [this](const QString &source) { changes.append(source); };
        // Counting the requests lets a test tell a reused picture from one that was asked for
        // again. The size matters too: 20 high gives the line height of 24 expected below, and 40
        // wide decides which points lie on the picture.
        view->setRichObjectAttachment([this](const MarkdownRichProjection::Object &) {
            ++attachmentRequests;
            QImage picture(40, 20, QImage::Format_ARGB32);
            picture.fill(Qt::red);
            // The view takes the object's accessibility label from this image text.
            picture.setText(QStringLiteral("Description"), QStringLiteral("object"));
            return std::optional(picture);
        });
    }
    WritingTextView &textView() { return *view->textView(); }
    // Sends a key event for each character, so typing runs through the hooks, the undo grouping
    // and the partial restyle, which setText would bypass.
    void type(const QString &typed) { QTest::keyClicks(view->textView(), typed); }
    // The text goes in first and the projection is switched on over it, so both modes start from
    // the same source.
    void show(const QString &source, bool projected)
    {
        view->setText(source);
        if (projected)
            view->setRichProjectionEnabled(true);
    }
};

} // namespace

// The column is the viewport width less 40 on each side, held between 1 and 700. At 200 that is
// 200 - 80 = 120; at 1000 it is capped at 700 and the spare 300 is split into 150 a side; at 60 it
// would be -20, so it stops at 1 and the inset keeps its 40.
TEST(MarkdownWritingView, ColumnIsCentredWithinTheMeasureAndKeepsItsMargins)
{
    struct Case {
        int width;
        double column;
        double inset;
    };
    const Case cases[] = {{200, 120, 40}, {1000, 700, 150}, {60, 1, 40}};
    Fixture f;
    f.view->show();
    for (const Case &c : cases) {
        f.view->resize(c.width, 400);
        f.view->layoutView();
        ASSERT_EQ(f.textView().viewport()->width(), c.width);
        const EditorLayoutManager *layout = f.textView().layoutManager();
        // The container is wider than the text by the line fragment padding at both ends. Taking
        // it off the width here, and adding it to the inset below, gives the edges of the text
        // itself.
        EXPECT_DOUBLE_EQ(layout->containerWidth() - 2 * EditorLayoutManager::lineFragmentPadding, c.column) << c.width;
        EXPECT_DOUBLE_EQ(layout->containerInset().width() + EditorLayoutManager::lineFragmentPadding, c.inset)
            << c.width;
        EXPECT_DOUBLE_EQ(layout->containerInset().height(), 20);
    }
}

TEST(MarkdownWritingView, ColumnIsLaidOutOnceAWindowShowsTheViewSizedBefore)
{
    // A host sizes its window before showing it: the text view's viewport only gets its width
    // after the view's own resize, and the column must follow it.
    QWidget window;
    // The window is the parent and deletes the view, so no smart pointer may own it here.
    auto *view = new MarkdownWritingView(writingStyle(), &window);
    view->setText(QStringLiteral("Words enough to fill a line."));
    window.resize(900, 500);
    view->resize(900, 500);
    window.show();
    // Lets pending show and resize events run, since the viewport's final width is read next.
    QCoreApplication::processEvents();
    ASSERT_EQ(view->textView()->viewport()->width(), 900);
    EXPECT_DOUBLE_EQ(view->textView()->layoutManager()->containerWidth() - 2 * EditorLayoutManager::lineFragmentPadding,
                     700);
}

TEST(MarkdownWritingView, TypewriterModeRaisesTheTopOrAddsScrollRoomBelow)
{
    struct Case {
        double topInset;
        bool startsAtTop;
        // In the middle mode the top is the larger of 260 and the style's own inset, so an inset
        // of 300 stays as it is. When typing starts at the top, the style's inset is kept
        // unchanged.
        double top;
        // With an inset of 20 the third case leaves 30 - 20 = 10 below the text and adds 240 of
        // scroll room. In the fourth the top is already larger than the bottom inset, so 30 - 300
        // + 230 = -40: the room may be negative.
        double room;
    };
    // Visible height 600, bottom inset 30. Below the text the layout leaves the top inset plus the
    // room: the bottom inset, the typewriter's scroll room on top of it, or in the middle mode the
    // raised top again.
    const Case cases[] = {{20, false, 260, 0}, {300, false, 300, 0}, {20, true, 20, 10 + 240},
                          {300, true, 300, 30 - 300 + 230}};
    for (const Case &c : cases) {
        MarkdownWritingStyle style = writingStyle();
        style.topInset = c.topInset;
        MarkdownWritingView view(style);
        view.resize(800, 600);
        view.show();
        ASSERT_EQ(view.textView()->viewport()->height(), 600);
        view.setTypewriterStartsAtTop(c.startsAtTop);
        view.setTypewriterMode(true);
        const EditorLayoutManager *layout = view.textView()->layoutManager();
        EXPECT_DOUBLE_EQ(layout->containerInset().height(), c.top) << c.topInset;
        EXPECT_DOUBLE_EQ(layout->bottomRoom(), c.room) << c.topInset;
        view.setTypewriterMode(false);
        EXPECT_DOUBLE_EQ(layout->containerInset().height(), c.topInset);
        // With the mode off, the top inset and the room add up to the bottom inset again: 20 + 10,
        // or 300 - 270.
        EXPECT_DOUBLE_EQ(layout->containerInset().height() + layout->bottomRoom(), 30);
    }
}

// Objects come from the projection and not from the Markdown styling, so they appear with
// rendersMarkdown off. The table also stands alone in its paragraph, yet it keeps natural
// alignment; centring is for the equation.
TEST(MarkdownWritingView, ObjectsShowWithoutMarkdownStylingAndOnlyALoneEquationIsCentred)
{
    Fixture f;
    MarkdownWritingStyle style = f.view->style();
    style.rendersMarkdown = false;
    f.view->setStyle(style);
    f.view->setText(QStringLiteral("$$a$$\n\nSee $$b$$ here.\n\n") + table);
    f.view->setRichProjectionEnabled(true);
    const QString shown = f.textView().text();
    ASSERT_EQ(shown, QStringLiteral("\uFFFC\n\nSee \uFFFC here.\n\n\uFFFC"));
    const AttributeStore &store = f.textView().attributes();
    // In the shown text the first equation is at 0, the second at 7, after two newlines and "See "
    // (1 + 2 + 4), and the table is the last character.
    const qsizetype objects[] = {0, 7, shown.size() - 1};
    for (const qsizetype at : objects)
        EXPECT_TRUE(store.has(TextAttributeKey::varneBlockImage, at)) << at;
    const auto alignment = [&](qsizetype at) { return store.paragraphStyle(at).value_or(ParagraphStyle{}).alignment; };
    EXPECT_EQ(alignment(0), ParagraphStyle::Alignment::center);
    EXPECT_EQ(alignment(7), ParagraphStyle::Alignment::natural);
    EXPECT_EQ(alignment(shown.size() - 1), ParagraphStyle::Alignment::natural);
}

TEST(MarkdownWritingView, AnObjectInsideAParagraphKeepsThatParagraphsLayout)
{
    // An object the paragraph does not start with leaves the paragraph its own look (list and
    // quote indents, book indent, justification); one that starts it, or stands alone, gives
    // the paragraph the object's plain one.
    MarkdownWritingStyle style = writingStyle();
    style.typesetsBlocks = true;
    style.bookParagraphs = true;
    style.justifiesText = true;
    Fixture f;
    f.view->setStyle(style);
    f.view->setText(QStringLiteral("Intro words.\n\nBody with $$x$$ here.\n\n- item with $$x$$ math\n- plain\n\n"
                                   "> quote $$y$$ it\n\n$$z$$ leads.\n\n$$w$$\n"));
    const AttributeStore &store = f.textView().attributes();
    const auto paragraphAt = [&](QStringView start) {
        // Looked up afresh on each call, because equations shrink to one character when the
        // projection comes on and the paragraphs after them move.
        const qsizetype at = f.textView().text().indexOf(start);
        return store.paragraphStyle(at).value_or(ParagraphStyle{});
    };
    const QStringView inside[] = {u"Body", u"- item", u"> quote"};
    // The looks are taken before the projection is switched on and compared afterwards, so the
    // expected indents come from the view itself and no figures have to be kept in step with the
    // style.
    QList<ParagraphStyle> plain;
    for (const QStringView start : inside)
        plain.append(paragraphAt(start));
    f.view->setRichProjectionEnabled(true);
    for (int i = 0; i < 3; ++i) {
        const ParagraphStyle shown = paragraphAt(inside[i]);
        EXPECT_EQ(shown.headIndent, plain[i].headIndent) << inside[i].toString().toStdString();
        EXPECT_EQ(shown.firstLineHeadIndent, plain[i].firstLineHeadIndent) << inside[i].toString().toStdString();
        EXPECT_EQ(shown.alignment, ParagraphStyle::Alignment::justified) << inside[i].toString().toStdString();
        EXPECT_GE(shown.minimumLineHeight, 24) << inside[i].toString().toStdString(); // the picture's line is as tall as it
    }
    // Guards the comparison above: if these indents were zero before and after, the equality would
    // show nothing about keeping them.
    EXPECT_NE(plain[0].firstLineHeadIndent, 0); // a book paragraph after the first
    EXPECT_NE(plain[1].headIndent, 0);
    // Both remaining equations look the same in the display, so the text that follows tells them
    // apart: " leads" for the one that starts a sentence, a newline for the one alone on its line.
    const QString objectLine(QChar(MarkdownRichProjection::objectCharacter));
    const ParagraphStyle leads = paragraphAt(objectLine + QStringLiteral(" leads"));
    EXPECT_EQ(leads.alignment, ParagraphStyle::Alignment::natural);
    EXPECT_EQ(leads.firstLineHeadIndent, 0);
    const ParagraphStyle alone = paragraphAt(objectLine + u'\n');
    EXPECT_EQ(alone.alignment, ParagraphStyle::Alignment::center);
    EXPECT_EQ(alone.lineSpacing, style.lineSpacing);
}

TEST(MarkdownWritingView, ALineOfSeveralObjectsIsAsTallAsItsTallestAndKeepsItsLook)
{
    // Pictures as tall as ten points per character of their source.
    MarkdownWritingStyle style = writingStyle();
    style.typesetsBlocks = true;
    style.justifiesText = true;
    MarkdownWritingView view(style);
    view.setRichObjectAttachment([](const MarkdownRichProjection::Object &object) {
        // The height depends on the source alone, dollar signs included, so each object's share in
        // the line height can be told from the result.
        QImage picture(30, int(object.source.size()) * 10, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        return std::optional(picture);
    });
    view.setText(QStringLiteral("$$a$$ then $$bbbb$$ and $$cc$$.\n\nText $$dd$$ and $$eeeeee$$ end.\n\nPlain line.\n"));
    view.setRichProjectionEnabled(true);
    const QString shown = view.textView()->text();
    const AttributeStore &store = view.textView()->attributes();
    struct Case {
        QString start;
        // The tallest picture in the paragraph plus 4. $$bbbb$$ has 8 characters, so 80 + 4 = 84
        // wins over the 50 and 60 beside it, although it comes neither first nor last; $$eeeeee$$
        // gives 100 + 4. Without an object the minimum stays 0.
        double minimumLineHeight;
        ParagraphStyle::Alignment alignment;
    };
    const QString object(QChar(MarkdownRichProjection::objectCharacter));
    const Case cases[] = {
        {object + QStringLiteral(" then"), 8 * 10 + 4, ParagraphStyle::Alignment::natural}, // starts with an object
        {QStringLiteral("Text"), 10 * 10 + 4, ParagraphStyle::Alignment::justified},       // keeps its own look
        {QStringLiteral("Plain"), 0, ParagraphStyle::Alignment::justified},
    };
    for (const Case &c : cases) {
        const qsizetype at = shown.indexOf(c.start);
        ASSERT_GE(at, 0) << c.start.toStdString();
        const qsizetype end = shown.indexOf(u'\n', at);
        // Each character up to the newline is checked, because a height set on the object
        // characters alone would leave the paragraph with mixed styles.
        for (qsizetype i = at; i < end; ++i) {
            const ParagraphStyle paragraph = store.paragraphStyle(i).value_or(ParagraphStyle{});
            ASSERT_EQ(paragraph.minimumLineHeight, c.minimumLineHeight) << c.start.toStdString() << " at " << i;
            ASSERT_EQ(paragraph.alignment, c.alignment) << c.start.toStdString() << " at " << i;
        }
    }
}

// The view typed into is compared with a fresh one that gets the finished text in one go. A
// paragraph that the partial restyle missed, or gave another look, then shows up as a difference.
TEST(MarkdownWritingView, TypingBeforeAnObjectsParagraphStylesItAsAWholeRestyleWould)
{
    // Book paragraphs reach past the typed paragraph to the next one's first line, which an
    // object may start.
    MarkdownWritingStyle style = writingStyle();
    style.bookParagraphs = true;
    Fixture f;
    f.view->setStyle(style);
    f.view->setText(QStringLiteral("Intro words.\n\nNext words.\n\n$$w$$ leads.\n\nEnd with $$v$$ here.\n"));
    f.view->setRichProjectionEnabled(true);
    const QString object(QChar(MarkdownRichProjection::objectCharacter));
    // The second round types into text that has already been restyled in part, so a mistake that
    // only appears on top of an earlier edit is caught as well.
    for (const QString &typed : {QStringLiteral("x"), QStringLiteral("y")}) {
        // The object character in the search string picks "Next words." and passes over "Intro
        // words.", which is followed by text. The caret lands just before "words", so the two
        // rounds give "Next xwords." and then "Next xywords.".
        f.textView().setSelectedRange({f.textView().text().indexOf(QStringLiteral("words.\n\n") + object), 0});
        f.type(typed);
        Fixture whole;
        whole.view->setStyle(style);
        whole.view->setText(f.view->text());
        whole.view->setRichProjectionEnabled(true);
        ASSERT_EQ(whole.textView().text(), f.textView().text());
        for (const QString &line : {object + QStringLiteral(" leads"), QStringLiteral("End with")}) {
            const qsizetype at = f.textView().text().indexOf(line);
            EXPECT_EQ(f.textView().attributes().paragraphStyle(at), whole.textView().attributes().paragraphStyle(at))
                << line.toStdString();
        }
    }
}

TEST(MarkdownWritingView, JustifiedTextTakesEditsThatEmptyItsLastLine)
{
    // The caret is placed on the edited line before that line is laid out again.
    MarkdownWritingStyle style = writingStyle();
    style.justifiesText = true;
    const QString texts[] = {QStringLiteral("abc\n "), QStringLiteral("abc\n\n "), QStringLiteral("One two.\n  ")};
    for (const QString &text : texts) {
        for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
            MarkdownWritingView view(style);
            view.setText(text);
            // Delete takes the character after the caret and Backspace the one before it, so the
            // caret starts one earlier for Delete. Both remove the final space and must end in the
            // same text.
            view.textView()->setSelectedRange({text.size() - (key == Qt::Key_Delete ? 1 : 0), 0});
            QTest::keyClick(view.textView(), key);
            EXPECT_EQ(view.text(), text.chopped(1));
        }
    }
}

TEST(MarkdownWritingView, SetTextKeepsUndoForAnEqualTextAndNeverReportsAChange)
{
    Fixture f;
    f.view->setText(QStringLiteral("One."));
    f.textView().setSelectedRange({4, 0});
    f.type(QStringLiteral("x"));
    EXPECT_EQ(f.view->text(), QStringLiteral("One.x"));
    ASSERT_TRUE(f.textView().undoManager()->canUndo());
    EXPECT_EQ(f.changes, QStringList{QStringLiteral("One.x")});

    // Setting the text the view already holds must change nothing. A host that writes back what
    // onTextChange has just reported would otherwise wipe the undo history on each key.
    f.view->setText(QStringLiteral("One.x"));
    EXPECT_TRUE(f.textView().undoManager()->canUndo());

    f.view->setText(QStringLiteral("Two."));
    EXPECT_FALSE(f.textView().undoManager()->canUndo());
    // Still the single report from the typed x; neither the equal nor the different text added
    // one.
    EXPECT_EQ(f.changes.size(), 1);
}

TEST(MarkdownWritingView, TypingRestylesOnlyTheBlockGroupUnlessFootnotesRenumber)
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("Paragraph %1 with *some* words[^a].\n\n").arg(i);
    text += QStringLiteral("[^a]: A.\n[^b]: B.\n");
    for (const bool blocks : {false, true}) {
        MarkdownWritingStyle style = writingStyle();
        style.typesetsBlocks = blocks;
        MarkdownWritingView view(style);
        view.setText(text);
        // Nine characters on is the end of the word "Paragraph", so the z changes plain text and
        // touches no markup or footnote reference.
        const qsizetype at = text.indexOf(QStringLiteral("Paragraph 100")) + 9;
        view.textView()->setSelectedRange({at, 0});
        QTest::keyClicks(view.textView(), QStringLiteral("z"));
        // One paragraph with its blank line is about 38 characters, so a limit of 200 leaves space
        // for neighbours but fails at once if the whole text is restyled.
        EXPECT_LT(view.lastStyledRange().length, 200) << blocks;
        EXPECT_LE(view.lastStyledRange().location, at);

        // A reference to note b before a's first one renumbers every note.
        view.textView()->setSelectedRange({0, 0});
        QTest::keyClicks(view.textView(), QStringLiteral("[^b]"));
        // The reference is complete only with the closing bracket, so the range read here is that
        // of the last key. With typeset blocks the changed note numbers reach the whole text;
        // without them the restyle stays local.
        if (blocks)
            EXPECT_EQ(view.lastStyledRange().length, view.textView()->text().size());
        else
            EXPECT_LT(view.lastStyledRange().length, 200);
    }
}

// With the table at source offset 9, display and source agree up to there and differ by 28 after
// the object. The steps below build on each other, so their offsets depend on the edits made
// before them.
TEST(MarkdownWritingView, ProjectionShowsObjectsAndMapsSelectionAndEditsToTheSource)
{
    Fixture f;
    f.view->setText(tableSource);
    f.textView().setSelectedRange({12, 0}); // inside the table's Markdown
    f.view->setRichProjectionEnabled(true);
    const QString display = QStringLiteral("Before.\n\n\uFFFC\n\nAfter.");
    EXPECT_EQ(f.textView().text(), display);
    // Source offset 12 is in the middle of the table and has no place of its own in the display,
    // so the caret goes to the object's start.
    EXPECT_EQ(f.textView().selectedRange(), (TextRange{9, 0}));
    EXPECT_TRUE(f.textView().attributes().has(TextAttributeKey::varneBlockImage, 9));
    EXPECT_EQ(f.textView().richObjectAccessibilityLabels.value(9), QStringLiteral("object"));

    f.textView().setSelectedRange({9, 1});
    // Selecting the one object character stands for the 29 source characters behind it.
    EXPECT_EQ(f.view->sourceSelectedRange(), (TextRange{9, table.size()}));

    // Into the table: refused; in the paragraph after it: in, caret shown shifted by the table.
    const qsizetype after = tableSource.indexOf(QStringLiteral("After"));
    // An edit holds a source range, its replacement and the selection to set afterwards. This
    // range cuts into the table's Markdown, which the display cannot show in part, so false comes
    // back and the text stays.
    EXPECT_FALSE(f.view->applySourceEdit({{12, 2}, QStringLiteral("x"), {13, 0}}));
    EXPECT_EQ(f.view->text(), tableSource);
    f.edits.clear();
    EXPECT_TRUE(f.view->applySourceEdit({{after, 0}, QStringLiteral("So "), {after + 3, 0}}));
    EXPECT_EQ(f.view->text(), QString(tableSource).insert(after, QStringLiteral("So ")));
    EXPECT_EQ(f.edits, QStringList{QStringLiteral("%1,0→3").arg(after)}); // in source terms
    // The source caret is 40 + 3 = 43; less the 28 characters the object saves, that is 15 in the
    // display.
    EXPECT_EQ(f.textView().selectedRange(), (TextRange{after + 3 - (table.size() - 1), 0}));

    // Typing reports source ranges; typing over the object character is refused.
    f.edits.clear();
    f.textView().setSelectedRange({7, 0});
    f.type(QStringLiteral("!"));
    EXPECT_EQ(f.view->text().left(8), QStringLiteral("Before.!"));
    // The exclamation mark has pushed the object from 9 to 10.
    f.textView().setSelectedRange({10, 1});
    f.type(QStringLiteral("y"));
    // The refused y leaves no report, so the list still holds the exclamation mark alone.
    EXPECT_EQ(f.edits, QStringList{QStringLiteral("7,0→1")});
    EXPECT_TRUE(f.view->text().contains(table));

    // Switching off puts the caret at the start of the object's Markdown.
    f.textView().setSelectedRange({10, 0});
    f.view->setRichProjectionEnabled(false);
    EXPECT_EQ(f.textView().text(), f.view->text());
    // Nothing before the table is projected, so the display caret and the source caret are both
    // 10.
    EXPECT_EQ(f.textView().selectedRange(), (TextRange{10, 0}));
}

TEST(MarkdownWritingView, AttachmentsAreAskedOnlyForNewObjects)
{
    Fixture f;
    QString text = tableSource + QStringLiteral("\n\n$$x^2$$\n\nEnd.");
    f.view->setText(text);
    f.view->setRichProjectionEnabled(true);
    EXPECT_EQ(f.attachmentRequests, 2);
    f.textView().setSelectedRange({3, 0});
    f.type(QStringLiteral("abc"));
    EXPECT_EQ(f.attachmentRequests, 2);

    // The equation follows the table in the source, so the last object character is the
    // equation's.
    const qsizetype equation = f.textView().text().lastIndexOf(QChar(MarkdownRichProjection::objectCharacter));
    // A table offered in place of an equation is refused and costs no request: the 3 expected
    // below is the first two plus the new equation.
    EXPECT_FALSE(f.view->replaceRichObject(equation, table, QStringLiteral("Edit")));
    ASSERT_TRUE(f.view->replaceRichObject(equation, QStringLiteral("$$y^2$$"), QStringLiteral("Edit Equation")));
    EXPECT_EQ(f.attachmentRequests, 3);
    // The caret ends up behind the replaced object, which is still one character in the display
    // whatever the length of its source.
    EXPECT_EQ(f.textView().selectedRange(), (TextRange{equation + 1, 0}));
    EXPECT_TRUE(f.view->text().contains(QStringLiteral("$$y^2$$")));
    f.textView().undoManager()->undo();
    EXPECT_TRUE(f.view->text().contains(QStringLiteral("$$x^2$$")));

    // A full restyle the host asks for, or a new style (the pictures are drawn in its colours),
    // asks again for every object.
    f.attachmentRequests = 0;
    f.view->rehighlight();
    EXPECT_EQ(f.attachmentRequests, 2);
    MarkdownWritingStyle dark = f.view->style();
    dark.textColor = Qt::white;
    f.view->setStyle(dark);
    // The counter is not cleared between the two calls: two objects for the restyle and the same
    // two again for the style.
    EXPECT_EQ(f.attachmentRequests, 4);
}

TEST(MarkdownWritingView, SnapshotsUndoAndRedoWithTheirEditReports)
{
    Fixture f;
    const QString source = QString(40, u'a') + QStringLiteral("bbbbb") + QStringLiteral("\n\n") + table;
    f.view->setText(source);
    f.view->setRichProjectionEnabled(true);
    const QString changed = QString(source).replace(40, 5, QString(12, u'c'));
    // After the new source come the selection to set, 40 + 12 = 52, the range that changed in the
    // old source, and its new length. The caller states the change itself, and the reports below
    // mirror it: undo turns 12 characters back into 5, redo turns 5 into 12.
    f.view->applyRichSourceSnapshot(changed, {52, 0}, {40, 5}, 12, QStringLiteral("Paste"));
    EXPECT_EQ(f.view->text(), changed);
    EXPECT_EQ(f.textView().undoManager()->undoActionName(), QStringLiteral("Paste"));

    f.edits.clear();
    f.textView().undoManager()->undo();
    EXPECT_EQ(f.view->text(), source);
    f.textView().undoManager()->redo();
    EXPECT_EQ(f.view->text(), changed);
    EXPECT_EQ(f.edits, (QStringList{QStringLiteral("40,12→5"), QStringLiteral("40,5→12")}));
    EXPECT_EQ(f.textView().undoManager()->undoActionName(), QStringLiteral("Paste"));
}

// The ranges refer to the text before the step, so the last edit has to come first. If "one"
// became "1" first, the text would be two shorter and {4, 3} would cover "o t" instead of "two". A
// list in forward order is refused as a whole, with the text untouched.
TEST(MarkdownWritingView, SeveralSourceEditsRunFromTheEndAsOneStep)
{
    Fixture f;
    f.view->setText(QStringLiteral("one two three"));
    const QList<EditorEdit> forwards = {{{0, 3}, QStringLiteral("1"), {1, 0}}, {{4, 3}, QStringLiteral("2"), {5, 0}}};
    EXPECT_FALSE(f.view->applySourceEdits(forwards, QStringLiteral("Number")));
    EXPECT_EQ(f.view->text(), QStringLiteral("one two three"));
    const QList<EditorEdit> backwards = {forwards[1], {{0, 3}, QStringLiteral("1"), {1, 0}}};
    ASSERT_TRUE(f.view->applySourceEdits(backwards, QStringLiteral("Number")));
    EXPECT_EQ(f.view->text(), QStringLiteral("1 2 three"));
    EXPECT_EQ(f.textView().undoManager()->undoActionName(), QStringLiteral("Number"));
    f.textView().undoManager()->undo();
    EXPECT_EQ(f.view->text(), QStringLiteral("one two three"));
}

TEST(MarkdownWritingView, AViewThatIsNotEditableRefusesSourceEditsYetUndoesItsHistory)
{
    for (const bool projected : {false, true}) {
        SCOPED_TRACE(projected ? "projection" : "plain");
        Fixture f;
        f.show(tableSource, projected);
        ASSERT_TRUE(f.view->applySourceEdit({{0, 6}, QStringLiteral("First"), {5, 0}}));
        // Read-only turns new edits away at the view, while the undo manager may still replay a
        // step made when the view was editable.
        f.textView().setReadOnly(true);
        // The first edit has reported a change already; clearing the list lets the check below see
        // the refused edits alone.
        f.changes.clear();
        EXPECT_FALSE(f.view->applySourceEdit({{0, 5}, QStringLiteral("Then"), {4, 0}}));
        EXPECT_FALSE(f.view->applySourceEdits({{{0, 5}, QStringLiteral("Then"), {4, 0}}}, QStringLiteral("Edit")));
        EXPECT_TRUE(f.view->text().startsWith(QStringLiteral("First.")));
        EXPECT_TRUE(f.changes.isEmpty());
        // The history the host may still walk stays in step with the text.
        f.textView().undoManager()->undo();
        EXPECT_EQ(f.view->text(), tableSource);
    }
}

TEST(MarkdownWritingView, ClearingHistoryOnASharedManagerKeepsTheHostsSteps)
{
    // Declared before the Fixture so that it is destroyed after the view that was given its
    // address.
    WritingUndoManager shared;
    int hostUndos = 0;
    shared.registerUndo(&shared, [&] { ++hostUndos; });
    shared.setActionName(QStringLiteral("Host"));

    Fixture f;
    f.view->setPageUndoManager(&shared);
    f.view->setText(tableSource);
    // setText clears the view's own steps, yet the host's step is still there to undo.
    EXPECT_TRUE(shared.canUndo());
    f.textView().setSelectedRange({0, 0});
    f.type(QStringLiteral("x"));
    // The name is that of the topmost step. Typing sets none, so an empty name shows that the
    // typed x now lies above the host's step.
    EXPECT_EQ(shared.undoActionName(), QString());
    f.view->setRichProjectionEnabled(true);
    // Switching the projection on drops the typing step, which brings the host's step to the top
    // again.
    EXPECT_EQ(shared.undoActionName(), QStringLiteral("Host"));
    shared.undo();
    EXPECT_EQ(hostUndos, 1);
    EXPECT_FALSE(shared.canUndo());
}

// The keys make three steps: "bcd" joined, the Return by itself, and "e". One undo takes off the
// "e" and two more reach "A"; the redos bring the text back in the same portions.
TEST(WritingUndoManager, TypingJoinsOneStepAndUndoRedoMirrorIt)
{
    Fixture f;
    f.view->setText(QStringLiteral("A"));
    f.textView().setSelectedRange({1, 0});
    f.type(QStringLiteral("bcd"));
    QTest::keyClick(f.view->textView(), Qt::Key_Return);
    f.type(QStringLiteral("e"));
    WritingUndoManager &undo = *f.textView().undoManager();
    undo.undo();
    EXPECT_EQ(f.view->text(), QStringLiteral("Abcd\n"));
    undo.undo();
    undo.undo();
    EXPECT_EQ(f.view->text(), QStringLiteral("A"));
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    EXPECT_EQ(f.view->text(), QStringLiteral("Abcd"));
    undo.redo();
    undo.redo();
    EXPECT_EQ(f.view->text(), QStringLiteral("Abcd\ne"));
}

TEST(MarkdownWritingView, TaskToggleFlipsTheBoxThroughTheSource)
{
    MarkdownWritingStyle style = writingStyle();
    style.typesetsBlocks = true;
    MarkdownWritingView view(style);
    view.setText(QStringLiteral("- [X] done\n- [ ] open\n\nplain"));
    const QString &shown = view.textView()->text();
    // Three characters after the dash is the mark between the brackets. The first item still has
    // its X here, so the search finds the second one. A toggle swaps one character for another,
    // which keeps both offsets good for the later calls.
    const qsizetype open = shown.indexOf(QStringLiteral("- [ ]")) + 3;
    const qsizetype done = 3;
    ASSERT_TRUE(view.textView()->attributes().has(TextAttributeKey::varneTaskChecked, done));
    EXPECT_TRUE(view.toggleTask(done));
    EXPECT_TRUE(view.text().startsWith(QStringLiteral("- [ ] done")));
    EXPECT_TRUE(view.toggleTask(open));
    // Ticking writes a lower-case x, although an upper-case X counts as ticked when read.
    EXPECT_TRUE(view.text().contains(QStringLiteral("- [x] open")));
    EXPECT_FALSE(view.toggleTask(view.text().indexOf(QStringLiteral("plain"))));
}

TEST(MarkdownWritingView, DoubleClickOnAnObjectOpensIt)
{
    Fixture f;
    QStringList opened;
    f.view->setOnRichObjectDoubleClick([&](const MarkdownRichProjection::Object &object) { opened.append(object.source); });
    f.view->resize(800, 600);
    f.view->show();
    f.view->setText(tableSource);
    f.view->setRichProjectionEnabled(true);
    f.textView().viewport()->repaint();
    const EditorLayoutManager *layout = f.textView().layoutManager();
    const QRectF before = layout->caretRect(9);
    // The picture is 40 wide, so 20 to the right of the caret before it is its middle. The point
    // 300 to the right is on the same line but past the picture, and must not count as the object.
    const QPointF onPicture(before.left() + 20, before.center().y());
    ASSERT_TRUE(f.view->richObject(onPicture));
    EXPECT_FALSE(f.view->richObject(QPointF(before.left() + 300, before.center().y())));
    EXPECT_FALSE(f.view->richObject(layout->caretRect(2).center()));

    QTest::mouseDClick(f.textView().viewport(), Qt::LeftButton, {}, onPicture.toPoint());
    EXPECT_EQ(opened, QStringList{table});
}

TEST(MarkdownWritingView, TypingFilterReplacesTheTypedTextOnce)
{
    struct Case {
        const char *name;
        std::function<std::optional<QString>(const QString &)> filter;
        QString expected;
    };
    // No value and the typed text itself both let the key through as it is; other text takes its
    // place.
    const Case cases[] = {
        {"same text", [](const QString &typed) { return std::optional(typed); }, QStringLiteral("Xab")},
        {"none", [](const QString &) { return std::optional<QString>(); }, QStringLiteral("Xab")},
        {"other text", [](const QString &typed) { return std::optional(typed.toUpper()); }, QStringLiteral("XAB")},
        // Never returns its own output unchanged: asked again about it, it would grow forever.
        {"growing", [](const QString &typed) { return std::optional(typed + u'!'); }, QStringLiteral("Xa!b!")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.view->setText(QStringLiteral("X"));
        f.textView().setSelectedRange({1, 0});
        int asked = 0;
        f.view->typingFilter = [&](TextRange, const QString &typed) {
            ++asked;
            return c.filter(typed);
        };
        f.type(QStringLiteral("ab"));
        EXPECT_EQ(f.view->text(), c.expected);
        // Two keys make two questions, because the text a filter returns is not handed back to it.
        // The growing filter turns a into a! and b into b!, and stops there.
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(f.textView().selectedRange(), (TextRange{c.expected.size(), 0}));
        // Handling a key must leave the hook installed for the next one.
        EXPECT_TRUE(f.view->typingFilter);
    }
}

TEST(MarkdownWritingView, TypingEditPairsAParenthesisOnceWithOrWithoutProjection)
{
    for (const bool projected : {false, true}) {
        SCOPED_TRACE(projected ? "projection" : "plain");
        Fixture f;
        f.show(tableSource, projected);
        f.view->setSourceSelectedRange({7, 0}); // after "Before."
        int applied = 0;
        QList<TextRange> asked;
        // The range comes in source offsets. No value leaves the key to ordinary typing; a
        // TypingEdit takes its place with its own range, text and selection, and its callback
        // tells the caller that the edit went in.
        f.view->typingEdit = [&](TextRange range, const QString &typed) -> std::optional<MarkdownWritingView::TypingEdit> {
            asked.append(range);
            if (typed != u"(")
                return std::nullopt;
            return MarkdownWritingView::TypingEdit{range, QStringLiteral("()"), TextRange{range.location + 1, 0},
                                                   [&] { ++applied; }};
        };
        f.type(QStringLiteral("("));
        EXPECT_EQ(applied, 1);
        // One entry only: inserting the pair does not ask the hook about its own text.
        EXPECT_EQ(asked, (QList<TextRange>{{7, 0}}));
        // The selection asked for was the range's start plus one, 7 + 1 = 8, which is between the
        // two parentheses. The x typed next has to land there.
        EXPECT_EQ(f.view->sourceSelectedRange(), (TextRange{8, 0}));
        f.type(QStringLiteral("x"));
        EXPECT_EQ(f.view->text(), QStringLiteral("Before.(x)") + tableSource.mid(7));
        EXPECT_TRUE(f.view->typingEdit);
    }
}

TEST(MarkdownWritingView, TypingEditOverAnObjectIsDroppedWithoutItsCallback)
{
    Fixture f;
    f.view->setText(tableSource);
    f.view->setRichProjectionEnabled(true);
    f.view->setSourceSelectedRange({7, 0});
    int applied = 0;
    const qsizetype tableAt = tableSource.indexOf(table);
    // The edit covers three characters in the middle of the table's source, which the projection
    // shows as one object and cannot change in part.
    f.view->typingEdit = [&](TextRange, const QString &) {
        return std::optional(MarkdownWritingView::TypingEdit{{tableAt + 2, 3}, QStringLiteral("z"), {tableAt, 0},
                                                             [&] { ++applied; }});
    };
    f.type(QStringLiteral("("));
    EXPECT_EQ(applied, 0);
    // The typed parenthesis is gone as well: when the edit is dropped, the key does not fall back
    // to ordinary typing.
    EXPECT_EQ(f.view->text(), tableSource);
}

// Taking a change back means setting the old text and then calling forgetLastChange, in that
// order. If the last key joined the typing step, that step has to stay and cover "ab" alone; if it
// was a step of its own, it has to go. Either way one undo then empties the view.
TEST(WritingTextView, ForgettingTheLastChangeKeepsUndoInStepWithTheText)
{
    struct Case {
        const char *name;
        QString last; // typed after "ab", then taken back
    };
    const Case cases[] = {{"joined the typing", QStringLiteral("c")}, {"a step of its own", QStringLiteral("\n")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WritingTextView view;
        QTest::keyClicks(&view, QStringLiteral("ab"));
        if (c.last == u"\n")
            QTest::keyClick(&view, Qt::Key_Return);
        else
            QTest::keyClicks(&view, c.last);
        ASSERT_EQ(view.text(), QStringLiteral("ab") + c.last);
        view.setText(QStringLiteral("ab"));
        view.forgetLastChange();
        view.undoManager()->undo();
        EXPECT_EQ(view.text(), QString());
        EXPECT_FALSE(view.undoManager()->canUndo());
        // New typing after the undo has to start a step that fits the empty text; an undo built on
        // the earlier typing would leave other text behind.
        QTest::keyClicks(&view, QStringLiteral("d"));
        view.undoManager()->undo();
        EXPECT_EQ(view.text(), QString());
    }
}

TEST(MarkdownWritingView, ClickedLinksGoToTheHostThenOnlyThroughTheSafeOpener)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto write = [&](const QString &name, QFileDevice::Permissions permissions) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        file.setPermissions(permissions);
        return QUrl::fromLocalFile(file.fileName());
    };
    const QFileDevice::Permissions plain = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QUrl note = write(QStringLiteral("note.txt"), plain);
    // The script differs from the note in its suffix and its execute permission, the launcher in
    // its suffix alone. Both are turned away, while the plain text file goes to the desktop.
    const QUrl program = write(QStringLiteral("run.sh"), plain | QFileDevice::ExeOwner);
    const QUrl launcher = write(QStringLiteral("app.desktop"), plain);

    QList<QUrl> opened;
    // Stands in for the call that hands a URL to the desktop, so the test records links and
    // launches nothing.
    WritingLinkOpener::setDesktopOpener([&](const QUrl &url) { opened.append(url); });
    struct Case {
        QVariant link;
        // What clickLink returns. A link can be handled without reaching the desktop, when the
        // host takes it; a refused one is neither handled nor opened.
        bool handled;
        bool toDesktop;
    };
    const Case cases[] = {
        {QUrl(QStringLiteral("https://example.com/a")), true, true},
        {QStringLiteral("mailto:a@example.com"), true, true},
        {QStringLiteral("varne://note/x"), true, false}, // the host's own
        {QStringLiteral("javascript:alert(1)"), false, false},
        {QStringLiteral("ftp://example.com"), false, false},
        {note, true, true},
        {program, false, false},
        {launcher, false, false},
        {QUrl::fromLocalFile(folder.path()), false, false},
        {QStringLiteral("http://exa mple.com"), false, false},
        {QString(), false, false},
    };
    Fixture f;
    // The host is asked first. Returning true ends the matter, and false passes the link on to the
    // opener.
    f.view->onOpenLink = [](const QUrl &url) { return url.scheme() == u"varne"; };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link.toString().toStdString());
        opened.clear();
        EXPECT_EQ(f.view->clickLink(c.link), c.handled);
        EXPECT_EQ(opened.size(), c.toDesktop ? 1 : 0);
    }
    // The opener is set on the class and not on one view, and its lambda refers to this test's
    // list, so it has to be taken out before the list is gone.
    WritingLinkOpener::setDesktopOpener({});
}

TEST(MarkdownWritingView, ReturnAndLineBreakKeysFollowTheParagraphRule)
{
    const QString prose = QStringLiteral("One two three.\n\nNext.");
    const QString code = QStringLiteral("```\nab\n```");
    // A missing edit becomes an empty string, which the isEmpty check in the loop reports instead
    // of comparing against it.
    const auto applied = [](const QString &text, const std::optional<EditorEdit> &edit) {
        return edit ? QString(text).replace(edit->range.location, edit->range.length, edit->replacement) : QString();
    };
    struct Case {
        const char *name;
        std::optional<ParagraphEditing::Rule> rule;
        QString text;
        qsizetype caret;
        Qt::KeyboardModifiers modifiers;
        QString expected;
    };
    // The two prose cases take their expected text from ParagraphEditing itself. They check that
    // the keys reach the right rule with the right caret, not what the rule writes. In the code
    // case the caret at 5 is between a and b, inside the fence.
    const Case cases[] = {
        {"prose Return splits", ParagraphEditing::Rule::prose, prose, 4, {},
         applied(prose, ParagraphEditing::returnKey(prose, {4, 0}, ParagraphEditing::Rule::prose))},
        {"prose Shift-Return breaks the line", ParagraphEditing::Rule::prose, prose, 4, Qt::ShiftModifier,
         applied(prose, ParagraphEditing::lineBreak(prose, {4, 0}))},
        {"code keeps a plain new line", ParagraphEditing::Rule::prose, code, 5, {}, QStringLiteral("```\na\nb\n```")},
        {"no rule, Return", std::nullopt, prose, 4, {}, QStringLiteral("One \ntwo three.\n\nNext.")},
        // The Control key is Meta here, as in the application's editor.
        {"no rule, Control-Return", std::nullopt, prose, 4, Qt::MetaModifier,
         QStringLiteral("One \ntwo three.\n\nNext.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.view->setParagraphRule(c.rule);
        f.view->setText(c.text);
        f.textView().setSelectedRange({c.caret, 0});
        QTest::keyClick(f.view->textView(), Qt::Key_Return, c.modifiers);
        EXPECT_FALSE(c.expected.isEmpty());
        EXPECT_EQ(f.view->text(), c.expected);
    }
    // The split differs from a plain new line, or the first case shows nothing.
    EXPECT_NE(cases[0].expected, cases[3].expected);
}

TEST(MarkdownWritingView, LineBreakCommandWritesAHardBreakIntoTheSource)
{
    for (const bool projected : {false, true}) {
        SCOPED_TRACE(projected ? "projection" : "plain");
        Fixture f;
        f.show(tableSource, projected);
        f.view->setSourceSelectedRange({3, 0});
        EXPECT_TRUE(f.view->doCommand(WritingTextView::Command::insertLineBreak));
        // A backslash and a newline go in at 3, so the caret moves on by two to 5. With the
        // projection on, the same characters must arrive in the source.
        EXPECT_EQ(f.view->text(), QStringLiteral("Bef\\\nore.") + tableSource.mid(7));
        EXPECT_EQ(f.view->sourceSelectedRange(), (TextRange{5, 0}));
    }
}

TEST(MarkdownWritingView, ReturnOnASelectedObjectOpensItAndInsertsNothing)
{
    Fixture f;
    QStringList opened;
    f.view->setOnRichObjectDoubleClick([&](const MarkdownRichProjection::Object &object) { opened.append(object.source); });
    f.view->setText(tableSource);
    f.view->setRichProjectionEnabled(true);
    // Has to come before first() below, which must not be called on an empty list.
    ASSERT_FALSE(f.view->richProjection()->objects().isEmpty());
    // The display range is used because the text view's selection counts in displayed characters,
    // where the table is one character long.
    f.textView().setSelectedRange(f.view->richProjection()->objects().first().displayRange);
    QTest::keyClick(f.view->textView(), Qt::Key_Return);
    EXPECT_EQ(opened, QStringList{table});
    EXPECT_EQ(f.view->text(), tableSource);
}

TEST(MarkdownWritingView, CompletionsPutTheHostsWordsFirstAndWikiTitlesAlone)
{
    Fixture f;
    f.view->setText(QStringLiteral("be [[Pro"));
    const QStringList system{QStringLiteral("beta"), QStringLiteral("bet")};
    // No index of the two-word list, so finding 7 again shows that the view left the caller's
    // choice alone.
    int selected = 7;
    EXPECT_EQ(f.view->completions(system, {0, 2}, &selected), system);
    EXPECT_EQ(selected, 7);

    f.view->completionProvider = [](const QString &word) {
        return word == u"be" ? QStringList{QStringLiteral("bee"), QStringLiteral("beta")} : QStringList{};
    };
    // "beta" comes from both lists and is kept once, in the host's place; the system's other word
    // follows. As the host had something to offer, the first entry becomes the selected one.
    EXPECT_EQ(f.view->completions(system, {0, 2}, &selected),
              (QStringList{QStringLiteral("bee"), QStringLiteral("beta"), QStringLiteral("bet")}));
    EXPECT_EQ(selected, 0);
    selected = 7;
    EXPECT_EQ(f.view->completions(system, {1, 1}, &selected), system); // provider has nothing for "e"
    EXPECT_EQ(selected, 7);

    f.view->setWikiCompletionProvider([](const QString &word) {
        return word == u"Pro" ? QStringList{QStringLiteral("Project")} : QStringList{};
    });
    // Offset 5 is just after the two opening brackets, so the range covers "Pro". Inside a wiki
    // link the system's words are left out altogether.
    EXPECT_EQ(f.view->completions(system, {5, 3}, &selected), QStringList{QStringLiteral("Project")});
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(f.view->completions(system, {5, 2}, &selected), QStringList{}); // no title for "Pr"
    // An empty list goes with -1, so that no entry counts as selected.
    EXPECT_EQ(selected, -1);
}

TEST(MarkdownWritingView, ClicksLeaveTheTypewriterPageWhereItIsAndKeysRecentreIt)
{
    // Without a glide the scroll bar has its final value as soon as an event is handled. The
    // rollback puts the shared duration back when the test ends, so later tests keep theirs.
    const QScopedValueRollback glide(EditorTypewriter::glideDuration, 0.0);
    MarkdownWritingView view(writingStyle());
    view.resize(800, 400);
    view.show();
    QStringList lines;
    for (int i = 0; i < 80; ++i)
        lines.append(QStringLiteral("Line number %1 of the page.").arg(i));
    view.setText(lines.join(u"\n\n"));
    view.setTypewriterMode(true);
    WritingTextView *text = view.textView();
    text->setFocus();
    QScrollBar *bar = text->verticalScrollBar();
    const QPoint point(200, 40);
    // Scrolls and then returns the text position under the click point, so the expected caret
    // follows from the layout and not from a fixed number.
    const auto scrolledTo = [&](int value) {
        bar->setValue(value);
        return text->cursorForPosition(point).position();
    };
    // A click inside a selection places the caret as the button comes up.
    const qsizetype under = scrolledTo(500);
    // Three characters on either side of the clicked position, so the press falls inside the
    // selection.
    text->setSelectedRange({under - 3, 6});
    // Selecting can scroll the view to the caret. Going back to 500 puts the same character under
    // the click point again.
    scrolledTo(500);
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, point);
    EXPECT_EQ(text->selectedRange(), (TextRange{under, 0}));
    EXPECT_EQ(bar->value(), 500);
    QTest::keyClick(text, Qt::Key_Down);
    // The page moves only now: the click above left it off centre, and the first key brings the
    // caret's line back to the typewriter position.
    EXPECT_NE(bar->value(), 500);
}

TEST(MarkdownWritingView, FrontMatterIsShownAsTheWriteModeShowsIt)
{
    // Not a rule and a heading: the block is left out of the Markdown parse and set in the
    // smaller fixed-pitch face and secondary colour, before and after an edit below it.
    MarkdownWritingStyle style = writingStyle();
    style.typesetsBlocks = true;
    Fixture f;
    f.view->setStyle(style);
    const QString source = QStringLiteral("---\ntitle: Trip\n---\n# Heading\n\nBody.\n");
    f.view->setText(source);
    const AttributeStore &store = f.textView().attributes();
    auto check = [&] {
        // 0 is the first dash of the opening line, 5 is inside "title", and 16 is the first dash
        // of the closing line: 4 for the opening line, 11 for the title and 1 for its newline.
        for (qsizetype at : {qsizetype(0), qsizetype(5), qsizetype(16)}) {
            const std::optional<QFont> font = store.font(at);
            ASSERT_TRUE(font.has_value()) << at;
            EXPECT_EQ(font->family(), PlatformFonts::monospacedSystemFont(12).family()) << at;
            EXPECT_LT(font->pointSizeF(), style.bodyFont.pointSizeF()) << at;
            EXPECT_EQ(store.attribute(AttributeKey::foregroundColor, at).value<QColor>(), style.secondaryColor) << at;
        }
        // The heading directly below the block must still be parsed as one, so leaving the front
        // matter out may not shift or swallow the text after it.
        const qsizetype heading = f.textView().text().indexOf(u"Heading");
        EXPECT_GT(store.font(heading)->pointSizeF(), style.bodyFont.pointSizeF());
    };
    check();
    f.textView().setSelectedRange({f.textView().text().indexOf(u"Body") + 4, 0});
    f.type(QStringLiteral(" More"));
    check();
}

TEST(MarkdownWritingView, ALineTypedRightAfterADefinitionIsStyledOnItsOwnCharacters)
{
    // The lines before the typed one keep the looks they have alone (nothing of a definition is
    // hidden or set bold), and the typed line's emphasis lands on its own text, whether the
    // text is opened with the line in it or the line is typed.
    struct Case {
        QString before;
        bool bold; // whether the typed line's "bold" is strong there (an HTML block takes it in)
    };
    // In CommonMark a block opened by div runs on to the next blank line, so it takes in the typed
    // line and its asterisks stay plain text. A comment ends on the line with its closing mark, so
    // the line after it is an ordinary paragraph. That is why one case alone expects no bold.
    const Case cases[] = {
        {QStringLiteral("[ref]: https://example.org\n"), true},
        {QStringLiteral("Intro.\n\n[ref]: https://example.org\n"), true},
        {QStringLiteral("[a]:\n/u\n'A title'\n[b]: https://example.org/b\n"), true},
        {QStringLiteral("> [ref]: https://example.org\n> "), true},
        {QStringLiteral("---\ntitle: Notes\n---\n"), true},
        {QStringLiteral("A note[^1].\n\n[^1]: The note text.\n"), true},
        {QStringLiteral("<!-- a comment -->\n"), true},
        {QStringLiteral("<div>\nblock\n</div>\n"), false},
        {QStringLiteral("<div>\nblock\n</div>\n\n"), true},
    };
    const QString typed = QStringLiteral("Typed here **bold** now");
    namespace Key = TextAttributeKey;
    // Writes one letter for each character: h for a hidden marker, which wins over bold, b for
    // bold and a dot for the rest. A failed comparison then shows exactly where the look differs.
    const auto looks = [](const WritingTextView &view, qsizetype from, qsizetype to) {
        QString out;
        for (qsizetype i = from; i < to; ++i) {
            const std::optional<QFont> font = view.attributes().font(i);
            out += view.attributes().has(Key::varneHiddenMarker, i) ? u'h' : (font && font->bold() ? u'b' : u'.');
        }
        return out;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        Fixture alone;
        // Gives the expected looks of the opening lines without the typed line, so hidden or bold
        // characters that belong there anyway, as in the note reference, need no list of their
        // own.
        alone.view->setText(c.before + QStringLiteral("\n\nEnd."));
        const QString expected = looks(alone.textView(), 0, c.before.size());

        Fixture opened;
        opened.view->setText(c.before + typed + QStringLiteral("\n\nEnd."));
        Fixture typing;
        typing.view->setText(c.before + QStringLiteral("\n\nEnd."));
        // The caret goes to the start of the empty line, or behind the quote marker, so the typed
        // text gets a line of its own and "End." stays a separate paragraph below.
        typing.textView().setSelectedRange({c.before.size(), 0});
        typing.type(typed);
        // Both views must hold the same source before their looks are compared, or a difference
        // could come from the text.
        ASSERT_EQ(typing.view->text(), opened.view->text());

        for (Fixture *f : {&opened, &typing}) {
            SCOPED_TRACE(f == &opened ? "opened" : "typed");
            EXPECT_EQ(looks(f->textView(), 0, c.before.size()), expected);
            const qsizetype bold = c.before.size() + typed.indexOf(u"bold");
            EXPECT_EQ(looks(f->textView(), bold, bold + 4), c.bold ? QStringLiteral("bbbb") : QStringLiteral("...."));
            // An ordinary word in front of the emphasis is checked too, because a style shifted by
            // a few characters would spill onto its neighbours.
            const qsizetype here = c.before.size() + typed.indexOf(u"here");
            EXPECT_EQ(looks(f->textView(), here, here + 4), QStringLiteral("...."));
        }
    }
}
