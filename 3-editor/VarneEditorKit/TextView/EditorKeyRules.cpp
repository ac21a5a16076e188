/*
 * Maps an editor command to the text edit it makes, with two switches that hold no state. The list
 * side first picks a function, which listEdit or another caller then runs, while the paragraph
 * side runs its function at once. In both edit functions a command without a case ends as nullopt,
 * just like a rule that declines.
 */
#include "VarneEditorKit/TextView/EditorKeyRules.h"

#include "VarneCore/Editing/ListEditing.h"
#include "VarneCore/Editing/ParagraphKeys.h"

namespace EditorKeyRules {

Rule listRule(EditorTextCommand command)
{
    switch (command) {
    case EditorTextCommand::insertNewline:
        return ListEditing::newline;
    case EditorTextCommand::insertTab:
        // Without captures the lambdas convert to the plain function pointer Rule; the flag alone
        // tells Tab from Shift+Tab.
        return [](const QString &text, TextRange selection) { return ListEditing::indent(text, selection, true); };
    case EditorTextCommand::insertBacktab:
        return [](const QString &text, TextRange selection) { return ListEditing::indent(text, selection, false); };
    case EditorTextCommand::deleteBackward:
        return ListEditing::backspace;
    default:
        return nullptr;
    }
}

std::optional<EditorEdit> listEdit(EditorTextCommand command, const QString &text, TextRange selection)
{
    const Rule rule = listRule(command);
    return rule ? rule(text, selection) : std::nullopt;
}

std::optional<EditorEdit> paragraphEdit(EditorTextCommand command, const QString &text, TextRange selection,
                                        ParagraphEditing::Rule rule, bool lineBreak)
{
    switch (command) {
    case EditorTextCommand::insertNewline:
        // `rule` has no effect once `lineBreak` is set.
        return lineBreak ? ParagraphEditing::lineBreak(text, selection)
                         : ParagraphEditing::returnKey(text, selection, rule);
    case EditorTextCommand::insertLineBreak:
        return ParagraphEditing::lineBreak(text, selection);
    case EditorTextCommand::deleteBackward:
        return ParagraphEditing::backspace(text, selection);
    case EditorTextCommand::deleteForward:
        return ParagraphEditing::deleteForward(text, selection);
    default:
        return std::nullopt;
    }
}

} // namespace EditorKeyRules
