/*
 * Turns keys, input method commits and commands into calls of apply, and records what each change
 * replaced as undo steps. shouldChangeText has to run before the text changes, because it saves
 * the old characters that didChangeText then puts into a Run. Typing that carries straight on
 * extends the current Run; other changes register a new one. Undo handlers restore text through
 * the same replacement call, so replaying a step registers its counterpart. m_breakCoalescing,
 * m_run and the tag of the top step decide together whether a change may join.
 */
#include "WritingTextView.h"

#include "VarneEditorKit/WritingUndoManager.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTextDocument>

WritingTextView::WritingTextView(QWidget *parent) : EditorTextEdit(parent)
{
    m_ownUndo = new WritingUndoManager(this);
    m_undo = m_ownUndo;
    // With the document's history left on, each change would be recorded twice.
    document()->setUndoRedoEnabled(false);
    setAcceptRichText(false);
    // Pointer moves without a button reach the view for link and footnote hovers.
    viewport()->setMouseTracking(true);
    installCaretRules();
}

WritingTextView::~WritingTextView()
{
    // A shared history must not keep handlers that reach into this view.
    if (m_undo && m_undo != m_ownUndo)
        m_undo->removeAllActions(this);
}

WritingUndoManager *WritingTextView::undoManager() const
{
    // The pointer clears itself when a shared history is destroyed, and the view then falls back
    // on its own.
    return m_undo ? m_undo.data() : m_ownUndo;
}

void WritingTextView::setUndoManager(WritingUndoManager *manager)
{
    if (m_undo && m_undo != m_ownUndo)
        m_undo->removeAllActions(this);
    m_undo = manager ? manager : m_ownUndo;
    // Typing must not join a run whose step lies in the history just left.
    m_run.reset();
    m_lastRun.reset();
}

void WritingTextView::removeOwnUndoSteps()
{
    undoManager()->removeAllActions(this);
    m_run.reset();
    m_lastRun.reset();
}

void WritingTextView::forgetLastChange()
{
    if (!m_lastRun)
        return;
    // The undo handler shares the run, so cutting "abc" back to 2 characters is enough to make it
    // remove "ab" only.
    if (m_lastJoinedFrom >= 0)
        m_lastRun->newText.truncate(m_lastJoinedFrom);
    else
        undoManager()->removeLastStep(this);
    m_lastRun.reset();
    m_lastJoinedFrom = -1;
    m_run.reset();
    m_breakCoalescing = true;
}

bool WritingTextView::apply(TextRange range, const QString &replacement, std::optional<TextRange> selection,
                            const QString &actionName, bool breakCoalescing)
{
    if (breakCoalescing)
        breakUndoCoalescing();
    QString characters = replacement;
    // The selection is counted in the replacement as given, so it is converted along with the
    // characters.
    if (selection)
        std::tie(characters, *selection) = withLineFeeds(range, replacement, *selection, text().size());
    else
        characters = withLineFeeds(replacement);
    const bool applied = replaceCharacters(range, characters, selection, actionName);
    if (applied && !actionName.isEmpty())
        undoManager()->setActionName(actionName);
    return applied;
}

bool WritingTextView::shouldChangeText(TextRange range, const QString &replacement)
{
    if (shouldChange && !shouldChange(range, replacement))
        return false;
    // The change reports only its new range, so the old text has to be kept now.
    m_pendingOld = text().mid(range.location, range.length);
    return true;
}

void WritingTextView::didChangeText(TextRange range, qsizetype lengthDelta, const QString &actionName)
{
    WritingUndoManager *undo = undoManager();
    const QString inserted = text().mid(range.location, range.length);
    const bool replaying = undo->isUndoing() || undo->isRedoing();
    // Typing straight on from the last step joins it.
    const bool joins = !replaying && !m_breakCoalescing && m_run && undo->topUndoTag() == m_run.get()
        && m_pendingOld.isEmpty() && !inserted.contains(u'\n') && actionName.isEmpty()
        && range.location == m_run->location + m_run->newText.size();
    if (joins) {
        // After "a" at 10, a "b" at 11 fits 10 + 1 and makes the run "ab"; the step already
        // registered then removes both.
        m_lastJoinedFrom = m_run->newText.size();
        m_lastRun = m_run;
        m_run->newText += inserted;
    } else {
        auto run = std::make_shared<Run>(Run{range.location, m_pendingOld, inserted});
        registerRun(run, actionName);
        // A replayed change is never joined: typing after an undo starts its own step.
        m_run = replaying ? nullptr : run;
        m_lastJoinedFrom = -1;
        m_lastRun = run;
    }
    // A deletion or a line feed closes the run, so the next typing is undone apart from it.
    m_breakCoalescing = inserted.isEmpty() || inserted.contains(u'\n');
    m_pendingOld.clear();
    // Called last, so a handler that calls forgetLastChange finds this change already recorded.
    if (didChange)
        didChange(range, lengthDelta);
}

void WritingTextView::registerRun(const std::shared_ptr<Run> &run, const QString &actionName)
{
    WritingUndoManager *undo = undoManager();
    QPointer<WritingTextView> self(this);
    // The run is read when the step is undone, so text joined later is included; the guard covers
    // a history that outlives the view.
    undo->registerUndo(this, [self, run] {
        if (!self)
            return;
        const TextRange selection{run->location, run->oldText.size()};
        self->replaceCharacters({run->location, run->newText.size()}, run->oldText, selection);
    });
    if (!actionName.isEmpty())
        undo->setActionName(actionName);
    // The tag is the run's address, valid as an identity because the handler keeps the run alive.
    if (!undo->isUndoing() && !undo->isRedoing())
        undo->setTopUndoTag(run.get());
}

void WritingTextView::replaceSelection(const QString &replacement, const QString &actionName)
{
    const TextRange selection = selectedRange();
    // A named change stands as its own step, while unnamed typing may join the one before.
    apply(selection, replacement, TextRange{selection.location + replacement.size(), 0}, actionName,
          !actionName.isEmpty());
}

void WritingTextView::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    if (completionKey(event))
        return;
    WritingUndoManager *undo = undoManager();
    if (event->matches(QKeySequence::Undo)) {
        breakUndoCoalescing();
        undo->undo();
        return;
    }
    if (event->matches(QKeySequence::Redo)) {
        breakUndoCoalescing();
        undo->redo();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        pasteFromClipboard();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        cutSelection();
        return;
    }
    // Copying comes ahead of the read-only test, so it works in a view that refuses typing.
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (isReadOnly()) {
        EditorTextEdit::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    // Dropping the keypad flag lets Ctrl+Enter on the keypad compare equal to plain Control.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Deletions by word or of a selection are not offered to the delegate; they run straight on
    // below.
    std::optional<Command> sent;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        sent = modifiers == Qt::ControlModifier ? Command::insertLineBreak : Command::insertNewline;
    else if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && !(modifiers & Qt::ControlModifier)
             && !textCursor().hasSelection())
        sent = key == Qt::Key_Backspace ? Command::deleteBackward : Command::deleteForward;
    if (sent && doCommand && doCommand(*sent, event))
        return;
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        QTextCursor cursor = textCursor();
        if (!cursor.hasSelection()) {
            const bool word = event->modifiers() & Qt::ControlModifier;
            cursor.movePosition(key == Qt::Key_Backspace ? (word ? QTextCursor::PreviousWord
                                                                 : QTextCursor::PreviousCharacter)
                                                         : (word ? QTextCursor::NextWord : QTextCursor::NextCharacter),
                                QTextCursor::KeepAnchor);
        }
        const TextRange range{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
        // At the edge of the text the cursor cannot move, so the range is empty and no step is
        // recorded.
        if (range.length > 0)
            apply(range, QString(), TextRange{range.location, 0}, {}, true);
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        replaceSelection(QStringLiteral("\n"));
        return;
    }
    if (key == Qt::Key_Tab && event->modifiers() == Qt::NoModifier) {
        replaceSelection(QStringLiteral("\t"));
        return;
    }
    const QString typed = event->text();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (!command && !typed.isEmpty() && typed.at(0).isPrint()) {
        replaceSelection(typed);
        return;
    }
    // Moving and selecting only: nothing else reaches the document around the replace road.
    const QKeySequence::StandardKey edits[] = {QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
                                               QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine};
    for (QKeySequence::StandardKey edit : edits) {
        if (event->matches(edit))
            return;
    }
    // Control characters such as Escape's stop here, while arrow keys, which carry no text, go on
    // to move the caret.
    if (!typed.isEmpty() && !command)
        return;
    EditorTextEdit::keyPressEvent(event);
}

void WritingTextView::performCommand(Command command)
{
    // This does not ask doCommand again, so a delegate can call it from its own handler without
    // looping.
    if (isReadOnly())
        return;
    switch (command) {
    case Command::insertNewline:
    case Command::insertLineBreak:
        replaceSelection(QStringLiteral("\n"));
        return;
    case Command::deleteBackward:
    case Command::deleteForward: {
        QTextCursor cursor = textCursor();
        if (!cursor.hasSelection())
            cursor.movePosition(command == Command::deleteBackward ? QTextCursor::PreviousCharacter
                                                                   : QTextCursor::NextCharacter,
                                QTextCursor::KeepAnchor);
        const TextRange range{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
        if (range.length > 0)
            apply(range, QString(), TextRange{range.location, 0}, {}, true);
        return;
    }
    }
}

void WritingTextView::inputMethodEvent(QInputMethodEvent *event)
{
    const QString commit = event->commitString();
    if (!commit.isEmpty() && !isReadOnly())
        replaceSelection(commit);
    // Unfinished composition is kept beside the document, so it reaches neither shouldChange nor
    // the undo history; the comparison also catches its end, when the text turns empty.
    if (event->preeditString() != m_markedText) {
        m_markedText = event->preeditString();
        if (onMarkedTextChange)
            onMarkedTextChange();
        viewport()->update();
    }
    event->accept();
}
