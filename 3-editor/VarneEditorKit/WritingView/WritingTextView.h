#pragma once

#include "VarneEditorKit/Spelling/SystemWordList.h"

#include "VarneEditorKit/TextView/EditorInputTextEdit.h"
#include "VarneEditorKit/WritingView/WritingDisplayProjection.h"
#include "VarneEditorKit/TextView/WritingPasteboard.h"

#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QUrl>

#include <functional>
#include <memory>

class WritingCompletionPopup;
class QContextMenuEvent;
class QMenu;
class WritingUndoManager;

// The text view of a MarkdownWritingView: the kit's key, input-method, paste and drop road
// (EditorInputTextEdit) over an undo history of handlers (its own, or one a host shares) in
// place of the document's.
class WritingTextView : public EditorInputTextEdit
{
    Q_OBJECT

public:
    explicit WritingTextView(QWidget *parent = nullptr);
    ~WritingTextView() override;

    using Command = EditorTextCommand;
    // The mention at a text offset: its range and address.
    struct Mention {
        TextRange range;
        QUrl url;
    };

    // What the view's host answers and is told, one object for all of it; each answer it does
    // not give is the view's own behaviour. Points are in viewport coordinates.
    class Delegate
    {
    public:
        virtual ~Delegate() = default;

        // Asked before the view does a command's own work (the key event that sent it, if any);
        // true: handled.
        virtual bool doCommand(Command, const QKeyEvent *) { return false; }
        // Asked before every change (display range, replacement); false refuses it.
        virtual bool shouldChange(TextRange, const QString &) { return true; }
        // Told after every change: the range holds the new characters.
        virtual void didChange(TextRange, qsizetype) {}
        // Told after a change the writer or an edit made is in and its selection set (not after
        // undo and redo).
        virtual void changeApplied() {}

        // Fills the context menu of a right click (the menu is new for each click).
        virtual void fillContextMenu(QMenu *, QContextMenuEvent *) {}
        // The Markdown a display range stands for, when the host keeps one.
        virtual std::optional<QString> markdownForCopy(TextRange) { return std::nullopt; }
        // Removes a selection that stands for more Markdown than it shows; true: removed.
        virtual bool cutRichSelection(TextRange) { return false; }
        // Offered pasted text first; true: the host inserted it.
        virtual bool pastePlainText(const QString &) { return false; }
        // The list offered for the partial word over `partial` (the view's own words are
        // `words`); `selectedIndex` is the one to preselect, -1 for none.
        virtual QStringList completions(const QStringList &words, TextRange, int *) const { return words; }

        // Whether the host is told where the pointer rests on links and mentions; then it is told
        // after the pointer rested on one (its address, its whole drawn frame, the offset under
        // the pointer), and (none, empty rectangle, 0) when the hover ends.
        virtual bool followsLinkHover() const { return false; }
        virtual void linkHovered(const std::optional<QUrl> &, const QRectF &, qsizetype) {}
        // The same for footnote references: (label, frame), and (none, empty rectangle) at the end.
        virtual bool followsFootnoteHover() const { return false; }
        virtual void footnoteHovered(const std::optional<QString> &, const QRectF &) {}
        // Clicks offered before the view's own handling; true: consumed.
        virtual bool taskClicked(qsizetype) { return false; }
        virtual bool footnoteClicked(const QString &) { return false; }
        virtual bool footnoteNoteClicked(const QString &) { return false; }
        // A double click on a character (index, point).
        virtual bool characterDoubleClicked(qsizetype, QPointF) { return false; }
        // A Ctrl-click on a link or mention; true: followed.
        virtual bool followLink(const QUrl &) { return false; }
        // A plain click on a link (the link attribute's value); true: handled.
        virtual bool linkClicked(const QVariant &) { return false; }
        // The mention at a text offset, if any.
        virtual std::optional<Mention> mentionAt(qsizetype) { return std::nullopt; }
    };
    // The host, set once it is made; none: the view answers everything itself.
    void setDelegate(Delegate *delegate) { m_delegate = delegate; }
    Delegate *delegate() const { return m_delegate; }

    void doCommand(Command command, const QKeyEvent *event = nullptr) override;

    // The edit menu of a right click, every item on the change road; the caller owns it.
    QMenu *makeContextMenu();

    // Display location → spoken description of the object drawn there.
    QHash<qsizetype, QString> richObjectAccessibilityLabels;

    // The clipboard type under which copy and cut put the Markdown source.
    static inline const QString &renderedSourcePasteboardType = WritingPasteboard::renderedSourceType;
    // Plain-text paste is shaped into paragraphs where the caret writes paragraphs.
    bool pastesParagraphs = false;

    // The readable form of a range of the text (hidden markers out, drawn glyphs written out).
    WritingDisplayProjection::Projection displayProjection(TextRange range) const;
    // The edit menu's cut (copy and paste are the road's own, with this view's clipboard data):
    // a selection that stands for more Markdown than it shows is the host's to remove.
    void cutSelection() override;

    // The history this view records its steps in; none gives back its own.
    WritingUndoManager *undoManager() const;
    void setUndoManager(WritingUndoManager *manager);
    // The next change starts a step of its own instead of joining the typing before it.
    void breakUndoCoalescing() { m_breakCoalescing = true; }
    // Forgets this view's steps only.
    void removeOwnUndoSteps();

    // Takes the last change out of the history (its text was already put back by other means).
    void forgetLastChange();

    // A change of what is shown that leaves the document as it is (the host's objects appearing):
    // no undo step of its own, the host records how to show the text before it.
    void replaceShown(TextRange range, const QString &replacement, TextRange selection);

    // The edit entry: a change with `join` (typing) may join the typing run's step; any other is
    // a step of its own named `actionName` in this view's undo history.
    bool replace(TextRange range, const QString &replacement, std::optional<TextRange> selection = {},
                 const QString &actionName = {}, bool join = false) override;
    // The same, with a step of its own unless `breakCoalescing` is false.
    bool apply(TextRange range, const QString &replacement, std::optional<TextRange> selection = {},
               const QString &actionName = {}, bool breakCoalescing = true);

    void performUndo() override;
    void performRedo() override;

    // MARK: Pointer: links, mentions, footnotes, task boxes (points in viewport coordinates)


    std::optional<QUrl> link(QPointF point) const;
    std::optional<QString> footnoteLabel(QPointF point) const;
    std::optional<QString> footnoteNoteLabel(QPointF point) const;
    std::optional<QRectF> footnoteFrame(const QString &label) const;

    // Seconds the pointer rests before a hover is reported.
    static constexpr double hoverDelay = 0.45;
    // Runs work after a delay on the main thread; tests put a clock-driven queue in its place.
    using Scheduler = std::function<void(double seconds, QObject *context, std::function<void()> work)>;
    void setHoverScheduler(Scheduler scheduler) { m_hoverScheduler = std::move(scheduler); }

    // Whether a mouse event is being handled now: what it does to the caret is the pointer's.
    bool isHandlingMouse() const { return m_handlingMouse; }

    // Pointer events, also callable with a synthetic position (tests, hosts forwarding events).
    void pointerMoved(QPointF point, bool underPointer = true);
    void pointerExited();

    // MARK: Completion

    // Wiki-link completion after "[[".
    bool offersWikiLinks = false;
    // The system word list the view's own words come from.
    QString systemWordsPath = SystemWordList::defaultPath;
    // Shows the completions for the word before the caret (Ctrl+Space); closes the list when
    // there are none.
    void complete();
    TextRange rangeForUserCompletion() const;
    // The text typed since the nearest "[[" on the caret's line, when nothing ends the link
    // between them.
    static std::optional<TextRange> wikiPartialRange(QStringView text, qsizetype caret);
    enum class CompletionMovement { other, returnKey, tab, cancel };
    void insertCompletion(const QString &word, TextRange partial, CompletionMovement movement, bool isFinal);
    // The list on screen, if any.
    WritingCompletionPopup *completionPopup() const;

protected:
    bool shouldChangeText(TextRange range, const QString &replacement) override;
    void didChangeText(TextRange range, qsizetype lengthDelta, const QString &actionName) override;
    bool takesKeyFirst(QKeyEvent *event) override;
    bool takesCommandKey(Command command) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct Hit;
    std::optional<Hit> hitCharacter(QPointF point, double dx, double dy) const;
    std::optional<std::pair<QUrl, QRectF>> mention(QPointF point, qsizetype *index = nullptr) const;
    // The link under the point, else the mention there.
    std::optional<QUrl> linkOrMention(QPointF point) const;
    std::optional<std::pair<QRectF, qsizetype>> linkFrame(QPointF point) const;
    bool isUnderPointer(QPointF globalPoint) const;
    bool followsLinkHover() const { return m_delegate && m_delegate->followsLinkHover(); }
    bool followsFootnoteHover() const { return m_delegate && m_delegate->followsFootnoteHover(); }
    void trackFootnoteHover(std::optional<QPointF> point);
    void scheduleHover(std::function<void()> work);
    bool offerClick(QMouseEvent *event, int clickCount);
    bool completionKey(QKeyEvent *event);
    void refreshCompletion();
    // One undo step of typing: what it replaced, and the selection before and after it, so that
    // undo and redo put the caret back where it was.
    struct Run {
        qsizetype location = 0;
        QString oldText;
        QString newText;
        TextRange selectionBefore;
        TextRange selectionAfter;
    };
    void registerRun(const std::shared_ptr<Run> &run, const QString &actionName);
    void replaceSelection(const QString &text, const QString &actionName = {});
    bool pasteParagraphs(const QString &plain);

    Delegate *m_delegate = nullptr;
    WritingUndoManager *m_ownUndo = nullptr;
    QPointer<WritingUndoManager> m_undo;
    QString m_pendingOld;
    TextRange m_pendingSelection;
    // While undo or redo replays a run: the selection its mirror step starts from.
    std::optional<TextRange> m_replaySelection;
    bool m_records = true;
    std::shared_ptr<Run> m_run; // the typing the last step holds
    // The last change: the run it went into, and how long that run's text was before when it
    // joined one (−1: it registered a step of its own).
    std::shared_ptr<Run> m_lastRun;
    qsizetype m_lastJoinedFrom = -1;
    bool m_breakCoalescing = true;

    Scheduler m_hoverScheduler;
    std::optional<QUrl> m_hoveredURL;
    quint64 m_hoverWork = 0; // the pending report's ticket; 0: none
    std::optional<QString> m_hoveredFootnote;
    quint64 m_footnoteHoverWork = 0;
    quint64 m_tickets = 0;
    std::optional<QVariant> m_pressedLink; // the link a plain press landed on
    bool m_handlingMouse = false;
    QPointer<WritingCompletionPopup> m_completion;
    TextRange m_completionRange;
    // Keeps the caret off hidden line-break backslashes.
    void installCaretRules();
    bool movesPastHiddenLineBreak();
};
