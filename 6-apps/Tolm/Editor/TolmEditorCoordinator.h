#pragma once

#include "Tolm/Editor/TolmEditorLook.h"
#include "Tolm/Preferences/TolmFace.h"
#include "Tolm/Preferences/TolmMeasure.h"
#include "Tolm/Preferences/TolmTheme.h"

#include "VarneEditorKit/BlockImages/BlockImageCache.h"
#include "VarneEditorKit/BlockImages/BlockImages.h"
#include "VarneEditorKit/Styling/BlockTypography.h"
#include "VarneEditorKit/Styling/EditorStylingScope.h"
#include "VarneEditorKit/Styling/MarkdownHighlighter.h"
#include "VarneEditorKit/TextView/EditorViewMode.h"

#include "Platform/TextRange.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class EditorFocusPainter;
class EditorSpellChecker;
class EditorTypewriter;
class LineNumberGutter;
class TolmDocumentObject;
class TolmTextView;
class WritingAidsController;
struct TolmEditorServices;

// The editor's companion: told every text and selection change of the text view, it writes the
// text into the document, restyles the changed block group (the styling pass), keeps the column,
// gutter, focus dimming and typewriter scrolling in step, reports the block format at the caret
// and opens clicked links. Main thread.
class TolmEditorCoordinator : public QObject
{
    Q_OBJECT

public:
    // Every edit's text goes into `document` (none: the edits stay in the view).
    TolmEditorCoordinator(TolmDocumentObject *document, std::function<void()> onTyping, QObject *parent = nullptr);
    ~TolmEditorCoordinator() override;

    // Connects to the view (its changes reach textDidChange and textViewDidChangeSelection) and
    // makes the gutter, focus painter and typewriter the services name.
    void attach(TolmTextView *view, const TolmEditorServices &services);
    // Makes the view's writing aids, kept in step from now on.
    void attachWritingAids();
    TolmTextView *textView() const { return m_textView; }
    TolmDocumentObject *document() const;
    LineNumberGutter *gutter() const;
    WritingAidsController *writingAids() const;
    EditorSpellChecker *spellChecker() const;

    // Stores the look and applies it: modes, colours, column, styling, focus, typewriter.
    void apply(const TolmEditorLook &look);
    const TolmEditorLook &look() const { return m_look; }

    // Caret at the offset (clamped), the view first responder, the caret line a third down.
    void reveal(qsizetype offset);

    // The text view's delegate calls.
    void textDidChange();
    void textViewDidChangeSelection();
    // Whether the clicked link was taken (then the view does nothing else with the click). A
    // link styled with a mark only (the value true) is read at `at`.
    bool clickedOnLink(const QVariant &link, qsizetype at = -1);
    // A click at a viewport point on an equation or diagram opens its source in the equation
    // sheet; true when taken.
    bool clickedOnBlockPicture(QPointF point);
    // The whole blocks around a range that rules about one block may read instead of the whole
    // text: those of the last styled text, only while the view shows it; none: the whole text.
    std::optional<TextRange> ruleWindow(TextRange range) const;
    // The address of the link at `location` (links are styled with a mark only); invalid where
    // there is none.
    QVariant linkAt(qsizetype location);

    // The styling pass: restyles the changed block group, or everything when the text arrived
    // from outside or the style changed. `knownText` is the view's text when the caller has it.
    // `again`: restyle the blocks around this range of an unchanged text (a picture arrived).
    void highlight(std::optional<QString> knownText = std::nullopt, std::optional<TextRange> again = std::nullopt);
    QFont bodyFont() const;
    // A long text being opened is still styled in slices (its whole parse not styled through yet).
    bool stylesInSlices() const { return m_slicing; }
    // Whether the whole parse of the text being styled in slices has come and keys follow it.
    bool slicesFollowAWholeParse() const { return m_slicedScope.has_value(); }
    // Book paragraphs: a caret at the end of a text ending in a line feed types with the indent
    // the new paragraph will get.
    void alignTypingIndent(const QString &text);
    // The style key: what a change of forces a whole restyle (the document's folder too: relative
    // pictures are read against it, so a first save shows them).
    QString styleKey() const;
    // The folder relative pictures are read against: the document's, none while untitled.
    std::optional<QString> pictureFolder() const;

    // The text column: width by measure, face and size, centred with at least 24 points aside.
    void layOutMeasure();
    void layOutGutter(double inset);
    void applyFocus(bool animated);
    // In typewriter mode, the caret line to the middle of the view.
    void centreCaretLine(bool animated);

    // Opens a resolved link: the reading page's opener (TolmReadingView::open); tests put their
    // own to see what would open.
    std::function<void(const QUrl &url)> openLink;

    // State the host reads and resets.
    std::optional<QString> lastHighlightedText;
    std::optional<QString> lastHighlightedStyle;
    bool gutterIsStale = false;
    QString lastAppliedKey;
    QString writingAidsPaletteKey;
    std::function<void()> onTyping;
    // While the host puts a text from outside into the view: not an edit.
    bool settingText = false;

    // The picture of a Mermaid diagram for a theme at a body size (the diagram renderer of the
    // editor's block pictures): no wider than a column `shownWidth` wide (0: the diagram's own
    // width), with no more pixels than it shows at that pixel ratio, and at most 8 megapixels.
    // Safe on any thread.
    static std::optional<QImage> diagramPicture(const QString &source, double fontSize, const QString &theme,
                                                double shownWidth = 0, double pixelRatio = 2);
    // Diagrams at the current theme and body size, through the editor's picture cache, drawn off
    // the main thread.
    BlockImages::DiagramRenderer diagramRenderer() const;
    // Formulas in the ink colour at the body size (display ones 1.15 times larger), through the
    // same cache.
    BlockImages::MathRenderer mathRenderer() const;
    // A picture file named by a path as written, read as the reading page reads it (relative paths
    // under `folder`, local regular files only, through the bounded picture reader) and shown no
    // wider than `shownWidth` (0: its own width) with no more pixels than it shows at that ratio.
    // Safe on any thread.
    static std::optional<QImage> shownPicture(const QString &path, const std::optional<QString> &folder,
                                              double shownWidth = 0, double pixelRatio = 2);
    // Pictures alone in their paragraph, read off the main thread through the same cache.
    BlockImages::PictureRenderer pictureRenderer() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<TolmDocumentObject> m_document;
    QPointer<TolmTextView> m_textView;
    QPointer<LineNumberGutter> m_gutter;
    QPointer<WritingAidsController> m_writingAids;
    QPointer<EditorSpellChecker> m_spelling;
    std::unique_ptr<EditorFocusPainter> m_focus;
    std::unique_ptr<EditorTypewriter> m_typewriter;
    TolmEditorLook m_look;
    bool m_observesFrame = false;
    BlockImageCache m_pictures;
    EditorStylingScope m_scope;
    QStringList m_arrivedDiagrams; // diagrams drawn and pictures read since the last restyle of their blocks
    static constexpr qsizetype progressivePage = 24 * 1024;
    // A change this long in a long text is styled like an opening: around the caret now, the
    // rest in slices.
    static constexpr qsizetype largeEdit = 128 * 1024;
    struct SliceState {
        QString text;
        qsizetype parseStart = 0;
        MarkdownNode tree;
        std::vector<qsizetype> order; // the tree's top-level blocks by position
        std::size_t next = 0;
        qsizetype partFrom = -1; // where the next part of a long paragraph starts
        EditorStylingScope scope; // the scope of the whole parse, for when every block is styled
    };
    // While the text is styled in slices: the scope of its last whole parse, followed through the
    // keys typed since (none once one it cannot follow comes), so that a key in a long paragraph
    // is restyled over a stretch cut where that parse allows, as once the text is styled through.
    std::optional<EditorStylingScope> m_slicedScope;
    quint64 m_progressive = 0; // bumped when a styling of the whole text in slices is out of date
    bool m_slicing = false;    // a text being opened is still styled in slices
    bool m_parsing = false;    // its whole parse is under way off the main thread
    bool m_painted = false;    // the view has drawn its first page
    bool m_parseAfterPaint = false; // the whole parse waits for that first page
    void parseForSlices();
    void styleInSlices();
    void styleSlice(const std::shared_ptr<SliceState> &state, quint64 generation);
    // The styling passes over `range` (its parse when given, else parsed here).
    MarkdownHighlighter::Options highlightOptions() const;
    BlockTypography::Result restyle(const QString &text, TextRange range, const MarkdownNode *tree, TextRange &invalid);
    quint64 m_highlightRevision = 0; // the view's revision of lastHighlightedText
    // While a long text is styled in slices: the definitions and note references found by their
    // lines, followed through the edits, and the view's revision of the text they are of.
    std::optional<EditorStylingScope> m_guess;
    quint64 m_guessRevision = 0;
    const EditorStylingScope &guessFor(const QString &text, qsizetype parseStart,
                                       const std::optional<IncrementalHighlightScope::KnownEdit> &edit);
    quint64 m_wellFormedRevision = 0;
    bool m_wellFormed = false;
    // The view's text with unpaired surrogates replaced, checked whole only when an edit wrote one.
    QString wellFormedText();
    void restyleArrivedDiagrams();
    // Diagrams and table grids are fitted to the column: a new column width restyles a text
    // that shows any, once the width has settled.
    void restyleColumnBound();
    quint64 m_columnChanges = 0;
    BlockTypography::NoteIndex m_notes;
    // The pictures of the long line last styled, kept from one part of it to the next while the
    // text is styled in slices; let go by every other styling pass.
    BlockImages::LongLine m_longLine;
};
