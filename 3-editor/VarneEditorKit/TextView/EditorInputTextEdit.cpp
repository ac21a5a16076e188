/*
 * Turns keys, clipboard data, drops and input-method events into text changes and caret moves. A
 * key is first claimed from the menu shortcuts in event(), then sorted in keyPressEvent(), where
 * most plain keys become an EditorTextCommand that platformCommand() carries out. Text changes end
 * in replace(), and keys that would let the base class edit the document itself are stopped.
 * Paragraphs laid out in pieces have no lines in their text block, so vertical and line moves
 * there ask the layout manager. Painting runs the base class first, then adds the caret's other
 * phase, the overlay and the composition.
 */
#include "VarneEditorKit/TextView/EditorInputTextEdit.h"

#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"
#include "VarneEditorKit/TextView/WritingPasteboard.h"

#include "VarneCore/Editing/MinimalEdit.h"

#include "Platform/Graphemes.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

Qt::KeyboardModifiers keyModifiers(const QKeyEvent &event)
{
    // Keypad keys, and arrow keys on macOS, carry this modifier; with it left in, the exact
    // comparisons with NoModifier would fail for them.
    return event.modifiers() & ~Qt::KeypadModifier;
}

bool isReturn(const QKeyEvent &event)
{
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

// Text a key types: no control characters, and no Control or Meta held (those are shortcuts).
bool isTypedText(const QKeyEvent &event)
{
    const QString text = event.text();
    if (text.isEmpty() || (keyModifiers(event) & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

// The platform's Redo keys, and Ctrl+Y beside them: the second Redo key writers on Linux know.
bool isRedo(const QKeyEvent &event)
{
    return event.matches(QKeySequence::Redo) || (event.key() == Qt::Key_Y && keyModifiers(event) == Qt::ControlModifier);
}

} // namespace

EditorInputTextEdit::EditorInputTextEdit(QWidget *parent) : EditorTextEdit(parent)
{
    setAttribute(Qt::WA_InputMethodEnabled);
    installCaretPainter();
}

EditorInputTextEdit::~EditorInputTextEdit() = default;

// MARK: - Keys to commands

std::optional<EditorTextCommand> EditorInputTextEdit::command(const QKeyEvent &event)
{
    using C = EditorTextCommand;
    const Qt::KeyboardModifiers mods = keyModifiers(event);
    // Gives the command only when no modifier is held. Shift+Left therefore maps to nothing and
    // goes on to the base class, which extends the selection.
    const auto plain = [&](C command) { return mods == Qt::NoModifier ? std::optional(command) : std::nullopt; };
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Modifiers are compared exactly: Ctrl+Return maps to no command, and keyPressEvent()
        // later ignores it as a text-modifying key.
        if (mods == Qt::NoModifier || mods == Qt::AltModifier)
            return C::insertNewline;
        if (mods == Qt::ShiftModifier || mods == Qt::MetaModifier)
            return C::insertLineBreak;
        return std::nullopt;
    case Qt::Key_Tab:
        return plain(C::insertTab);
    case Qt::Key_Backtab:
        // Shift+Tab usually arrives as Backtab with Shift still held, so both forms count.
        return mods == Qt::ShiftModifier || mods == Qt::NoModifier ? std::optional(C::insertBacktab) : std::nullopt;
    case Qt::Key_Backspace:
        return mods == Qt::NoModifier || mods == Qt::ShiftModifier ? std::optional(C::deleteBackward) : std::nullopt;
    case Qt::Key_Delete:
        return plain(C::deleteForward);
    case Qt::Key_Left:
        return plain(C::moveLeft);
    case Qt::Key_Right:
        return plain(C::moveRight);
    case Qt::Key_Up:
        return plain(C::moveUp);
    case Qt::Key_Down:
        return plain(C::moveDown);
    case Qt::Key_Escape:
        return plain(C::cancelOperation);
    default:
        return std::nullopt;
    }
}

bool EditorInputTextEdit::isLineBreak(const QKeyEvent *event)
{
    return event && event->type() == QEvent::KeyPress && isReturn(*event) && keyModifiers(*event) == Qt::ShiftModifier;
}

bool EditorInputTextEdit::isTheKey(const QKeyEvent *event)
{
    if (!event || event->type() != QEvent::KeyPress || !isReturn(*event))
        return false;
    const Qt::KeyboardModifiers mods = keyModifiers(*event);
    // The same presses that command() maps to insertLineBreak; Shift and Meta held together match
    // neither.
    return mods == Qt::ShiftModifier || mods == Qt::MetaModifier;
}

bool EditorInputTextEdit::isTextModifyingKey(QKeyEvent *event) const
{
    static const QKeySequence::StandardKey editing[] = {
        QKeySequence::Backspace,         QKeySequence::Delete,          QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord,   QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine,
        QKeySequence::InsertParagraphSeparator, QKeySequence::InsertLineSeparator, QKeySequence::Cut,
        QKeySequence::Paste,             QKeySequence::Undo,
    };
    if (isRedo(*event) || std::any_of(std::begin(editing), std::end(editing), [&](auto key) { return event->matches(key); }))
        return true;
    // These keys count whatever modifiers are held, so combinations that command() turns down are
    // still kept from the base class.
    if (isReturn(*event) || event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab
        || event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return true;
    // Wider than isTypedText(): control characters count here too, since the base class might act
    // on them.
    return !event->text().isEmpty() && !(keyModifiers(*event) & (Qt::ControlModifier | Qt::MetaModifier));
}

bool EditorInputTextEdit::event(QEvent *event)
{
    // Menu shortcuts do not take the editor's keys; Alt with a letter stays the menus' (mnemonics).
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        const std::optional<EditorTextCommand> mapped = command(*key);
        const bool editorKey = (mapped && takesCommandKey(*mapped))
                               || (isTypedText(*key) && !(key->modifiers() & Qt::AltModifier))
                               || key->matches(QKeySequence::Undo)
                               || isRedo(*key) || key->matches(QKeySequence::Cut)
                               || key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste)
                               || key->matches(QKeySequence::SelectAll)
                               || key->matches(QKeySequence::DeleteStartOfWord)
                               || key->matches(QKeySequence::DeleteEndOfWord);
        if (editorKey) {
            // Accepting the override makes Qt deliver the press as an ordinary key event instead
            // of triggering a menu shortcut with the same keys.
            event->accept();
            return true;
        }
    }
    return EditorTextEdit::event(event);
}

void EditorInputTextEdit::keyPressEvent(QKeyEvent *event)
{
    // Accepted up front, so each early return below consumes the key; only the ignore() further
    // down hands it on to the parent.
    event->accept();
    // This hook comes before everything else, undo and clipboard keys included.
    if (takesKeyFirst(event))
        return;
    if (event->matches(QKeySequence::Undo)) {
        performUndo();
        return;
    }
    if (isRedo(*event)) {
        performRedo();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        cutSelection();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        pasteFromClipboard();
        return;
    }
    // Plain Backspace and Delete end here, while Ctrl+Backspace maps to no command and goes on to
    // the deletion table.
    if (const std::optional<EditorTextCommand> mapped = command(*event)) {
        doCommand(*mapped, event);
        return;
    }
    // Word and line deletions: the platform's range, through the change road.
    const std::pair<QKeySequence::StandardKey, QTextCursor::MoveOperation> deletions[] = {
        {QKeySequence::DeleteStartOfWord, QTextCursor::PreviousWord},
        {QKeySequence::DeleteEndOfWord, QTextCursor::NextWord},
        {QKeySequence::DeleteEndOfLine, QTextCursor::EndOfLine},
    };
    for (const auto &[key, move] : deletions) {
        if (!event->matches(key))
            continue;
        // This cursor is a copy: moving it only measures the range, and the editor's own caret
        // stays put until the replacement.
        QTextCursor cursor = textCursor();
        // The text engine finds no line end in a pieced paragraph, so the layout is asked. If it
        // has no answer, the range stays empty and nothing is deleted.
        if (!cursor.hasSelection() && move == QTextCursor::EndOfLine && layoutManager()->isPieced(cursor.position())) {
            const qsizetype end = layoutManager()
                                      ->lineMove(cursor.position(), EditorLayoutManager::LineMove::lineEnd)
                                      .value_or(cursor.position());
            cursor.setPosition(int(end), QTextCursor::KeepAnchor);
        } else if (!cursor.hasSelection()) {
            cursor.movePosition(move, QTextCursor::KeepAnchor);
        }
        // An existing selection is deleted as it is, whichever key was pressed. Without one,
        // deleting the word before the caret at 11 in "hello world" gives the range from 6 with
        // length 5.
        const TextRange range{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
        if (range.length > 0)
            deleteRange(range, move != QTextCursor::EndOfLine);
        // The key ends here even when there was nothing to delete, so the base class does not get
        // it.
        return;
    }
    // Alt is not ruled out here, so a character typed with Alt that no menu took is still
    // inserted.
    if (isTypedText(*event)) {
        insertText(event->text());
        return;
    }
    // Nothing reaches the document around the road.
    if (isTextModifyingKey(event)) {
        event->ignore();
        return;
    }
    if (movesInPiecedParagraph(*event))
        return;
    EditorTextEdit::keyPressEvent(event);
}

bool EditorInputTextEdit::movesThroughPieces(const QTextCursor &cursor, int lines) const
{
    if (layoutManager()->isPieced(cursor.position()))
        return true;
    // A line up or down may land in the paragraph before or after, whose text block holds no lines
    // either: the text engine would send the caret to that paragraph's start or end.
    const QTextBlock block = cursor.block();
    // Only the sign of `lines` matters. With 0 the block stays invalid, and only the caret's own
    // paragraph decides.
    const QTextBlock next = lines < 0 ? block.previous() : lines > 0 ? block.next() : QTextBlock();
    return next.isValid() && layoutManager()->isPieced(next.position());
}

bool EditorInputTextEdit::movesInPiecedParagraph(const QKeyEvent &event)
{
    // The lines of a paragraph laid out in pieces are the layout's alone (its text block holds
    // none): moves by lines ask the layout.
    using Move = EditorLayoutManager::LineMove;
    const std::pair<QKeySequence::StandardKey, std::pair<Move, bool>> moves[] = {
        {QKeySequence::MoveToStartOfLine, {Move::lineStart, false}},
        {QKeySequence::MoveToEndOfLine, {Move::lineEnd, false}},
        {QKeySequence::SelectStartOfLine, {Move::lineStart, true}},
        {QKeySequence::SelectEndOfLine, {Move::lineEnd, true}},
        {QKeySequence::SelectPreviousLine, {Move::up, true}},
        {QKeySequence::SelectNextLine, {Move::down, true}},
    };
    QTextCursor cursor = textCursor();
    // A page: the caret goes a viewport's height down or up at its x, the text with it.
    const bool pageDown = event.matches(QKeySequence::MoveToNextPage) || event.matches(QKeySequence::SelectNextPage);
    if (pageDown || event.matches(QKeySequence::MoveToPreviousPage) || event.matches(QKeySequence::SelectPreviousPage)) {
        const bool select = event.matches(QKeySequence::SelectNextPage) || event.matches(QKeySequence::SelectPreviousPage);
        const double page = viewport()->height();
        const QRectF caret = layoutManager()->caretRect(cursor.position());
        // With a viewport 600 high and the caret's centre at 900, a page down aims at 1500 and a
        // page up at 300.
        const double y = caret.center().y() + (pageDown ? page : -page);
        int target = layoutManager()->hitTest(QPointF(caret.left(), y), Qt::FuzzyHit);
        // A point above the top goes to the start of the text; otherwise a hit test that finds
        // nothing goes to its end.
        if (y < 0 || target < 0)
            target = y < 0 ? 0 : int(text().size());
        // From or into such a paragraph (the text engine finds no lines in it).
        if (!layoutManager()->isPieced(cursor.position()) && !layoutManager()->isPieced(target))
            return false;
        QScrollBar *bar = verticalScrollBar();
        // The text scrolls by the same height as the caret moved, so the caret keeps its place on
        // screen; the scroll bar clamps at its ends, and ensureCursorVisible() makes up the rest.
        bar->setValue(bar->value() + int(pageDown ? page : -page));
        cursor.setPosition(target, select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
        setTextCursor(cursor);
        ensureCursorVisible();
        return true;
    }
    for (const auto &[key, move] : moves) {
        if (!event.matches(key))
            continue;
        // Returning false leaves the key to the base class, which handles paragraphs whose lines
        // the text engine knows.
        if (!movesThroughPieces(cursor, move.first == Move::up ? -1 : move.first == Move::down ? 1 : 0))
            return false;
        const std::optional<qsizetype> to = layoutManager()->lineMove(cursor.position(), move.first);
        // Without a line to go to, an upward move ends at the start of the text and the other
        // moves at its end.
        const qsizetype target = to.value_or(move.first == Move::up ? 0 : text().size());
        cursor.setPosition(int(target), move.second ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
        setTextCursor(cursor);
        ensureCursorVisible();
        return true;
    }
    return false;
}

// MARK: - Typing and the platform's commands

void EditorInputTextEdit::insertText(const QString &typed, std::optional<TextRange> replacementRange, bool)
{
    const QString value = withLineFeeds(typed);
    if (value.isEmpty())
        return;
    const TextRange target = replacementRange.value_or(selectedRange());
    // The caret goes after the new text: "ab" typed over the range from 4 with length 3 leaves it
    // at 6. The last argument is the `join` flag: typing and the deletion keys pass true, while
    // cut, paste and drops pass false.
    replace(target, value, TextRange{target.location + value.size(), 0}, {}, true);
}

void EditorInputTextEdit::doCommand(EditorTextCommand command, const QKeyEvent *)
{
    platformCommand(command);
}

void EditorInputTextEdit::platformCommand(EditorTextCommand command)
{
    using C = EditorTextCommand;
    switch (command) {
    case C::insertNewline:
    case C::insertLineBreak:
        insertText(QStringLiteral("\n"));
        return;
    case C::insertTab:
        insertText(QStringLiteral("\t"));
        return;
    // Nothing changes for these two; keyPressEvent() has already accepted the key, so the press
    // ends here.
    case C::insertBacktab:
    case C::cancelOperation:
        return;
    case C::deleteBackward:
        deleteBackward();
        return;
    case C::deleteForward:
        deleteForward();
        return;
    case C::moveLeft:
        moveLeft();
        return;
    case C::moveRight:
        moveRight();
        return;
    case C::moveUp:
    case C::moveDown:
        platformMove(command);
        return;
    }
}

void EditorInputTextEdit::deleteBackward()
{
    platformDelete(true);
}

void EditorInputTextEdit::deleteForward()
{
    platformDelete(false);
}

void EditorInputTextEdit::moveLeft()
{
    platformMove(EditorTextCommand::moveLeft);
}

void EditorInputTextEdit::moveRight()
{
    platformMove(EditorTextCommand::moveRight);
}

void EditorInputTextEdit::platformDelete(bool backward)
{
    const QString &t = text();
    const TextRange selection = selectedRange();
    TextRange range = selection;
    if (selection.length == 0) {
        if (backward) {
            if (selection.location == 0)
                return;
            // Steps by grapheme, so one press removes a whole visible character: with the caret at
            // 5 after an emoji of two code units, the range is from 3 with length 2.
            const qsizetype from = Graphemes::previous(t, selection.location);
            range = {from, selection.location - from};
        } else {
            if (selection.location >= t.size())
                return;
            range = {selection.location, Graphemes::next(t, selection.location) - selection.location};
        }
    }
    // A selection goes through replaceSelection(), which may keep part of it; a single character
    // is always removed outright.
    if (selection.length > 0)
        replaceSelection(selection, QString(), {}, true);
    else if (range.length > 0)
        replace(range, QString(), TextRange{range.location, 0}, {}, true);
}

void EditorInputTextEdit::deleteRange(TextRange range, bool)
{
    replace(range, QString(), TextRange{range.location, 0}, {}, true);
}

bool EditorInputTextEdit::replaceSelection(TextRange selection, const QString &with, const QString &actionName, bool join)
{
    // Whatever keptOfSelection() returns is put back behind the new text, with the caret between
    // the two. Replacing at 10 with "ab" while "\n" is kept leaves the caret at 12, before the
    // line end.
    const QString kept = selection.length > 0 ? keptOfSelection(selection) : QString();
    return replace(selection, with + kept, TextRange{selection.location + with.size(), 0}, actionName, join);
}

void EditorInputTextEdit::platformMove(EditorTextCommand command)
{
    const QString &t = text();
    const TextRange selection = selectedRange();
    switch (command) {
    // With a selection the caret only collapses to its near edge: for the range from 3 with length
    // 4, left goes to 3 and right to 7, without a further step.
    case EditorTextCommand::moveLeft:
        setSelectedRange({selection.length > 0 ? selection.location
                                               : (selection.location > 0 ? Graphemes::previous(t, selection.location) : 0),
                          0});
        break;
    case EditorTextCommand::moveRight:
        setSelectedRange({selection.length > 0 ? selection.end()
                                               : (selection.location < t.size() ? Graphemes::next(t, selection.location)
                                                                                : t.size()),
                          0});
        break;
    case EditorTextCommand::moveUp:
    case EditorTextCommand::moveDown: {
        const bool up = command == EditorTextCommand::moveUp;
        QTextCursor cursor = textCursor();
        // A vertical move starts from the selection's edge in the direction of travel, and
        // setPosition() drops the selection.
        if (cursor.hasSelection())
            cursor.setPosition(up ? cursor.selectionStart() : cursor.selectionEnd());
        using Move = EditorLayoutManager::LineMove;
        // Both branches end alike when there is no further line: movePosition() returns false on
        // the first or last line, and the caret then goes to the start or end of the text, as it
        // does when lineMove() gives nothing.
        if (movesThroughPieces(cursor, up ? -1 : 1)) {
            const std::optional<qsizetype> to = layoutManager()->lineMove(cursor.position(), up ? Move::up : Move::down);
            cursor.setPosition(int(to.value_or(up ? 0 : text().size())));
        } else if (!cursor.movePosition(up ? QTextCursor::Up : QTextCursor::Down))
            cursor.movePosition(up ? QTextCursor::Start : QTextCursor::End);
        setTextCursor(cursor);
        break;
    }
    default:
        return;
    }
    ensureCursorVisible();
}

// MARK: - Clipboard and undo

void EditorInputTextEdit::copySelection()
{
    // An empty selection returns early, so the clipboard keeps what it held.
    if (selectedRange().length == 0)
        return;
    QApplication::clipboard()->setMimeData(createMimeDataFromSelection());
}

void EditorInputTextEdit::cutSelection()
{
    const TextRange selection = selectedRange();
    if (selection.length == 0 || !isEditable())
        return;
    // Copying has to come first, because it reads the selection that the replacement removes.
    copySelection();
    replace(selection, QString(), TextRange{selection.location, 0}, QStringLiteral("Cut"), false);
}

void EditorInputTextEdit::pasteFromClipboard()
{
    if (const QMimeData *data = QApplication::clipboard()->mimeData())
        insertFromMimeData(data);
}

void EditorInputTextEdit::deleteSelection()
{
    const TextRange selection = selectedRange();
    if (selection.length > 0)
        replaceSelection(selection, QString(), QStringLiteral("Delete"), false);
}

void EditorInputTextEdit::performUndo()
{
    undoStep();
}

void EditorInputTextEdit::performRedo()
{
    redoStep();
}

QString EditorInputTextEdit::normalizedText(const QMimeData *source) const
{
    // Markdown copied from the rich writing view comes back as that Markdown.
    if (const std::optional<QString> markdown = WritingPasteboard::renderedSource(source))
        return withLineFeeds(*markdown);
    if (!source || !source->hasText())
        return {};
    return withLineFeeds(source->text());
}

bool EditorInputTextEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return source && source->hasText();
}

QMimeData *EditorInputTextEdit::createMimeDataFromSelection() const
{
    // Carries just the plain source text, without the document's formatting; the caller takes
    // ownership.
    auto *data = new QMimeData;
    const TextRange selection = selectedRange();
    data->setText(text().mid(selection.location, selection.length));
    return data;
}

void EditorInputTextEdit::insertFromMimeData(const QMimeData *source)
{
    // A read-only view takes no paste of any kind, and pasteOwnKinds() gets the data before it is
    // treated as text.
    if (!isEditable() || pasteOwnKinds(source))
        return;
    const QString pasted = normalizedText(source);
    if (pasted.isEmpty())
        return;
    replaceSelection(selectedRange(), pasted, QStringLiteral("Paste"), false);
}

// MARK: - Drag and drop

void EditorInputTextEdit::dropEvent(QDropEvent *event)
{
    // The drop caret the platform drew goes away.
    QDragLeaveEvent leave;
    EditorTextEdit::dragLeaveEvent(&leave);
    // The position is taken before any change, so it refers to the text as it was when the drop
    // arrived.
    const qsizetype at = cursorForPosition(event->position().toPoint()).position();
    if (dropOwnKinds(event->mimeData(), at)) {
        // Tells continueSelectionDrag(), which may still be waiting in exec(), that the text
        // landed in this view and must not be removed a second time.
        m_droppedHere = true;
        event->acceptProposedAction();
        return;
    }
    const QString dropped = normalizedText(event->mimeData());
    if (dropped.isEmpty() || !isEditable()) {
        event->ignore();
        return;
    }
    // Only a move that began in this view takes its source text along, and that text is the
    // current selection; any other drop is a plain insertion.
    const bool moving = event->source() == this && event->dropAction() == Qt::MoveAction;
    insertDroppedText(dropped, at, moving ? std::optional(selectedRange()) : std::nullopt);
    m_droppedHere = true;
    event->acceptProposedAction();
}

void EditorInputTextEdit::insertDroppedText(const QString &dropped, qsizetype at, std::optional<TextRange> movedFrom)
{
    if (!movedFrom || movedFrom->length == 0) {
        replace({at, 0}, dropped, TextRange{at, dropped.size()}, {}, false);
        return;
    }
    const TextRange from = *movedFrom;
    // Both edges count as inside, since dropping there would leave the text as it is.
    if (at >= from.location && at <= from.end())
        return; // dropped onto itself
    QString moved = text();
    moved.remove(from.location, from.length);
    // Removing the source shifts later positions: text from 2 with length 3 dropped at 8 lands at
    // 5.
    const qsizetype landing = at > from.location ? at - from.length : at;
    moved.insert(landing, dropped);
    // One replacement, one undo step, for the whole move.
    const MinimalEdit::Change change = MinimalEdit::change(text(), moved);
    // A move among equal characters can give the same text again; then only the selection changes,
    // and no replacement is made.
    if (change.isEmpty())
        setSelectedRange({landing, dropped.size()});
    else
        replace(change.range, change.replacement, TextRange{landing, dropped.size()}, {}, false);
}

bool EditorInputTextEdit::beginSelectionDrag(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || event->modifiers() != Qt::NoModifier)
        return false;
    const TextRange selection = selectedRange();
    const qsizetype at = cursorForPosition(event->position().toPoint()).position();
    // A press inside the selection is held back from the base class, which would clear the
    // selection before a drag could start.
    if (selection.length == 0 || at < selection.location || at >= selection.end())
        return false;
    m_dragStart = event->position().toPoint();
    return true;
}

bool EditorInputTextEdit::continueSelectionDrag(QMouseEvent *event)
{
    if (!m_dragStart)
        return false;
    // Still returns true below the drag distance, so the base class does not begin selecting text
    // from a small movement.
    if ((event->position().toPoint() - *m_dragStart).manhattanLength() < QApplication::startDragDistance())
        return true;
    // Cleared before exec(), which blocks in its own event loop until the drag ends; mouse events
    // arriving meanwhile must not start a second drag.
    m_dragStart.reset();
    const TextRange dragged = selectedRange();
    auto *drag = new QDrag(this);
    drag->setMimeData(createMimeDataFromSelection());
    m_droppedHere = false;
    // Qt disposes of the drag object itself once the drag is over. A read-only view offers only a
    // copy, so its text cannot be moved away.
    const Qt::DropAction action =
        drag->exec(isEditable() ? Qt::CopyAction | Qt::MoveAction : Qt::CopyAction, Qt::MoveAction);
    // Moved elsewhere: the dragged text leaves this view (a move inside it was done whole).
    if (action == Qt::MoveAction && !m_droppedHere
        && text().mid(dragged.location, dragged.length).size() == dragged.length)
        replace(dragged, QString(), TextRange{dragged.location, 0}, {}, false);
    return true;
}

bool EditorInputTextEdit::endSelectionDrag(QMouseEvent *event)
{
    if (!m_dragStart)
        return false;
    m_dragStart.reset();
    // The press never became a drag, so it was a click: the caret goes there and the selection
    // kept by the press is dropped.
    setTextCursor(cursorForPosition(event->position().toPoint()));
    return true;
}

void EditorInputTextEdit::mousePressEvent(QMouseEvent *event)
{
    if (beginSelectionDrag(event))
        return;
    EditorTextEdit::mousePressEvent(event);
}

void EditorInputTextEdit::mouseMoveEvent(QMouseEvent *event)
{
    if (continueSelectionDrag(event))
        return;
    EditorTextEdit::mouseMoveEvent(event);
}

void EditorInputTextEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (endSelectionDrag(event))
        return;
    EditorTextEdit::mouseReleaseEvent(event);
}

// MARK: - Input methods

void EditorInputTextEdit::inputMethodEvent(QInputMethodEvent *event)
{
    // Read before anything changes, because both the commit and the selection check below depend
    // on the state before this event.
    const bool composing = hasMarkedText();
    const QString commit = event->commitString();
    std::optional<TextRange> replacement;
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
        const qsizetype caret = selectedRange().location;
        // The replacement is relative to the caret: with the caret at 10, a start of -3 and a
        // length of 3 give positions 7 to 10. Clamping keeps a range that reaches too far inside
        // the text.
        const qsizetype start = std::clamp<qsizetype>(caret + event->replacementStart(), 0, text().size());
        const qsizetype end = std::clamp<qsizetype>(start + event->replacementLength(), start, text().size());
        replacement = TextRange{start, end - start};
    }
    if (!commit.isEmpty()) {
        insertText(commit, replacement, composing);
    } else if (replacement && replacement->length > 0) {
        replace(*replacement, QString(), TextRange{replacement->location, 0}, {}, true);
    }
    // A composition that starts over a selection replaces it, as typing would.
    const QString preedit = event->preeditString();
    if (!preedit.isEmpty() && !composing) {
        // Read again here, since a commit in the same event may already have replaced the
        // selection.
        const TextRange selection = selectedRange();
        if (selection.length > 0)
            replace(selection, QString(), TextRange{selection.location, 0}, {}, true);
    }
    if (preedit != m_markedText) {
        // The composition never enters the document; it lives in this string and is drawn by
        // paintComposition() until it is committed.
        m_markedText = preedit;
        viewport()->update();
        if (onMarkedTextChange)
            onMarkedTextChange();
    }
    // The event is not passed to the base class, which would write into the document itself.
    event->accept();
}

QVariant EditorInputTextEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImCursorRectangle && layoutManager()) {
        const QRectF caret = layoutManager()->caretRect(selectedRange().location);
        const QRectF inViewport = caret.translated(-EditorViewGeometry::scrollOffset(*this));
        // The input method expects widget coordinates: a caret at y 500, scrolled by 450 in a
        // viewport placed at 2, is reported at 52.
        return inViewport.translated(viewport()->pos());
    }
    return EditorTextEdit::inputMethodQuery(query);
}

// MARK: - Painting and the caret

void EditorInputTextEdit::paintEvent(QPaintEvent *event)
{
    // Cleared before the base class paints, because the layout's caret painter sets it during that
    // call if it draws the caret.
    m_caretDrawnByLayout = false;
    EditorTextEdit::paintEvent(event);
    // Opened only after the base class has finished, since a widget can have just one active
    // painter.
    QPainter painter(viewport());
    paintCaretOutsidePlatformPhase(painter);
    paintOverText(painter, QRectF(event->rect()));
    paintComposition(painter);
}

void EditorInputTextEdit::paintComposition(QPainter &painter)
{
    if (m_markedText.isEmpty() || !layoutManager())
        return;
    // The composition stands at the caret, underlined, over the text after it.
    const qsizetype caret = selectedRange().location;
    const QRectF rect = layoutManager()->caretRect(caret).translated(-EditorViewGeometry::scrollOffset(*this));
    // Takes the font of the character before the caret, or of the first one at the start of the
    // text.
    const QFont font = attributes().font(std::max<qsizetype>(caret - 1, 0)).value_or(document()->defaultFont());
    const QFontMetricsF metrics(font);
    const QRectF box(rect.left(), rect.top(), metrics.horizontalAdvance(m_markedText) + 2, rect.height());
    // Filled with the page colour first, so the text underneath does not show through the
    // composition.
    painter.fillRect(box, palette().color(QPalette::Base));
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::Text));
    // Centres the glyphs in the caret's height: top 100, height 30, ascent 14 and descent 4 put
    // the baseline at 120, with 6 left above and below.
    const double baseline = rect.top() + (rect.height() + metrics.ascent() - metrics.descent()) / 2;
    painter.drawText(QPointF(box.left(), baseline), m_markedText);
    painter.drawLine(QPointF(box.left(), baseline + 2), QPointF(box.right(), baseline + 2));
}

void EditorInputTextEdit::setInsertionPointColor(const QColor &colour)
{
    if (colour == m_insertionPointColor)
        return;
    m_insertionPointColor = colour;
    viewport()->update();
}

QColor EditorInputTextEdit::caretPageColour() const
{
    return palette().color(QPalette::Base);
}

EditorCaretBlinker &EditorInputTextEdit::caretBlinker()
{
    if (!m_caretBlinker)
        m_caretBlinker = std::make_unique<EditorCaretBlinker>();
    return *m_caretBlinker;
}

void EditorInputTextEdit::setCaretStyle(const std::optional<EditorCaretStyle::Style> &style)
{
    const bool changed = style != m_caretStyle;
    m_caretStyle = style;
    // A new style pulses from its start.
    if (changed)
        m_caretBlinker.reset();
    // Has to follow the assignment above, because the stored style decides which painter and which
    // width the layout gets.
    installCaretPainter();
    viewport()->update();
}

void EditorInputTextEdit::installCaretPainter()
{
    EditorLayoutManager *layout = layoutManager();
    // The painter is kept by the layout, so it holds a guarded pointer and draws nothing once this
    // view is gone.
    QPointer<EditorInputTextEdit> self(this);
    if (!m_caretStyle) {
        layout->setCursorWidth(1);
        layout->setCaretPainter(
            [self](QPainter &painter, const QRectF &rect, int, const QAbstractTextDocumentLayout::PaintContext &context) {
                if (!self)
                    return;
                painter.fillRect(rect, self->m_insertionPointColor.isValid() ? self->m_insertionPointColor
                                                                             : context.palette.color(QPalette::Text));
            });
        return;
    }
    // The platform redraws a caret's spot as wide as the layout's caret width: widened, a move
    // or a blink leaves no trace of a wide caret.
    const QRectF widened = m_caretStyle->widened(QRectF(0, 0, 1, 1), document()->defaultFont());
    layout->setCursorWidth(int(std::ceil(widened.width())));
    layout->setCaretPainter([self](QPainter &painter, const QRectF &rect, int,
                                   const QAbstractTextDocumentLayout::PaintContext &context) {
        if (!self || !self->m_caretStyle)
            return;
        self->m_caretDrawnByLayout = true;
        const QColor colour = self->m_insertionPointColor.isValid() ? self->m_insertionPointColor
                                                                    : context.palette.color(QPalette::Text);
        // The `true` stands for the phase in which the platform shows its caret;
        // paintCaretOutsidePlatformPhase() passes false for the other, and both share one blinker
        // so the pulse stays continuous.
        const auto [shows, shown] = self->caretBlinker().appearance(self->m_caretStyle->blink, true, colour, self);
        self->m_caretStyle->draw(painter, rect, shown, shows, *self, self->caretPageColour());
    });
}

void EditorInputTextEdit::paintCaretOutsidePlatformPhase(QPainter &painter)
{
    // Only a styled caret of a focused, editable view; the shown phase was the layout's.
    if (!m_caretStyle || m_caretDrawnByLayout || !m_caretBlinker || !hasFocus() || !isEditable() || hasMarkedText())
        return;
    const QColor colour = m_insertionPointColor.isValid() ? m_insertionPointColor : palette().color(QPalette::Text);
    const auto [shows, shown] = m_caretBlinker->appearance(m_caretStyle->blink, false, colour, this);
    if (!shows)
        return;
    const QRectF rect = layoutManager()->caretRect(selectedRange().location);
    if (rect.isNull())
        return;
    // The layout's rectangle is in document coordinates, so the painter is shifted by the scroll
    // offset; it is restored because the overlay and the composition are drawn with it next.
    painter.save();
    painter.translate(-EditorViewGeometry::scrollOffset(*this));
    m_caretStyle->draw(painter, rect, shown, true, *this, caretPageColour());
    painter.restore();
}
