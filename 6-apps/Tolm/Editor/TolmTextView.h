#pragma once

#include "VarneCore/Markdown/MarkdownEditingContext.h"

#include "Tolm/Preferences/TolmCaret.h"
#include "Tolm/Editor/TolmSlashMenu.h"
#include "Tolm/Preferences/TolmTheme.h"

#include "VarneEditorKit/TextView/EditorInputTextEdit.h"
#include "VarneEditorKit/TextView/MarkdownSmartPunctuation.h"
#include "VarneEditorKit/TextView/SelectionMarks.h"
#include "VarneEditorKit/Styling/TypingMarks.h"
#include "VarneEditorKit/TextView/WritingPasteboard.h"

#include "VarneCore/Editing/EditorEdit.h"
#include "VarneCore/Editing/HighlightColourCommand.h"
#include "VarneCore/Editing/MarkdownTableCommand.h"
#include "VarneCore/Markdown/InlineMark.h"
#include "VarneCore/Markdown/BlockFormat.h"
#include "VarneCore/Editing/ParagraphEditing.h"

#include "Platform/TextRange.h"

#include <QColor>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class EditorCaretBlinker;
class EditorFolding;
namespace EditorContextMenu { struct Actions; }
class EditorFootnoteHover;
class EditorSpellChecker;
class QAction;
class QKeyEvent;
class QMenu;
class QPainter;
class QMimeData;
class TableChrome;
class WritingAidsController;

// What the menus ask of the text view that has the focus (TolmTextViewCommands.cpp). Actions
// with an argument are sent with it (TolmTextActionArgument).
enum class TolmTextAction {
    setBlockFormat,    // a BlockFormat
    applyBlockFormat,  // a BlockFormat; takes the format off lines that all carry it
    applyInlineMark,   // an InlineMark
    highlightColour,   // a HighlightPick
    tableCommand,      // a MarkdownTableCommand
    insertTemplate,    // a TolmTemplateInsertion
    formatTable,
    clearFormatting,
    hardWrapParagraph,
    insertLink,
    insertImageOrFile,
    footnote,
    copyAsMarkdown,
    pasteAsMarkdown,
    pasteAsTable,
    foldSection,
    unfoldSection,
    unfoldAll,
    undo,
    redo,
    cut,
    copy,
    paste,
    selectAll,
};

// A template with its "|" caret mark, and whether it goes in as a block.
struct TolmTemplateInsertion
{
    QString text;
    bool asBlock = false;
};

// The argument a menu action is sent with; none for the actions that take none.
using TolmTextActionArgument =
    std::variant<std::monostate, BlockFormat, InlineMark, HighlightPick, MarkdownTableCommand, TolmTemplateInsertion>;

// Vim key handling, made by whoever constructs the text view (a document window: the vim engine's,
// TolmWritingModes::makeVimKeys).
// An interface so the text view does not build on the vim engine, and tests drive a stand-in.
class TolmVimKeys
{
public:
    virtual ~TolmVimKeys() = default;
    // Takes a key press; true when it consumed it.
    virtual bool handle(QKeyEvent *event, class TolmTextView &view) = 0;
    // Back to normal mode with nothing pending; reports the mode through onModeChange.
    virtual void reset() = 0;
    // Whether the caret is a block over one character, shown as a one-character selection.
    virtual bool blockCaret() const { return false; }
    // Whether keys type and move as in the editor without vim (insert mode).
    virtual bool inserting() const { return false; }
    // Whether Esc is vim's (insert and visual modes end with it); in normal mode it is the window's.
    virtual bool ownsEscape() const { return false; }
    // Told every mode change by its label: "NORMAL", "INSERT", "VISUAL", "VISUAL LINE".
    std::function<void(const QString &label)> onModeChange;
};

// The text view of a document window in Write and Source mode: the Markdown is plain text in
// the document while the styling pass paints it. Every change it makes goes through one guarded
// replacement (replace): a replacement holding U+FFFC is refused, folded sections the range
// touches unfold, the editable check decides, then the replacement, the did-change announcement
// and the new selection. Keys become EditorTextCommand values and typed text, which run the
// Markdown editing rules before the plain insertion; paste, drop and input-method commits take
// the same road, so nothing reaches the document around it.
//
// Undo: each rule is one step; typing (and the pairing and punctuation edits that ride along
// with it) coalesces into one step until the caret is moved, a rule breaks the run, or undo runs.
class TolmTextView : public EditorInputTextEdit
{
    Q_OBJECT

public:
    // Makes the vim keys when they are switched on; none: the view has no vim keys.
    using VimKeysMaker = std::function<std::unique_ptr<TolmVimKeys>()>;

    // What the view is given when it is made: its editor's services and answers.
    struct Setup {
        // Makes the vim keys when they are switched on; none: the view has no vim keys.
        VimKeysMaker makeVim;
        // Whether the table size picker and link sheet (TolmFormatActions) take the table and
        // link insertions over; else (a text view outside a window) the plain insertion runs.
        bool opensSheets = false;
        // The table overlay (TolmFormatActions::installTableChrome) over the view's tables.
        bool tableChrome = false;
        // The document's file, none while untitled, as it is when asked.
        std::function<std::optional<QString>()> documentURL;
        // Shows a transient notice in the window.
        std::function<void(const QString &message)> onNotice;
        // The editor's answers (none for a text view outside an editor): the whole blocks around
        // a range that rules about one block may read, and whether it took a click on a link
        // (read at `at` when styled with a mark only) or on a block picture.
        std::function<std::optional<TextRange>(TextRange)> ruleWindow;
        // The whole blocks around a range, parsed as the styling parses them (link references
        // resolved by the document's definitions).
        std::function<std::optional<SelectionMarks::Parsed>(TextRange)> blocksAround;
        std::function<bool(const QVariant &link, qsizetype at)> clickedOnLink;
        std::function<bool(QPointF point)> clickedOnBlockPicture;
    };

    explicit TolmTextView(QWidget *parent = nullptr);
    TolmTextView(QWidget *parent, Setup setup);
    ~TolmTextView() override;

    // MARK: Settings the editor host keeps in step.

    // The document's file; none while untitled.
    std::optional<QString> documentURL() const;
    // Shows a transient notice in the window, when the editor shows notices.
    void notice(const QString &message) const;
    // Typing an opening delimiter writes its closing one too.
    bool autoPairsDelimiters() const { return m_autoPairsDelimiters; }
    void setAutoPairsDelimiters(bool pairs) { m_autoPairsDelimiters = pairs; }
    // Copy puts rich text beside the Markdown (Write mode).
    bool copiesRichText() const { return m_copiesRichText; }
    void setCopiesRichText(bool copies) { m_copiesRichText = copies; }
    // Markers are hidden (Write mode, syntax not shown): switches the paragraph rules on.
    bool hidesMarks() const { return m_hidesMarks; }
    void setHidesMarks(bool hides) { m_hidesMarks = hides; }

    TolmTheme theme() const { return m_theme; }
    void setTheme(TolmTheme theme);
    const TolmCaret &caret() const { return m_caret; }
    void setCaret(const TolmCaret &caret) { m_caret = caret; }

    // Editable in Write and Source, never in Read; always selectable.
    void setEditable(bool editable);

    // The platform's automatic quote and dash substitution, switched per keystroke by the smart
    // punctuation rule.
    MarkdownSmartPunctuation::Switches &substitutions() { return m_substitutions; }

    EditorFolding &folding();
    EditorFootnoteHover &footnoteHover();
    TypingMarks &typingMarks() { return m_typingMarks; }
    TolmSlashMenu &slashMenu() { return *m_slashMenu; }
    std::optional<qsizetype> slashLocation() const { return m_slashLocation; }

    // Vim keys: on keeps an existing controller (only its callback is replaced) or makes one
    // with the view's maker and resets it; off drops it and reports no label.
    void setVim(bool enabled, std::function<void(std::optional<QString>)> onMode);
    TolmVimKeys *vim() const { return m_vim.get(); }
    // The selection that counts and reports read: vim's block caret is a caret, not a selection.
    TextRange countedSelection() const;

    // The table overlay, laid out again soon after selection and focus changes; none for a
    // text view without one.
    TableChrome *tableChrome() const;
    // Reports the caret's block and inline formats to the window's formatting state, given the
    // block format just read at the selection.
    using FormattingReport = std::function<void(TolmTextView &, const std::optional<BlockFormat> &)>;
    void setFormattingReport(FormattingReport report) { m_reportToFormattingState = std::move(report); }
    // The writing aids on this view, whose items come first in its context menu; none without.
    WritingAidsController *writingAids() const;
    void setWritingAids(WritingAidsController *aids);
    // The spell checker on this view, whose items come first of all in its context menu.
    EditorSpellChecker *spellChecker() const;
    void setSpellChecker(EditorSpellChecker *checker);

    // MARK: The change road.

    // The one guarded replacement, whoever asks (the keys, the rules, the kit's find, vim, task
    // boxes and pictures): refuses U+FFFC, then the document edit. `join` lets it ride in the
    // current typing undo step; otherwise it is a step of its own (named `actionName`) that ends
    // the typing run. False, with text and selection untouched, when refused.
    bool replace(TextRange range, const QString &replacement, std::optional<TextRange> selection = {},
                 const QString &actionName = {}, bool join = false) override;
    // An editing rule's edit. breakUndoCoalescing or a name make it a step of its own.
    bool apply(const EditorEdit &edit, const QString &actionName = {}, bool breakUndoCoalescing = false);
    // A whole new text from a rule, reduced to one minimal replacement; an empty change only sets
    // the selection.
    bool applyText(const QString &newText, TextRange selection, const QString &actionName = {});

    // MARK: The keyboard road.

    // Typed text: table pipe, hidden closer, pending marks, pairing, smart punctuation, the
    // insertion, the slash menu. `replacementRange` none means at the selection; `markedText`
    // (an input method committing its composition) skips the first four.
    void insertText(const QString &text, std::optional<TextRange> replacementRange = std::nullopt,
                    bool markedText = false) override;
    // The command procedure: slash menu, code-block exit, table keys, line break, list rules,
    // paragraph rules, the platform. `event` is the key press behind it, when there is one.
    void doCommand(EditorTextCommand command, const QKeyEvent *event = nullptr) override;
    void deleteBackward() override;
    void deleteForward() override;
    void moveLeft() override;
    void moveRight() override;

    // The list rules for Return, Tab, Shift-Tab and Backspace; true when one applied.
    bool handleListKey(EditorTextCommand command);
    // The paragraph rules for Return, line break, Backspace and forward delete.
    bool handleParagraphKey(EditorTextCommand command, ParagraphEditing::Rule rule = ParagraphEditing::Rule::prose,
                            bool lineBreak = false);
    // Backspace after a drawn block or Delete before it: the block selected, as the writer sees it.
    bool drawnBlockKey(bool backward);
    bool exitCodeBlock();

    // MARK: Editing extensions and menu actions (TolmTextViewCommands.cpp).

    // The private pasteboard type of Markdown copied from the rich writing view.
    static inline const QString &renderedSourceType = WritingPasteboard::renderedSourceType;
    // The pasteboard the paste operations read when handed none (the clipboard's data).
    static const QMimeData *pasteboard();

    // Plain text re-shaped into Markdown paragraphs; false (nothing pasted) when it does not apply.
    bool pasteParagraphs(const QMimeData *source = nullptr);
    // One address pasted over selected words becomes a link to it.
    bool pasteMarkdownLink(const QMimeData *source = nullptr);
    // Tab-separated rows become a pipe table.
    bool pasteSpreadsheetTable();
    // Wraps the selection in an empty link.
    void insertMarkdownLink();
    // The "Line Break" menu command: the focused text view of `window` (default the active
    // window) takes its line-break rule; a Return or Enter press with exactly Shift or Control
    // that reached another widget gives that widget its ordinary new line and answers false.
    static bool performMenuLineBreak(QWidget *window = nullptr, const QKeyEvent *event = nullptr);

    // Runs a menu action; true when this view takes it (whatever the action then changed). An
    // action without the argument it needs does nothing.
    bool perform(TolmTextAction action, const TolmTextActionArgument &argument = {});
    // Sends the action to the focus widget of the active window, as the menus do; false when no
    // widget there takes it.
    static bool sendAction(TolmTextAction action, const TolmTextActionArgument &argument = {});

    // Whether the table size picker and link sheet take the table and link insertions over.
    bool opensSheets() const { return m_setup.opensSheets; }

    // MARK: Files and pictures (TolmTextViewPaste.cpp).

    // The pasteboard's file URLs: none without any, or when any address is not a local file.
    static std::optional<QStringList> fileURLs(const QMimeData *data);
    // A picture on the pasteboard as PNG; empty data for one with too many pixels to take.
    static std::optional<QByteArray> pngFromPasteboard(const QMimeData *data);
    // Files, a picture or text.
    static bool isAcceptableDrop(const QMimeData *data);
    // Replaces `range` with `markdown` as a block of its own, a blank line on each side; the
    // caret goes after it.
    void insertAsBlock(const QString &markdown, TextRange range, const QString &actionName = QStringLiteral("Paste"));
    // Paste's file and picture steps; true when one of them acted.
    bool pasteFilesOrPicture(const QMimeData *data);
    // A drop's files or picture at `at`; true when the drop was theirs.
    bool dropFilesOrPicture(const QMimeData *data, qsizetype at);
    // HTML, then rich text, then plain text as Markdown over the selection; else the paste.
    void pasteAsMarkdown();
    // Asks for files and inserts their Markdown at the selection.
    void insertImageOrFile();
    void insertImportedFiles(const QStringList &files);

    // MARK: The context menu (TolmTextViewMenu.cpp).

    // The menu for a right-click at a viewport point; the caller owns it.
    QMenu *makeContextMenu(QPoint viewportPoint, bool atCaret = false);
    // The menu a right-click at the caret would give, opened below the caret: the Menu key and
    // Shift+F10.
    void showContextMenuAtCaret();
    EditorContextMenu::Actions contextMenuActions();

    // MARK: The slash menu.

    QString currentQuery() const;
    bool isSlashTriggerPosition() const;
    void openSlashMenu();
    void refreshSlashMenu();
    void closeSlashMenu();
    void acceptSlashCommand();
    // Where the caret is on screen, for the slash panel; a null rectangle off screen.
    QRectF caretRectOnScreen() const;
    // Runs the link, picture-or-file and table-size actions, through the sheets when the view
    // opens them.
    void performSlashAction(TolmSlashCommand::Action action);

    // MARK: The caret (TolmTextViewCaret.cpp).

    // Draws the caret in the shape, weight and blink of caret() from now on; redraws of the
    // caret's spot are widened to cover it.
    void applyCaretStyle();

    // MARK: Reports.

    // Tells the formatting report the caret's formats; a text and selection told already are
    // not told again unless `again`.
    void reportBlockFormat(bool again = false);
    // The block format at the selection. Texts longer than largeTextForReports are judged by the
    // caret's block group, so a keystroke never parses a long text whole.
    std::optional<BlockFormat> blockFormatAtSelection() const;
    std::optional<BlockFormat> blockFormatAt(TextRange selection) const;
    bool caretInCodeBlock() const;
    static constexpr qsizetype largeTextForReports = 65536;
    // From the fence lines followed through edits, not from a scan of the text above.
    bool isInsideFence(qsizetype location) const override;

    void performUndo() override;
    void performRedo() override;

signals:
    // After every selection change that settled (the host's selection delegate call).
    void selectionDidChange();
    // Vim's "/": the window opens its find bar at the query.
    void findBarRequested();

protected:
    bool shouldChangeText(TextRange range, const QString &replacement) override;
    void didChangeText(TextRange range, qsizetype lengthDelta, const QString &actionName) override;

    bool takesKeyFirst(QKeyEvent *event) override;
    bool takesCommandKey(EditorTextCommand command) const override;
    bool pasteOwnKinds(const QMimeData *source) override;
    bool dropOwnKinds(const QMimeData *source, qsizetype at) override;
    QColor caretPageColour() const override;
    void paintOverText(QPainter &painter, const QRectF &rect) override;
    QString keptOfSelection(TextRange selection) const override;
    // A cut keeps the hidden markers of what reaches past the selection, as typing over it does,
    // and takes the selection's text with its own constructs whole.
    void cutSelection() override;
    // A word deletion acts on the words the writer sees: hidden marks alone are passed over, and a
    // word deleted whole from between hidden marks takes the marks with it, as Backspace does.
    void deleteRange(TextRange range, bool byWords) override;

    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;
    // What a copy of `markdown` puts on the clipboard.
    QMimeData *mimeDataOf(const QString &markdown) const;
    // The blocks around a range parsed as the styling parses them, for the selection's markers.
    SelectionMarks::Parse selectionParse() const;

private:
    void runCommand(EditorTextCommand command, const QKeyEvent *event);
    void platformInsert(const QString &text, TextRange range);
    bool tableKey(EditorTextCommand command);
    std::optional<QString> tablePipe(const QString &typed, qsizetype location) const;
    void emptiedPair(const InlineMark &mark, qsizetype location);
    // Where a caret on a line the writer does not see rests (HiddenMarkCaret::offUnseenLine).
    qsizetype offUnseenLine(qsizetype location);
    void selectionMoved();
    void breakUndoCoalescing() { m_typingRun = false; }
    QString importFiles(const QStringList &files) const;
    std::optional<QString> importPicture(const QByteArray &png) const;

    TolmTheme m_theme = TolmTheme::paper;
    TolmCaret m_caret;
    MarkdownSmartPunctuation::Switches m_substitutions;
    TypingMarks m_typingMarks;
    TolmSlashMenu *m_slashMenu = nullptr;
    std::optional<qsizetype> m_slashLocation;
    EditorFolding *m_folding = nullptr;
    EditorFootnoteHover *m_footnoteHover = nullptr;
    Setup m_setup;
    bool m_autoPairsDelimiters = true;
    bool m_copiesRichText = false;
    bool m_hidesMarks = false;
    // The last cut that kept markers: where it was, what it kept there and what it took, the
    // clipboard's text and the text's revision after it. Pasted back there while the text is
    // unchanged, the cut's own text goes back with the kept markers, as the file was.
    struct KeptCut {
        qsizetype location = 0;
        QString kept;
        QString taken;
        QString copied;
        quint64 revision = 0;
    };
    std::optional<KeptCut> m_keptCut;
    FormattingReport m_reportToFormattingState;
    QPointer<WritingAidsController> m_writingAids;
    QPointer<EditorSpellChecker> m_spellChecker;
    QPointer<TableChrome> m_tableChrome;
    std::unique_ptr<TolmVimKeys> m_vim;
    // Fence lines of the text, followed through edits for the block-format report.
    mutable MarkdownEditingContext::FenceScan m_fences;
    // A rule that reads the text, run on the stretch ruleWindow gives instead when there is one,
    // its edit moved back to the text's offsets.
    std::optional<EditorEdit> onBlocks(const std::function<std::optional<EditorEdit>(const QString &, TextRange)> &rule,
                                       TextRange selection) const;
    mutable quint64 m_fencesRevision = 0;
    // The last answers of the reports, by the text's revision and the selection: a key announces
    // its text and then its caret, and each would read around the caret again.
    struct ReportKey {
        quint64 revision = 0;
        TextRange selection;
        bool operator==(const ReportKey &) const = default;
    };
    mutable std::optional<std::pair<ReportKey, std::optional<BlockFormat>>> m_lastBlockFormat;
    std::optional<std::pair<ReportKey, TextRange>> m_lastReport;

    // The undo run typing joins; ended by caret moves, rules and undo.
    bool m_typingRun = false;
    // While a typed character goes in: the caret stays where it was typed.
    bool m_typing = false;
    // Inside a guarded replacement: the selection moves it makes are its own.
    int m_changing = 0;
    // Inside the document edit of a guarded replacement, before its selection is set.
    bool m_editing = false;
    bool m_settling = false;
    TextRange m_lastSelection{0, 0};
    int m_lastRevision = -1;
    QPointF m_pressAt;
    bool m_mouseSelecting = false;
    // A selection the writer is making with Shift and the keys or with the mouse.
    bool m_writerSelects = false;
};
