#pragma once

#include "VarneEditorKit/EditorTextEdit.h"

#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>

class WritingUndoManager;

// The text view of a MarkdownWritingView: an EditorTextEdit whose typing, deleting, pasting and
// undo all go through the one replace road, with an undo history of handlers (its own, or one a
// host shares) in place of the document's.
class WritingTextView : public EditorTextEdit
{
    Q_OBJECT

public:
    explicit WritingTextView(QWidget *parent = nullptr);
    ~WritingTextView() override;

    // Editing commands the keys send; the delegate may take one over.
    enum class Command { insertNewline, insertLineBreak, deleteBackward, deleteForward };
    // Asked before the view does a command's own work (the key event that sent it, if any); true:
    // handled.
    std::function<bool(Command, const QKeyEvent *)> doCommand;
    // The command's own work.
    void performCommand(Command command);

    // Asked before every change (display range, replacement); false refuses it.
    std::function<bool(TextRange, const QString &)> shouldChange;
    // Told after every change: the range holds the new characters.
    std::function<void(TextRange, qsizetype)> didChange;
    std::function<void()> onMarkedTextChange;
    // A double click on a character (index, viewport point); true: handled.
    std::function<bool(qsizetype, QPointF)> onDoubleClickCharacter;

    // Display location → spoken description of the object drawn there.
    QHash<qsizetype, QString> richObjectAccessibilityLabels;

    // The history this view records its steps in; none gives back its own.
    WritingUndoManager *undoManager() const;
    void setUndoManager(WritingUndoManager *manager);
    // The next change starts a step of its own instead of joining the typing before it.
    void breakUndoCoalescing() { m_breakCoalescing = true; }
    // Forgets this view's steps only.
    void removeOwnUndoSteps();

    // Takes the last change out of the history (its text was already put back by other means).
    void forgetLastChange();

    // A change through the replace road as one undo step named `actionName`.
    bool apply(TextRange range, const QString &replacement, std::optional<TextRange> selection = {},
               const QString &actionName = {}, bool breakCoalescing = true);

    bool hasMarkedText() const { return !m_markedText.isEmpty(); }

protected:
    bool shouldChangeText(TextRange range, const QString &replacement) override;
    void didChangeText(TextRange range, qsizetype lengthDelta, const QString &actionName) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    struct Run {
        qsizetype location = 0;
        QString oldText;
        QString newText;
    };
    void registerRun(const std::shared_ptr<Run> &run, const QString &actionName);
    void replaceSelection(const QString &text, const QString &actionName = {});

    WritingUndoManager *m_ownUndo = nullptr;
    QPointer<WritingUndoManager> m_undo;
    QString m_pendingOld;
    std::shared_ptr<Run> m_run; // the typing the last step holds
    // The last change: the run it went into, and how long that run's text was before when it
    // joined one (−1: it registered a step of its own).
    std::shared_ptr<Run> m_lastRun;
    qsizetype m_lastJoinedFrom = -1;
    bool m_breakCoalescing = true;
    QString m_markedText;
};
