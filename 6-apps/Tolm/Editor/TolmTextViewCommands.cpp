// The text view's editing extensions and the actions the menus send it. Every change goes
// through the view's one replacement road, so each is one undoable step.
#include "Tolm/Editor/TolmTextView.h"

#include "Tolm/Editor/TolmFormatActions.h"

#include "VarneEditorKit/Formatting/HighlightColourEditing.h"

#include "VarneEditorKit/TextView/EditorFolding.h"
#include "VarneEditorKit/TextView/EditorInsertItem.h"
#include "VarneEditorKit/RichText/MarkdownRichText.h"

#include "VarneCore/Editing/BlockFormatCommand.h"
#include "VarneCore/Editing/ClearFormatCommand.h"
#include "VarneCore/Editing/FootnoteEditing.h"
#include "VarneCore/Editing/InlineWrapCommand.h"
#include "VarneCore/Editing/LinkInsertion.h"
#include "VarneCore/Editing/LinkPaste.h"
#include "VarneCore/Editing/MarkdownHardWrap.h"
#include "VarneCore/Editing/MarkdownTableEditing.h"
#include "VarneCore/Editing/ParagraphEditing.h"
#include "VarneCore/Editing/ParagraphKeys.h"
#include "VarneCore/Editing/SpreadsheetTablePaste.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace {

// Turns clipboard content and menu actions into edits: a rule outside the view works out a change
// from the current text and selection, and the view then carries it out with apply, replace or
// applyText. sendAction finds the focused widget and hands the action to perform when that widget
// is a TolmTextView. perform first answers the actions that leave the text alone, then stops if
// the view is not editable, then runs the editing ones. The paste methods return false when their
// rule does not fit or the edit is not applied, so a caller can tell that nothing was pasted.
std::optional<QString> plainString(const QMimeData *data)
{
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

} // namespace

// The clipboard owns the returned object and may replace it when its content changes, so callers
// read it at once and neither keep nor delete it.
const QMimeData *TolmTextView::pasteboard()
{
    return QApplication::clipboard()->mimeData();
}

// MARK: - Paste and insert

bool TolmTextView::pasteParagraphs(const QMimeData *source)
{
    // A null source means the system clipboard.
    const QMimeData *data = source ? source : pasteboard();
    if (!isEditable() || hasMarkedText() || !data)
        return false;
    // Markdown copied from the rich writing view is pasted as it stands.
    if (data->hasFormat(renderedSourceType))
        return false;
    const std::optional<QString> plain = plainString(data);
    if (!plain)
        return false;
    const std::optional<QString> shaped = ParagraphEditing::paragraphs(*plain);
    if (!shaped)
        return false;
    const TextRange selection = selectedRange();
    // The rule is asked about the start of the selection, where the paragraphs will go, and a
    // refusal leaves the text untouched.
    if (!ParagraphEditing::writesParagraphs(selection.location, text()))
        return false;
    // The caret lands behind the inserted text, counted from the start of the selection because
    // the selected text is gone by then: a selection of 5 at 10 and a shaped text of 20 put it at
    // 30.
    return apply({selection, *shaped, {selection.location + shaped->size(), 0}}, QStringLiteral("Paste"), true);
}

bool TolmTextView::pasteMarkdownLink(const QMimeData *source)
{
    const QMimeData *data = source ? source : pasteboard();
    if (!isEditable())
        return false;
    // Null data needs no check of its own here: plainString turns it into nullopt, and the link
    // rule is given that.
    const std::optional<EditorEdit> edit = LinkPaste::edit(plainString(data), selectedRange(), text());
    return edit && apply(*edit, QStringLiteral("Paste"), true);
}

bool TolmTextView::pasteSpreadsheetTable()
{
    if (!isEditable())
        return false;
    const std::optional<QString> plain = plainString(pasteboard());
    if (!plain)
        return false;
    const std::optional<EditorEdit> edit = SpreadsheetTablePaste::edit(*plain, text(), selectedRange());
    return edit && apply(*edit, QStringLiteral("Paste as Table"), true);
}

void TolmTextView::insertMarkdownLink()
{
    if (!isEditable())
        return;
    apply(LinkInsertion::edit(text(), selectedRange()), QStringLiteral("Insert Link"), true);
}

// The result is true only when an editor on the shared key road took the break. A Return sent to
// some other widget still gives false.
bool TolmTextView::performMenuLineBreak(QWidget *window, const QKeyEvent *event)
{
    if (!window)
        window = QApplication::activeWindow();
    // With no window given and none of the application's windows active, focus stays null and both
    // branches below are skipped.
    QWidget *focus = window ? window->focusWidget() : nullptr;
    // Any editor on the shared key road takes its own line-break rule (the writing view's too).
    if (auto *view = qobject_cast<EditorInputTextEdit *>(focus)) {
        view->doCommand(EditorTextCommand::insertLineBreak);
        return true;
    }
    // The shortcut reached a widget that takes no paragraph keys: it still gets its new line.
    if (focus && isTheKey(event)) {
        // The pair carries no modifier, so the widget sees a plain Return instead of the shortcut.
        // Both events can live on the stack because sendEvent delivers them before it returns and
        // does not take ownership.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(focus, &press);
        QCoreApplication::sendEvent(focus, &release);
    }
    return false;
}

// MARK: - Menu actions

bool TolmTextView::sendAction(TolmTextAction action, const TolmTextActionArgument &argument)
{
    QWidget *window = QApplication::activeWindow();
    QWidget *focus = window ? window->focusWidget() : nullptr;
    if (auto *view = qobject_cast<TolmTextView *>(focus))
        return view->perform(action, argument);
    // Other text widgets take the standard editing actions.
    auto standard = [action](auto *edit) {
        // The lambda is generic because the three Qt classes below share no base class that
        // declares all these slots. Anything outside the six standard actions, such as a block
        // format, gives false.
        switch (action) {
        case TolmTextAction::undo: edit->undo(); return true;
        case TolmTextAction::redo: edit->redo(); return true;
        case TolmTextAction::cut: edit->cut(); return true;
        case TolmTextAction::copy: edit->copy(); return true;
        case TolmTextAction::paste: edit->paste(); return true;
        case TolmTextAction::selectAll: edit->selectAll(); return true;
        default: return false;
        }
    };
    if (auto *edit = qobject_cast<QLineEdit *>(focus))
        return standard(edit);
    // A TolmTextView is a QTextEdit as well, so it has to be tested before this cast. Otherwise it
    // would be left with the six standard actions.
    if (auto *edit = qobject_cast<QTextEdit *>(focus))
        return standard(edit);
    if (auto *edit = qobject_cast<QPlainTextEdit *>(focus))
        return standard(edit);
    return false;
}

bool TolmTextView::perform(TolmTextAction action, const TolmTextActionArgument &argument)
{
    const QString &current = text();
    // Read once before any case runs, so the rules below work from the selection as it was when
    // the action arrived.
    const TextRange selection = selectedRange();
    // Replaces a stretch reported by a wrapping rule, as its own undo step.
    auto replaceWith = [this](const InlineWrapCommand::Result &result) {
        return replace(result.editedRange, result.replacement, result.selection, {}, false);
    };

    // These actions do not change the text, so they come before the editable check and also work
    // in a read-only view.
    switch (action) {
    case TolmTextAction::copy:
        copySelection();
        return true;
    case TolmTextAction::selectAll:
        selectAll();
        return true;
    case TolmTextAction::copyAsMarkdown: {
        // Without a selection the whole text is copied. In "The cat", a selection of 3 at 4 copies
        // "cat".
        const QString copied = selection.length > 0 ? current.mid(selection.location, selection.length) : current;
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(copied);
        return true;
    }
    case TolmTextAction::foldSection:
        if (!folding().toggleSection())
            QApplication::beep();
        return true;
    case TolmTextAction::unfoldSection:
        if (!folding().unfoldSection())
            QApplication::beep();
        return true;
    case TolmTextAction::unfoldAll:
        // Asked before unfolding, since afterwards there would be no folds left to tell by.
        if (!folding().hasFolds())
            QApplication::beep();
        folding().unfoldAll();
        return true;
    default:
        break;
    }

    // The rest edit: a view that may not be edited takes them and does nothing.
    if (!isEditable())
        return true;

    switch (action) {
    case TolmTextAction::undo:
        performUndo();
        break;
    case TolmTextAction::redo:
        performRedo();
        break;
    case TolmTextAction::cut:
        cutSelection();
        break;
    case TolmTextAction::paste:
        pasteFromClipboard();
        break;
    case TolmTextAction::setBlockFormat:
    case TolmTextAction::applyBlockFormat: {
        // get_if gives null when the argument holds another type. The action is then dropped
        // silently, here and in the other cases that need an argument.
        const BlockFormat *format = std::get_if<BlockFormat>(&argument);
        if (!format)
            break;
        // When the table size sheet is presented, this action ends without an edit. If sheets are
        // not opened or the presentation returns false, the block rule below handles the table.
        if (*format == BlockFormat::table && opensSheets() && TolmFormatActions::presentTableSize(*this))
            break;
        const BlockFormatCommand::Result result = BlockFormatCommand::apply(
            *format, current, selection,
            action == TolmTextAction::applyBlockFormat ? BlockFormatCommand::Mode::toggle : BlockFormatCommand::Mode::set);
        // A result equal to the present state is not sent to replace. A changed selection alone is
        // enough to send it.
        if (result.text != current || result.selection != selection)
            replace(result.editedRange, result.replacement, result.selection, format->title());
        break;
    }
    case TolmTextAction::applyInlineMark: {
        const InlineMark *mark = std::get_if<InlineMark>(&argument);
        if (!mark)
            break;
        TextRange range = selection;
        qsizetype caretOffset = 0;
        if (range.length == 0) {
            // A caret works on its word, or leaves a mark for the next typed text.
            const std::optional<TextRange> word = TypingMarks::wordRange(range.location, current);
            if (!word) {
                typingMarks().toggle(*mark, range.location);
                break;
            }
            // Remembers how far into the word the caret stands. In "a word here" with the caret at
            // 4, the word is 4 long at 2, so the offset is 2.
            caretOffset = range.location - word->location;
            range = *word;
        }
        InlineWrapCommand::Result result = InlineWrapCommand::toggle(*mark, current, range);
        // A caret stays at the same letter of the now marked (or unmarked) word.
        if (selection.length == 0) {
            // The size of the text after the edit, used to keep the caret from passing its end. If
            // "word" becomes "**word**" in that example, it is 11 - 4 + 8 = 15, and a result
            // selection at 4 puts the caret at 6, still between "o" and "r".
            const qsizetype length = current.size() - result.editedRange.length + result.replacement.size();
            result.selection = {std::min(result.selection.location + caretOffset, length), 0};
        }
        replaceWith(result);
        break;
    }
    case TolmTextAction::highlightColour: {
        const HighlightPick *pick = std::get_if<HighlightPick>(&argument);
        if (!pick)
            break;
        const std::optional<InlineWrapCommand::Result> result = HighlightColourEditing::result(*pick, current, selection);
        // Beeps both when the rule has no result and when replace refuses it; replaceWith is not
        // called without a result.
        if (!result || !replaceWith(*result))
            QApplication::beep();
        break;
    }
    case TolmTextAction::tableCommand: {
        const MarkdownTableCommand *command = std::get_if<MarkdownTableCommand>(&argument);
        if (!command)
            break;
        // A table the rewrite would cut (a row longer than its header) is left alone, audibly.
        if (const std::optional<MarkdownTableEditing::Result> result = command->apply(current, selection))
            applyText(result->text, result->selection, command->title());
        else
            QApplication::beep();
        break;
    }
    case TolmTextAction::formatTable:
        // This result carries text and a selection but no edited range, so it goes through
        // applyText instead of replace. The table commands and the hard wrap do the same.
        if (const std::optional<MarkdownTableEditing::Result> result = MarkdownTableEditing::format(current, selection))
            applyText(result->text, result->selection, QStringLiteral("Format Table"));
        else
            QApplication::beep();
        break;
    case TolmTextAction::insertTemplate: {
        const TolmTemplateInsertion *pending = std::get_if<TolmTemplateInsertion>(&argument);
        if (!pending)
            break;
        const EditorInsertItem::Placement placed =
            EditorInsertItem::placed(pending->text, selection.location, current, pending->asBlock);
        // The caret offset counts from the start of the placed text, so it is added to the
        // selection's start: 7 into a template placed at 40 gives 47.
        replace(selection, placed.text, TextRange{selection.location + placed.caretOffset, 0}, QStringLiteral("Insert"));
        break;
    }
    case TolmTextAction::clearFormatting:
        if (const std::optional<InlineWrapCommand::Result> result = ClearFormatCommand::apply(current, selection, m_hidesMarks))
            replace(result->editedRange, result->replacement, result->selection, QStringLiteral("Clear Formatting"));
        else
            QApplication::beep();
        break;
    case TolmTextAction::hardWrapParagraph:
        if (const std::optional<MarkdownHardWrap::Result> result = MarkdownHardWrap::apply(current, selection))
            applyText(result->text, result->selection, QStringLiteral("Hard Wrap"));
        else
            QApplication::beep();
        break;
    case TolmTextAction::insertLink:
        // The sheet is tried only while marks are hidden and sheets may open. If either is not so,
        // or presentLinkSheet returns false, the link is inserted directly in the text.
        if (!(m_hidesMarks && opensSheets() && TolmFormatActions::presentLinkSheet(*this)))
            insertMarkdownLink();
        break;
    case TolmTextAction::insertImageOrFile:
        insertImageOrFile();
        break;
    case TolmTextAction::footnote:
        // A bare caret first looks for a footnote target, and finding one only moves the selection
        // and scrolls to it. With a selection, or with no target, a footnote is inserted.
        if (selection.length == 0) {
            if (const std::optional<TextRange> target = FootnoteEditing::target(current, selection.location)) {
                setSelectedRange(*target);
                ensureCursorVisible();
                break;
            }
        }
        apply(FootnoteEditing::insert(current, selection), QStringLiteral("Footnote"), true);
        break;
    case TolmTextAction::pasteAsMarkdown:
        pasteAsMarkdown();
        break;
    case TolmTextAction::pasteAsTable:
        // pasteSpreadsheetTable reports failure only by returning false, so the beep is given
        // here. It covers a clipboard without text as well as text the table rule declines.
        if (!pasteSpreadsheetTable())
            QApplication::beep();
        break;
    default:
        break;
    }
    // True means the view took the action, not that anything changed: a beep, a wrong argument or
    // an unknown action ends here too.
    return true;
}
