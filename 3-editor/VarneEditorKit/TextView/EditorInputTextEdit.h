#pragma once

#include "VarneEditorKit/TextView/EditorCaretStyle.h"
#include "VarneEditorKit/TextView/EditorTextCommand.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"

#include <QColor>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;
class QPainter;

// An EditorTextEdit whose keys, input-method commits, pastes and drops all take one road: keys
// become EditorTextCommand values and typed text (insertText, doCommand), the edit-menu keys
// become copySelection, cutSelection, pasteFromClipboard and performUndo/Redo, and every change
// they make goes through replace (typing with `join`), which a subclass maps onto its own undo
// history. The input method's composition is drawn at the caret and never enters the text until
// it is committed. The caret is drawn in an EditorCaretStyle when one is set.
class EditorInputTextEdit : public EditorTextEdit
{
    Q_OBJECT

public:
    explicit EditorInputTextEdit(QWidget *parent = nullptr);
    ~EditorInputTextEdit() override;

    bool isEditable() const { return !isReadOnly(); }

    // The key press mapped to a command (Return, Tab, Backspace, arrows, Escape ...), if any.
    static std::optional<EditorTextCommand> command(const QKeyEvent &event);
    // A Return or keypad Enter press with Shift as the only modifier.
    static bool isLineBreak(const QKeyEvent *event);
    // A Return or keypad Enter press with exactly Shift or exactly the Control key (Meta here).
    static bool isTheKey(const QKeyEvent *event);

    // Typed text over `replacementRange` (none: the selection); `markedText` when an input
    // method commits its composition. The plain insertion here; subclasses put rules first.
    virtual void insertText(const QString &text, std::optional<TextRange> replacementRange = std::nullopt,
                            bool markedText = false);
    // A command from a key (`event`) or a menu. The platform's own work here.
    virtual void doCommand(EditorTextCommand command, const QKeyEvent *event = nullptr);
    // The platform's own work for a command: a line feed, a tab, a deletion or a caret move.
    void platformCommand(EditorTextCommand command);
    virtual void deleteBackward();
    virtual void deleteForward();
    virtual void moveLeft();
    virtual void moveRight();

    virtual void copySelection();
    virtual void cutSelection();
    virtual void pasteFromClipboard();
    void deleteSelection();
    virtual void performUndo();
    virtual void performRedo();

    // The input method's composition, drawn at the caret; it never enters the text.
    const QString &markedText() const { return m_markedText; }
    bool hasMarkedText() const { return !m_markedText.isEmpty(); }
    // Told after the composition was set, changed or removed.
    std::function<void()> onMarkedTextChange;

    // What the caret types with, kept by the host's styling (a new paragraph's indent). Typed
    // text is restyled as soon as it is in, so nothing here is written into the store; a text
    // set from outside starts with them.
    TextAttributes typingAttributes;

    // The caret's shape, weight and blink; none draws the plain bar. Setting a different style
    // redraws the view and starts the smooth blink afresh.
    const std::optional<EditorCaretStyle::Style> &caretStyle() const { return m_caretStyle; }
    void setCaretStyle(const std::optional<EditorCaretStyle::Style> &style);
    QColor insertionPointColor() const { return m_insertionPointColor; }
    void setInsertionPointColor(const QColor &colour);
    EditorCaretBlinker &caretBlinker();

protected:
    // A key press before anything else sees it (vim keys); true when taken.
    virtual bool takesKeyFirst(QKeyEvent *) { return false; }
    // Whether the view takes a command key before the menus' shortcuts do.
    virtual bool takesCommandKey(EditorTextCommand command) const
    {
        return command != EditorTextCommand::cancelOperation;
    }
    // Paste's own kinds before plain text (links, files, pictures); true when one acted.
    virtual bool pasteOwnKinds(const QMimeData *) { return false; }
    // A drop's own kinds at `at` before plain text; true when the drop was theirs.
    virtual bool dropOwnKinds(const QMimeData *, qsizetype) { return false; }
    // The colour a block caret shows the character under it in.
    virtual QColor caretPageColour() const;
    // Drawn over the text after the caret, before the composition (viewport coordinates).
    virtual void paintOverText(QPainter &, const QRectF &) {}
    // What typing over, deleting or pasting over a non-empty selection keeps of it, put back after
    // what replaces it (the hidden markers of constructs reaching past the selection); nothing by
    // default. A cut takes the selection whole.
    virtual QString keptOfSelection(TextRange) const { return {}; }
    // Removes what a word (`byWords`) or line deletion key takes.
    virtual void deleteRange(TextRange range, bool byWords);

    // Replaces the selection with `with` as one edit, keeping what keptOfSelection() keeps; the
    // caret goes after `with`.
    bool replaceSelection(TextRange selection, const QString &with, const QString &actionName, bool join);
    void platformDelete(bool backward);
    void platformMove(EditorTextCommand command);
    // Line starts, ends and line selections in a paragraph laid out in pieces; false elsewhere.
    // Whether a move by `lines` (-1 up, 1 down, 0 along the line) is the layout's to make.
    bool movesThroughPieces(const QTextCursor &cursor, int lines) const;
    bool movesInPiecedParagraph(const QKeyEvent &event);
    QString normalizedText(const QMimeData *source) const;
    bool isTextModifyingKey(QKeyEvent *event) const;

    // A press inside the selection may become a drag of it: true when it was taken for that.
    bool beginSelectionDrag(QMouseEvent *event);
    // The drag starts once the pointer moved far enough: true while a drag press is pending.
    bool continueSelectionDrag(QMouseEvent *event);
    // A release that ends a drag press that never moved: the caret goes to the point.
    bool endSelectionDrag(QMouseEvent *event);

    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;
    void dropEvent(QDropEvent *event) override;

private:
    void insertDroppedText(const QString &text, qsizetype at, std::optional<TextRange> movedFrom);
    void installCaretPainter();
    void paintCaretOutsidePlatformPhase(QPainter &painter);
    void paintComposition(QPainter &painter);

    QString m_markedText;
    std::optional<EditorCaretStyle::Style> m_caretStyle;
    QColor m_insertionPointColor;
    std::unique_ptr<EditorCaretBlinker> m_caretBlinker;
    // The layout drew the caret in this paint (the platform's blink is in its shown phase).
    bool m_caretDrawnByLayout = false;
    bool m_droppedHere = false;
    // A press inside the selection that may become a drag of it.
    std::optional<QPoint> m_dragStart;
};
