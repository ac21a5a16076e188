/*
 * Opens the link sheet, the table size picker and the table chrome for a text view, and writes
 * their answers back into it. Answers arrive later, so each callback holds the view through a
 * QPointer, and the two inserting ones also check that the view is editable and the remembered
 * text still holds.
 */
#include "Tolm/Editor/TolmFormatActions.h"

#include "Tolm/Editor/TolmTextView.h"

#include "VarneEditorKit/TextView/HeldTextRange.h"
#include "VarneEditorKit/Formatting/LinkSheet.h"
#include "VarneEditorKit/Tables/TableChrome.h"
#include "VarneEditorKit/Tables/TableSizePicker.h"
#include "VarneEditorKit/TextView/EditorScroll.h"

#include "VarneCore/Editing/BlockFormatCommand.h"

#include <QPointer>

namespace TolmFormatActions {

bool presentLinkSheet(TolmTextView &view)
{
    QPointer<TolmTextView> target = &view;
    const QString text = view.text();
    // The whole text is captured with the callback because the sheet hands back its own range,
    // which can only be checked against the text it was opened on.
    LinkSheet::present(text, view.selectedRange(), view.window(),
                       [target, text](TextRange range, const QString &markdown) {
                           if (!target || !target->isEditable() || !HeldTextRange::take(text, range).holds(target->text()))
                               return;
                           target->setFocus();
                           // The caret lands behind the inserted link: 14 characters written at 10
                           // put it at 24.
                           target->replace(range, markdown, TextRange{range.location + markdown.size(), 0},
                                           QStringLiteral("Insert Link"));
                       });
    return true;
}

bool presentTableSize(TolmTextView &view)
{
    QPointer<TolmTextView> target = &view;
    const HeldTextRange held = HeldTextRange::take(view.text(), view.selectedRange());
    TableSizePicker::present(view, [target, held](int columns, int rows) {
        if (!target || !target->isEditable() || !held.holds(target->text()))
            return;
        // The table is worked out from the text at the time of the answer, which may have changed
        // outside the held range.
        const BlockFormatCommand::Result result =
            BlockFormatCommand::insertTable(columns, rows, target->text(), held.range);
        target->setFocus();
        target->replace(result.editedRange, result.replacement, result.selection, QStringLiteral("Insert Table"));
        // The new table is brought into view whole, its first cell last so the caret shows.
        EditorScroll::toVisible(*target, {result.editedRange.location, result.replacement.size()});
        EditorScroll::toVisible(*target, result.selection);
    });
    return true;
}

void runTableCommand(TolmTextView &view, MarkdownTableCommand command, std::optional<qsizetype> offset)
{
    if (view.isEditable())
        view.setFocus();
    // An offset equal to the length is valid, being the caret at the end. A larger one, perhaps
    // from before an edit, is ignored and the command acts on the current selection.
    if (offset && *offset <= view.text().size())
        view.setSelectedRange({*offset, 0});
    view.perform(TolmTextAction::tableCommand, command);
}

TableChrome *installTableChrome(TolmTextView &view)
{
    TableChrome *chrome = TableChrome::install(view);
    QPointer<TolmTextView> target = &view;
    chrome->perform = [target](MarkdownTableCommand command, std::optional<qsizetype> offset) {
        if (target)
            runTableCommand(*target, command, offset);
    };
    return chrome;
}

} // namespace TolmFormatActions
