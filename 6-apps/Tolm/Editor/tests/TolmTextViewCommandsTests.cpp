/*
 * Runs the editor's commands and compares the text, the selection and the undo names they leave
 * behind. Commands arrive by three roads: a direct call on the view, a key event, or perform()
 * with an action and its argument, as a menu would send it. Most checks start from a known text
 * and selection, since the result depends on both. The clipboard and the keyboard focus belong to
 * the whole process, so a test sets them itself right before the step that depends on them.
 */
#include "TolmEditorFixture.h"

#include "Tolm/Editor/TolmTextView.h"
#include "VarneEditorKit/WritingView/MarkdownWritingView.h"
#include "Platform/FontPoints.h"

#include "VarneCore/Editing/SpreadsheetTablePaste.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

// The caller owns the data and lends the view a raw pointer. Where the result is passed as a
// temporary, it lives just until the end of that statement.
std::unique_ptr<QMimeData> plain(const QString &text)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    return data;
}

const QString table = QStringLiteral("| A | B |\n| --- | --- |\n| 1 | 2 |\n");

} // namespace

TEST(TolmTextViewCommands, AnAppliedEditIsItsOwnNamedUndoStep)
{
    TolmEditorFixture f;
    QTest::keyClicks(&f.view(), QStringLiteral("abc"));
    ASSERT_EQ(f.view().text(), QStringLiteral("abc"));
    f.select(0, 3);
    f.view().insertMarkdownLink();
    EXPECT_EQ(f.view().text(), QStringLiteral("[abc]()"));
    EXPECT_EQ(f.view().undoActionName(), QStringLiteral("Insert Link"));
    // The first undo takes back the link alone and the second all three letters at once, so the
    // typed keys form one step and the edit does not join it.
    f.view().performUndo();
    EXPECT_EQ(f.view().text(), QStringLiteral("abc")); // the typing stays
    f.view().performUndo();
    EXPECT_EQ(f.view().text(), QString());

    // A view that refuses the change keeps text and selection.
    f.view().setText(QStringLiteral("keep"));
    f.view().setEditable(false);
    f.select(1, 2);
    // The edit would replace all four characters and put the caret at 1. The old selection {1, 2}
    // checked below shows that neither part of it was carried out.
    EXPECT_FALSE(f.view().apply({{0, 4}, QStringLiteral("x"), {1, 0}}, {}, true));
    f.view().insertMarkdownLink();
    EXPECT_EQ(f.view().text(), QStringLiteral("keep"));
    EXPECT_EQ(f.selection(), (TextRange{1, 2}));
}

TEST(TolmTextViewCommands, PasteRules)
{
    TolmEditorFixture f(QStringLiteral("see word here\n\n```\ncode\n```\n"));
    // An address with an empty selection is left to the next paste step.
    f.caret(4);
    EXPECT_FALSE(f.view().pasteMarkdownLink(plain(QStringLiteral("https://example.org")).get()));
    // The four characters from offset 4 are "word", which becomes the title of the link.
    f.select(4, 4);
    ASSERT_TRUE(f.view().pasteMarkdownLink(plain(QStringLiteral("https://example.org")).get()));
    EXPECT_TRUE(f.view().text().startsWith(QStringLiteral("see [word](https://example.org) here")));
    EXPECT_EQ(f.view().undoActionName(), QStringLiteral("Paste"));

    const QString lines = QStringLiteral("First line\nSecond line\nThird line");
    // Markdown from the rich writing view, and a caret inside code: declined.
    auto rendered = plain(lines);
    // The plain text is the same as in the paste that succeeds further down; the extra format
    // alone makes the view decline it.
    rendered->setData(TolmTextView::renderedSourceType, lines.toUtf8());
    f.caret(0);
    EXPECT_FALSE(f.view().pasteParagraphs(rendered.get()));
    // The offset is looked up afresh because the pasted link has pushed the code block further
    // down.
    f.caret(f.view().text().indexOf(QStringLiteral("code")));
    EXPECT_FALSE(f.view().pasteParagraphs(plain(lines).get()));

    f.view().setText(QString());
    // Each single line end becomes a blank line, so three lines turn into three Markdown
    // paragraphs, and the caret ends up behind the last one.
    ASSERT_TRUE(f.view().pasteParagraphs(plain(lines).get()));
    EXPECT_EQ(f.view().text(), QStringLiteral("First line\n\nSecond line\n\nThird line"));
    EXPECT_EQ(f.selection(), (TextRange{f.view().text().size(), 0}));

    // Ctrl+V takes the same road: an address over selected words links them.
    f.view().setText(QStringLiteral("some words"));
    f.select(5, 5);
    QApplication::clipboard()->setText(QStringLiteral("https://example.org"));
    QTest::keyClick(&f.view(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.view().text(), QStringLiteral("some [words](https://example.org)"));

    // Tab-separated rows become a table; anything else beeps and leaves the text.
    f.view().setText(QString());
    QApplication::clipboard()->setText(QStringLiteral("a\tb\n1\t2"));
    EXPECT_TRUE(f.view().pasteSpreadsheetTable());
    // The expected text comes from the same helper, so this checks that the view puts in the
    // helper's result, not how a table is written.
    EXPECT_EQ(f.view().text(), SpreadsheetTablePaste::edit(QStringLiteral("a\tb\n1\t2"), {}, {0, 0})->replacement);
    QApplication::clipboard()->setText(QStringLiteral("no tabs"));
    EXPECT_FALSE(f.view().pasteSpreadsheetTable());
}

TEST(TolmTextViewCommands, MenuLineBreak)
{
    QWidget window;
    // The layout and the widgets are children of the window, which deletes them when it goes out
    // of scope.
    auto *column = new QVBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    column->addWidget(field);
    window.show();
    // The calls below are given the window and not the field, so the window must be shown and
    // active and the field must hold the focus before them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    field->setFocus();
    QSignalSpy returns(field, &QLineEdit::returnPressed);

    // The menu item chosen with the mouse: a plain field gets nothing.
    EXPECT_FALSE(TolmTextView::performMenuLineBreak(&window));
    EXPECT_EQ(returns.count(), 0);
    // Its key reached the field: the field still gets its Return.
    const QKeyEvent shiftReturn(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier);
    // False says that no line break was put in by the editor, not that nothing happened: the
    // field's own signal has fired once.
    EXPECT_FALSE(TolmTextView::performMenuLineBreak(&window, &shiftReturn));
    EXPECT_EQ(returns.count(), 1);
    const QKeyEvent altReturn(QEvent::KeyPress, Qt::Key_Return, Qt::AltModifier);
    EXPECT_FALSE(TolmTextView::performMenuLineBreak(&window, &altReturn));
    // The count is still the 1 left by Shift+Return, so Alt+Return is not passed on to the field.
    EXPECT_EQ(returns.count(), 1);

    TolmEditorFixture f(QStringLiteral("one"));
    f.caret(3);
    EXPECT_TRUE(TolmTextView::performMenuLineBreak(f.editor.get()));
    EXPECT_TRUE(f.view().text().startsWith(QStringLiteral("one")));
    // Only growth is checked here, which leaves open how the line break is written in this view.
    EXPECT_GT(f.view().text().size(), 3);

    // The rich writing view shares the key road, so the menu reaches it: a hard line break.
    MarkdownWritingStyle style;
    style.bodyFont = FontPoints::make(QStringLiteral("DejaVu Sans"), 15);
    style.measure = 500;
    auto *writing = new MarkdownWritingView(style, &window);
    column->addWidget(writing);
    writing->setText(QStringLiteral("ab"));
    // The caret stands between the two letters. The inner text view takes the focus, not the
    // widget around it, because that is where the keys go.
    writing->textView()->setSelectedRange({1, 0});
    writing->textView()->setFocus();
    ASSERT_EQ(window.focusWidget(), writing->textView());
    EXPECT_TRUE(TolmTextView::performMenuLineBreak(&window));
    // A hard break is a backslash before the line end, so the result is four characters long.
    EXPECT_EQ(writing->text(), QStringLiteral("a\\\nb"));
}

TEST(TolmTextViewCommands, MenuActionsTakeTheirPendingValues)
{
    struct Case
    {
        const char *name;
        QString text;
        TextRange selection;
        TolmTextActionArgument argument;
        TolmTextAction action;
        QString expected;
        // Left empty, the selection after the action is not checked for that case.
        std::optional<TextRange> selectionAfter = std::nullopt;
    };
    auto block = [](BlockFormat f) { return TolmTextActionArgument(f); };
    auto mark = [](const InlineMark &m) { return TolmTextActionArgument(m); };
    // The bar in a template marks the place of the caret and does not stay in the text. For the
    // divider, "hello", two line ends, three dashes and one more line end put the caret at 5 + 2 +
    // 3 + 1 = 11.
    auto templ = [](const QString &t, bool isBlock) { return TolmTextActionArgument(TolmTemplateInsertion{t, isBlock}); };
    // This sign lies outside the basic plane and takes two UTF-16 units, so its size is asked for
    // and not assumed to be 1. In the highlight case the caret moves from 4 to 4 + 2 + 2 = 8,
    // which keeps it at the same letter of "word".
    const QString green = QStringLiteral("\U0001F7E2");
    const Case cases[] = {
        {"heading on a heading stays", QStringLiteral("# Title"), {3, 0}, block(BlockFormat::heading1),
         TolmTextAction::setBlockFormat, QStringLiteral("# Title")},
        {"heading 2", QStringLiteral("Title"), {3, 0}, block(BlockFormat::heading2), TolmTextAction::setBlockFormat,
         QStringLiteral("## Title")},
        {"bold selection", QStringLiteral("a word b"), {2, 4}, mark(InlineMark::bold), TolmTextAction::applyInlineMark,
         QStringLiteral("a **word** b")},
        {"bold word at the caret", QStringLiteral("a word b"), {4, 0}, mark(InlineMark::bold),
         TolmTextAction::applyInlineMark, QStringLiteral("a **word** b")},
        {"bold removed", QStringLiteral("a **word** b"), {4, 4}, mark(InlineMark::bold), TolmTextAction::applyInlineMark,
         QStringLiteral("a word b")},
        {"divider as a block", QStringLiteral("hello"), {5, 0}, templ(QStringLiteral("---\n|"), true),
         TolmTextAction::insertTemplate, QStringLiteral("hello\n\n---\n"), TextRange{11, 0}},
        {"date inline", QStringLiteral("On "), {3, 0}, templ(QStringLiteral("2025-03-01|"), false),
         TolmTextAction::insertTemplate, QStringLiteral("On 2025-03-01"), TextRange{13, 0}},
        {"table template without a picker", QStringLiteral("x"), {1, 0}, block(BlockFormat::table),
         TolmTextAction::setBlockFormat, QStringLiteral("x\n\n") + BlockFormat::tableTemplate},
        {"row below", table, {table.indexOf(u'1'), 0},
         MarkdownTableCommand(MarkdownTableCommand::rowBelow), TolmTextAction::tableCommand,
         MarkdownTableCommand(MarkdownTableCommand::rowBelow).apply(table, {table.indexOf(u'1'), 0})->text},
        {"green word at the caret", QStringLiteral("a word b"), {4, 0},
         HighlightPick::colour(HighlightColour::green),
         TolmTextAction::highlightColour, QStringLiteral("a ==") + green + QStringLiteral("word== b"),
         TextRange{4 + 2 + green.size(), 0}},
        {"clear formatting", QStringLiteral("**b** and *i*"), {0, 13}, {}, TolmTextAction::clearFormatting,
         QStringLiteral("b and i")},
        {"no argument does nothing", QStringLiteral("Title"), {0, 0}, {}, TolmTextAction::setBlockFormat,
         QStringLiteral("Title")},
    };
    for (const Case &c : cases) {
        // A new editor for each case keeps the text, selection and undo steps of one from reaching
        // the next.
        TolmEditorFixture f(c.text);
        f.select(c.selection.location, c.selection.length);
        // True means that the action was taken, not that the text changed: the heading that stays
        // and the case without an argument expect it too.
        EXPECT_TRUE(f.view().perform(c.action, c.argument)) << c.name;
        EXPECT_EQ(f.view().text(), c.expected) << c.name;
        if (c.selectionAfter) {
            EXPECT_EQ(f.selection(), *c.selectionAfter) << c.name;
        }
    }

    // A view that may not be edited takes the action and changes nothing.
    TolmEditorFixture readOnly(QStringLiteral("Title"), EditorViewMode::read);
    EXPECT_TRUE(readOnly.view().perform(TolmTextAction::setBlockFormat, BlockFormat(BlockFormat::heading1)));
    EXPECT_EQ(readOnly.view().text(), QStringLiteral("Title"));
}

TEST(TolmTextViewCommands, FootnotesAndMarkdownCopy)
{
    const QString text = QStringLiteral("Claim[^1] more.\n\n[^1]: Source.");
    TolmEditorFixture f(text);
    // The first match is the reference at offset 5, so the caret stands inside it. Searching with
    // the colon finds the definition at 17 instead.
    f.caret(text.indexOf(QStringLiteral("[^1]")) + 2);
    f.view().perform(TolmTextAction::footnote);
    EXPECT_EQ(f.view().text(), text); // moved to the definition instead of adding one
    EXPECT_GT(f.selection().location, text.indexOf(QStringLiteral("[^1]:")));

    f.select(0, 5);
    f.view().perform(TolmTextAction::copyAsMarkdown);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Claim"));
    // With nothing selected, the copy takes the whole document.
    f.caret(0);
    f.view().perform(TolmTextAction::copyAsMarkdown);
    EXPECT_EQ(QApplication::clipboard()->text(), text);
}
