#pragma once

#include "VarneEditorKit/Attributes/AttributeStore.h"

#include "VarneCore/Editing/MinimalEdit.h"

#include "Platform/TextRange.h"

#include <QString>
#include <QTextEdit>

#include <deque>
#include <optional>
#include <vector>

class EditorLayoutManager;

// A QTextEdit drawn by the EditorLayoutManager: its document holds the plain text (line feeds
// only, default formats only) and an AttributeStore beside it holds the styling, kept the same
// length as the text through every edit. Every change, whoever asks for it (keys, paste, drop,
// rules, menus, find, vim, pictures), enters through replace and reaches the document through
// replaceCharacters, one undo step per call, with the should-change / did-change protocol.
// The document is the text edit's own for life: do not give it another (setDocument).
class EditorTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit EditorTextEdit(QWidget *parent = nullptr);
    ~EditorTextEdit() override;

    EditorLayoutManager *layoutManager() const { return m_layout; }
    AttributeStore &attributes() { return m_store; }
    const AttributeStore &attributes() const { return m_store; }

    // The document's text, line ends as line feeds.
    const QString &text() const { return m_text; }
    // Replaces the whole text without an undo step (opening a document); the store is reset to
    // `base` over the new text.
    void setText(const QString &text, const TextAttributes &base = {});

    // The one entry for an edit: replaces `range` by `replacement` (its line ends become line
    // feeds), then selects `selection` (by default the caret after the replacement). `join` lets
    // it ride in the latest undo step (a typing run) where the view's history allows; otherwise
    // it is a step of its own named `actionName`. False, with text and selection untouched, when
    // refused. A view with rules of its own (a guard, its own undo history) overrides it and ends
    // in replaceCharacters.
    virtual bool replace(TextRange range, const QString &replacement, std::optional<TextRange> selection = {},
                         const QString &actionName = {}, bool join = false);

    // Scrolls the caret into view (standing in for the text control's own): in a paragraph laid
    // out in pieces it is found by the editor's layout, where the control would ask the
    // paragraph's own text layout, which analyses the whole paragraph after every edit.
    void ensureCursorVisible();

    // Undo and redo of one step that put the selection back: after undo, where it was before the
    // step's first change; after redo, where the step's last change left it.
    void undoStep();
    void redoStep();

    // Every change of the text counts one revision. The stretch the changes since `revision`
    // replaced, joined: none when that revision is too old to know (the caller compares texts).
    struct TextChange {
        qsizetype location = 0;
        qsizetype oldLength = 0;
        qsizetype newLength = 0;
    };
    quint64 revision() const { return m_revision; }
    std::optional<TextChange> changeSince(quint64 revision) const;

    TextRange selectedRange() const;
    void setSelectedRange(TextRange range);
    // The selection as it stands once the edit under way is in (the selection itself outside an
    // edit): what is styled during an edit is styled for where the caret lands.
    TextRange landingSelection() const { return m_landing.value_or(selectedRange()); }

    // Whether the line of `location` lies inside a fence opened above it. A subclass that follows
    // its fences through edits answers without reading the text from its start.
    virtual bool isInsideFence(qsizetype location) const;

    // The document holds line feeds only: other line ends in text that arrives (CR LF, CR, the
    // paragraph separator, which the document would turn into block breaks of its own) become
    // line feeds.
    static QString withLineFeeds(QString text);

    // Names of the steps undo and redo would take; empty for steps that had none.
    QString undoActionName() const;
    QString redoActionName() const;

signals:
    // After every change of the text, whoever made it: `range` holds the new characters.
    void textDidChange(TextRange range, qsizetype lengthDelta);
    // After every change of the attribute store, as the store reports it (`range` in the text
    // after the change).
    void attributesDidChange(TextRange range, qsizetype lengthDelta);
    // An undo is about to take back the step named `actionName`, whose text is still shown.
    void aboutToUndo(const QString &actionName);

protected:
    // The one primitive under replace: the document edit, as a step of its own named
    // `actionName` or, with `join`, inside the latest step when there is one to join and nothing
    // to redo. Answers false, and changes nothing, when the range lies outside the text or
    // shouldChangeText refuses.
    bool replaceCharacters(TextRange range, const QString &replacement, std::optional<TextRange> selection = {},
                           const QString &actionName = {}, bool join = false);
    // Changes at separate places (in the text before any of them, in order, not overlapping) as
    // one undo step named `actionName`: each is its own document edit, so what follows the text
    // takes in the places that changed rather than the whole stretch between them. False, with
    // nothing changed, when shouldChangeText refuses one.
    bool replaceCharacters(const std::vector<MinimalEdit::Change> &changes, TextRange selection,
                           const QString &actionName);
    // Asked before replaceCharacters edits; false cancels the edit.
    virtual bool shouldChangeText(TextRange range, const QString &replacement);
    // Told after replaceCharacters edited, before the selection is set.
    virtual void didChangeText(TextRange range, qsizetype lengthDelta, const QString &actionName);
    // The selection now is where the latest step leaves it: a caret move that belongs to the
    // step's keystrokes (stepping over a closing mark), so redo puts the caret there too.
    void keepSelectionInStep();
    void showEvent(QShowEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void showPiecedCaret();
    void showCaret(const QRectF &rect);
    void redrawPiecedCaret();
    void redrawPiecedCaretNow();
    void redrawSelectionEnds();
    // The caret shown again after a blink kept here hid it (a move, an edit, focus).
    void showBlinkedCaret();

private:
    // Whether the timer is the text control's caret blink while the caret is in a paragraph laid
    // out in pieces.
    bool isPiecedBlink(int timerId) const;
    // An edit's replacement with CR LF and CR as line feeds, and the selection after it moved by
    // what the replacement lost. A paragraph separator stays: an edit computed from the text (a
    // rule, an outside change, a step back) keeps the text's own characters; what arrives from the
    // writer went through withLineFeeds already.
    static std::pair<QString, TextRange> withLineFeeds(TextRange range, const QString &replacement,
                                                       TextRange selection, qsizetype textLength);
    void documentContentsChanged(int from, int charsRemoved, int charsAdded);
    void undoCommandAdded();
    void applyToText(TextRange range, QStringView inserted);
    void noteEdit(TextRange range, qsizetype added, qsizetype delta);
    bool edit(TextRange range, const QString &replacement, std::optional<TextRange> selection,
              const QString &actionName, bool joinStep);

    // A change as the text took it: `before` at `location` became `after`.
    struct ExactChange {
        qsizetype location = 0;
        QString before;
        QString after;
    };
    struct Step {
        int state = 0; // the document's undo count after the step
        QString name;
        TextRange selectionBefore;
        TextRange selectionAfter;
        // What the step changed, character for character, so undo and redo put back exactly that
        // (the document reads every block break back as a line feed); none when too long to keep.
        std::optional<ExactChange> change;
        bool tooLong = false;
        // Undone and redone together with the step before it: a later change of one command.
        bool withPrevious = false;
    };
    void noteStepChange(TextRange range, QStringView inserted);

    EditorLayoutManager *m_layout = nullptr;
    std::optional<QRectF> m_piecedCaret; // where the caret was last asked to be drawn in a long paragraph
    bool m_redrawingCaret = false;
    TextRange m_paintedSelection; // the selection last drawn, whose end lines redrawSelectionEnds redraws
    QObject *m_control = nullptr;   // the text control, whose blink is kept here in such paragraphs
    bool m_caretBlinkedOut = false; // that blink's hidden phase
    AttributeStore m_store;
    QString m_text;
    const QString *m_settingText = nullptr; // inside setText: the text the document takes as it is
    double m_heightMoved = 0; // what moves of heights above the view left over after whole pixels
    // The text as it was before the last edit, and that edit, to be edited in place next time
    // instead of copying a text others still share.
    struct SpareEdit {
        TextRange range;
        QString inserted;
    };
    QString m_spare;
    std::optional<SpareEdit> m_spareEdit;
    // Undo steps as the document counts them after each step was added, with their names and
    // selections; the entries past the current count are the steps redo would take.
    QList<Step> m_steps;
    std::optional<QString> m_pendingActionName;
    // Inside an edit: the selection before it and whether it joins the latest step.
    std::optional<TextRange> m_pendingSelectionBefore;
    // Inside an edit (or the changes of one command): where its selection lands.
    std::optional<TextRange> m_landing;
    // Inside an edit of the editor's own: what it replaces, so a report of the document that
    // covers more is not guessed from characters that read back alike (every block break reads
    // as a line feed).
    struct PendingEdit
    {
        TextRange range;
        const QString *replacement = nullptr;
    };
    std::optional<PendingEdit> m_pendingEdit;
    bool m_joiningStep = false;
    bool m_groupingStep = false; // the edit is a later change of the step before it
    // Inside undoStep or redoStep (whether the step's change is known or not), and the change the
    // document is about to report.
    bool m_undoing = false;
    std::optional<ExactChange> m_expectedChange;
    // Whether the latest step takes the changes the document reports (none undone since it began).
    bool m_stepTakesChanges = false;
    quint64 m_revision = 0;
    std::deque<TextChange> m_changes; // the latest, the last for m_revision
    // Stretches recent edits removed that held block-breaking characters other than a line feed.
    struct RemovedBreaks
    {
        qsizetype location = 0;
        QString text;
    };
    std::deque<RemovedBreaks> m_removedBreaks;
};
