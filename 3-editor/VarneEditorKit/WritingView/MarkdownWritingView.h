#pragma once

#include "VarneEditorKit/Styling/BlockTypography.h"
#include "VarneEditorKit/Styling/EditorStylingPass.h"
#include "VarneEditorKit/Focus/EditorTypewriter.h"
#include "VarneEditorKit/WritingView/MarkdownWritingStyle.h"

#include "MarkdownRichContent/MarkdownRichProjection.h"
#include "VarneCore/Editing/EditorEdit.h"
#include "VarneCore/Editing/ParagraphEditing.h"
#include "VarneEditorKit/WritingView/WritingSourceRanges.h"
#include "VarneEditorKit/WritingView/WritingTextView.h"

#include <QHash>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;
class WritingUndoManager;

// A self-contained Markdown editor for a host: one WritingTextView in a centred text column,
// styled as the writer types (only the blocks an edit changes), able to show tables, equations,
// diagrams and pictures as single object characters drawn with the host's pictures while the
// Markdown source stays the one document, and reporting every change through callbacks.
// Positions are UTF-16 offsets; with the projection on the text view's are display positions and
// the host's are source positions.
class MarkdownWritingView : public QWidget, private WritingTextView::Delegate
{
    Q_OBJECT

public:
    using Object = MarkdownRichProjection::Object;
    using Kind = MarkdownRichProjection::Kind;

    explicit MarkdownWritingView(const MarkdownWritingStyle &style, QWidget *parent = nullptr);
    ~MarkdownWritingView() override;

    // Told the whole source after every change the writer or an edit operation makes; not by
    // setText or switching the projection.
    std::function<void(const QString &)> onTextChange;
    // Told after the source was replaced whole (snapshots, object replacement, their undo).
    std::function<void()> onRichObjectChange;
    // Told before each change: the source range replaced and its replacement's length.
    std::function<void(TextRange, qsizetype)> onTextEdit;
    // A host's answer to typed text: `replacement` over the source `range` instead of what was
    // typed, then `selection`; `didApply` runs once it went in.
    struct TypingEdit {
        TextRange range;
        QString replacement;
        TextRange selection;
        std::function<void()> didApply;
    };
    // Asked for each typed (not composed) text with its source range; an answer replaces it.
    std::function<std::optional<TypingEdit>(TextRange, const QString &)> typingEdit;
    // Asked likewise; a different text is inserted in place of the typed one.
    std::function<std::optional<QString>(TextRange, const QString &)> typingFilter;
    // Asked first for every editing command; true: the host handled it.
    std::function<bool(WritingTextView::Command)> onCommand;
    // Words offered for a partial word; the first list is the view's own.
    std::function<QStringList(const QString &)> completionProvider;
    // Note titles offered after "[["; setting one turns wiki-link completion on.
    const std::function<QStringList(const QString &)> &wikiCompletionProvider() const { return m_wikiCompletionProvider; }
    void setWikiCompletionProvider(std::function<QStringList(const QString &)> provider);
    // A clicked (or Ctrl-clicked) link; false (or none set) leaves a click to the kit's opener.
    std::function<bool(const QUrl &)> onOpenLink;

    // The pointer: hovers are reported after a rest, rectangles in this view's coordinates.
    void setOnHoverLink(std::function<void(const std::optional<QUrl> &, const QRectF &, qsizetype)> hover);
    void setOnFootnoteHover(std::function<void(const std::optional<QString> &, const QRectF &)> hover);
    void setOnFootnoteClick(std::function<void(const QString &)> click);
    void setOnFootnoteNoteClick(std::function<bool(const QString &)> click);
    void setMentionAt(std::function<std::optional<WritingTextView::Mention>(qsizetype)> mentionAt);
    // Where the first reference to a footnote is drawn, in this view's coordinates.
    std::optional<QRectF> footnoteFrame(const QString &label) const;

    // With book paragraphs, a new paragraph typed at the end of the text takes the indent the
    // paragraph rules will give it.
    void alignTypingIndent(const QString &text);
    // The same after a caret move or a change of style.
    void followTypingIndent();
    // Whether a wiki link's target names a note; handed to every styling pass.
    std::function<bool(const QString &)> wikiIsResolved;
    // Opening an object: a double click on it.
    void setOnRichObjectDoubleClick(std::function<void(const Object &)> open);

    // The picture shown for an object (its device pixel ratio gives its size, its "Description"
    // text what is spoken); setting it restyles the whole text.
    using AttachmentProvider = std::function<std::optional<QImage>(const Object &)>;
    void setRichObjectAttachment(AttachmentProvider provider);

    WritingTextView *textView() const { return m_textView; }
    // The text view scrolls itself: it is also the view's scroll view.
    QAbstractScrollArea *scrollView() const { return m_textView; }
    const EditorTypewriter &typewriter() const { return m_typewriter; }

    const MarkdownWritingStyle &style() const { return m_style; }
    void setStyle(const MarkdownWritingStyle &style);

    QString text() const;
    void setText(const QString &text);
    // A full restyle that asks again for every object's picture.
    void rehighlight();
    void focus();

    bool typewriterMode() const { return m_typewriterMode; }
    void setTypewriterMode(bool on);
    bool typewriterStartsAtTop() const { return m_typewriterStartsAtTop; }
    void setTypewriterStartsAtTop(bool atTop);

    // A history shared with the host; none gives the view its own.
    WritingUndoManager *pageUndoManager() const;
    void setPageUndoManager(WritingUndoManager *manager);
    // The text view's caret look (none: the plain bar) and its context-menu hook.
    std::optional<EditorCaretStyle::Style> caretStyle() const;
    void setCaretStyle(const std::optional<EditorCaretStyle::Style> &style);
    using ContextMenuProvider = std::function<void(QMenu *, QContextMenuEvent *)>;
    ContextMenuProvider contextMenuProvider() const { return m_contextMenuProvider; }
    void setContextMenuProvider(ContextMenuProvider provider) { m_contextMenuProvider = std::move(provider); }

    // The rich projection.
    void setRichProjectionEnabled(bool enabled, const QSet<Kind> &kinds = MarkdownRichProjection::defaultKinds());
    const std::optional<MarkdownRichProjection> &richProjection() const { return m_projection; }
    const QSet<Kind> &richProjectionKinds() const { return m_kinds; }
    std::optional<Object> richObject(QPointF viewportPoint) const;
    TextRange sourceSelectedRange() const;
    void setSourceSelectedRange(TextRange range);
    bool applySourceEdit(const EditorEdit &edit, const QString &actionName = {}, bool breakUndoCoalescing = true);
    bool applySourceEdits(const QList<EditorEdit> &edits, const QString &actionName);
    bool replaceRichObject(qsizetype displayLocation, const QString &source, const QString &actionName);
    bool toggleTask(qsizetype displayLocation);
    // Replaces the whole source as one undoable step.
    void applyRichSourceSnapshot(const QString &source, TextRange selectionSource, TextRange editRange,
                                 qsizetype replacementLength, const QString &actionName);

    // Source-backed ranges: the Markdown a shown range really stands for (hidden markers, footnote
    // references and objects whole); none when the plain mapping says it all.
    std::optional<TextRange> sourceBackedRange(TextRange displayRange);
    // Its Markdown, for copying; none when the plain mapping says it all.
    std::optional<QString> copySource(TextRange displayRange);
    // Removes that Markdown as one undo step named `actionName`; false when there is none.
    bool removeSourceBackedSelection(TextRange displayRange, const QString &actionName);
    // Pastes Markdown holding objects so that they show as objects; false for anything else.
    bool pasteRichSource(const QString &pasted);

    // Paragraph writing: Return, line breaks and deletions follow the rule; none by default.
    std::optional<ParagraphEditing::Rule> paragraphRule() const { return m_paragraphRule; }
    void setParagraphRule(std::optional<ParagraphEditing::Rule> rule)
    {
        m_paragraphRule = rule;
        m_textView->pastesParagraphs = rule.has_value();
    }
    // An editing command (from a key, or from the host's menus without one).
    bool doCommand(WritingTextView::Command command, const QKeyEvent *event = nullptr) override;
    // The paragraph-writing rule's answer to a command, applied; false when it has none.
    bool applyParagraphKey(WritingTextView::Command command, bool lineBreak = false);
    // The completions for the partial word over the display range `partial`: the wiki titles
    // after "[[", else the provider's words before the other `words`. `selectedIndex` is the one
    // to preselect (−1: none), left as it is when the list is `words` unchanged.
    QStringList completions(const QStringList &words, TextRange partial, int *selectedIndex) const override;

    // A link the writer clicked: the host first, then the kit's opener.
    bool clickLink(const QVariant &link);

    // The column layout, also run on every resize.
    void layoutView();

    // For tests and measurements: the stretch the last styling pass restyled, and the footnote
    // index that follows edits.
    TextRange lastStyledRange() const { return m_styling.lastStyled(); }
    const WritingSourceRanges &sourceRanges() const { return m_sourceRanges; }
    const BlockTypography::NoteIndex &noteIndex() const { return m_styling.notes(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applySurfaceStyle();
    void layoutOnce();
    void highlight(std::optional<QString> knownText = std::nullopt);
    EditorStylingPass::Hooks stylingHooks();
    // The styling passes over `range` (`tree` its parse; none: not styled as Markdown).
    BlockTypography::Result restyle(const QString &text, TextRange range, const MarkdownNode *tree);
    void styleObjects(TextRange range);
    void updateObjectLabels();
    std::optional<QImage> attachmentFor(const Object &object);
    void showString(const QString &shown, qsizetype caret);
    // Projects `source` with the view's kinds and shows it, the caret at its source place.
    void showProjected(const QString &source, qsizetype sourceCaret);
    // Shows a whole new projection as one undo step that shows this one again.
    void showSnapshot(MarkdownRichProjection next, TextRange selectionSource, TextRange editRange,
                      qsizetype replacementLength, const QString &actionName, TextRange selectionBefore);
    // Typed math that now reads as an equation becomes its object, in the typing's undo step.
    void showTypedEquations();
    // Shows another projection of the same source: only the shown text changes.
    // `withLastStep`: undone with the change before it; `redoSelection`: the selection a redo
    // shows (none: the one it finds).
    void swapProjection(MarkdownRichProjection next, TextRange displaySelection, bool withLastStep,
                        std::optional<TextRange> redoSelection = std::nullopt);
    // After the projection's objects changed outside typing: styled anew and reported to the host.
    void restyleChangedObjects();
    void centreCaret(bool animated);
    QRectF fromTextView(const QRectF &rect) const;

    bool textViewShouldChange(TextRange range, const QString &replacement);
    // A change beside an object whose Markdown spans lines: refused (a deletion that would join
    // text to the object's lines), or the text to insert instead (on lines of its own, after
    // `leadingFeeds` line feeds).
    struct BesideObject {
        bool refused = false;
        std::optional<QString> padded;
        qsizetype leadingFeeds = 0;
    };
    BesideObject besideBlockObject(TextRange range, const QString &replacement) const;
    // Backspace after text typed beside a block object takes the text back with the block gap
    // its typing added.
    bool takeBackBesideBlockObject();
    bool applySourceEditAsGiven(const EditorEdit &edit, const QString &actionName, bool breakUndoCoalescing);
    void textViewDidChange();
    void followComposition();
    std::optional<TextRange> mapEditSelection(const EditorEdit &edit, TextRange display) const;
    bool widensDeletions() const;
    bool removesSourceBackedDeletion(TextRange range);

    // The text view's questions and reports.
    bool shouldChange(TextRange range, const QString &replacement) override;
    void didChange(TextRange range, qsizetype lengthDelta) override;
    void changeApplied() override;
    void fillContextMenu(QMenu *menu, QContextMenuEvent *event) override;
    std::optional<QString> markdownForCopy(TextRange range) override;
    bool cutRichSelection(TextRange range) override;
    bool pastePlainText(const QString &pasted) override;
    bool followsLinkHover() const override { return bool(m_onHoverLink); }
    void linkHovered(const std::optional<QUrl> &url, const QRectF &rect, qsizetype offset) override;
    bool followsFootnoteHover() const override { return bool(m_onFootnoteHover); }
    void footnoteHovered(const std::optional<QString> &label, const QRectF &rect) override;
    bool taskClicked(qsizetype location) override { return toggleTask(location); }
    bool footnoteClicked(const QString &label) override;
    bool footnoteNoteClicked(const QString &label) override;
    bool characterDoubleClicked(qsizetype index, QPointF point) override;
    bool followLink(const QUrl &url) override { return onOpenLink && onOpenLink(url); }
    bool linkClicked(const QVariant &link) override { return clickLink(link); }
    std::optional<WritingTextView::Mention> mentionAt(qsizetype offset) override;

    MarkdownWritingStyle m_style;
    WritingTextView *m_textView = nullptr;
    EditorTypewriter m_typewriter;
    bool m_typewriterMode = false;
    bool m_typewriterStartsAtTop = false;
    double m_typewriterLaidOutHeight = 0;
    // Laying out can resize the visible area (a scroller comes or goes), which asks again.
    bool m_layingOut = false;
    bool m_layoutAgain = false;

    std::optional<MarkdownRichProjection> m_projection;
    QSet<Kind> m_kinds = MarkdownRichProjection::defaultKinds();
    bool m_compositionUnreported = false;
    bool m_suppressesChangeCallback = false;
    bool m_sourceEditing = false;
    std::optional<ParagraphEditing::Rule> m_paragraphRule;

    std::function<void(const Object &)> m_onRichObjectDoubleClick;
    ContextMenuProvider m_contextMenuProvider;
    std::function<void(const std::optional<QUrl> &, const QRectF &, qsizetype)> m_onHoverLink;
    std::function<void(const std::optional<QString> &, const QRectF &)> m_onFootnoteHover;
    std::function<void(const QString &)> m_onFootnoteClick;
    std::function<bool(const QString &)> m_onFootnoteNoteClick;
    std::function<std::optional<WritingTextView::Mention>(qsizetype)> m_mentionAt;
    std::function<QStringList(const QString &)> m_wikiCompletionProvider;
    AttachmentProvider m_attachment;
    // Pictures by object kind and Markdown, for the column width and style they were asked at;
    // a full restyle the host asks for forgets them.
    QHash<QString, std::optional<QImage>> m_attachments;
    std::optional<double> m_lastRichObjectMeasure;

    EditorStylingPass m_styling;
    WritingSourceRanges m_sourceRanges;
    bool m_removingSourceBacked = false;
    // What the last typed change put in (display range), for the equation check once it is in.
    std::optional<TextRange> m_typedRange;
};
