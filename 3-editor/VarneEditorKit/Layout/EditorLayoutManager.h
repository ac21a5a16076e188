#pragma once

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Layout/EditorMarkerLayoutDelegate.h"
#include "VarneEditorKit/Layout/InlineBackgroundBoxes.h"

#include "Platform/TextRange.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPainterPath>
#include <QRectF>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QTextBlock;
class QTextBoundaryFinder;
class QTextCharFormat;

// The editor's text layout: it lays out and draws a QTextDocument that holds plain text only,
// taking every font, colour and paragraph style from an AttributeStore beside it. Each block is
// realized with QTextLayout formats and laid out with the paragraph rules of the page the
// styling passes were written for: spacing before (not on the first paragraph) and after, line
// spacing after each line, minimum and maximum line heights with the extra room above the
// glyphs, first-line, head and tail indents, alignment, a 5-point line-fragment padding inside a
// container of fixed width centred in the page. Hidden markers take no room (see
// EditorMarkerLayoutDelegate); what stands in for them (bars, bullets, numbers, table lines,
// pictures, rules) is drawn from the attributes.
//
// Block heights are kept with prefix sums; only blocks whose text changed, or whose attributes
// the owner reports changed (attributesChanged), are laid out again, and only their area is
// asked to be redrawn (with everything below when their height changes).
class EditorLayoutManager : public QAbstractTextDocumentLayout, public InlineBoxGeometry
{
    Q_OBJECT
    Q_PROPERTY(int cursorWidth READ cursorWidth WRITE setCursorWidth)

public:
    static constexpr double lineFragmentPadding = 5;
    static constexpr double defaultContainerWidth = 512;
    static constexpr double defaultTabInterval = 28;

    // Lays out `document`, which it is installed on by the caller (setDocumentLayout).
    explicit EditorLayoutManager(QTextDocument *document, const AttributeStore *store = nullptr);
    ~EditorLayoutManager() override;

    // The attributes of the document's text; characters beyond its length read as unstyled.
    const AttributeStore *attributeStore() const { return m_store; }
    void setAttributeStore(const AttributeStore *store);

    // Fill code-block backgrounds and inline boxes (false by default). Changing it does not redraw.
    bool paintsCodeBackgrounds() const { return m_paintsCodeBackgrounds; }
    void setPaintsCodeBackgrounds(bool paints) { m_paintsCodeBackgrounds = paints; }

    const EditorMarkerLayoutDelegate &markerDelegate() const { return m_delegate; }
    bool hidesMarkers() const { return m_delegate.hidesMarkers(); }
    void setHidesMarkers(bool hides);

    double containerWidth() const { return m_containerWidth; }
    void setContainerWidth(double width);
    // Room around the container: the left edge is at least inset.width, the first line at inset.height.
    QSizeF containerInset() const { return m_inset; }
    void setContainerInset(QSizeF inset);
    // Room below the text beyond the inset (a writing view's bottom inset and scroll room);
    // below zero it takes some of the inset back.
    double bottomRoom() const { return m_bottomRoom; }
    void setBottomRoom(double room);
    // Room above the first line beyond the inset (a panel floating over the view's top).
    double topRoom() const { return m_topRoom; }
    void setTopRoom(double room);

    // The paragraph style of the empty line after the text's last line feed (or of an empty
    // text): what the next typed paragraph will take; none gives the default.
    const std::optional<ParagraphStyle> &trailingParagraphStyle() const { return m_trailingStyle; }
    void setTrailingParagraphStyle(std::optional<ParagraphStyle> style);
    // Where the container's top-left corner stands in the document: centred in the page width.
    QPointF containerOrigin() const;

    int cursorWidth() const { return m_cursorWidth; }
    void setCursorWidth(int width);

    // Writing-aid marks, a temporary overlay outside the attribute store: drawn with the painter in
    // document coordinates over the characters being drawn, behind the selection and the glyphs
    // (tints), then over the glyphs (strike-throughs and underlines).
    using MarkOverlay = std::function<void(QPainter &, TextRange characters, bool behindText)>;
    void setWritingAidsOverlay(MarkOverlay overlay) { m_writingAidsOverlay = std::move(overlay); }

    // Draws the caret; the default fills the rectangle with the palette's text colour.
    using CaretPainter = std::function<void(QPainter &, const QRectF &caretRect, int position, const PaintContext &)>;
    void setCaretPainter(CaretPainter painter) { m_caretPainter = std::move(painter); }
    // The hidden phase of a blink the view keeps itself for a caret in a paragraph laid out in
    // pieces; and whether the text control showed the caret at the last paint.
    void setCaretBlinkedOut(bool out) { m_caretBlinkedOut = out; }
    bool platformCaretShown() const { return m_platformCaretShown; }

    // Display-only colours kept outside the attribute store (find matches, focus dimming, spelling
    // marks): each named source adds its runs for the characters about to be drawn. Backgrounds
    // are filled under the text, veils over it (a translucent page colour fades the glyphs without
    // drawing them twice), squiggles are wavy underlines under the glyphs. An empty source removes
    // the name; the owner asks the view to repaint.
    struct OverlayRuns {
        std::vector<std::pair<TextRange, QColor>> backgrounds;
        std::vector<std::pair<TextRange, QColor>> veils;
        std::vector<std::pair<TextRange, QColor>> squiggles;
    };
    using OverlaySource = std::function<void(TextRange drawn, OverlayRuns &runs)>;
    void setOverlay(const QString &name, OverlaySource source);

    // The attributes of `range` changed; its blocks are laid out again when next needed and
    // their area is redrawn.
    void invalidateCharacters(TextRange range);
    void attributesChanged(const AttributeStore::Change &change) { invalidateCharacters(change.range); }
    void invalidateAll();
    // Lays out whatever is out of date now. Queries and drawing lay out only the blocks they
    // touch; the rest is laid out in short slices when the event loop is idle, with estimated
    // heights until then.
    void ensureLayout() const;
    // Lays out what shows between document y `top` and `bottom`, so what lies there stands where
    // it will be drawn (a long paragraph's pieces there take their real heights). Nothing before
    // the first page is drawn.
    void ensureLaidOut(double top, double bottom) const;
    // Whether every block is laid out (no estimated height left).
    bool isFullyLaidOut() const { return m_dirtyFrom > m_dirtyTo; }
    // A view being shown for the first time: the layout in the background waits until its first
    // page is drawn (or `ms` passed), so measuring ahead does not hold up that page.
    void holdSlicesUntilDrawn(int ms = 1000);
    // A text longer than this shows its first page before the rest is styled and measured.
    static constexpr qsizetype longTextLength = 256 * 1024;
    // A run of characters with no line-break opportunity longer than this is wrapped in time
    // linear in its length (to the same lines); tests lower it to try short runs.
    static constexpr int defaultUnbrokenRunLimit = 256;
    void setUnbrokenRunLimit(int limit) { m_unbrokenRunLimit = std::max(1, limit); }
    // A paragraph longer than this many characters is laid out in pieces of about this length,
    // each in a layout of its own that begins a line; tests lower it to try short paragraphs.
    static constexpr qsizetype defaultPieceLength = 2048;
    void setPieceLength(qsizetype length);
    // Whether the paragraph holding `position` is laid out in pieces: its lines are not in its
    // QTextBlock's layout, so moving by lines asks this layout (lineMove).
    bool isPieced(qsizetype position) const;
    // How many pieces of the paragraph holding `position` are laid out, and how many it has.
    std::pair<int, int> laidOutPieces(qsizetype position) const;
    // Where a caret at `position` goes one line up or down at x `x` (container coordinates),
    // or to its line's start or end; none past the text's first or last line.
    enum class LineMove { up, down, lineStart, lineEnd };
    std::optional<qsizetype> lineMove(qsizetype position, LineMove move, std::optional<double> x = {}) const;

signals:
    // A block's laid-out height differs from what was assumed for it: everything below `top`
    // (document coordinates) moved by `delta`. Views keep what they show still with it.
    void heightChangedAbove(double top, double delta);

public:

    // Geometry in container coordinates (add containerOrigin() for the document's).
    struct LineFragment {
        QRectF rect;          // the line fragment: the container's width, spacing included
        QRectF usedRect;      // the glyphs' height and the room up to the end of the glyphs
        double baseline = 0;
        TextRange characters; // the line's characters; its paragraph's line end on the last line
        bool operator==(const LineFragment &) const = default;
    };
    std::optional<LineFragment> lineFragment(qsizetype character) const;
    QList<LineFragment> lineFragments(TextRange characters) const;
    // The first glyph at or after `character` that takes room, never past its paragraph's last.
    qsizetype firstLaidOutGlyph(qsizetype character) const;
    // The boxes of an inline background run, with the ascender and descender of its first font.
    QList<QRectF> inlineBackgroundBoxes(TextRange run) const;
    // The caret rectangle at a text position, in document coordinates.
    QRectF caretRect(qsizetype position) const;
    // The zig-zag of a wavy underline from x0 to x1 hanging from y (2.5 points below the
    // baseline): steps of 2 points, 1.4 deep, the last one cut short to end at x1.
    static QPainterPath wavyUnderline(double x0, double x1, double y);

    // InlineBoxGeometry
    qsizetype glyphCount() const override;
    bool hasTextContainer() const override { return true; }
    QList<InlineBoxGeometry::Line> linesForGlyphs(TextRange glyphs) const override;
    bool isNullGlyph(qsizetype glyph) const override;
    bool isControlOrElastic(qsizetype glyph) const override;
    QPointF location(qsizetype glyph) const override;
    QRectF boundingRect(TextRange glyphs) const override;

    // QAbstractTextDocumentLayout
    void draw(QPainter *painter, const PaintContext &context) override;
    int hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame *frame) const override;
    QRectF blockBoundingRect(const QTextBlock &block) const override;
    // Asks the view to redraw the blocks holding the characters of `range`, laying none out.
    void redrawCharacters(TextRange range) const;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;
    // An object character (U+FFFC) is an inline object to the text engine: it takes the room of
    // the picture the store gives it, and the picture pass draws it.
    void resizeInlineObject(QTextInlineObject item, int posInDocument, const QTextFormat &format) override;

private:
    struct FontInfo;
    struct RunStyle;
    struct Realized;
    struct Line {
        double top = 0, height = 0;         // the line fragment, block-relative
        double usedTop = 0, usedHeight = 0;
        double usedRight = 0;               // container x where the used rect ends
        double selectionBottom = 0;         // block-relative
        double baseline = 0;                // block-relative
        int start = 0, length = 0;          // block-relative characters of the QTextLine
        bool hasVisibleGlyph = false;       // some glyph of the line (line end included) takes room
        int piece = -1;                     // the piece whose layout holds it; -1: the block's own
        int pieceLine = 0;                  // its line number in that layout
    };
    // A stretch of a long paragraph laid out on its own (see defaultPieceLength). Pieces are laid
    // out when asked for (drawn, hit, a caret in them); the others keep a height without lines.
    struct Piece {
        int start = 0, length = 0;           // block-relative characters
        std::shared_ptr<QTextLayout> layout; // its lines placed from y 0
        std::vector<Line> lines;             // block-relative characters, tops from the piece's top
        double top = 0;                      // block-relative
        double height = 0;
        bool dirty = true;     // its lines are not current (none, or of an older text): not used
        bool estimated = true; // never laid out since the paragraph was cut: its height is a guess
        quint64 used = 0;      // when last asked for: the longest unused give up their lines first
        // Of a piece edited since it was laid out: its lines up to the one the edit fell in, which
        // the edit left where they were (what a redraw may spare).
        std::vector<Line> keptLines;
    };
    // What of a long paragraph a query needs laid out: block-relative characters [from, to] and
    // block-relative y [top, bottom]; `all` for everything. Its first and last pieces always are.
    struct Wanted {
        int from = 0, to = -1;
        double top = 0, bottom = -1;
        bool all = false;
        bool contains(const Piece &piece) const
        {
            return all || (piece.start <= to && piece.start + piece.length >= from)
                || (piece.top <= bottom && piece.top + piece.height >= top);
        }
    };
    struct Block {
        std::vector<Line> lines;
        double height = 0;
        bool dirty = true;
        bool laidOut = false; // false: height is an estimate
        bool hasLines = false; // its QTextLayout may hold lines from an earlier layout
        // Measured in a scratch layout away from what shows: the height is exact, but the block's
        // own QTextLayout was never made (each costs a few hundred bytes held for good) and its
        // lines are not kept (linesOf measures them again). Drawing and queries lay it out for
        // real first.
        bool measured = false;
        // Changed since it may have been drawn: a new height redraws everything below it.
        bool redraws = false;
        std::vector<Piece> pieces; // a long paragraph's; its lines hold those laid out
        int objects = -1;          // a long paragraph holds an object character: -1 not known yet
    };
    // A laid-out line as the text engine has it: the layout holding it, where that layout's
    // text starts in the block and where it stands below the block's top.
    struct EngineLine {
        QTextLine line;
        int offset = 0;
        double top = 0;
    };
    // None when the layout holding it no longer holds that line as laid out.
    std::optional<EngineLine> engineLine(const QTextBlock &block, const Block &data, std::size_t lineIndex) const;
    // The index of the line of `data` holding block-relative `relative` (the last line past them).
    static int lineIndexAt(const Block &data, int relative);
    struct Place {
        int block = -1;
        int line = -1;
        QRectF lineRect; // container coordinates
        QRectF usedRect;
        QPointF location; // relative to lineRect's origin, y the baseline
    };

    // The document tells its watchers of an edit (contentsChange) before it tells its layout
    // (documentChanged): a watcher asking for geometry in between meets blocks the layout does not
    // know yet. The edit as the watchers were told it, until it is taken in.
    struct Edit {
        int from = 0, removed = 0, added = 0;
    };
    mutable std::optional<Edit> m_untold;
    // An edit taken in before its report, with the document's revision then: the report tells
    // whether anything was edited since.
    struct TakenAhead {
        Edit edit;
        int revision = 0;
    };
    mutable std::optional<TakenAhead> m_takenAhead;
    // Takes in the edit the document told its watchers and not yet its layout; answers whether
    // the blocks are the document's. Geometry is read from the blocks only when they are.
    bool inStep() const;
    void takeInEdit(int from, int charsRemoved, int charsAdded);
    // Steps of taking in an edit of blocks [first block, last]: their old lines let go, and
    // whether a long paragraph holds an object character.
    void forgetEditedLines(const QTextBlock &firstBlock, int last, int delta, bool hadLines) const;
    void noteEditedObjects(int first, int last, int from, int charsRemoved, int charsAdded, int delta) const;
    // An edit inside long paragraph `firstBlock` taken in by the pieces it touches alone; false
    // when it must be laid out whole. `editTop`: where its redraw may start (changeTop).
    bool takeInPieceEdit(const QTextBlock &firstBlock, int from, int charsRemoved, int charsAdded,
                         std::optional<double> &editTop) const;

    // Marks the blocks of `range` out of date; answers the first and last of them.
    std::pair<int, int> markDirty(TextRange range) const;
    // Asks the view to redraw blocks [first, last], or everything from `first` down.
    void redrawBlocks(int first, int last, bool toEnd = false) const;
    // Lays out the out-of-date blocks among [first, last] and brings the block tops up to date.
    // `measureAway`: blocks far from what was last drawn are only measured (Block::measured);
    // otherwise measured blocks of the range get their own layout's lines too.
    void ensureBlocks(int first, int last, bool measureAway = false) const;
    bool isAway(int index) const;
    // The same for the blocks showing container y from top to bottom.
    void ensureSpan(double top, double bottom) const;
    void updateTops() const;
    void rebuildHeights() const;
    void layOutSlice() const;
    double estimatedHeight(const QTextBlock &block) const;
    // `wholly`: every piece of a long paragraph too, else only those marked (markPiecesDirty).
    void markBlocksDirty(int first, int last, bool wholly = true) const;
    void scheduleRelayout() const;
    void settingsChanged();
    // Lays the block out in its own QTextLayout, or only measures it in a scratch one. A long
    // paragraph lays out the pieces `want` asks for; `moves` gets (top, delta) of each piece whose
    // height changed, block-relative, top to bottom.
    void layoutBlock(const QTextBlock &block, Block &data, bool isFirst, bool scratch = false,
                     const Wanted *want = nullptr, std::vector<std::pair<double, double>> *moves = nullptr) const;
    void layoutPieces(const QTextBlock &block, Block &data, bool isFirst, const Wanted &want,
                      std::vector<std::pair<double, double>> *moves) const;
    // Lays out one piece of `block`, reading `extra` characters on; false when no line starts at its end.
    bool layOutPiece(const QTextBlock &block, Piece &piece, bool isFirst, bool first, int extra) const;
    // The pieces asked for least recently give up their lines, keeping their heights.
    static void giveUpLines(Block &data, quint64 now);
    static void gatherLines(Block &data);
    // Whether `block` is laid out in pieces: long, and holding no object character.
    bool laysOutInPieces(const QTextBlock &block) const;
    // Lays out the pieces of block `index`, a long paragraph, that `want` asks for.
    void ensurePieces(int index, const Wanted &want) const;
    // Whether a piece `want` asks for is out of date.
    static bool anyWantedDirty(const std::vector<Piece> &pieces, const Wanted &want);
    // Reports moves from layoutBlock for the block whose top is `blockTop` (container coordinates).
    void reportMoves(double blockTop, const std::vector<std::pair<double, double>> &moves) const;
    // Cuts block-relative characters [from, from + length) of `block` into pieces, their heights guessed.
    std::vector<Piece> cutPieces(const QTextBlock &block, int from, int length, double perCharacter) const;
    // Characters of the document, read without copying the paragraph they are in.
    QString textOf(qsizetype position, qsizetype length) const;
    static constexpr qsizetype shortRead = 16384;
    // Where a piece is cut before its lines are laid out: `rest` is the text from its start (up
    // to twice the piece length and one), `remaining` how many characters follow its start.
    int pieceEnd(QStringView rest, int remaining) const;
    double estimatedHeight(qsizetype characters) const;
    // How many pieces of a paragraph keep their lines; the least recently asked for give them up.
    static constexpr int maxLaidOutPieces = 256;
    // How far a piece laid out again reads on into the next one.
    static constexpr int pieceOverlap = 512;
    // How many pieces after an edited one may start anew, so their lines fall as they would whole.
    static constexpr int maxMovedPieces = 2;
    // Lays `text` (at `offset` in the block at `blockPosition`) out in `layout` as lines of the
    // paragraph, starting it or ending it or neither; answers the height. `places`: the lines
    // are positioned for drawing (not a measuring layout).
    double layOutText(QTextLayout &layout, qsizetype blockPosition, qsizetype offset, const QString &text,
                      bool isFirst, bool endsBlock, bool places, std::vector<Line> &lines,
                      bool startsBlock = true) const;
    // A line as the text engine broke it, before its height is known.
    struct ShapedLine {
        int start, length;
        double left, ascent, textRight;
    };
    // The lines of `layout` (given its formats and options), broken as the paragraph rules say.
    std::vector<ShapedLine> breakLines(QTextLayout &layout, const Realized &r, const QString &text,
                                       qsizetype position, bool startsBlock) const;
    // Moves a break before a footnote reference the rule forbids back to the previous allowed one.
    void keepFootnoteBreak(QTextLine &line, const QString &text, qsizetype position, double width,
                           std::optional<QTextBoundaryFinder> &breaks) const;
    // A broken line's height, spacing and used room, from y; `heightIndex` moves on through the
    // runs that set line heights.
    Line lineOf(const Realized &r, const ShapedLine &s, const QString &text, qsizetype position, double y,
                std::size_t &heightIndex, bool spacedBefore, bool lastLine) const;
    Realized realize(qsizetype blockPosition, qsizetype offset, const QString &text, bool endsBlock) const;
    // Marks `range` out of date and redraws what it may change.
    void markAndRedraw(TextRange range) const;
    // Block-relative y from which a change at block-relative character `relative` of long
    // paragraph `index` may alter what is drawn (the break before its line may move), as last
    // drawn; nullopt when not known.
    std::optional<double> changeTop(int index, qsizetype relative) const;
    // Redraws block `index` from block-relative y `top` (when known, else whole) to its end.
    void redrawBlockFrom(int index, std::optional<double> top) const;
    // Marks the pieces of block `index` holding block-relative characters [from, to] out of date.
    void markPiecesDirty(int index, qsizetype from, qsizetype to) const;
    // The block's lines; those of a block measured away are measured again into `again`.
    const std::vector<Line> &linesOf(const QTextBlock &block, std::vector<Line> &again) const;
    const RunStyle &styleFor(AttributeStore::SetId set) const;
    std::unique_ptr<RunStyle> makeStyle(const std::function<const QVariant *(const QString &)> &attribute) const;
    // The kept style equal to `style`, or `style` kept.
    const RunStyle &sharedStyle(std::unique_ptr<RunStyle> style) const;
    FontInfo &fontInfo(const QFont &font) const;
    QTextCharFormat hiddenFormat(FontInfo &info, double spacing) const;
    QFont defaultFont() const;
    QSizeF laidOutSize() const;
    int blockIndexAt(double y) const; // container y
    double blockTop(int index) const;
    // Block heights live in a Fenwick tree, so a changed height and a block's top cost a
    // logarithm of the block count; the tree is rebuilt whole when blocks come or go.
    void setBlockHeight(int index, double height) const;
    double totalHeight() const;
    QPointF layoutPosition(int index) const;
    std::optional<Place> place(qsizetype glyph) const;
    QTextBlock blockOf(qsizetype character) const;
    qsizetype textLength() const;
    QChar characterAt(qsizetype i) const;
    EditorMarkerLayoutDelegate::Glyph glyphKind(qsizetype i) const;

    // Lays out every block and every piece of a long paragraph (a paint with no clip).
    void ensureEverything() const;
    // The characters a paint of container y [spanTop, spanBottom] draws, blocks [firstBlock,
    // lastBlock]: of a long paragraph at either end, those of the pieces that show.
    TextRange drawnCharacters(double spanTop, double spanBottom, int firstBlock, int lastBlock) const;
    // Drawing steps, all in container coordinates offset by the origin.
    // Each fill only as far as `clip` (document coordinates) and its rounded ends near it.
    // Draws the code boxes and adds their outlines to `boxes`.
    void drawBlockBackgrounds(QPainter &painter, TextRange characters, const QRectF &clip, QPainterPath &boxes) const;
    void drawInlineBackgrounds(QPainter &painter, TextRange characters) const;
    // Of the runs within `characters`, the characters drawn (in a long paragraph, those of the
    // pieces that show, not the whole paragraph).
    void drawBackgroundColours(QPainter &painter, TextRange characters, int firstBlock, int lastBlock) const;
    // The selection fill: opaque behind running text (`overBoxes` false), translucent over code
    // boxes and drawn pictures (`overBoxes` true, after they are drawn), so they show through it.
    void drawSelections(QPainter &painter, const PaintContext &context, int firstBlock, int lastBlock,
                        bool overBoxes, const QPainterPath &boxes) const;
    // The parts of `span` on the lines of drawn block pictures.
    QList<TextRange> pictureParts(TextRange span) const;
    // What stands in for hidden markers, drawn a kind at a time (EditorLayoutDecorations.cpp).
    struct Decorations;
    void drawDecorations(QPainter &painter, TextRange characters, const PaintContext &context) const;
    void drawGlyphs(QPainter &painter, const PaintContext &context, int firstBlock, int lastBlock) const;
    void drawWavyUnderlines(QPainter &painter, const PaintContext &context, TextRange characters, int firstBlock,
                            int lastBlock) const;
    // A wavy underline under `run` within the lines of one block.
    void strokeWavy(QPainter &painter, const QTextBlock &block, int index, TextRange run, const QColor &colour) const;
    void drawCaret(QPainter &painter, const PaintContext &context) const;
    // Keeps the shaped glyphs of the caret's block between paints (and only of that block): a
    // caret blink then redraws its spot without shaping the paragraph again (a long paragraph's
    // pieces keep theirs).
    void keepShaped(const QTextBlock &block) const;
    // The top of the first and the bottom of the last line fragment showing a glyph of `range`.
    std::optional<std::pair<double, double>> showingSpan(TextRange range) const;
    // Where a fill that holds a line's start begins: at its first glyph, at the container's edge
    // when the line starts with a hidden marker it holds (a selection shows the marker it takes), or
    // always at the container's edge.
    enum class FillFrom { glyphs, hiddenMarker, lineStart };
    // Fills the horizontal span [from, to) of each laid-out line of the block range.
    void fillSpans(QPainter &painter, TextRange span, const QBrush &brush, bool toLineEnd, int firstBlock,
                   int lastBlock, FillFrom fillFrom = FillFrom::glyphs) const;

    const AttributeStore *m_store = nullptr;
    EditorMarkerLayoutDelegate m_delegate{true};
    bool m_paintsCodeBackgrounds = false;
    double m_containerWidth = defaultContainerWidth;
    QSizeF m_inset{0, 0};
    double m_bottomRoom = 0;
    double m_topRoom = 0;
    std::optional<ParagraphStyle> m_trailingStyle;
    int m_cursorWidth = 1;
    int m_unbrokenRunLimit = defaultUnbrokenRunLimit;
    qsizetype m_pieceLength = defaultPieceLength;
    CaretPainter m_caretPainter;
    bool m_caretBlinkedOut = false;
    mutable bool m_platformCaretShown = true;
    MarkOverlay m_writingAidsOverlay;
    std::vector<std::pair<QString, OverlaySource>> m_overlays;

    // Layout state, brought up to date lazily by const queries.
    mutable std::vector<Block> m_blocks;
    // The blocks of the last drawing: blocks near them are laid out for real, the rest measured.
    mutable int m_drawnFirst = -1;
    mutable int m_drawnLast = -1;
    // The block whose layout keeps its shaped glyphs, by number and layout (a removed or moved
    // block no longer matches).
    mutable int m_shapedBlock = -1;
    mutable const QTextLayout *m_shapedLayout = nullptr;
    mutable std::vector<double> m_heights; // Fenwick tree over the blocks' heights, 1-based
    mutable bool m_heightsStale = true;
    mutable int m_dirtyFrom = 0;
    mutable int m_dirtyTo = -1;
    mutable std::vector<TextRange> m_pendingDirty; // reported before the document told us its edit
    mutable bool m_relayoutScheduled = false;
    mutable bool m_slicesHeld = false; // until the first drawing
    void releaseSlices() const;
    mutable bool m_flushingFormats = false;
    mutable quint64 m_pieceClock = 0;
    mutable bool m_readingText = false; // textOf's cursor asks blockBoundingRect
    mutable QSizeF m_lastSize;
    int m_characterCount = 0;
    QFont m_lastDefaultFont;

    mutable QHash<QFont, FontInfo *> m_fonts;
    // Styles by the store's interned attribute set, for the store's generation; the distinct
    // styles they point to, by hash.
    mutable std::vector<const RunStyle *> m_styleCache;
    mutable std::vector<std::unique_ptr<RunStyle>> m_styles;
    mutable std::unordered_multimap<std::size_t, const RunStyle *> m_stylesByHash;
    mutable quint64 m_styleGeneration = 0;
    mutable std::unique_ptr<RunStyle> m_unstyled;
};
