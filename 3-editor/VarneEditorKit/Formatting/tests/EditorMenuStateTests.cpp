/*
 * Checks that the shared menu state mirrors the focused text: block and inline formats, highlight
 * colour and table commands. The fixture puts text and a selection into a real editor window and
 * refreshes the state by hand; one test leaves the refresh to the event loop instead. The
 * CaretScope tests compare what is read from a piece cut out around the caret with the same
 * reading of the full text. Because the state is a singleton, the fixture refreshes it again once
 * its window is gone.
 */
#include "VarneEditorKit/Formatting/EditorMenuState.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A window with an editor and a text field, made active with the editor focused.
class EditorMenuStateTest : public ::testing::Test
{
protected:
    // The order matters: a widget gets the keyboard focus only in an active window, so the window
    // is shown, exposed and activated before the editor is focused.
    void SetUp() override
    {
        window = new QWidget;
        auto *column = new QVBoxLayout(window);
        editor = new EditorTextEdit(window);
        field = new QLineEdit(window);
        column->addWidget(editor);
        column->addWidget(field);
        window->resize(400, 300);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QApplication::setActiveWindow(window);
        editor->setFocus();
    }
    // Deleting the window deletes the editor and field, its children. The refresh has to come
    // afterwards, so that the state, which outlives the fixture, is read again without them.
    void TearDown() override
    {
        delete window;
        state().refresh();
    }

    static EditorMenuState &state() { return EditorMenuState::shared(); }

    // Refreshes directly, so a test can check the state on the next line without running the event
    // loop.
    void at(const QString &text, TextRange selection)
    {
        editor->setText(text);
        editor->setSelectedRange(selection);
        state().refresh();
    }

    QWidget *window = nullptr;
    EditorTextEdit *editor = nullptr;
    QLineEdit *field = nullptr;
};

// Two columns and two body rows, 44 characters in all; the '3' marks the first cell of the last
// row.
const QString menuTable = QStringLiteral("| A | B |\n| --- | --- |\n| 1 | 2 |\n| 3 | 4 |\n");

QList<MarkdownTableCommand> enabledCommands()
{
    QList<MarkdownTableCommand> enabled;
    for (MarkdownTableCommand command : MarkdownTableCommand::allCases())
        if (EditorMenuState::shared().isEnabled(command))
            enabled << command;
    return enabled;
}

} // namespace

TEST_F(EditorMenuStateTest, TableCommandsFollowTheCaret)
{
    at(menuTable, {menuTable.indexOf(u'3'), 0});
    EXPECT_TRUE(state().isInATable());
    // The last body row of the first column: up and right are possible, down and left are not.
    const QSet<MarkdownTableEditing::Reorder> moves =
        *MarkdownTableEditing::availableReorders(menuTable, {menuTable.indexOf(u'3'), 0});
    // A command without a reorder has to be enabled anywhere in the table, while a move has to
    // agree with the set worked out from the text.
    for (MarkdownTableCommand command : MarkdownTableCommand::allCases()) {
        const auto move = command.reorder();
        EXPECT_EQ(state().isEnabled(command), !move || moves.contains(*move)) << command.rawValue().toStdString();
    }

    // A one-column table's header row offers no move, every other command stays.
    const QString single = QStringLiteral("| A |\n| --- |\n| 1 |\n");
    // Offset 2 is the "A" of the header row.
    at(single, {2, 0});
    // The optional has to hold an empty set: the caret is in a table, but no move is possible
    // there.
    ASSERT_EQ(MarkdownTableEditing::availableReorders(single, {2, 0}), QSet<MarkdownTableEditing::Reorder>());
    EXPECT_TRUE(state().isInATable());
    // The four missing commands are the moves up, down, left and right.
    EXPECT_EQ(enabledCommands().size(), MarkdownTableCommand::allCases().size() - 4);
    EXPECT_FALSE(state().isEnabled(MarkdownTableCommand::moveRowDown));

    // Outside: nothing, not even the commands that move nothing.
    at(QStringLiteral("plain words\n\n") + menuTable, {3, 0});
    EXPECT_FALSE(state().isInATable());
    EXPECT_TRUE(enabledCommands().isEmpty());
}

TEST_F(EditorMenuStateTest, BlockInlineAndHighlightFollowTheSelection)
{
    // Offset 4 lies inside "Heading". The heading line and the blank line take 12 characters, so
    // 13 below lies inside "body".
    at(QStringLiteral("## Heading\n\nbody"), {4, 0});
    EXPECT_TRUE(state().isOn(BlockFormat::heading2));
    EXPECT_FALSE(state().isOn(BlockFormat::paragraph));
    at(QStringLiteral("## Heading\n\nbody"), {13, 0});
    EXPECT_TRUE(state().isOn(BlockFormat::paragraph)); // no format of its own counts as body

    const QString half = QStringLiteral("**bold** plain");
    at(half, {2, 4});
    EXPECT_TRUE(state().isOn(InlineFormattingKind::bold));
    // Ten characters from offset 2 cover "bold** pla", half bold and half plain.
    at(half, {2, 10});
    EXPECT_FALSE(state().isOn(InlineFormattingKind::bold)); // mixed is not on

    using Kind = HighlightColourCommand::State::Kind;
    const QString marked = QStringLiteral("a ==\U0001F7E2green== b ==plain== c");
    // The green circle takes two UTF-16 units, so the caret is found by searching for the word
    // rather than by counting. One more puts it inside the word.
    at(marked, {marked.indexOf(QStringLiteral("green")) + 1, 0});
    EXPECT_EQ(state().highlight(), HighlightColourCommand::State::coloured(HighlightColour::green));
    at(marked, {marked.indexOf(QStringLiteral("plain")) + 1, 0});
    EXPECT_EQ(state().highlight().kind, Kind::plain);
    at(marked, {0, 0});
    EXPECT_EQ(state().highlight().kind, Kind::none);
}

TEST_F(EditorMenuStateTest, NoEditorGivesTheEmptyState)
{
    at(QStringLiteral("# Title **b**"), {9, 2});
    // Makes sure there is a format to lose; otherwise the empty expectations below would prove
    // nothing.
    ASSERT_TRUE(state().block());

    // A read-only editor, another window, or no active window at all: nothing is on.
    editor->setReadOnly(true);
    state().refresh();
    EXPECT_FALSE(state().block());
    // Text without a format of its own counts as body, but with no editor to read, even the body
    // entry has to be off.
    EXPECT_FALSE(state().isOn(BlockFormat::paragraph));
    EXPECT_EQ(state().inlineState(), InlineFormattingSelection::empty());
    EXPECT_EQ(state().highlight().kind, HighlightColourCommand::State::Kind::none);
    EXPECT_FALSE(state().isInATable());

    // Making the editor writable again brings the format back, which gives the next case a filled
    // state to start from.
    editor->setReadOnly(false);
    state().refresh();
    ASSERT_TRUE(state().block());
    QApplication::setActiveWindow(nullptr);
    state().refresh();
    EXPECT_FALSE(state().block());

    // A refresh that finds the same values announces nothing.
    QSignalSpy spy(&state(), &EditorMenuState::changed);
    // The spy was attached when the state was already empty, so this refresh finds what the last
    // one found.
    state().refresh();
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(EditorMenuStateTest, FollowsFocusAndTypingByItself)
{
    at(QStringLiteral("# Title"), {3, 0});
    ASSERT_TRUE(state().isOn(BlockFormat::heading1));

    // A text field of the window is the analysed text once it has the focus.
    field->setText(QStringLiteral("- item"));
    // From here on nothing calls refresh(), so the state has to notice the change of focus itself.
    // The second round of events handles work queued during the first.
    field->setFocus();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(state().isOn(BlockFormat::bulletList));

    editor->setFocus();
    // End only moves the caret, so the text read is still "# Title".
    QTest::keyClick(editor, Qt::Key_End);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(state().isOn(BlockFormat::heading1));
}

TEST(CaretScope, LongTextsAreReadAroundTheCaret)
{
    QString text;
    // Adds whole paragraphs until the text is longer than largeText, so that the prose alone
    // passes the limit before the table is added.
    while (text.size() <= EditorMenuState::largeText)
        text += QStringLiteral("Some prose with **bold** words in it.\n\n");
    const qsizetype tableStart = text.size();
    text += menuTable + QStringLiteral("\n```\ncode\n```\n");

    const CaretScope inTable = CaretScope::of(text, {tableStart + menuTable.indexOf(u'3'), 0});
    EXPECT_FALSE(inTable.insideFence);
    // The table has 44 characters, so a scope below 200 shows that the prose before it was left
    // out.
    EXPECT_LT(inTable.text.size(), 200);
    EXPECT_EQ(MarkdownTableEditing::availableReorders(inTable.text, inTable.selection),
              MarkdownTableEditing::availableReorders(text, {tableStart + menuTable.indexOf(u'3'), 0}));

    // One paragraph is 39 characters long, so a search from 40 before the table finds the "bold"
    // of the last paragraph.
    const qsizetype bold = text.indexOf(QStringLiteral("bold"), tableStart - 40);
    const CaretScope inBold = CaretScope::of(text, {bold, 4});
    EXPECT_EQ(InlineFormattingSelection::read(inBold.text, inBold.selection),
              InlineFormattingSelection::read(text, {bold, 4}));

    EXPECT_TRUE(CaretScope::of(text, {text.indexOf(QStringLiteral("code")), 0}).insideFence);
    // A selection past the end is held to the text.
    const CaretScope past = CaretScope::of(QStringLiteral("ab"), {5, 3});
    // Both ends of the selection 5 to 8 are held to the length 2, which leaves an empty selection
    // at the end.
    EXPECT_EQ(past.selection, (TextRange{2, 0}));
}

TEST(CaretScope, ALongLineIsReadAroundTheCaret)
{
    const qsizetype limit = 4096;
    // The repeated part has 21 characters, so the line is about 42,000 long, some ten times the
    // limit.
    const QString line = QStringLiteral("# Title ") + QStringLiteral("plain **bold** words ").repeated(2000);
    const QString text = QStringLiteral("intro\n\n") + line + QStringLiteral("\n\nafter");
    const qsizetype bold = text.indexOf(QStringLiteral("bold"), text.size() / 2);
    const CaretScope scope = CaretScope::around(text, {bold, 2}, limit);
    EXPECT_LE(scope.text.size(), limit);
    // The scope's selection counts from the start of the cut-out text, not of the document.
    EXPECT_EQ(scope.text.mid(scope.selection.location, 2), QStringLiteral("bo"));
    // The "# " lies some 21,000 characters before the caret, outside the cut, and the heading
    // still has to be recognised.
    EXPECT_EQ(scope.blockFormat(), BlockFormat(BlockFormat::heading1));
    EXPECT_EQ(InlineFormattingSelection::read(scope.text, scope.selection),
              InlineFormattingSelection::read(text, {bold, 2}));
    // Near the line's start the scope starts with it.
    const CaretScope head = CaretScope::around(text, {10, 0}, limit);
    // The line starts at 7, so the caret at 10 is three characters in and the cut already holds
    // the line's real start.
    EXPECT_FALSE(head.lineHead);
    EXPECT_TRUE(head.text.startsWith(QStringLiteral("# Title")));
    EXPECT_EQ(head.blockFormat(), BlockFormat(BlockFormat::heading1));
    // A long group of short lines: the caret's line.
    const QString lines = QStringLiteral("a line of prose\n").repeated(1000);
    // Each line has 16 characters, so half of 16,000 is the start of a line and 3 more lies inside
    // it. The scope keeps that line with its line feed.
    const CaretScope one = CaretScope::around(lines, {lines.size() / 2 + 3, 0}, limit);
    EXPECT_EQ(one.text, QStringLiteral("a line of prose\n"));
}
