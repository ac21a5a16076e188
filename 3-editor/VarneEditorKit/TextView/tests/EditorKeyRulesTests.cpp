/*
 * Checks the table that maps an editor command to the list or paragraph rule behind it. Each
 * result is compared with a direct call to the rule in ListEditing or ParagraphEditing, so what is
 * tested is the choice of rule, not the rule's own outcome. An empty result tells the editor to
 * give the key its ordinary work.
 */
#include "VarneEditorKit/TextView/EditorKeyRules.h"

#include "VarneCore/Editing/ListEditing.h"
#include "VarneCore/Editing/ParagraphKeys.h"

#include <gtest/gtest.h>

using Command = EditorTextCommand;

// Each key reaches its own rule (Tab deeper, Shift+Tab shallower), and keys without one do their
// ordinary work, in every editor that asks the table.
TEST(EditorKeyRules, ListKeysChooseTheirRules)
{
    const QString text = QStringLiteral("- one\n  - two\n");
    // The end of the first item, the end of the nested one, and the place just before the nested
    // item's dash.
    for (const TextRange selection : {TextRange{5, 0}, TextRange{13, 0}, TextRange{8, 0}}) {
        EXPECT_EQ(EditorKeyRules::listEdit(Command::insertNewline, text, selection), ListEditing::newline(text, selection));
        EXPECT_EQ(EditorKeyRules::listEdit(Command::insertTab, text, selection), ListEditing::indent(text, selection, true));
        EXPECT_EQ(EditorKeyRules::listEdit(Command::insertBacktab, text, selection),
                  ListEditing::indent(text, selection, false));
        EXPECT_EQ(EditorKeyRules::listEdit(Command::deleteBackward, text, selection),
                  ListEditing::backspace(text, selection));
    }
    // Tab takes the second of two items deeper; Shift+Tab brings a nested one back.
    EXPECT_TRUE(EditorKeyRules::listEdit(Command::insertTab, QStringLiteral("- one\n- two\n"), {11, 0}));
    EXPECT_TRUE(EditorKeyRules::listEdit(Command::insertBacktab, text, {13, 0}));
    for (const Command command : {Command::insertLineBreak, Command::deleteForward, Command::moveLeft, Command::moveRight,
                                  Command::moveUp, Command::moveDown, Command::cancelOperation}) {
        // No rule at all is a null pointer, which differs from a rule that finds nothing to do at
        // this caret.
        EXPECT_EQ(EditorKeyRules::listRule(command), nullptr);
        EXPECT_FALSE(EditorKeyRules::listEdit(command, text, {5, 0}));
    }
}

TEST(EditorKeyRules, ParagraphKeysChooseTheirRules)
{
    using ParagraphEditing::Rule;
    const QString text = QStringLiteral("One line\nand another.\n\nNext paragraph.\n");
    // The end of the first line, the start of the second, a selection of two characters within a
    // line, and the start of the second paragraph.
    for (const TextRange selection : {TextRange{8, 0}, TextRange{9, 0}, TextRange{3, 2}, TextRange{23, 0}}) {
        for (const Rule rule : {Rule::prose, Rule::verse}) {
            EXPECT_EQ(EditorKeyRules::paragraphEdit(Command::insertNewline, text, selection, rule, false),
                      ParagraphEditing::returnKey(text, selection, rule));
            // Shift+Return: a line break whatever the rule.
            EXPECT_EQ(EditorKeyRules::paragraphEdit(Command::insertNewline, text, selection, rule, true),
                      ParagraphEditing::lineBreak(text, selection));
        }
        // This command breaks the line by itself, with the Shift argument false.
        EXPECT_EQ(EditorKeyRules::paragraphEdit(Command::insertLineBreak, text, selection, Rule::prose, false),
                  ParagraphEditing::lineBreak(text, selection));
        EXPECT_EQ(EditorKeyRules::paragraphEdit(Command::deleteBackward, text, selection, Rule::prose, false),
                  ParagraphEditing::backspace(text, selection));
        EXPECT_EQ(EditorKeyRules::paragraphEdit(Command::deleteForward, text, selection, Rule::prose, false),
                  ParagraphEditing::deleteForward(text, selection));
    }
    // At the end of the first line prose and verse must give different edits. Without that
    // difference, the loop above could not notice a rule argument that was ignored.
    EXPECT_NE(EditorKeyRules::paragraphEdit(Command::insertNewline, text, {8, 0}, Rule::prose, false),
              EditorKeyRules::paragraphEdit(Command::insertNewline, text, {8, 0}, Rule::verse, false));
    for (const Command command : {Command::insertTab, Command::insertBacktab, Command::moveLeft, Command::cancelOperation})
        EXPECT_FALSE(EditorKeyRules::paragraphEdit(command, text, {9, 0}, Rule::prose, false));
}
