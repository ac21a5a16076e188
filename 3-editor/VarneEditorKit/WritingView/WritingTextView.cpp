/*
 * Records the view's edits as undoable runs and keeps a delegate informed. shouldChangeText saves
 * the old text and selection before an edit, and didChangeText afterwards makes a Run of them or
 * extends the last one. Undoing a run performs the opposite edit through the same two methods,
 * which registers the mirror step. m_run is the run that typing may still extend, while m_lastRun
 * is the one recorded last, whose selection can still be corrected.
 */
#include "VarneEditorKit/WritingView/WritingTextView.h"


#include "VarneEditorKit/WritingView/WritingUndoManager.h"

#include <QMouseEvent>
#include <QTextDocument>

WritingTextView::WritingTextView(QWidget *parent) : EditorInputTextEdit(parent)
{
    m_ownUndo = new WritingUndoManager(this);
    m_undo = m_ownUndo;
    // Undo steps are kept in the undo manager, so the document must not record the same edits in a
    // history of its own.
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

// Falls back to the view's own history when m_undo is null, so callers need no check.
WritingUndoManager *WritingTextView::undoManager() const
{
    return m_undo ? m_undo.data() : m_ownUndo;
}

// Null returns to the view's own history. The view's steps are taken out of a shared history it
// leaves, and the runs are dropped because they belong to the old manager.
void WritingTextView::setUndoManager(WritingUndoManager *manager)
{
    if (m_undo && m_undo != m_ownUndo)
        m_undo->removeAllActions(this);
    m_undo = manager ? manager : m_ownUndo;
    m_run.reset();
    m_lastRun.reset();
}

void WritingTextView::removeOwnUndoSteps()
{
    undoManager()->removeAllActions(this);
    m_run.reset();
    m_lastRun.reset();
}

// Takes the last change out of the history without touching the text. If "d" had joined "abc", the
// run is cut back to 3 characters and its step stays; otherwise the whole step goes. A second call
// in a row does nothing.
void WritingTextView::forgetLastChange()
{
    if (!m_lastRun)
        return;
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
    if (!EditorTextEdit::replace(range, replacement, selection, actionName))
        return false;
    if (!actionName.isEmpty())
        undoManager()->setActionName(actionName);
    // didChangeText assumes the caret ends after the inserted text. The selection actually in
    // place now is stored instead, so that redo restores it.
    if (m_lastRun && m_records)
        m_lastRun->selectionAfter = selectedRange();
    const WritingUndoManager *undo = undoManager();
    if (m_delegate && !undo->isUndoing() && !undo->isRedoing())
        m_delegate->changeApplied();
    return true;
}

// Changes the text without recording a step; the delegate still hears of it through didChangeText.
// The previous flag is put back, rather than true, so nested calls keep recording off.
void WritingTextView::replaceShown(TextRange range, const QString &replacement, TextRange selection)
{
    const bool records = std::exchange(m_records, false);
    replaceCharacters(range, replacement, selection);
    m_records = records;
    // Typing after it starts a step of its own: the last run's text is no longer what is shown.
    m_run.reset();
    m_breakCoalescing = true;
}

bool WritingTextView::shouldChangeText(TextRange range, const QString &replacement)
{
    // Nothing edits a view that is not editable; its history may still be walked.
    const WritingUndoManager *undo = undoManager();
    if (isReadOnly() && !undo->isUndoing() && !undo->isRedoing())
        return false;
    if (m_delegate && !m_delegate->shouldChange(range, replacement))
        return false;
    // The old text must be read now, as it is gone by the time didChangeText runs. In a replay the
    // run's own selection is used, because the current one may have moved since.
    m_pendingOld = text().mid(range.location, range.length);
    m_pendingSelection = m_replaySelection.value_or(selectedRange());
    return true;
}

void WritingTextView::didChangeText(TextRange range, qsizetype lengthDelta, const QString &actionName)
{
    WritingUndoManager *undo = undoManager();
    const QString inserted = text().mid(range.location, range.length);
    if (!m_records) {
        m_pendingOld.clear();
        if (m_delegate)
            m_delegate->didChange(range, lengthDelta);
        return;
    }
    const bool replaying = undo->isUndoing() || undo->isRedoing();
    // Typing straight on from the last step joins it.
    const bool joins = !replaying && !m_breakCoalescing && m_run && undo->topUndoTag() == m_run.get()
        && m_pendingOld.isEmpty() && !inserted.contains(u'\n') && actionName.isEmpty()
        && range.location == m_run->location + m_run->newText.size();
    // A run at 10 holding "ab" takes a "c" typed at 12 and becomes "abc", undone in one go. The
    // tag test stops this once another step lies on top, such as one from a view sharing the
    // history.
    if (joins) {
        m_lastJoinedFrom = m_run->newText.size();
        m_lastRun = m_run;
        // The undo handler holds this same run, so longer text here widens what undo removes, with
        // no new step.
        m_run->newText += inserted;
    } else {
        auto run = std::make_shared<Run>(Run{range.location, m_pendingOld, inserted, m_pendingSelection,
                                             TextRange{range.end(), 0}});
        registerRun(run, actionName);
        m_run = replaying ? nullptr : run;
        m_lastJoinedFrom = -1;
        m_lastRun = run;
    }
    // A deletion or a line break ends the step, so typing after it starts a new one.
    m_breakCoalescing = inserted.isEmpty() || inserted.contains(u'\n');
    m_pendingOld.clear();
    if (m_delegate)
        m_delegate->didChange(range, lengthDelta);
}

// Registers a handler that swaps the new text back for the old: a run at 5 that put "new!" over
// "old" replaces {5, 4} with "old". The length is read when the handler runs, so text that joined
// later is covered.
void WritingTextView::registerRun(const std::shared_ptr<Run> &run, const QString &actionName)
{
    WritingUndoManager *undo = undoManager();
    QPointer<WritingTextView> self(this);
    undo->registerUndo(this, [self, run] {
        if (!self)
            return;
        // The mirror step goes from the selection after this run back to the one before it.
        self->m_replaySelection = run->selectionAfter;
        const bool replayed =
            self->replaceCharacters({run->location, run->newText.size()}, run->oldText, run->selectionBefore);
        // Cleared even when the replay was refused, or the next ordinary edit would record a stale
        // selection.
        self->m_replaySelection.reset();
        if (replayed && self->m_lastRun)
            self->m_lastRun->selectionAfter = run->selectionBefore;
    });
    if (!actionName.isEmpty())
        undo->setActionName(actionName);
    // Only fresh steps get the tag that didChangeText looks for when joining; replayed ones are
    // not extended.
    if (!undo->isUndoing() && !undo->isRedoing())
        undo->setTopUndoTag(run.get());
}

void WritingTextView::replaceSelection(const QString &replacement, const QString &actionName)
{
    const TextRange selection = selectedRange();
    // A named action starts a step of its own, while an unnamed one may join the typing before it.
    apply(selection, replacement, TextRange{selection.location + replacement.size(), 0}, actionName,
          !actionName.isEmpty());
}

bool WritingTextView::replace(TextRange range, const QString &replacement, std::optional<TextRange> selection,
                              const QString &actionName, bool join)
{
    // A name overrules join, since a joined run could not carry a name of its own.
    return apply(range, replacement, selection, actionName, !join || !actionName.isEmpty());
}

// The delegate has the first say, then the step past a hidden line break, and the base class
// handles what is left.
void WritingTextView::doCommand(Command command, const QKeyEvent *event)
{
    if (m_delegate && m_delegate->doCommand(command, event))
        return;
    if (command == Command::moveRight && movesPastHiddenLineBreak())
        return;
    EditorInputTextEdit::doCommand(command, event);
}

void WritingTextView::performUndo()
{
    breakUndoCoalescing();
    undoManager()->undo();
}

void WritingTextView::performRedo()
{
    breakUndoCoalescing();
    undoManager()->redo();
}

bool WritingTextView::takesKeyFirst(QKeyEvent *event)
{
    return completionKey(event);
}

bool WritingTextView::takesCommandKey(Command command) const
{
    // Escape is the window's unless it closes the completion list.
    return command != Command::cancelOperation || completionPopup();
}
