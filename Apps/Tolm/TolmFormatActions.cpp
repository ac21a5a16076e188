/*
 * Carries out formatting commands on a text view. An action reads the view's text and selection,
 * lets an editing command compute the change, and passes the result back to the view with a title
 * for the edit. Link insertion with hidden marks and table insertion first open a sheet or popup,
 * so their callbacks check that the view still exists and the held text still matches.
 * installServices connects these actions to the table chrome and the slash menu of a view through
 * the shared editor hooks.
 */
#include "Tolm/TolmFormatActions.h"

#include "Tolm/TolmEditorHooks.h"
#include "Tolm/TolmTextView.h"

#include "VarneEditorKit/HeldTextRange.h"
#include "VarneEditorKit/LinkSheet.h"
#include "VarneEditorKit/TableChrome.h"
#include "VarneEditorKit/TableSizePicker.h"

#include "VarneCore/Editing/BlockFormatCommand.h"
#include "VarneCore/Editing/FootnoteEditing.h"
#include "VarneCore/Editing/InlineWrapCommand.h"
#include "VarneCore/Editing/LinkInsertion.h"

#include <QPointer>

namespace TolmFormatActions {

void toggleInlineMark(TolmTextView &view, const InlineMark &mark)
{
    if (!view.isEditable())
        return;
    const InlineWrapCommand::Result result = InlineWrapCommand::toggle(mark, view.text(), view.selectedRange());
    view.replace(result.editedRange, result.replacement, result.selection, QObject::tr("Formatting"));
}

namespace {

void blockFormat(TolmTextView &view, BlockFormat format, BlockFormatCommand::Mode mode)
{
    if (!view.isEditable())
        return;
    // A table needs its columns and rows first, so toggle and set both lead to the size picker and
    // the mode plays no part.
    if (format == BlockFormat::table) {
        chooseTableSize(view);
        return;
    }
    const BlockFormatCommand::Result result = BlockFormatCommand::apply(format, view.text(), view.selectedRange(), mode);
    view.replace(result.editedRange, result.replacement, result.selection, QObject::tr("Formatting"));
}

} // namespace

void toggleBlockFormat(TolmTextView &view, BlockFormat format)
{
    blockFormat(view, format, BlockFormatCommand::Mode::toggle);
}

void setBlockFormat(TolmTextView &view, BlockFormat format)
{
    blockFormat(view, format, BlockFormatCommand::Mode::set);
}

void insertLink(TolmTextView &view)
{
    if (!view.isEditable())
        return;
    if (!view.hidesMarks) {
        view.apply(LinkInsertion::edit(view.text(), view.selectedRange()), QObject::tr("Insert Link"));
        return;
    }
    // The sheet answers after this function has returned, so the callback keeps a guarded pointer
    // and its own copy of the text.
    QPointer<TolmTextView> target = &view;
    const QString text = view.text();
    LinkSheet::present(text, view.selectedRange(), view.window(),
                       [target, text](TextRange range, const QString &markdown) {
                           // Pairs the range handed back by the sheet with the text as it was on
                           // opening, then compares that with the text now. On a mismatch the link
                           // is dropped, as the range could point at other words.
                           if (!target || !HeldTextRange::take(text, range).holds(target->text()))
                               return;
                           target->setFocus();
                           // Puts the caret behind the link: 12 characters written at 30 leave it
                           // at 42, with nothing selected.
                           target->replace(range, markdown, {range.location + markdown.size(), 0},
                                           QObject::tr("Insert Link"));
                       });
}

void chooseTableSize(TolmTextView &view)
{
    if (!view.isEditable())
        return;
    QPointer<TolmTextView> target = &view;
    // Taken before the popup opens, because the selection may have moved by the time a size is
    // chosen.
    const HeldTextRange held = HeldTextRange::take(view.text(), view.selectedRange());
    TableSizePicker::present(view, [target, held](int columns, int rows) {
        if (!target || !held.holds(target->text()))
            return;
        // Computed from the text as it is now, which may have changed outside the held range.
        const BlockFormatCommand::Result result =
            BlockFormatCommand::insertTable(columns, rows, target->text(), held.range);
        target->setFocus();
        target->replace(result.editedRange, result.replacement, result.selection, QObject::tr("Insert Table"));
    });
}

void insertFootnote(TolmTextView &view)
{
    if (view.isEditable())
        view.apply(FootnoteEditing::insert(view.text(), view.selectedRange()), QObject::tr("Footnote"));
}

void insertTemplate(TolmTextView &view, const QString &templ, bool isBlock)
{
    if (!view.isEditable())
        return;
    // Only the first bar is the caret mark and is removed; later ones stay in the text. Without a
    // bar the caret goes to the end.
    const qsizetype mark = templ.indexOf(u'|');
    const QString body = mark < 0 ? templ : templ.left(mark) + templ.mid(mark + 1);
    const TextRange selection = view.selectedRange();
    const QString gap = isBlock ? BlockFormatCommand::blockGap(selection.location, view.text()) : QString();
    // For "$$\n|\n$$" the mark is at 3. Inserted at 10 behind a gap of 2 characters, it puts the
    // caret at 10 + 2 + 3 = 15.
    const qsizetype caret = selection.location + gap.size() + (mark < 0 ? body.size() : mark);
    view.replace(selection, gap + body, {caret, 0}, QObject::tr("Insert"));
}

void tableCommand(TolmTextView &view, MarkdownTableCommand command, std::optional<qsizetype> offset)
{
    if (view.isEditable())
        view.setFocus();
    // An offset past the end of the text is ignored and the command works at the current
    // selection. An offset equal to the size is the caret position after the last character.
    if (offset && *offset <= view.text().size())
        view.setSelectedRange({*offset, 0});
    // The command may return no result, and then the text stays as it is.
    if (const auto result = command.apply(view.text(), view.selectedRange()))
        view.applyText(result->text, result->selection, command.title());
}

void installServices()
{
    TolmEditorHooks &hooks = TolmEditorHooks::installed();
    // A hook that is already set means the services are installed, so calling this again changes
    // nothing.
    if (hooks.installTableChrome)
        return;
    hooks.installTableChrome = [](TolmTextView &view) {
        TableChrome *chrome = TableChrome::install(view);
        QPointer<TolmTextView> target = &view;
        // Holds the view through a guarded pointer, so a command that arrives after the view is
        // gone does nothing.
        chrome->perform = [target](MarkdownTableCommand command, std::optional<qsizetype> offset) {
            if (target)
                tableCommand(*target, command, offset);
        };
        QPointer<TableChrome> overlay = chrome;
        view.refreshTableChrome = [overlay] {
            if (overlay)
                overlay->refreshSoon();
        };
        // A handler set earlier is kept; this one only fills an empty place.
        if (!view.performSlashAction) {
            view.performSlashAction = [target](TolmSlashCommand::Action action) {
                if (!target)
                    return;
                if (action == TolmSlashCommand::Action::insertLink)
                    insertLink(*target);
                else if (action == TolmSlashCommand::Action::insertTable)
                    chooseTableSize(*target);
            };
        }
    };
}

} // namespace TolmFormatActions
