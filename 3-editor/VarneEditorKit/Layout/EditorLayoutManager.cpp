#include "VarneEditorKit/Layout/EditorLayoutManager.h"

#include "VarneEditorKit/Attributes/TableRowGeometry.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "Platform/CharacterClass.h"
#include "Platform/FontPoints.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QSet>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <utility>

namespace Key = TextAttributeKey;
using Glyph = EditorMarkerLayoutDelegate::Glyph;

namespace {

// Halves away from zero.
double rounded(double x)
{
    return std::round(x);
}

double finiteOrZero(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == QChar::ParagraphSeparator || c == u'\r';
}

Qt::Alignment alignmentFor(ParagraphStyle::Alignment alignment)
{
    switch (alignment) {
    case ParagraphStyle::Alignment::center: return Qt::AlignHCenter;
    case ParagraphStyle::Alignment::right: return Qt::AlignRight | Qt::AlignAbsolute;
    case ParagraphStyle::Alignment::left: return Qt::AlignLeft | Qt::AlignAbsolute;
    case ParagraphStyle::Alignment::justified: return Qt::AlignJustify;
    case ParagraphStyle::Alignment::natural: break;
    }
    return Qt::AlignLeading; // the paragraph's own direction
}

// The platform's underline style bits: the low byte is the line (1 single, 2 thick, 9 double),
// the second byte the pattern (1 dot, 2 dash, 3 dash-dot, 4 dash-dot-dot).
QTextCharFormat::UnderlineStyle underlineStyleFor(int style)
{
    switch ((style >> 8) & 0xF) {
    case 1: return QTextCharFormat::DotLine;
    case 2: return QTextCharFormat::DashUnderline;
    case 3: return QTextCharFormat::DashDotLine;
    case 4: return QTextCharFormat::DashDotDotLine;
    default: return QTextCharFormat::SingleUnderline;
    }
}

std::optional<double> numberOf(const QVariant *v)
{
    switch (v ? v->metaType().id() : QMetaType::UnknownType) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return v->toDouble();
    default:
        return std::nullopt;
    }
}

template<class T>
std::optional<T> valueOf(const QVariant &v)
{
    if (v.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return v.value<T>();
}

template<class T>
std::optional<T> valueOf(const QVariant *v)
{
    return v ? valueOf<T>(*v) : std::nullopt;
}

QColor layoutWithAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

constexpr double unbounded = 1e9;
// How far what a block draws may reach past its lines (a code block's rounded fill stands 3
// points out): redrawn areas and the blocks drawn for them take this much more.
constexpr double drawingReach = 8;
// How far around a point the hit test lays out.
constexpr double hitReach = 200;

} // namespace

// Metrics of one font, and what a hidden character of it needs.
struct EditorLayoutManager::FontInfo {
    explicit FontInfo(const QFont &f) : font(f), hiddenFont(unshaped(f)), metrics(f), hiddenMetrics(hiddenFont)
    {
        ascent = metrics.ascent();
        descent = metrics.descent();
        leading = std::max(0.0, metrics.leading());
    }

    static QFont unshaped(QFont f)
    {
        f.setKerning(false);
        f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::PreferNoShaping));
        return f;
    }

    // A hidden character is laid out unshaped and unkerned, so its advance is its own and a
    // letter spacing of minus that advance takes it out exactly.
    double advance(char32_t c)
    {
        const auto it = advances.constFind(c);
        if (it != advances.constEnd())
            return *it;
        const double a = hiddenMetrics.horizontalAdvance(QString::fromUcs4(&c, 1));
        advances.insert(c, a);
        return a;
    }

    QFont font;
    QFont hiddenFont;
    QFontMetricsF metrics;
    QFontMetricsF hiddenMetrics;
    double ascent = 0, descent = 0, leading = 0;
    QHash<char32_t, double> advances;
    QHash<double, QTextCharFormat> hiddenFormats; // by letter spacing
};

// What one attribute run means to the layout.
struct EditorLayoutManager::RunStyle {
    QTextCharFormat format;
    FontInfo *font = nullptr;
    bool hasFont = false;
    bool hidden = false;
    bool folded = false;
    bool anchorKeys = false;
    bool footnoteReference = false;
    bool hangingIndent = false;
    std::size_t hash = 0; // of what the format and flags were made from

    bool sameAs(const RunStyle &other) const
    {
        return font == other.font && hasFont == other.hasFont && hidden == other.hidden && folded == other.folded
            && anchorKeys == other.anchorKeys && footnoteReference == other.footnoteReference
            && hangingIndent == other.hangingIndent && format == other.format;
    }
};

// A block's formats and the facts its line layout needs.
struct EditorLayoutManager::Realized {
    struct HeightRun {
        int start, end;
        FontInfo *font;
    };
    QList<QTextLayout::FormatRange> formats;
    std::vector<HeightRun> heights; // characters whose font sets the line height
    std::vector<uint8_t> visible;   // per character: its glyph takes room (not a null glyph)
    ParagraphStyle style;
    bool hasVisibleTab = false;
    bool hasHiddenTab = false;
    bool hasFootnoteReference = false;
    bool lineEndVisible = false;
    FontInfo *lineEndFont = nullptr; // the line end's font when it sets a line height
};

EditorLayoutManager::EditorLayoutManager(QTextDocument *document, const AttributeStore *store)
    : QAbstractTextDocumentLayout(document), m_store(store)
{
    m_blocks.resize(std::size_t(std::max(document->blockCount(), 1)));
    m_dirtyFrom = 0;
    m_dirtyTo = int(m_blocks.size()) - 1;
    m_characterCount = document->characterCount();
    m_lastDefaultFont = document->defaultFont();
    // Connected before the owner's watchers: the edit is known before any of them asks.
    connect(document, &QTextDocument::contentsChange, this, [this](int from, int removed, int added) {
        m_untold = Edit{from, removed, added};
    });
}

EditorLayoutManager::~EditorLayoutManager()
{
    qDeleteAll(m_fonts);
}

void EditorLayoutManager::setAttributeStore(const AttributeStore *store)
{
    m_store = store;
    invalidateAll();
}

void EditorLayoutManager::setHidesMarkers(bool hides)
{
    if (hides == m_delegate.hidesMarkers())
        return;
    m_delegate.setHidesMarkers(hides);
    invalidateAll();
}

void EditorLayoutManager::setContainerWidth(double width)
{
    width = std::max(1.0, width);
    if (width == m_containerWidth)
        return;
    m_containerWidth = width;
    invalidateAll();
}

void EditorLayoutManager::setContainerInset(QSizeF inset)
{
    if (inset == m_inset)
        return;
    m_inset = inset;
    emit update();
    updateTops();
}

void EditorLayoutManager::setBottomRoom(double room)
{
    if (room == m_bottomRoom)
        return;
    m_bottomRoom = room;
    emit update();
    updateTops();
}

void EditorLayoutManager::setTopRoom(double room)
{
    room = std::max(room, 0.0);
    if (room == m_topRoom)
        return;
    m_topRoom = room;
    emit update();
    updateTops();
}

void EditorLayoutManager::setTrailingParagraphStyle(std::optional<ParagraphStyle> style)
{
    if (style == m_trailingStyle)
        return;
    m_trailingStyle = std::move(style);
    invalidateCharacters({textLength(), 0});
}

void EditorLayoutManager::setOverlay(const QString &name, OverlaySource source)
{
    std::erase_if(m_overlays, [&](const auto &entry) { return entry.first == name; });
    if (source)
        m_overlays.emplace_back(name, std::move(source));
}

void EditorLayoutManager::setCursorWidth(int width)
{
    m_cursorWidth = std::max(1, width);
}

QPointF EditorLayoutManager::containerOrigin() const
{
    const double page = document()->pageSize().width();
    double x = m_inset.width();
    if (page > 0)
        x = std::max(x, std::floor((page - m_containerWidth) / 2));
    return {x, m_inset.height() + m_topRoom};
}

QFont EditorLayoutManager::defaultFont() const
{
    return document()->defaultFont();
}

qsizetype EditorLayoutManager::textLength() const
{
    return std::max(0, document()->characterCount() - 1);
}

QChar EditorLayoutManager::characterAt(qsizetype i) const
{
    return document()->characterAt(int(i));
}

QTextBlock EditorLayoutManager::blockOf(qsizetype character) const
{
    QTextBlock block = document()->findBlock(int(std::max<qsizetype>(character, 0)));
    return block.isValid() ? block : document()->lastBlock();
}

// MARK: - Invalidation

void EditorLayoutManager::invalidateAll()
{
    // Blocks keep their heights as estimates while they wait; new ones get an estimate.
    const std::size_t count = std::size_t(std::max(document()->blockCount(), 1));
    if (m_blocks.size() != count) {
        // Which blocks kept their lines is not known any more: all may have.
        const bool hadLines = std::ranges::any_of(m_blocks, &Block::hasLines);
        Block fresh;
        fresh.hasLines = hadLines;
        m_blocks.assign(count, fresh);
        QTextBlock block = document()->firstBlock();
        for (std::size_t i = 0; i < count && block.isValid(); ++i, block = block.next())
            m_blocks[i].height = estimatedHeight(block);
    }
    for (Block &b : m_blocks) {
        b.dirty = true;
        b.redraws = false; // all of it is redrawn now
        for (Piece &piece : b.pieces)
            piece.dirty = true;
    }
    m_dirtyFrom = 0;
    m_dirtyTo = int(m_blocks.size()) - 1;
    m_heightsStale = true;
    m_pendingDirty.clear();
    m_characterCount = document()->characterCount();
    scheduleRelayout();
    emit update();
}

void EditorLayoutManager::invalidateCharacters(TextRange range)
{
    // Between an edit of the document and its report to us (the owner's contentsChange handler
    // restyles), block numbers may not match ours yet: keep the range for then.
    if (!inStep()) {
        m_pendingDirty.push_back(range);
        return;
    }
    markAndRedraw(range);
    scheduleRelayout();
}

void EditorLayoutManager::markAndRedraw(TextRange range) const
{
    // A change inside one long paragraph redraws it from the line before the change only.
    const QTextBlock block = blockOf(range.location);
    const int index = block.blockNumber();
    const bool inOne = index >= 0 && index < int(m_blocks.size()) && !m_blocks[std::size_t(index)].pieces.empty()
                       && range.end() < block.position() + block.length();
    const std::optional<double> top = inOne ? changeTop(index, range.location - block.position()) : std::nullopt;
    const auto [first, last] = markDirty(range);
    if (top && first == index && last == index)
        redrawBlockFrom(index, top);
    else
        redrawBlocks(first, last);
}

std::optional<double> EditorLayoutManager::changeTop(int index, qsizetype relative) const
{
    const Block &data = m_blocks[std::size_t(index)];
    const std::vector<Piece> &pieces = data.pieces;
    if (pieces.empty())
        return std::nullopt;
    auto it = std::upper_bound(pieces.begin(), pieces.end(), relative,
                               [](qsizetype r, const Piece &p) { return r < p.start + p.length; });
    if (it == pieces.end())
        --it;
    const std::size_t k = std::size_t(it - pieces.begin());
    const Piece &piece = *it;
    const std::vector<Line> &lines = piece.dirty ? piece.keptLines : piece.lines;
    const auto holding = std::upper_bound(lines.begin(), lines.end(), relative,
                                          [](qsizetype r, const Line &l) { return r < l.start + l.length; });
    // The line before the one holding it; past the lines known, the one before the last known.
    const std::ptrdiff_t before = std::min<std::ptrdiff_t>(holding - lines.begin(), std::ptrdiff_t(lines.size()) - 1) - 1;
    if (before >= 0)
        return piece.top + lines[std::size_t(before)].top;
    // Its first line: the piece before reads on into it, so its lines may move too.
    return k > 0 ? pieces[k - 1].top : 0.0;
}

void EditorLayoutManager::redrawBlockFrom(int index, std::optional<double> top) const
{
    if (!top)
        return redrawBlocks(index, index);
    const int count = int(m_blocks.size());
    const double originY = containerOrigin().y();
    const double from = originY + blockTop(index) + *top - drawingReach;
    const double bottom = index == count - 1 ? unbounded : originY + blockTop(index + 1) + drawingReach;
    emit const_cast<EditorLayoutManager *>(this)->update(QRectF(0, from, unbounded, bottom - from));
}

std::pair<int, int> EditorLayoutManager::markDirty(TextRange range) const
{
    const int first = blockOf(range.location).blockNumber();
    int last = blockOf(range.length > 0 ? range.end() - 1 : range.location).blockNumber();
    // An empty last line takes its font from the line end before it.
    const QTextBlock lastBlock = document()->lastBlock();
    if (lastBlock.length() == 1 && range.end() >= lastBlock.position() - 1)
        last = lastBlock.blockNumber();
    markBlocksDirty(first, last, false);
    // Only the pieces of a long paragraph that hold the range are laid out again.
    const qsizetype rangeEnd = range.length > 0 ? range.end() - 1 : range.location;
    for (int i = first; i <= last; ++i) {
        const QTextBlock block = i == first ? blockOf(range.location) : document()->findBlockByNumber(i);
        if (!m_blocks[std::size_t(i)].pieces.empty() && block.isValid())
            markPiecesDirty(i, range.location - block.position(), rangeEnd - block.position());
        if (i == first && last > first + 1)
            i = last - 1; // the blocks between are wholly in the range
    }
    return {first, last};
}

void EditorLayoutManager::markPiecesDirty(int index, qsizetype from, qsizetype to) const
{
    for (Piece &piece : m_blocks[std::size_t(index)].pieces) {
        if (piece.start + piece.length >= from && piece.start <= to)
            piece.dirty = true;
    }
}

void EditorLayoutManager::redrawBlocks(int first, int last, bool toEnd) const
{
    const int count = int(m_blocks.size());
    if (count == 0)
        return;
    first = std::clamp(first, 0, count - 1);
    last = std::clamp(last, first, count - 1);
    const double originY = containerOrigin().y();
    const double top = originY + blockTop(first) - drawingReach;
    // Past the last block lies the room below the text, which shows what a shorter text left.
    const double bottom = toEnd || last == count - 1 ? unbounded : originY + blockTop(last + 1) + drawingReach;
    emit const_cast<EditorLayoutManager *>(this)->update(QRectF(0, top, unbounded, bottom - top));
}

void EditorLayoutManager::redrawCharacters(TextRange range) const
{
    const QTextBlock first = blockOf(range.location);
    const QTextBlock last = blockOf(range.end());
    if (first.isValid() && last.isValid())
        redrawBlocks(first.blockNumber(), last.blockNumber());
}

void EditorLayoutManager::markBlocksDirty(int first, int last, bool wholly) const
{
    const int count = int(m_blocks.size());
    first = std::clamp(first, 0, count - 1);
    last = std::clamp(last, first, count - 1);
    for (int i = first; i <= last; ++i) {
        Block &data = m_blocks[std::size_t(i)];
        data.dirty = true;
        data.redraws = true;
        if (wholly || (i != first && i != last)) {
            for (Piece &piece : data.pieces)
                piece.dirty = true;
        }
    }
    m_dirtyFrom = std::min(m_dirtyFrom, first);
    m_dirtyTo = std::max(m_dirtyTo, last);
}

void EditorLayoutManager::scheduleRelayout() const
{
    if (m_relayoutScheduled)
        return;
    m_relayoutScheduled = true;
    QTimer::singleShot(0, const_cast<EditorLayoutManager *>(this), [this] {
        m_relayoutScheduled = false;
        if (!m_slicesHeld) // else taken up again when released
            layOutSlice();
    });
}

void EditorLayoutManager::holdSlicesUntilDrawn(int ms)
{
    if (m_drawnFirst >= 0 || m_slicesHeld)
        return;
    m_slicesHeld = true;
    QTimer::singleShot(ms, this, [this] { releaseSlices(); });
}

void EditorLayoutManager::releaseSlices() const
{
    if (std::exchange(m_slicesHeld, false) && m_dirtyFrom <= m_dirtyTo)
        scheduleRelayout();
}

double EditorLayoutManager::estimatedHeight(const QTextBlock &block) const
{
    return estimatedHeight(std::max(block.length() - 1, 0));
}

double EditorLayoutManager::estimatedHeight(qsizetype characters) const
{
    const QFontMetricsF metrics(defaultFont());
    const double perLine = std::max(1.0, std::floor((m_containerWidth - 2 * lineFragmentPadding)
                                                    / std::max(1.0, metrics.averageCharWidth())));
    const double lines = std::max(1.0, std::ceil(double(characters) / perLine));
    return lines * (metrics.lineSpacing() + 6);
}

void EditorLayoutManager::layOutSlice() const
{
    // About one frame's work, then the event loop runs again.
    QElapsedTimer clock;
    clock.start();
    const int count = int(m_blocks.size());
    while (m_dirtyFrom <= m_dirtyTo && clock.elapsed() < 8) {
        const int from = std::max(0, m_dirtyFrom);
        ensureBlocks(from, std::min(count - 1, from + 63), true);
        if (m_dirtyFrom == from && from + 63 < m_dirtyTo)
            break; // not in step with the document: try again later
    }
    updateTops();
    if (m_dirtyFrom <= m_dirtyTo)
        scheduleRelayout();
}

void EditorLayoutManager::settingsChanged()
{
    QTextDocument *doc = document();
    if (doc->defaultFont() != m_lastDefaultFont) {
        m_lastDefaultFont = doc->defaultFont();
        qDeleteAll(m_fonts);
        m_fonts.clear();
        m_styleCache.clear();
        m_stylesByHash.clear();
        m_styles.clear();
        m_unstyled.reset();
        invalidateAll();
        return;
    }
    // A new page width only moves the container.
    emit update();
    updateTops();
}

bool EditorLayoutManager::inStep() const
{
    if (const std::optional<Edit> edit = std::exchange(m_untold, std::nullopt); edit && !m_takenAhead) {
        m_takenAhead = TakenAhead{*edit, document()->revision()};
        const_cast<EditorLayoutManager *>(this)->takeInEdit(edit->from, edit->removed, edit->added);
    }
    const QTextDocument *doc = document();
    // Edited again since one was taken in ahead, and not yet reported: out of step, whatever the sizes.
    if (m_takenAhead && doc->revision() != m_takenAhead->revision)
        return false;
    return doc->blockCount() == int(m_blocks.size()) && doc->characterCount() == m_characterCount;
}

void EditorLayoutManager::documentChanged(int from, int charsRemoved, int charsAdded)
{
    m_untold.reset();
    if (const std::optional<TakenAhead> taken = std::exchange(m_takenAhead, std::nullopt)) {
        // The edit was taken in when a watcher asked. Nothing edited since: the report adds
        // only the format marks of blocks laid out meanwhile (ensureBlocks), which are ours.
        const QTextDocument *doc = document();
        if (doc->revision() == taken->revision && doc->blockCount() == int(m_blocks.size())
            && doc->characterCount() == m_characterCount)
            return;
        // Edited again while the watchers were told: the report joins those edits to the one
        // taken in and covers it, so what changed since is its span over the text taken in.
        charsRemoved += taken->edit.added - taken->edit.removed;
        if (charsRemoved < 0) {
            invalidateAll();
            return;
        }
    }
    takeInEdit(from, charsRemoved, charsAdded);
}

void EditorLayoutManager::takeInEdit(int from, int charsRemoved, int charsAdded)
{
    QTextDocument *doc = document();
    const int count = doc->blockCount();
    const int characters = doc->characterCount();
    if (m_flushingFormats && characters == m_characterCount && count == int(m_blocks.size()))
        return; // our own format marks (see ensureLayout), no edit among them
    if (from == 0 && charsRemoved == 0 && charsAdded == characters && characters == m_characterCount
        && count == int(m_blocks.size())) {
        // Page size, default font or margin: the text itself did not change.
        settingsChanged();
        return;
    }

    const QTextBlock firstBlock = blockOf(from);
    const int first = firstBlock.blockNumber();
    const int last = blockOf(from + charsAdded).blockNumber();
    const int delta = count - int(m_blocks.size());
    const int oldLast = last - delta;
    if (first < 0 || oldLast < first || oldLast >= int(m_blocks.size())) {
        m_characterCount = characters;
        invalidateAll();
        return;
    }
    // Blocks made by the edit and blocks never laid out hold no lines; asking for a block's
    // layout makes one, which for a whole text read in is most of the cost of taking it in.
    const bool hadLines = std::any_of(m_blocks.begin() + first, m_blocks.begin() + oldLast + 1,
                                      [](const Block &b) { return b.hasLines; });
    // Edited in place (no block added or removed), the blocks keep their heights until laid out
    // again, so nothing below moves meanwhile and the height tree needs no rebuilding.
    if (delta != 0) {
        auto begin = m_blocks.begin();
        m_blocks.erase(begin + first, begin + oldLast + 1);
        m_blocks.insert(m_blocks.begin() + first, std::size_t(last - first + 1), Block{});
        QTextBlock block = firstBlock;
        for (int i = first; i <= last && block.isValid(); ++i, block = block.next())
            m_blocks[std::size_t(i)].height = estimatedHeight(block);
        m_heightsStale = true;
    }
    if (m_dirtyFrom <= m_dirtyTo) {
        // Move the dirty span into the new numbering; the edited blocks are marked below.
        auto moved = [&](int i) { return i < first ? i : (i > oldLast ? i + delta : first); };
        m_dirtyFrom = moved(m_dirtyFrom);
        m_dirtyTo = moved(m_dirtyTo);
    }
    // An edited block's old lines describe text it no longer holds: a caret placed on it before
    // it is laid out again (justified lines are measured against the text) finds no line instead.
    // Blocks made by the edit have no layout yet: of a run of new blocks only the first and the
    // last can be blocks that were there before (asking the others would make a layout each).
    QTextBlock block = firstBlock;
    for (int i = first; hadLines && i <= last && block.isValid(); ++i, block = block.next()) {
        if (delta != 0 && i != first && i != last)
            continue;
        if (QTextLayout *layout = block.layout())
            layout->clearLayout();
        m_blocks[std::size_t(i)].hasLines = false;
    }
    for (int i = first; i <= last; ++i)
        m_blocks[std::size_t(i)].measured = false;
    m_characterCount = characters;
    // Whether a long paragraph holds an object character, from what the edit added.
    for (int i = first; i <= last; ++i) {
        int &objects = m_blocks[std::size_t(i)].objects;
        if (delta != 0 || first != last)
            objects = -1;
        else if (objects == 0 && charsAdded > 0)
            objects = textOf(from, charsAdded).contains(QChar::ObjectReplacementCharacter) ? 1 : 0;
        else if (objects == 1 && charsRemoved > 0)
            objects = -1;
    }
    // An edit inside a long paragraph changes the pieces it touches alone, made one stretch and
    // cut again when long; the ones after it move.
    bool onePiece = false;
    std::optional<double> editTop;
    if (delta == 0 && first == last && !m_blocks[std::size_t(first)].pieces.empty()) {
        std::vector<Piece> &pieces = m_blocks[std::size_t(first)].pieces;
        const int size = firstBlock.length() - 1;
        const int relative = from - firstBlock.position();
        const int change = charsAdded - charsRemoved;
        std::size_t a = 0;
        while (a + 1 < pieces.size() && pieces[a].start + pieces[a].length <= relative)
            ++a;
        std::size_t b = a;
        while (b + 1 < pieces.size() && pieces[b].start + pieces[b].length < relative + charsRemoved)
            ++b;
        int length = 0;
        double height = 0;
        for (std::size_t k = a; k <= b; ++k) {
            length += pieces[k].length;
            height += pieces[k].height;
        }
        const int start = pieces[a].start;
        const int newLength = length + change;
        const qsizetype after = qsizetype(size) - (start + newLength);
        qsizetype rest = 0;
        for (std::size_t k = b + 1; k < pieces.size(); ++k)
            rest += pieces[k].length;
        if (size > m_pieceLength && newLength >= 0 && relative >= start && after == rest) {
            editTop = changeTop(first, relative);
            std::vector<Piece> stretch;
            if (newLength > 2 * m_pieceLength) {
                stretch = cutPieces(firstBlock, start, newLength, length > 0 ? height / length : 0);
            } else if (newLength > 0) {
                Piece piece;
                piece.start = start;
                piece.length = newLength;
                piece.height = height;
                stretch.push_back(std::move(piece));
            }
            if (!stretch.empty()) {
                stretch.front().estimated = pieces[a].estimated;
                stretch.front().top = pieces[a].top;
                if (stretch.size() == 1) {
                    // Its lines up to the one holding the edit stay where they were.
                    std::vector<Line> &kept = stretch.front().keptLines;
                    kept = pieces[a].dirty ? std::move(pieces[a].keptLines) : pieces[a].lines;
                    const auto past = std::find_if(kept.begin(), kept.end(), [relative](const Line &l) { return l.start > relative; });
                    kept.erase(past, kept.end());
                }
            }
            for (std::size_t k = b + 1; k < pieces.size(); ++k) {
                pieces[k].start += change;
                for (Line &line : pieces[k].lines)
                    line.start += change;
                for (Line &line : pieces[k].keptLines)
                    line.start += change;
            }
            pieces.erase(pieces.begin() + std::ptrdiff_t(a), pieces.begin() + std::ptrdiff_t(b + 1));
            pieces.insert(pieces.begin() + std::ptrdiff_t(a), std::make_move_iterator(stretch.begin()),
                          std::make_move_iterator(stretch.end()));
            onePiece = !pieces.empty();
        }
    }
    markBlocksDirty(first, last, !onePiece);
    // Blocks that came or went move everything below them; an edit inside a long paragraph
    // redraws it from the line before the edit's.
    if (onePiece && editTop)
        redrawBlockFrom(first, editTop);
    else
        redrawBlocks(first, last, delta != 0);
    for (const TextRange &range : std::exchange(m_pendingDirty, {}))
        markAndRedraw(range);
    scheduleRelayout();
}

// MARK: - Layout

void EditorLayoutManager::ensureLaidOut(double top, double bottom) const
{
    // Before the first page is drawn its width may still change: that drawing lays it out.
    if (m_drawnFirst < 0)
        return;
    const double originY = containerOrigin().y();
    ensureSpan(top - originY, bottom - originY);
}

void EditorLayoutManager::ensureLayout() const
{
    ensureBlocks(0, int(m_blocks.size()) - 1, true);
}

bool EditorLayoutManager::isAway(int index) const
{
    // A few screens around what was drawn last.
    constexpr int near = 256;
    return m_drawnFirst < 0 || index < m_drawnFirst - near || index > m_drawnLast + near;
}

void EditorLayoutManager::ensureBlocks(int first, int last, bool measureAway) const
{
    QTextDocument *doc = document();
    // While an edit is under way and not yet known, blocks do not match ours: lay out nothing.
    const bool inStep = this->inStep();
    const int count = int(m_blocks.size());
    if (!measureAway && inStep) {
        // Measured blocks asked for are laid out again, in their own layouts, to the same heights.
        for (int i = std::max(first, 0); i <= std::min(last, count - 1); ++i) {
            if (m_blocks[std::size_t(i)].measured) {
                markBlocksDirty(i, i);
                m_blocks[std::size_t(i)].redraws = false; // nothing about it changed
            }
        }
    }
    // Blocks above a queried one decide where it stands: lay them out too when they are few, so
    // short texts always answer from a full layout and long ones stay lazy.
    constexpr int nearby = 512;
    if (last - std::max(0, m_dirtyFrom) <= nearby)
        first = std::min(first, m_dirtyFrom);
    const int from = std::max({0, m_dirtyFrom, first});
    const int to = std::min({count - 1, m_dirtyTo, last});
    if (from <= to && inStep) {
        QTextBlock block = doc->findBlockByNumber(from);
        int firstLaidOut = -1;
        int laidOutEnd = -1;
        // Moves of what lies below a block whose height changed, reported once per run of them;
        // a long paragraph reports each of its pieces.
        double movedTop = -1;
        double moved = 0;
        std::vector<std::pair<double, double>> reports;
        std::vector<std::pair<double, double>> pieceMoves;
        // The first block drawn before whose new height moves what lies below it.
        int redrawFrom = -1;
        double movedFrom = -1; // block-container y below which a long paragraph's pieces moved
        for (int i = from; i <= to && block.isValid(); ++i, block = block.next()) {
            Block &data = m_blocks[std::size_t(i)];
            if (!data.dirty)
                continue;
            const double old = data.height;
            const double top = m_heightsStale ? -1 : blockTop(i);
            const bool scratch = measureAway && !data.hasLines && isAway(i) && block.length() - 1 <= m_pieceLength;
            pieceMoves.clear();
            layoutBlock(block, data, i == 0, scratch, nullptr, &pieceMoves);
            data.measured = scratch;
            if (scratch && !data.hasLines)
                std::vector<Line>().swap(data.lines); // far blocks keep their heights only
            const double height = std::exchange(data.height, old);
            setBlockHeight(i, height);
            data.dirty = false;
            data.laidOut = true;
            if (firstLaidOut < 0)
                firstLaidOut = block.position();
            laidOutEnd = block.position() + block.length();
            if (data.height != old && !data.pieces.empty()) {
                if (top >= 0) {
                    if (moved != 0 && movedTop >= 0)
                        reports.emplace_back(movedTop, moved);
                    movedTop = -1;
                    moved = 0;
                    for (const auto &[at, delta] : pieceMoves)
                        reports.emplace_back(top + at, delta);
                }
                // A long paragraph's change was redrawn when made: what moved is what lies below
                // its first piece of a new height.
                if (data.redraws && top >= 0 && !pieceMoves.empty()) {
                    const double y = top + pieceMoves.front().first;
                    movedFrom = movedFrom < 0 ? y : std::min(movedFrom, y);
                } else if (data.redraws && redrawFrom < 0) {
                    redrawFrom = i;
                }
            } else if (data.height != old) {
                if (movedTop < 0 && top >= 0)
                    movedTop = top + old;
                moved += data.height - old;
                if (data.redraws && redrawFrom < 0)
                    redrawFrom = i;
            }
            data.redraws = false;
        }
        // The laid-out stretch leaves the out-of-date span from its ends.
        if (from <= m_dirtyFrom && to >= m_dirtyTo) {
            m_dirtyFrom = INT_MAX;
            m_dirtyTo = -1;
        } else if (from <= m_dirtyFrom) {
            m_dirtyFrom = to + 1;
        } else if (to >= m_dirtyTo) {
            m_dirtyTo = from - 1;
        }
        while (m_dirtyFrom <= m_dirtyTo && !m_blocks[std::size_t(m_dirtyFrom)].dirty)
            ++m_dirtyFrom;
        while (m_dirtyFrom <= m_dirtyTo && !m_blocks[std::size_t(m_dirtyTo)].dirty)
            --m_dirtyTo;
        if (m_dirtyFrom > m_dirtyTo) {
            m_dirtyFrom = INT_MAX;
            m_dirtyTo = -1;
        }
        if (firstLaidOut >= 0) {
            // Giving a block's layout its formats marks the block changed inside the document,
            // and the document would add those marks to its next edit's report (to us and to
            // contentsChange). Hand them to us now: that report is ours alone and says nothing.
            const QScopedValueRollback<bool> flushing(m_flushingFormats, true);
            doc->markContentsDirty(firstLaidOut, laidOutEnd - firstLaidOut);
        }
        if (moved != 0 && movedTop >= 0)
            reports.emplace_back(movedTop, moved);
        reportMoves(containerOrigin().y(), reports);
        if (redrawFrom >= 0) {
            updateTops();
            redrawBlocks(redrawFrom, redrawFrom, true);
        }
        if (movedFrom >= 0 && (redrawFrom < 0 || movedFrom < blockTop(redrawFrom))) {
            updateTops();
            const double y = containerOrigin().y() + movedFrom - drawingReach;
            emit const_cast<EditorLayoutManager *>(this)->update(QRectF(0, y, unbounded, unbounded));
        }
    }
    updateTops();
}

void EditorLayoutManager::rebuildHeights() const
{
    const std::size_t count = m_blocks.size();
    if (!m_heightsStale && m_heights.size() == count + 1)
        return;
    // Linear construction: each node adds itself to its parent.
    m_heights.assign(count + 1, 0);
    for (std::size_t i = 1; i <= count; ++i) {
        m_heights[i] += m_blocks[i - 1].height;
        const std::size_t parent = i + (i & (~i + 1));
        if (parent <= count)
            m_heights[parent] += m_heights[i];
    }
    m_heightsStale = false;
}

void EditorLayoutManager::updateTops() const
{
    rebuildHeights();
    const QSizeF size = laidOutSize();
    if (size != m_lastSize) {
        m_lastSize = size;
        emit const_cast<EditorLayoutManager *>(this)->documentSizeChanged(size);
    }
}

void EditorLayoutManager::setBlockHeight(int index, double height) const
{
    Block &data = m_blocks[std::size_t(index)];
    const double delta = height - data.height;
    data.height = height;
    if (m_heightsStale || delta == 0)
        return;
    for (std::size_t i = std::size_t(index) + 1; i < m_heights.size(); i += i & (~i + 1))
        m_heights[i] += delta;
}

double EditorLayoutManager::blockTop(int index) const
{
    rebuildHeights();
    double sum = 0;
    for (std::size_t i = std::size_t(std::clamp(index, 0, int(m_blocks.size()))); i > 0; i -= i & (~i + 1))
        sum += m_heights[i];
    return sum;
}

double EditorLayoutManager::totalHeight() const
{
    return blockTop(int(m_blocks.size()));
}

void EditorLayoutManager::ensureSpan(double top, double bottom) const
{
    if (!inStep())
        return;
    // Laying blocks out changes their heights and so which blocks show: settle in a few rounds.
    updateTops();
    for (int round = 0; round < 4; ++round) {
        const int first = blockIndexAt(top);
        const int last = blockIndexAt(bottom);
        // Of a long paragraph, the pieces in the span.
        const auto wanted = [&](int i) {
            const double blockY = blockTop(i);
            Wanted want;
            want.top = top - blockY;
            want.bottom = bottom - blockY;
            return want;
        };
        bool stale = false;
        for (int i = first; i <= last && !stale; ++i) {
            const Block &data = m_blocks[std::size_t(i)];
            stale = data.dirty || data.measured
                    || std::any_of(data.pieces.begin(), data.pieces.end(),
                                   [want = wanted(i)](const Piece &p) { return p.dirty && want.contains(p); });
        }
        if (!stale)
            return;
        ensureBlocks(first, last);
        for (int i = first; i <= last; ++i) {
            if (!m_blocks[std::size_t(i)].pieces.empty())
                ensurePieces(i, wanted(i));
        }
    }
}

EditorLayoutManager::FontInfo &EditorLayoutManager::fontInfo(const QFont &font) const
{
    FontInfo *&info = m_fonts[font];
    if (!info)
        info = new FontInfo(font);
    return *info;
}

const EditorLayoutManager::RunStyle &EditorLayoutManager::styleFor(AttributeStore::SetId set) const
{
    if (!m_store) {
        if (!m_unstyled)
            m_unstyled = makeStyle([](const QString &) { return nullptr; });
        return *m_unstyled;
    }
    if (m_styleGeneration != m_store->generation()) {
        m_styleGeneration = m_store->generation();
        m_styleCache.clear();
    }
    if (m_styleCache.size() <= set)
        m_styleCache.resize(std::size_t(set) + 1, nullptr);
    const RunStyle *&style = m_styleCache[set];
    if (!style)
        style = &sharedStyle(makeStyle([&](const QString &key) { return m_store->attributeOf(set, key); }));
    return *style;
}

const EditorLayoutManager::RunStyle &EditorLayoutManager::sharedStyle(std::unique_ptr<RunStyle> style) const
{
    // Sets that differ only in what is not drawn from here (a link's address, a footnote's
    // label) are many in a long text: they share one style, and one format.
    const auto [first, last] = m_stylesByHash.equal_range(style->hash);
    for (auto it = first; it != last; ++it) {
        if (it->second->sameAs(*style))
            return *it->second;
    }
    const RunStyle *kept = style.get();
    m_stylesByHash.emplace(style->hash, kept);
    m_styles.push_back(std::move(style));
    return *kept;
}

void EditorLayoutManager::resizeInlineObject(QTextInlineObject item, int posInDocument, const QTextFormat &)
{
    const qsizetype at = posInDocument;
    const QFont font = m_store && at < m_store->length() ? m_store->font(at).value_or(defaultFont()) : defaultFont();
    const QFontMetricsF metrics(font);
    const std::optional<double> reserved =
        m_store && at < m_store->length() && m_store->has(Key::varneBlockImage, at)
            ? EditorMarkerLayoutDelegate::reservedWidth(*m_store, at)
            : std::nullopt;
    item.setWidth(reserved.value_or(0));
    item.setAscent(metrics.ascent());
    item.setDescent(metrics.descent());
}

std::unique_ptr<EditorLayoutManager::RunStyle>
EditorLayoutManager::makeStyle(const std::function<const QVariant *(const QString &)> &attribute) const
{
    auto style = std::make_unique<RunStyle>();
    const std::optional<QFont> font = valueOf<QFont>(attribute(AttributeKey::font));
    style->hasFont = font.has_value();
    style->font = &fontInfo(font.value_or(defaultFont()));
    auto has = [&](const QString &key) { return attribute(key) != nullptr; };
    style->hidden = has(Key::varneHiddenMarker);
    style->folded = has(EditorMarkerLayoutDelegate::foldedBodyKey);
    style->footnoteReference = has(Key::varneFootnoteReferenceGlyph);
    style->anchorKeys = style->footnoteReference || has(Key::varneNotesSummary) || has(Key::varneEmptyBlockAnchor)
        || has(Key::varneTableCellPad) || has(Key::varneBlockImage);
    if (const std::optional<ParagraphStyle> paragraph = valueOf<ParagraphStyle>(attribute(AttributeKey::paragraphStyle)))
        style->hangingIndent = !(paragraph->firstLineHeadIndent == paragraph->headIndent);
    std::size_t hash = qHashMulti(0, style->font, style->hasFont, style->hidden, style->folded,
                                  style->footnoteReference, style->anchorKeys, style->hangingIndent);

    QTextCharFormat &format = style->format;
    format.setFont(style->font->font, QTextCharFormat::FontPropertiesAll);
    if (const std::optional<QColor> colour = valueOf<QColor>(attribute(AttributeKey::foregroundColor))) {
        format.setForeground(*colour);
        hash = qHashMulti(hash, 1, quint64(colour->rgba64()));
    }
    const int underline = int(numberOf(attribute(AttributeKey::underlineStyle)).value_or(0));
    const bool wavy = has(TextAttributeKey::wavyUnderline);
    if (underline != 0 && !wavy) {
        format.setUnderlineStyle(underlineStyleFor(underline));
        hash = qHashMulti(hash, 2, underline);
        if (const std::optional<QColor> colour = valueOf<QColor>(attribute(AttributeKey::underlineColor))) {
            format.setUnderlineColor(*colour);
            hash = qHashMulti(hash, 3, quint64(colour->rgba64()));
        }
    }
    if (numberOf(attribute(AttributeKey::strikethroughStyle)).value_or(0) != 0) {
        format.setFontStrikeOut(true);
        hash = qHashMulti(hash, 4);
    }
    if (const std::optional<double> kern = numberOf(attribute(AttributeKey::kern)); kern && *kern != 0) {
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(*kern);
        hash = qHashMulti(hash, 5, *kern);
    }
    style->hash = hash;
    return style;
}

QTextCharFormat EditorLayoutManager::hiddenFormat(FontInfo &info, double spacing) const
{
    auto it = info.hiddenFormats.constFind(spacing);
    if (it != info.hiddenFormats.constEnd())
        return *it;
    QTextCharFormat format;
    format.setFont(info.hiddenFont, QTextCharFormat::FontPropertiesAll);
    format.setForeground(QColor(Qt::transparent));
    format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    format.setFontLetterSpacing(spacing);
    info.hiddenFormats.insert(spacing, format);
    return format;
}

Glyph EditorLayoutManager::glyphKind(qsizetype i) const
{
    if (!m_store || i < 0 || i >= m_store->length())
        return Glyph::normal;
    const QChar c = characterAt(i);
    if (isLineEnd(c) && m_store->has(EditorMarkerLayoutDelegate::foldedBodyKey, i))
        return Glyph::normal; // a folded body's line ends keep their glyphs
    const bool startsLine = i == 0 || isLineEnd(characterAt(i - 1));
    return m_delegate.glyph(*m_store, i, startsLine);
}

EditorLayoutManager::Realized EditorLayoutManager::realize(qsizetype blockPosition, qsizetype offset,
                                                           const QString &text, bool endsBlock) const
{
    Realized r;
    const qsizetype position = blockPosition + offset;
    const int length = int(text.size());
    const qsizetype storeLength = m_store ? m_store->length() : 0;
    const bool hides = m_delegate.hidesMarkers();
    r.visible.assign(std::size_t(length), 0);

    auto addRun = [&](const RunStyle &style, int start, int end) {
        const bool hidden = hides && style.hidden;
        if (!style.folded && !hidden) {
            r.formats.append({start, end - start, style.format});
            r.heights.push_back({start, end, style.font});
            std::fill(r.visible.begin() + start, r.visible.begin() + end, 1);
            if (!r.hasVisibleTab && QStringView(text).sliced(start, end - start).contains(u'\t'))
                r.hasVisibleTab = true;
            return;
        }
        r.hasFootnoteReference = r.hasFootnoteReference || (hidden && style.footnoteReference);
        // Runs of null glyphs of one advance share a format.
        int groupStart = -1;
        double groupSpacing = 0;
        auto flush = [&](int at) {
            if (groupStart >= 0)
                r.formats.append({groupStart, at - groupStart, hiddenFormat(*style.font, groupSpacing)});
            groupStart = -1;
        };
        for (int i = start; i < end;) {
            const char32_t c = CharacterClass::codePointAt(text, i);
            const int n = (c > 0xFFFF && i + 1 < end) ? 2 : 1;
            const bool anchor = !style.folded && (style.anchorKeys || (offset + i == 0 && style.hangingIndent));
            if (anchor) {
                flush(i);
                const std::optional<double> reserved =
                    position + i < storeLength ? EditorMarkerLayoutDelegate::reservedWidth(*m_store, position + i)
                                               : std::nullopt;
                const double natural = c == u'\t' ? 0 : style.font->advance(c);
                r.formats.append({i, n, hiddenFormat(*style.font, reserved.value_or(0) - natural)});
                if (reserved)
                    r.heights.push_back({i, i + n, style.font});
                std::fill(r.visible.begin() + i, r.visible.begin() + i + n, 1);
                i += n;
                continue;
            }
            if (c == u'\t') {
                // Tabs are sized by tab stops, not advances: the block's stops are made tiny.
                flush(i);
                r.hasHiddenTab = true;
                r.formats.append({i, 1, hiddenFormat(*style.font, 0)});
                ++i;
                continue;
            }
            const double spacing = -style.font->advance(c);
            if (groupStart >= 0 && spacing != groupSpacing)
                flush(i);
            if (groupStart < 0) {
                groupStart = i;
                groupSpacing = spacing;
            }
            i += n;
        }
        flush(end);
    };

    qsizetype covered = position;
    if (m_store && position < storeLength && length > 0) {
        m_store->enumerateSets({position, length}, [&](AttributeStore::SetId set, TextRange range) {
            addRun(styleFor(set), int(range.location - position), int(range.end() - position));
            covered = range.end();
            return true;
        });
    }
    if (covered < position + length)
        addRun(styleFor(0), int(covered - position), length);

    // The paragraph's style is its first character's.
    if (m_store && blockPosition < storeLength)
        r.style = m_store->paragraphStyle(blockPosition).value_or(ParagraphStyle{});
    else if (m_trailingStyle && length == 0 && offset == 0)
        r.style = *m_trailingStyle;
    if (!endsBlock)
        return r; // its last line is not the paragraph's

    // The line end: a line feed that is a glyph of its own, or the end of the text.
    const qsizetype lineEnd = position + length;
    if (lineEnd < storeLength) {
        const Glyph kind = glyphKind(lineEnd);
        const std::optional<QFont> font = m_store->font(lineEnd);
        r.lineEndVisible = kind != Glyph::null;
        if (kind == Glyph::normal || (kind == Glyph::anchor && font))
            r.lineEndFont = &fontInfo(font.value_or(defaultFont()));
    } else {
        r.lineEndVisible = true;
        std::optional<QFont> font;
        if (m_store && lineEnd - 1 >= 0 && lineEnd - 1 < storeLength)
            font = m_store->font(lineEnd - 1);
        r.lineEndFont = &fontInfo(font.value_or(defaultFont()));
    }
    return r;
}

void EditorLayoutManager::layoutBlock(const QTextBlock &block, Block &data, bool isFirst, bool scratch,
                                      const Wanted *want, std::vector<std::pair<double, double>> *moves) const
{
    if (laysOutInPieces(block)) {
        layoutPieces(block, data, isFirst, want ? *want : Wanted(), moves);
        return;
    }
    const QString text = block.text();
    data.pieces.clear();
    // An inline object takes the room resizeInlineObject gives it, asked by the block's own layout only.
    if (text.contains(QChar::ObjectReplacementCharacter))
        scratch = false;
    std::optional<QTextLayout> measuring;
    if (scratch)
        measuring.emplace(text, defaultFont());
    QTextLayout *layout = scratch ? &*measuring : block.layout();
    data.hasLines = data.hasLines || !scratch;
    data.height = layOutText(*layout, block.position(), 0, text, isFirst, true, !scratch, data.lines);
}

bool EditorLayoutManager::laysOutInPieces(const QTextBlock &block) const
{
    const int length = block.length() - 1;
    if (length <= m_pieceLength)
        return false;
    // Whether it holds an object character is kept, so the paragraph is not read whole again.
    const int index = block.blockNumber();
    const bool inStep = index >= 0 && index < int(m_blocks.size()) && this->inStep();
    if (inStep && m_blocks[std::size_t(index)].objects >= 0)
        return m_blocks[std::size_t(index)].objects == 0;
    constexpr int chunk = 1 << 20;
    bool found = false;
    for (int at = 0; at < length && !found; at += chunk)
        found = textOf(block.position() + at, std::min(chunk, length - at)).contains(QChar::ObjectReplacementCharacter);
    if (inStep)
        m_blocks[std::size_t(index)].objects = found ? 1 : 0;
    return !found;
}

QString EditorLayoutManager::textOf(qsizetype position, qsizetype length) const
{
    if (length <= 0)
        return {};
    // A short stretch (a piece, an edit) is read a character at a time: a cursor placed in a
    // long paragraph just edited makes the text engine analyse the whole paragraph again.
    if (length <= shortRead) {
        const QTextDocument *doc = document();
        QString text(length, Qt::Uninitialized);
        QChar *out = text.data();
        for (qsizetype i = 0; i < length; ++i)
            out[i] = doc->characterAt(int(position + i));
        return text;
    }
    // A cursor asks the block's layout where it stands: answered from what is known.
    const QScopedValueRollback<bool> reading(m_readingText, true);
    QTextCursor cursor(document());
    cursor.setPosition(int(position));
    cursor.setPosition(int(position + length), QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

int EditorLayoutManager::pieceEnd(QStringView rest, int remaining) const
{
    const int step = int(std::min<qsizetype>(m_pieceLength, INT_MAX / 4));
    int end = remaining > step ? step : remaining;
    if (end < remaining) {
        // After white space when some is near, so the cut falls where a line may break anyway;
        // never inside a character or before a mark that belongs to the one before it.
        int cut = end;
        while (cut > step / 2 && !rest[cut - 1].isSpace())
            --cut;
        if (cut > step / 2) {
            end = cut;
        } else {
            while (end < remaining && end < 2 * step
                   && (rest[end].isLowSurrogate() || rest[end].isMark() || rest[end] == QChar(0x200D)
                       || rest[end - 1] == QChar(0x200D)))
                ++end;
        }
    }
    return end;
}

std::vector<EditorLayoutManager::Piece> EditorLayoutManager::cutPieces(const QTextBlock &block, int from, int length,
                                                                       double perCharacter) const
{
    std::vector<Piece> pieces;
    const int step = int(std::min<qsizetype>(m_pieceLength, INT_MAX / 4));
    const int window = 2 * step + 1;
    if (perCharacter <= 0)
        perCharacter = estimatedHeight(step) / step;
    // Read in chunks of many pieces: the paragraph is never copied whole.
    QString chunk;
    int chunkStart = 0;
    const int end = from + length;
    for (int start = from; start < end;) {
        const int remaining = end - start;
        const int need = std::min(remaining, window);
        if (chunk.isNull() || start + need > chunkStart + int(chunk.size())) {
            chunkStart = start;
            chunk = textOf(block.position() + start, std::min(remaining, 64 * window));
        }
        Piece piece;
        piece.start = start;
        piece.length = pieceEnd(QStringView(chunk).sliced(start - chunkStart, need), remaining);
        piece.height = perCharacter * piece.length;
        start += piece.length;
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

void EditorLayoutManager::layoutPieces(const QTextBlock &block, Block &data, bool isFirst, const Wanted &want,
                                       std::vector<std::pair<double, double>> *moves) const
{
    // A long paragraph is laid out in pieces of its own, each starting a line: an edit lays out
    // again the piece it falls in, drawing shapes only the pieces that show, and pieces nobody
    // asked for keep a height without lines.
    const int size = block.length() - 1;
    const qsizetype position = block.position();
    // Lays out `piece`, and `extra` characters past its end when more follow: when a line starts
    // right at its end, the lines before it wrap as in the whole paragraph and the rest are
    // dropped (kept in its layout, never drawn or asked for). False when none starts there.
    const auto layOut = [&](Piece &piece, bool first, int extra) {
        const int available = size - piece.start;
        const int length = piece.length >= available ? available : std::min(piece.length + extra, available);
        const QString part = textOf(position + piece.start, length);
        if (!piece.layout)
            piece.layout = std::make_shared<QTextLayout>(part, defaultFont());
        else
            piece.layout->setText(part);
        piece.layout->setFont(defaultFont());
        piece.height = layOutText(*piece.layout, position, piece.start, part, isFirst && first, length == available,
                                  true, piece.lines, first);
        piece.dirty = false;
        piece.estimated = false;
        std::vector<Line>().swap(piece.keptLines);
        if (length == piece.length)
            return true;
        const int end = piece.start + piece.length;
        const auto next = std::find_if(piece.lines.begin(), piece.lines.end(), [end](const Line &l) { return l.start == end; });
        if (next == piece.lines.end())
            return false;
        piece.height = next->top;
        piece.lines.erase(next, piece.lines.end());
        return true;
    };

    qsizetype total = 0;
    for (const Piece &piece : data.pieces)
        total += piece.length;
    if (data.pieces.empty() || total != size)
        data.pieces = cutPieces(block, 0, size, 0);
    const quint64 now = ++m_pieceClock;
    data.hasLines = false;
    double top = 0;
    int moved = 0;       // pieces moved one after another since lines last met a piece's start
    bool follow = false; // the piece before moved this one's start, and it was showing
    const std::size_t count = data.pieces.size();
    for (std::size_t k = 0; k < count; ++k) {
        Piece &piece = data.pieces[k];
        piece.top = top;
        const bool wanted = k == 0 || k + 1 == count || want.contains(piece);
        if (wanted)
            piece.used = now;
        if (!piece.dirty || !(wanted || follow)) {
            follow = false;
            moved = 0;
            top += piece.height;
            continue;
        }
        follow = false;
        const double old = piece.height;
        const bool guessed = piece.estimated;
        piece.used = now;
        // Before a piece never laid out, a piece ends where the last line of its stretch starts,
        // which begins the next one: the paragraph wraps as it would whole. A stretch of one line
        // (a run that takes no room) ends at its cut. Before one laid out, a piece reads on into
        // it: where its lines meet the next piece's start, the paragraph wraps as it would whole.
        // Elsewhere the next piece starts with the line that holds that start, for a few pieces;
        // past them a piece's last line ends at the next one's start, a place a line broke before.
        Piece *following = k + 1 < count ? &data.pieces[k + 1] : nullptr;
        if (following && following->estimated) {
            moved = 0;
            layOut(piece, k == 0, 0);
            if (piece.lines.size() >= 2 && piece.lines.back().start > piece.start) {
                const int cut = piece.lines.back().start;
                piece.height = piece.lines.back().top;
                piece.lines.pop_back();
                following->length += piece.start + piece.length - cut;
                following->start = cut;
                std::vector<Line>().swap(following->keptLines);
                piece.length = cut - piece.start;
            }
        } else if (layOut(piece, k == 0, pieceOverlap)) {
            moved = 0;
        } else {
            const int end = piece.start + piece.length;
            const auto holding = std::find_if(piece.lines.rbegin(), piece.lines.rend(),
                                              [end](const Line &l) { return l.start < end; });
            Piece *next = following;
            if (next && holding != piece.lines.rend() && holding->start > piece.start && moved < maxMovedPieces) {
                ++moved;
                follow = !next->dirty;
                const int cut = holding->start;
                piece.height = holding->top;
                piece.lines.erase(std::prev(holding.base()), piece.lines.end());
                piece.length = cut - piece.start;
                next->length += next->start - cut;
                next->start = cut;
                next->dirty = true;
                std::vector<Line>().swap(next->keptLines);
            } else {
                layOut(piece, k == 0, 0);
            }
        }
        // The first piece laid out after a cut tells how tall the others are likely to be.
        if (guessed && k == 0 && piece.length > 0) {
            const double perCharacter = piece.height / piece.length;
            for (std::size_t j = 1; j < count; ++j) {
                if (data.pieces[j].estimated)
                    data.pieces[j].height = perCharacter * data.pieces[j].length;
            }
        }
        if (moves && piece.height != old)
            moves->emplace_back(top + old, piece.height - old);
        top += piece.height;
    }
    // The pieces asked for least recently give up their lines, keeping their heights.
    std::vector<std::size_t> laid;
    // (Only those not asked for in a while: a page of pieces that take no room asks for many.)
    constexpr quint64 lately = 64;
    for (std::size_t k = 1; k + 1 < count; ++k) {
        if (!data.pieces[k].dirty && data.pieces[k].used + lately < now)
            laid.push_back(k);
    }
    if (laid.size() > std::size_t(maxLaidOutPieces)) {
        const auto past = laid.begin() + std::ptrdiff_t(laid.size() - std::size_t(maxLaidOutPieces));
        std::nth_element(laid.begin(), past, laid.end(),
                         [&](std::size_t a, std::size_t b) { return data.pieces[a].used < data.pieces[b].used; });
        for (auto it = laid.begin(); it != past; ++it) {
            Piece &piece = data.pieces[*it];
            piece.dirty = true;
            piece.layout.reset();
            std::vector<Line>().swap(piece.lines);
        }
    }
    data.lines.clear();
    for (std::size_t k = 0; k < count; ++k) {
        const Piece &piece = data.pieces[k];
        if (piece.dirty)
            continue;
        for (std::size_t li = 0; li < piece.lines.size(); ++li) {
            Line line = piece.lines[li];
            line.top += piece.top;
            line.usedTop += piece.top;
            line.baseline += piece.top;
            line.selectionBottom += piece.top;
            line.piece = int(k);
            line.pieceLine = int(li);
            data.lines.push_back(line);
        }
    }
    data.height = top;
}

bool EditorLayoutManager::anyWantedDirty(const std::vector<Piece> &pieces, const Wanted &want)
{
    const auto dirtyAndWanted = [&](const Piece &piece) { return piece.dirty && want.contains(piece); };
    if (want.all || want.bottom >= want.top)
        return std::any_of(pieces.begin(), pieces.end(), dirtyAndWanted);
    // Characters alone: the pieces are in text order, so only those holding [from, to] are looked at.
    auto piece = std::lower_bound(pieces.begin(), pieces.end(), want.from,
                                  [](const Piece &p, int from) { return p.start + p.length < from; });
    for (; piece != pieces.end() && piece->start <= want.to; ++piece) {
        if (dirtyAndWanted(*piece))
            return true;
    }
    return false;
}

void EditorLayoutManager::ensurePieces(int index, const Wanted &want) const
{
    if (!inStep() || index < 0 || index >= int(m_blocks.size()))
        return;
    ensureBlocks(index, index);
    Block &data = m_blocks[std::size_t(index)];
    if (data.pieces.empty() || data.dirty || !inStep())
        return;
    if (!anyWantedDirty(data.pieces, want))
        return;
    const QTextBlock block = document()->findBlockByNumber(index);
    const double old = data.height;
    std::vector<std::pair<double, double>> moves;
    layoutPieces(block, data, index == 0, want, &moves);
    setBlockHeight(index, std::exchange(data.height, old));
    if (!moves.empty() && !m_heightsStale) {
        const double top = containerOrigin().y() + blockTop(index);
        reportMoves(top, moves);
        emit const_cast<EditorLayoutManager *>(this)->update(QRectF(0, top + moves.front().first - drawingReach,
                                                                    unbounded, unbounded));
    }
    updateTops();
}

void EditorLayoutManager::reportMoves(double blockTop, const std::vector<std::pair<double, double>> &moves) const
{
    for (const auto &[top, delta] : moves)
        emit const_cast<EditorLayoutManager *>(this)->heightChangedAbove(blockTop + top, delta);
}

double EditorLayoutManager::layOutText(QTextLayout &layoutRef, qsizetype blockPosition, qsizetype offset,
                                       const QString &text, bool isFirst, bool endsBlock, bool places,
                                       std::vector<Line> &lines, bool startsBlock) const
{
    QTextLayout *layout = &layoutRef;
    const bool scratch = !places;
    const qsizetype position = blockPosition + offset;
    const Realized r = realize(blockPosition, offset, text, endsBlock);
    const ParagraphStyle &style = r.style;

    layout->setFormats(r.formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(alignmentFor(style.alignment));
    option.setTabStopDistance(r.hasHiddenTab && !r.hasVisibleTab ? 1.0 / 64 : defaultTabInterval);
    layout->setTextOption(option);
    // A long paragraph's piece keeps its shaped glyphs: drawing it, its highlight boxes and the
    // caret in it would otherwise shape it again each (a few hundred pieces at most keep lines).
    layout->setCacheEnabled(places && (offset > 0 || !endsBlock));

    const double firstIndent = finiteOrZero(style.firstLineHeadIndent);
    const double headIndent = finiteOrZero(style.headIndent);
    const double tail = finiteOrZero(style.tailIndent);
    const double right = (tail > 0 ? tail : m_containerWidth + tail) - lineFragmentPadding;
    const bool vetoesBreaks = m_store && m_delegate.hidesMarkers() && r.hasFootnoteReference;

    struct Shaped {
        int start, length;
        double left, ascent, textRight;
    };
    std::vector<Shaped> shaped;
    std::optional<QTextBoundaryFinder> breaks;
    // Breaking at word boundaries, the text engine measures each line up to the first break
    // opportunity past it: over a long run without one (a line of "*"), every line measures the
    // rest of the run. When the next opportunity is far, the line is broken anywhere first; that
    // is the line the word rule gives unless the line reaches the opportunity, laid out again then.
    std::optional<QTextBoundaryFinder> opportunities;
    int nextOpportunity = -1;
    auto opportunityAfter = [&](int start) {
        if (nextOpportunity > start)
            return nextOpportunity; // none lies between an earlier start and it
        // White space near is an opportunity near enough, found without the line-break rules.
        const qsizetype near = std::min<qsizetype>(text.size(), start + qsizetype(m_unbrokenRunLimit) + 1);
        for (qsizetype p = start + 1; p < near; ++p) {
            if (text[p].isSpace())
                return int(p);
        }
        if (!opportunities)
            opportunities.emplace(QTextBoundaryFinder::Line, text);
        opportunities->setPosition(start);
        qsizetype found = opportunities->toNextBoundary();
        if (found < 0)
            found = text.size();
        // The engine also stops at any white space; stopping earlier here only keeps the word rule.
        qsizetype p = start + 1;
        while (p < found && !text[p].isSpace())
            ++p;
        nextOpportunity = int(std::min(p, found));
        return nextOpportunity;
    };
    const QTextOption wordOption = option;
    QTextOption anywhereOption = option;
    anywhereOption.setWrapMode(QTextOption::WrapAnywhere);
    layout->beginLayout();
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        const double left = lineFragmentPadding + (shaped.empty() && startsBlock ? firstIndent : headIndent);
        const double width = std::max(0.0, right - left);
        const int start = line.textStart();
        const bool anywhere =
            text.size() - start > m_unbrokenRunLimit && opportunityAfter(start) - start > m_unbrokenRunLimit;
        if (anywhere)
            layout->setTextOption(anywhereOption);
        line.setLineWidth(width);
        if (anywhere) {
            layout->setTextOption(wordOption);
            if (line.textStart() + line.textLength() >= nextOpportunity)
                line.setLineWidth(width);
        }
        if (vetoesBreaks) {
            // A break the footnote rule forbids backs off to the previous allowed one.
            const int start = line.textStart();
            const int end = start + line.textLength();
            if (end < text.size() && !m_delegate.shouldBreakLine(*m_store, text, position + end, position)) {
                if (!breaks)
                    breaks.emplace(QTextBoundaryFinder::Line, text);
                for (int p = end - 1; p > start; --p) {
                    breaks->setPosition(p);
                    if (breaks->isAtBoundary() && m_delegate.shouldBreakLine(*m_store, text, position + p, position)) {
                        line.setNumColumns(p - start, width);
                        break;
                    }
                }
            }
        }
        line.setPosition(QPointF(left, 0));
        const QRectF natural = line.naturalTextRect();
        shaped.push_back({line.textStart(), line.textLength(), left, line.ascent(), natural.right()});
    }
    layout->endLayout();

    const qsizetype storeLength = m_store ? m_store->length() : 0;
    lines.clear();
    lines.reserve(shaped.size());
    double y = 0;
    std::size_t heightIndex = 0;
    for (std::size_t li = 0; li < shaped.size(); ++li) {
        const Shaped &s = shaped[li];
        const bool firstLine = li == 0 && startsBlock;
        const bool lastLine = li + 1 == shaped.size() && endsBlock;
        const int lineEnd = s.start + s.length;

        // The tallest font among the glyphs that take room.
        double ascent = 0, descentAndLeading = 0;
        bool any = false;
        auto take = [&](const FontInfo *font) {
            ascent = std::max(ascent, font->ascent);
            descentAndLeading = std::max(descentAndLeading, font->descent + font->leading);
            any = true;
        };
        while (heightIndex < r.heights.size() && r.heights[heightIndex].end <= s.start)
            ++heightIndex;
        for (std::size_t h = heightIndex; h < r.heights.size() && r.heights[h].start < lineEnd; ++h) {
            if (r.heights[h].end > s.start)
                take(r.heights[h].font);
        }
        if (lastLine && r.lineEndFont)
            take(r.lineEndFont);

        Line out;
        out.start = int(offset) + s.start;
        out.length = s.length;
        out.top = y;
        out.hasVisibleGlyph = std::any_of(r.visible.begin() + s.start, r.visible.begin() + lineEnd,
                                          [](uint8_t v) { return v != 0; });
        const bool visibleText = out.hasVisibleGlyph;
        out.hasVisibleGlyph = out.hasVisibleGlyph || (lastLine && r.lineEndVisible);

        qsizetype c = s.length > 0 ? position + s.start : position + text.size();
        c = std::min(c, storeLength - 1);
        const bool folded = c >= 0 && m_store->has(EditorMarkerLayoutDelegate::foldedBodyKey, c);
        if (folded || !any) {
            // A folded line, or one whose every glyph (line end included) is hidden: no room.
            out.height = out.usedHeight = 0;
            out.usedTop = out.baseline = out.selectionBottom = y;
            out.usedRight = 0;
        } else {
            double h = ascent + descentAndLeading;
            if (style.lineHeightMultiple > 0)
                h *= style.lineHeightMultiple;
            if (style.minimumLineHeight > 0)
                h = std::max(h, style.minimumLineHeight);
            if (style.maximumLineHeight > 0)
                h = std::min(h, style.maximumLineHeight);
            const double before = firstLine && !isFirst ? std::max(0.0, finiteOrZero(style.paragraphSpacingBefore)) : 0;
            const double after = lastLine ? std::max(0.0, finiteOrZero(style.paragraphSpacing)) : 0;
            const double spacing = std::max(0.0, finiteOrZero(style.lineSpacing));
            out.height = before + h + spacing + after;
            out.usedTop = y + before;
            out.usedHeight = h;
            out.baseline = out.usedTop + h - descentAndLeading; // extra room goes above the glyphs
            out.selectionBottom = out.usedTop + h + spacing;
            out.usedRight = (visibleText ? s.textRight : s.left) + lineFragmentPadding;
        }
        if (!scratch)
            layout->lineAt(int(li)).setPosition(QPointF(s.left, out.baseline - s.ascent));
        y += out.height;
        lines.push_back(out);
    }
    return y;
}

// MARK: - Queries

QSizeF EditorLayoutManager::documentSize() const
{
    updateTops();
    return laidOutSize();
}

QSizeF EditorLayoutManager::laidOutSize() const
{
    const QPointF origin = containerOrigin();
    const double height = totalHeight();
    const double page = document()->pageSize().width();
    const double width = std::max(page > 0 ? page : 0.0, origin.x() + m_containerWidth + m_inset.width());
    return {width, origin.y() + height + std::max(m_inset.height() + m_bottomRoom, 0.0)};
}

QRectF EditorLayoutManager::frameBoundingRect(QTextFrame *frame) const
{
    if (frame != document()->rootFrame())
        return {};
    return {QPointF(0, 0), documentSize()};
}

QPointF EditorLayoutManager::layoutPosition(int index) const
{
    return containerOrigin() + QPointF(0, blockTop(index));
}

QRectF EditorLayoutManager::blockBoundingRect(const QTextBlock &block) const
{
    const int index = block.blockNumber();
    // Before the first page is drawn (the page's width may still change), a long paragraph
    // answers its estimated height: laid out now, it would be laid out whole again for that page.
    if ((m_drawnFirst >= 0 || block.length() - 1 <= longTextLength) && !m_readingText)
        ensureBlocks(index, index);
    if (!block.isValid() || index < 0 || index >= int(m_blocks.size()) || block.document() != document())
        return {};
    const QPointF position = layoutPosition(index);
    block.layout()->setPosition(position);
    return {position, QSizeF(m_containerWidth, m_blocks[std::size_t(index)].height)};
}

int EditorLayoutManager::blockIndexAt(double y) const
{
    const int count = int(m_blocks.size());
    rebuildHeights();
    // The last block whose top is at or above y: descend the tree.
    std::size_t position = 0;
    double remaining = y;
    std::size_t step = 1;
    while (step * 2 <= std::size_t(count))
        step *= 2;
    for (; step > 0; step /= 2) {
        const std::size_t next = position + step;
        if (next <= std::size_t(count) && m_heights[next] <= remaining) {
            position = next;
            remaining -= m_heights[next];
        }
    }
    // `position` blocks lie wholly at or above y; y falls in the next one.
    return std::clamp(int(position), 0, count - 1);
}

int EditorLayoutManager::hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const
{
    const QPointF origin = containerOrigin();
    const QPointF p = point - origin;
    ensureSpan(p.y() - hitReach, p.y() + hitReach);
    if (!inStep())
        return accuracy == Qt::ExactHit ? -1 : 0;
    const int count = int(m_blocks.size());
    int index = blockIndexAt(p.y());
    // Blocks without room cannot be hit: take the next one that has some, else the one before.
    int chosen = -1;
    for (int i = index; i < count && chosen < 0; ++i) {
        if (m_blocks[std::size_t(i)].height > 0)
            chosen = i;
    }
    for (int i = index - 1; i >= 0 && chosen < 0; --i) {
        if (m_blocks[std::size_t(i)].height > 0)
            chosen = i;
    }
    if (chosen < 0)
        return accuracy == Qt::ExactHit ? -1 : 0;
    if (chosen != index && accuracy == Qt::ExactHit)
        return -1;
    if (m_blocks[std::size_t(chosen)].measured || m_blocks[std::size_t(chosen)].dirty)
        ensureBlocks(chosen, chosen);
    const QTextBlock block = document()->findBlockByNumber(chosen);
    const Block &data = m_blocks[std::size_t(chosen)];
    const double y = p.y() - blockTop(chosen);
    if (!data.pieces.empty()) {
        Wanted want;
        want.top = y - 1;
        want.bottom = y + 1;
        ensurePieces(chosen, want);
    }
    int lineIndex = -1;
    for (std::size_t li = 0; li < data.lines.size(); ++li) {
        const Line &line = data.lines[li];
        if (line.height <= 0)
            continue;
        if (lineIndex < 0 || y >= line.top)
            lineIndex = int(li);
        if (y < line.top + line.height)
            break;
    }
    if (lineIndex < 0)
        return accuracy == Qt::ExactHit ? -1 : block.position();
    const std::optional<EngineLine> engine = engineLine(block, data, std::size_t(lineIndex));
    if (!engine)
        return accuracy == Qt::ExactHit ? -1 : int(block.position() + data.lines[std::size_t(lineIndex)].start);
    const QTextLine &line = engine->line;
    if (accuracy == Qt::ExactHit) {
        const Line &l = data.lines[std::size_t(lineIndex)];
        const QRectF text = line.naturalTextRect();
        if (y < l.top || y >= l.top + l.height || p.x() < text.left() || p.x() > text.right())
            return -1;
    }
    return block.position() + engine->offset + line.xToCursor(p.x(), QTextLine::CursorBetweenCharacters);
}

const std::vector<EditorLayoutManager::Line> &EditorLayoutManager::linesOf(const QTextBlock &block,
                                                                         std::vector<Line> &again) const
{
    const int index = block.blockNumber();
    const Block &data = m_blocks[std::size_t(index)];
    // A measured block keeps no lines, dirty or not (a new width or style leaves it measured
    // until the background layout reaches it): measure it again.
    if (!data.measured || !data.lines.empty())
        return data.lines;
    Block measuring;
    layoutBlock(block, measuring, index == 0, true);
    again = std::move(measuring.lines);
    return again;
}

std::optional<EditorLayoutManager::Place> EditorLayoutManager::place(qsizetype glyph) const
{
    const QTextBlock block = blockOf(glyph);
    const int index = block.blockNumber();
    ensureBlocks(index, index);
    if (!block.isValid() || index < 0 || index >= int(m_blocks.size()) || !inStep() || m_blocks[std::size_t(index)].dirty)
        return std::nullopt;
    const int relative = int(std::clamp<qsizetype>(glyph - block.position(), 0, block.length() - 1));
    if (!m_blocks[std::size_t(index)].pieces.empty()) {
        Wanted want;
        want.from = want.to = relative;
        ensurePieces(index, want);
    }
    const Block &data = m_blocks[std::size_t(index)];
    if (data.lines.empty())
        return std::nullopt;
    const int lineIndex = lineIndexAt(data, relative);
    const Line &line = data.lines[std::size_t(lineIndex)];
    const double top = blockTop(index);
    Place place;
    place.block = index;
    place.line = lineIndex;
    place.lineRect = QRectF(0, top + line.top, m_containerWidth, line.height);
    place.usedRect = QRectF(0, top + line.usedTop, line.usedRight, line.usedHeight);
    // Without the engine's line (its layout no longer holds it) the caret stands at the line's start.
    const std::optional<EngineLine> engine = engineLine(block, data, std::size_t(lineIndex));
    const double x = engine ? engine->line.cursorToX(relative - engine->offset) : lineFragmentPadding;
    place.location = QPointF(x, line.baseline - line.top);
    return place;
}

int EditorLayoutManager::lineIndexAt(const Block &data, int relative)
{
    // Lines are in text order: the first one ending after `relative`.
    const auto found = std::upper_bound(data.lines.begin(), data.lines.end(), relative,
                                        [](int r, const Line &line) { return r < line.start + line.length; });
    return found == data.lines.end() ? int(data.lines.size()) - 1 : int(found - data.lines.begin());
}

std::optional<EditorLayoutManager::EngineLine> EditorLayoutManager::engineLine(const QTextBlock &block, const Block &data,
                                                                               std::size_t lineIndex) const
{
    if (lineIndex >= data.lines.size())
        return std::nullopt;
    const Line &line = data.lines[lineIndex];
    EngineLine engine;
    if (line.piece < 0 || std::size_t(line.piece) >= data.pieces.size()) {
        const QTextLayout *layout = block.layout();
        if (layout && int(lineIndex) < layout->lineCount())
            engine.line = layout->lineAt(int(lineIndex));
    } else {
        const Piece &piece = data.pieces[std::size_t(line.piece)];
        if (piece.layout && line.pieceLine < piece.layout->lineCount())
            engine = {piece.layout->lineAt(line.pieceLine), piece.start, piece.top};
    }
    // The engine's line must be the one laid out for these characters: a layout made again or
    // given up since holds other lines, whose text may no longer be there.
    if (!engine.line.isValid() || engine.line.textStart() + engine.offset != line.start
        || engine.line.textLength() != line.length)
        return std::nullopt;
    return engine;
}

void EditorLayoutManager::setPieceLength(qsizetype length)
{
    length = std::max<qsizetype>(length, 16);
    if (length == m_pieceLength)
        return;
    m_pieceLength = length;
    for (Block &b : m_blocks)
        b.pieces.clear();
    invalidateAll();
}

bool EditorLayoutManager::isPieced(qsizetype position) const
{
    if (!inStep())
        return false;
    const QTextBlock block = blockOf(position);
    const int index = block.blockNumber();
    if (index < 0 || index >= int(m_blocks.size()))
        return false;
    // As layoutBlock decides, without laying the paragraph out.
    return laysOutInPieces(block);
}

std::pair<int, int> EditorLayoutManager::laidOutPieces(qsizetype position) const
{
    if (!inStep())
        return {0, 0};
    const int index = blockOf(position).blockNumber();
    if (index < 0 || index >= int(m_blocks.size()))
        return {0, 0};
    const std::vector<Piece> &pieces = m_blocks[std::size_t(index)].pieces;
    return {int(std::count_if(pieces.begin(), pieces.end(), [](const Piece &p) { return !p.dirty; })),
            int(pieces.size())};
}

std::optional<qsizetype> EditorLayoutManager::lineMove(qsizetype position, LineMove move, std::optional<double> x) const
{
    std::optional<Place> from = place(position);
    if (!from)
        return std::nullopt;
    const QTextBlock block = document()->findBlockByNumber(from->block);
    const Block &data = m_blocks[std::size_t(from->block)];
    const Line &line = data.lines[std::size_t(from->line)];
    const bool lastLine = std::size_t(from->line) + 1 == data.lines.size();
    switch (move) {
    case LineMove::lineStart:
        return block.position() + line.start;
    case LineMove::lineEnd: {
        // Before the white space a wrapped line breaks after, as the text engine places its end.
        qsizetype end = block.position() + line.start + line.length;
        if (!lastLine && line.length > 0 && characterAt(end - 1).isSpace())
            --end;
        return end;
    }
    case LineMove::up:
    case LineMove::down: {
        // What the hit test lays out around the line next to it is laid out first: it may move it.
        const double near = hitReach + from->lineRect.height() + 1;
        ensureSpan(from->lineRect.top() - near, from->lineRect.bottom() + near);
        const std::optional<Place> again = place(position);
        if (!again)
            return std::nullopt;
        from = again;
        const double targetX = x.value_or(from->location.x());
        // The line next to it that takes room, in this block or the next one that has some.
        const double y = move == LineMove::up ? from->lineRect.top() - 0.5 : from->lineRect.bottom() + 0.5;
        if (y < 0 || y >= totalHeight())
            return std::nullopt;
        const int hit = hitTest(containerOrigin() + QPointF(targetX, y), Qt::FuzzyHit);
        if (hit < 0)
            return std::nullopt;
        return hit;
    }
    }
    return std::nullopt;
}

std::optional<EditorLayoutManager::LineFragment> EditorLayoutManager::lineFragment(qsizetype character) const
{
    const std::optional<Place> p = place(character);
    if (!p)
        return std::nullopt;
    const QTextBlock block = document()->findBlockByNumber(p->block);
    const Block &data = m_blocks[std::size_t(p->block)];
    const Line &line = data.lines[std::size_t(p->line)];
    LineFragment fragment;
    fragment.rect = p->lineRect;
    fragment.usedRect = p->usedRect;
    fragment.baseline = p->lineRect.top() - line.top + line.baseline;
    qsizetype length = line.length;
    if (std::size_t(p->line) + 1 == data.lines.size() && block.position() + block.length() - 1 < textLength())
        ++length; // the line end
    fragment.characters = {block.position() + line.start, length};
    return fragment;
}

QList<EditorLayoutManager::LineFragment> EditorLayoutManager::lineFragments(TextRange characters) const
{
    QList<LineFragment> fragments;
    const qsizetype end = characters.length > 0 ? characters.end() : characters.location + 1;
    // Only the lines are read, and a measured block's are exact: far blocks stay measured.
    ensureBlocks(blockOf(characters.location).blockNumber(), blockOf(end - 1).blockNumber(), true);
    if (!inStep())
        return fragments;
    QTextBlock block = blockOf(characters.location);
    std::vector<Line> again;
    for (; block.isValid() && block.position() < end; block = block.next()) {
        const int index = block.blockNumber();
        if (!m_blocks[std::size_t(index)].pieces.empty()) {
            Wanted want;
            want.from = int(std::max<qsizetype>(characters.location - block.position(), 0));
            want.to = int(std::min<qsizetype>(end - block.position(), block.length()));
            ensurePieces(index, want);
        }
        const std::vector<Line> &lines = linesOf(block, again);
        const bool hasLineEnd = block.position() + block.length() - 1 < textLength();
        // Lines are in text order: from the one before the first that ends past the start (a
        // long paragraph holds thousands), up to the first that starts at the end or past it.
        const qsizetype relative = characters.location - block.position();
        const auto from = std::upper_bound(lines.begin(), lines.end(), relative,
                                           [](qsizetype r, const Line &line) { return r < line.start + line.length; });
        for (std::size_t li = std::size_t(std::max<std::ptrdiff_t>(from - lines.begin() - 1, 0)); li < lines.size();
             ++li) {
            const Line &line = lines[li];
            if (block.position() + line.start >= end && li > 0)
                break;
            const bool last = li + 1 == lines.size();
            const TextRange range{block.position() + line.start, line.length + (last && hasLineEnd ? 1 : 0)};
            const bool touches = characters.length > 0 ? range.intersection(characters).has_value()
                                                       : (range.contains(characters.location)
                                                          || (last && range.end() == characters.location));
            if (!touches)
                continue;
            LineFragment fragment;
            const double top = blockTop(index);
            fragment.rect = QRectF(0, top + line.top, m_containerWidth, line.height);
            fragment.usedRect = QRectF(0, top + line.usedTop, line.usedRight, line.usedHeight);
            fragment.baseline = top + line.baseline;
            fragment.characters = range;
            fragments.append(fragment);
        }
    }
    return fragments;
}

QList<InlineBoxGeometry::Line> EditorLayoutManager::linesForGlyphs(TextRange glyphs) const
{
    QList<InlineBoxGeometry::Line> lines;
    for (const LineFragment &fragment : lineFragments(glyphs))
        lines.append({fragment.rect, fragment.usedRect, fragment.characters});
    return lines;
}

qsizetype EditorLayoutManager::glyphCount() const
{
    return m_store ? std::min(m_store->length(), textLength()) : 0;
}

bool EditorLayoutManager::isNullGlyph(qsizetype glyph) const
{
    return glyphKind(glyph) == Glyph::null;
}

bool EditorLayoutManager::isControlOrElastic(qsizetype glyph) const
{
    const QChar c = characterAt(glyph);
    if (isLineEnd(c) || c == u'\t' || c == QChar::LineSeparator)
        return true;
    if (glyphKind(glyph) == Glyph::anchor)
        return true;
    return CharacterClass::isSpaceSeparator(c.unicode());
}

QPointF EditorLayoutManager::location(qsizetype glyph) const
{
    const std::optional<Place> p = place(glyph);
    return p ? p->location : QPointF();
}

QRectF EditorLayoutManager::boundingRect(TextRange glyphs) const
{
    QRectF bounds;
    for (const LineFragment &fragment : lineFragments(glyphs)) {
        const std::optional<TextRange> part = fragment.characters.intersection(glyphs);
        if (!part)
            continue;
        const std::optional<Place> a = place(part->location);
        const std::optional<Place> b = place(part->end());
        if (!a || !b)
            continue;
        const double x0 = a->location.x();
        const double x1 = b->line == a->line && b->block == a->block ? b->location.x() : fragment.usedRect.right();
        const QRectF rect(std::min(x0, x1), fragment.rect.top(), std::abs(x1 - x0), fragment.rect.height());
        bounds = bounds.isNull() ? rect : bounds.united(rect);
    }
    return bounds;
}

qsizetype EditorLayoutManager::firstLaidOutGlyph(qsizetype character) const
{
    const QTextBlock block = blockOf(character);
    const qsizetype end = std::min<qsizetype>(block.position() + block.length(), textLength());
    qsizetype g = character;
    while (g + 1 < end && isNullGlyph(g))
        ++g;
    return g;
}

QList<QRectF> EditorLayoutManager::inlineBackgroundBoxes(TextRange run) const
{
    if (!m_store || run.length <= 0 || run.location < 0 || run.end() > glyphCount())
        return {};
    FontInfo &font = fontInfo(m_store->font(run.location).value_or(defaultFont()));
    return varneInlineBackgroundBoxes(*this, run, font.ascent, -font.descent);
}

QRectF EditorLayoutManager::caretRect(qsizetype position) const
{
    const QTextBlock block = document()->findBlock(int(position));
    if (!block.isValid())
        return {};
    const QRectF blockRect = blockBoundingRect(block);
    const int index = block.blockNumber();
    // A block not laid out (an edit not known yet, a long paragraph before the first page is
    // drawn) has no lines to ask: the caret stands at its top, a line of the body font high.
    const QRectF guessed(blockRect.topLeft(), QSizeF(m_cursorWidth, QFontMetricsF(defaultFont()).height()));
    if (!inStep() || index < 0 || index >= int(m_blocks.size()) || m_blocks[std::size_t(index)].dirty)
        return guessed;
    const int relative = int(position - block.position());
    if (!m_blocks[std::size_t(index)].pieces.empty()) {
        Wanted want;
        want.from = want.to = relative;
        ensurePieces(index, want);
    }
    const Block &data = m_blocks[std::size_t(index)];
    if (!data.pieces.empty() && !data.lines.empty()) {
        const std::optional<EngineLine> engine = engineLine(block, data, std::size_t(lineIndexAt(data, relative)));
        if (!engine)
            return guessed;
        return {blockRect.left() + engine->line.cursorToX(relative - engine->offset),
                blockRect.top() + engine->top + engine->line.y(), double(m_cursorWidth), engine->line.height()};
    }
    // The block's own layout holds the lines laid out for its text, unless it was only measured.
    const QTextLayout *layout = block.layout();
    if (data.measured || data.lines.empty() || layout->lineCount() != int(data.lines.size()))
        return guessed;
    const QTextLine line = layout->lineForTextPosition(relative);
    if (!line.isValid())
        return guessed;
    return {blockRect.left() + line.cursorToX(relative), blockRect.top() + line.y(), double(m_cursorWidth),
            line.height()};
}

// MARK: - Drawing

void EditorLayoutManager::draw(QPainter *painter, const PaintContext &context)
{
    // Asked to draw in the middle of an edit it has not been told of: drawn once it is.
    if (!inStep()) {
        emit update();
        return;
    }
    if (m_blocks.empty())
        return;
    const QPointF origin = containerOrigin();
    const QRectF clip = context.clip.isValid() ? context.clip : QRectF(0, 0, unbounded, unbounded);
    // The blocks next to the clip too: what they draw may reach into it (a code block's fill).
    const double spanTop = clip.top() - origin.y() - drawingReach;
    const double spanBottom = clip.bottom() - origin.y() + drawingReach;
    if (context.clip.isValid()) {
        ensureSpan(spanTop, spanBottom);
    } else {
        ensureBlocks(0, int(m_blocks.size()) - 1);
        Wanted all;
        all.all = true;
        for (int i = 0; i < int(m_blocks.size()); ++i) {
            if (!m_blocks[std::size_t(i)].pieces.empty())
                ensurePieces(i, all);
        }
    }
    const int firstBlock = std::max(blockIndexAt(spanTop) - 1, 0);
    const int lastBlock = std::min(blockIndexAt(spanBottom) + 1, int(m_blocks.size()) - 1);
    if (context.clip.isValid())
        ensureBlocks(firstBlock, lastBlock);
    m_drawnFirst = firstBlock;
    m_drawnLast = lastBlock;
    releaseSlices();
    const QTextBlock first = document()->findBlockByNumber(firstBlock);
    const QTextBlock last = document()->findBlockByNumber(lastBlock);
    qsizetype start = first.position();
    qsizetype end = std::min<qsizetype>(last.position() + last.length(), glyphCount());
    // Of a long paragraph holding either end of the span, the characters of the pieces that show.
    // (Its lines alone cannot tell: a piece not laid out has none. And reading on to the paragraph's
    // end, as when the block after it is the last one drawn, would ask every piece of it to be laid
    // out, giving up those that show.)
    const int count = int(m_blocks.size());
    if (const int index = std::clamp(blockIndexAt(spanTop), 0, count - 1); !m_blocks[std::size_t(index)].pieces.empty()) {
        const Block &data = m_blocks[std::size_t(index)];
        const double y = spanTop - blockTop(index);
        const auto piece = std::lower_bound(data.pieces.begin(), data.pieces.end(), y,
                                            [](const Piece &p, double top) { return p.top + p.height < top; });
        if (piece != data.pieces.end())
            start = std::max<qsizetype>(start, document()->findBlockByNumber(index).position() + piece->start);
    }
    if (const int index = std::clamp(blockIndexAt(spanBottom), 0, count - 1); !m_blocks[std::size_t(index)].pieces.empty()) {
        const Block &data = m_blocks[std::size_t(index)];
        const double y = spanBottom - blockTop(index);
        const auto piece = std::upper_bound(data.pieces.begin(), data.pieces.end(), y,
                                            [](double bottom, const Piece &p) { return bottom < p.top; });
        if (piece != data.pieces.end())
            end = std::min<qsizetype>(end, document()->findBlockByNumber(index).position() + piece->start);
    }
    const TextRange characters{start, std::max<qsizetype>(end - start, 0)};

    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    QPainterPath boxes;
    if (m_store && characters.length > 0 && m_paintsCodeBackgrounds) {
        drawBlockBackgrounds(*painter, characters, clip, boxes);
        drawInlineBackgrounds(*painter, characters);
    }
    drawBackgroundColours(*painter, characters, firstBlock, lastBlock);
    OverlayRuns overlay;
    for (const auto &[name, source] : m_overlays)
        source(characters, overlay);
    for (const auto &[run, colour] : overlay.backgrounds)
        fillSpans(*painter, run, colour, false, firstBlock, lastBlock);
    if (m_writingAidsOverlay && characters.length > 0)
        m_writingAidsOverlay(*painter, characters, true);
    drawSelections(*painter, context, firstBlock, lastBlock, false, boxes);
    if (m_store && characters.length > 0)
        drawDecorations(*painter, characters, context);
    drawSelections(*painter, context, firstBlock, lastBlock, true, boxes);
    drawGlyphs(*painter, context, firstBlock, lastBlock);
    if (m_writingAidsOverlay && characters.length > 0)
        m_writingAidsOverlay(*painter, characters, false);
    drawWavyUnderlines(*painter, context, characters, firstBlock, lastBlock);
    for (const auto &[run, colour] : overlay.squiggles) {
        QTextBlock block = document()->findBlock(int(run.location));
        for (; block.isValid() && block.blockNumber() <= lastBlock && block.position() < run.end(); block = block.next())
            if (block.blockNumber() >= firstBlock)
                strokeWavy(*painter, block, block.blockNumber(), run, colour);
    }
    for (const auto &[run, colour] : overlay.veils)
        fillSpans(*painter, run, colour, true, firstBlock, lastBlock, FillFrom::lineStart);
    drawCaret(*painter, context);
    painter->restore();
}

void EditorLayoutManager::drawBlockBackgrounds(QPainter &painter, TextRange characters, const QRectF &clip,
                                               QPainterPath &boxes) const
{
    const QPointF o = containerOrigin();
    const qsizetype length = glyphCount();
    QSet<qsizetype> filled;
    m_store->enumerateAttribute(Key::varneBlockBackground, characters, [&](const QVariant &value, TextRange run) {
        const std::optional<QColor> colour = valueOf<QColor>(value);
        if (!colour)
            return true;
        TextRange whole;
        m_store->attribute(Key::varneBlockBackground, run.location, &whole, {0, length});
        if (whole.length == 0 || filled.contains(whole.location))
            return true;
        filled.insert(whole.location);
        // Trailing line ends get no fill.
        while (whole.length > 0) {
            const QChar c = characterAt(whole.end() - 1);
            if (c.isSurrogate() || !CharacterClass::isNewline(c.unicode()))
                break;
            --whole.length;
        }
        if (whole.length == 0)
            return true;
        qsizetype from = whole.location;
        bool startHidden = false;
        if (isNullGlyph(from)) {
            startHidden = true;
            qsizetype g = from;
            while (g < whole.end() && isNullGlyph(g))
                ++g;
            if (g < whole.end())
                from = g;
        }
        // The lines that show any of the block's glyphs.
        const std::optional<std::pair<double, double>> span = showingSpan({from, whole.end() - from});
        if (!span)
            return true;
        const double top = span->first, bottom = span->second;
        double height = bottom - top;
        if (startHidden && isNullGlyph(whole.end() - 1)) {
            // Hidden opening and closing fences: one line of room at the foot.
            if (const std::optional<Place> p = place(from))
                height += p->lineRect.height();
        }
        QRectF rect(o.x() + 1, o.y() + top - 3, m_containerWidth - 2, height + 6);
        // A fill far taller than the clip (a long code block) is cut to it, with room for the
        // rounded ends, so what shows is the same and its cost does not grow with the block.
        constexpr double cut = 16;
        if (rect.top() < clip.top() - cut)
            rect.setTop(clip.top() - cut);
        if (rect.bottom() > clip.bottom() + cut)
            rect.setBottom(clip.bottom() + cut);
        if (rect.height() <= 0)
            return true;
        QPainterPath path;
        path.addRoundedRect(rect, 6, 6);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillPath(path, *colour);
        boxes.addPath(path);
        return true;
    });
}

std::optional<std::pair<double, double>> EditorLayoutManager::showingSpan(TextRange range) const
{
    // Whether a line shows any glyph of the range: its own note when it lies inside the range,
    // else a look at the glyphs they share.
    auto shows = [&](const QTextBlock &block, const std::vector<Line> &lines, std::size_t li) {
        const Line &line = lines[li];
        const bool last = li + 1 == lines.size();
        const bool hasLineEnd = block.position() + block.length() - 1 < textLength();
        const TextRange glyphs{block.position() + line.start, line.length + (last && hasLineEnd ? 1 : 0)};
        const std::optional<TextRange> part = glyphs.intersection(range);
        if (!part)
            return false;
        if (*part == glyphs)
            return line.hasVisibleGlyph;
        for (qsizetype g = part->location; g < part->end(); ++g) {
            if (!isNullGlyph(g))
                return true;
        }
        return false;
    };
    if (range.length <= 0)
        return std::nullopt;
    std::optional<double> top;
    std::vector<Line> again;
    // Of a long paragraph, the pieces at the range's ends.
    const auto ensureAt = [&](const QTextBlock &block, qsizetype at) {
        if (!m_blocks[std::size_t(block.blockNumber())].pieces.empty()) {
            Wanted want;
            want.from = want.to = int(std::clamp<qsizetype>(at - block.position(), 0, block.length() - 1));
            ensurePieces(block.blockNumber(), want);
        }
    };
    for (QTextBlock block = blockOf(range.location); block.isValid() && block.position() < range.end() && !top;
         block = block.next()) {
        ensureAt(block, range.location);
        const std::vector<Line> &lines = linesOf(block, again);
        for (std::size_t li = 0; li < lines.size() && !top; ++li) {
            if (shows(block, lines, li))
                top = blockTop(block.blockNumber()) + lines[li].top;
        }
    }
    if (!top)
        return std::nullopt;
    for (QTextBlock block = blockOf(range.end() - 1); block.isValid(); block = block.previous()) {
        ensureAt(block, range.end() - 1);
        const std::vector<Line> &lines = linesOf(block, again);
        for (std::size_t li = lines.size(); li-- > 0;) {
            if (shows(block, lines, li)) {
                const Line &line = lines[li];
                return std::pair(*top, blockTop(block.blockNumber()) + line.top + line.height);
            }
        }
    }
    return std::nullopt;
}

QPainterPath EditorLayoutManager::wavyUnderline(double x0, double x1, double y)
{
    QPainterPath path(QPointF(x0, y));
    bool down = true;
    for (double x = x0; x < x1; down = !down) {
        x = std::min(x1, x + 2);
        path.lineTo(x, down ? y + 1.4 : y);
    }
    return path;
}

void EditorLayoutManager::drawInlineBackgrounds(QPainter &painter, TextRange characters) const
{
    const QPointF o = containerOrigin();
    const qsizetype length = glyphCount();
    QSet<qsizetype> filled;
    m_store->enumerateAttribute(Key::varneInlineBackground, characters, [&](const QVariant &value, TextRange run) {
        const std::optional<QColor> colour = valueOf<QColor>(value);
        if (!colour)
            return true;
        TextRange whole;
        m_store->attribute(Key::varneInlineBackground, run.location, &whole, {0, length});
        // Only what shows: a run reaching far past the drawn lines (one running through a long
        // paragraph) would have every piece of it laid out, giving up the pieces that show. Each
        // line's box is its own, so the lines drawn get the same boxes.
        const std::optional<TextRange> shown = whole.intersection(characters);
        if (!shown || shown->length == 0)
            return true;
        whole = *shown;
        if (filled.contains(whole.location))
            return true;
        filled.insert(whole.location);
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (const QRectF &box : inlineBackgroundBoxes(whole)) {
            QPainterPath path;
            path.addRoundedRect(box.translated(o), VarneInlineDecoration::cornerRadius,
                                VarneInlineDecoration::cornerRadius);
            painter.fillPath(path, *colour);
        }
        return true;
    });
}

void EditorLayoutManager::fillSpans(QPainter &painter, TextRange span, const QBrush &brush, bool toLineEnd,
                                    int firstBlock, int lastBlock, FillFrom fillFrom) const
{
    const QPointF o = containerOrigin();
    QTextBlock block = document()->findBlockByNumber(firstBlock);
    for (int i = firstBlock; i <= lastBlock && block.isValid(); ++i, block = block.next()) {
        const qsizetype position = block.position();
        const qsizetype textEnd = position + block.length() - 1;
        if (span.end() <= position || span.location > textEnd)
            continue;
        const Block &data = m_blocks[std::size_t(i)];
        // A long paragraph's lines from the first one the span reaches.
        const std::size_t firstLine =
            data.pieces.empty() ? 0 : std::size_t(lineIndexAt(data, int(std::max<qsizetype>(span.location - position, 0))));
        for (std::size_t li = firstLine; li < data.lines.size(); ++li) {
            const Line &line = data.lines[li];
            if (line.height <= 0)
                continue;
            const qsizetype lineStart = position + line.start;
            if (lineStart > span.end())
                break;
            const qsizetype lineEnd = position + line.start + line.length;
            const bool last = li + 1 == data.lines.size();
            const qsizetype from = std::max(span.location, lineStart);
            const qsizetype to = std::min(span.end(), lineEnd);
            // The selection goes on past this line: fill to the container's edge. One that starts
            // where a wrapped line ends starts on the next line.
            const bool reachesEdge = toLineEnd && span.end() > (last ? textEnd : lineEnd)
                                     && (last ? span.location <= lineEnd : span.location < lineEnd);
            if (from > to || (from == to && !reachesEdge))
                continue;
            const std::optional<EngineLine> engine = engineLine(block, data, li);
            if (!engine)
                continue;
            const QTextLine &qline = engine->line;
            const int base = int(position) + engine->offset;
            // From the container's edge: what is drawn before the glyphs (bullets, bars) is covered. A
            // hidden marker has no width of its own: its place is the line's indent.
            const bool hiddenStart = fillFrom == FillFrom::hiddenMarker && line.start == 0 && span.end() > lineStart
                                     && m_store && m_store->has(Key::varneHiddenMarker, lineStart);
            const bool fromEdge = span.location <= lineStart && (fillFrom == FillFrom::lineStart || hiddenStart);
            const double x0 = fromEdge ? 0 : qline.cursorToX(int(from - base));
            const double x1 = reachesEdge ? m_containerWidth : qline.cursorToX(int(to - base));
            const double top = blockTop(i) + line.usedTop;
            const double bottom = blockTop(i) + line.selectionBottom;
            if (x1 <= x0)
                continue;
            painter.fillRect(QRectF(o.x() + x0, o.y() + top, x1 - x0, bottom - top), brush);
        }
    }
}

void EditorLayoutManager::drawBackgroundColours(QPainter &painter, TextRange characters, int firstBlock,
                                                int lastBlock) const
{
    if (!m_store || characters.length == 0)
        return;
    m_store->enumerateAttribute(AttributeKey::backgroundColor, characters, [&](const QVariant &value, TextRange run) {
        if (const std::optional<QColor> colour = valueOf<QColor>(value))
            fillSpans(painter, run, *colour, false, firstBlock, lastBlock);
        return true;
    });
}

QList<TextRange> EditorLayoutManager::pictureParts(TextRange span) const
{
    QList<TextRange> parts;
    if (!m_store || span.length == 0)
        return parts;
    const std::optional<TextRange> within = span.intersection({0, m_store->length()});
    if (!within)
        return parts;
    // A block picture's line: hidden from its start, the picture on its last character.
    m_store->enumerateAttribute(Key::varneBlockImage, *within, [&](const QVariant &value, TextRange run) {
        if (!value.isValid())
            return true;
        const QTextBlock block = document()->findBlock(int(run.location));
        if (block.isValid() && m_store->has(Key::varneHiddenMarker, block.position())) {
            if (const auto part = TextRange{block.position(), block.length()}.intersection(span);
                part && (parts.isEmpty() || parts.last().end() <= part->location))
                parts.append(*part);
        }
        return true;
    });
    return parts;
}

void EditorLayoutManager::drawSelections(QPainter &painter, const PaintContext &context, int firstBlock,
                                         int lastBlock, bool overBoxes, const QPainterPath &boxes) const
{
    for (const Selection &selection : context.selections) {
        if (!selection.cursor.hasSelection() || selection.cursor.document() != document())
            continue;
        QBrush brush = selection.format.background();
        if (brush.style() == Qt::NoBrush)
            continue;
        const qsizetype start = selection.cursor.selectionStart();
        const TextRange span{start, selection.cursor.selectionEnd() - start};
        // Only what this paint shows is looked at.
        const QTextBlock first = document()->findBlockByNumber(firstBlock);
        const QTextBlock last = document()->findBlockByNumber(lastBlock);
        const TextRange shown{first.position(), last.position() + last.length() - first.position()};
        const QList<TextRange> pictures = pictureParts(span.intersection(shown).value_or(TextRange{span.location, 0}));
        painter.save();
        if (overBoxes) {
            QColor tint = brush.color();
            tint.setAlphaF(tint.alphaF() * 0.45);
            brush.setColor(tint);
            for (const TextRange part : pictures)
                fillSpans(painter, part, brush, true, firstBlock, lastBlock);
            if (!boxes.isEmpty()) {
                painter.setClipPath(boxes, Qt::IntersectClip);
                fillSpans(painter, span, brush, true, firstBlock, lastBlock, FillFrom::hiddenMarker);
            }
            painter.restore();
            continue;
        }
        // Running text, around the boxes and pictures.
        if (!boxes.isEmpty()) {
            QPainterPath outside;
            outside.addRect(boxes.boundingRect().united(QRectF(-1e6, -1e6, 2e6, 2e6)));
            painter.setClipPath(outside.subtracted(boxes), Qt::IntersectClip);
        }
        qsizetype from = span.location;
        for (const TextRange part : pictures) {
            if (part.location > from)
                fillSpans(painter, {from, part.location - from}, brush, true, firstBlock, lastBlock,
                          FillFrom::hiddenMarker);
            from = std::max(from, part.end());
        }
        if (from < span.end())
            fillSpans(painter, {from, span.end() - from}, brush, true, firstBlock, lastBlock, FillFrom::hiddenMarker);
        painter.restore();
    }
}

void EditorLayoutManager::drawDecorations(QPainter &painter, TextRange characters, const PaintContext &context) const
{
    const QPointF o = containerOrigin();
    const QColor label = context.palette.color(QPalette::Text);
    const QColor secondaryLabel = layoutWithAlpha(label, 0.5);
    const QFont font = defaultFont();
    const QFont smallFont = FontPoints::sized(font, 11);
    auto fontAt = [&](qsizetype i, const QFont &fallback) { return m_store->font(i).value_or(fallback); };
    auto drawString = [&](const QString &text, const QFont &f, const QColor &colour, QPointF topLeft) {
        painter.setFont(f);
        painter.setPen(colour);
        painter.drawText(topLeft + QPointF(0, QFontMetricsF(f).ascent()), text);
    };
    auto each = [&](const QString &key, const std::function<void(const QVariant &, TextRange)> &draw) {
        m_store->enumerateAttribute(key, characters, [&](const QVariant &value, TextRange run) {
            if (value.isValid() && run.length > 0)
                draw(value, run);
            return true;
        });
    };

    // Quote bars.
    each(Key::varneQuoteBar, [&](const QVariant &value, TextRange run) {
        const std::optional<QColor> colour = valueOf<QColor>(value);
        if (!colour)
            return;
        double top = std::numeric_limits<double>::max(), bottom = -top, lineX = 0;
        for (const LineFragment &fragment : lineFragments(run)) {
            const std::optional<TextRange> part = fragment.characters.intersection(run);
            if (!part)
                continue;
            for (qsizetype g = part->location; g < part->end(); ++g) {
                if (isNullGlyph(g) || g >= textLength() || isLineEnd(characterAt(g)))
                    continue;
                top = std::min(top, fragment.rect.top());
                bottom = std::max(bottom, fragment.usedRect.bottom());
                lineX = fragment.rect.left();
                break;
            }
        }
        if (!(bottom > top))
            return;
        double indent = 16;
        if (const std::optional<double> barIndent = m_store->number(Key::varneQuoteBarIndent, run.location))
            indent = *barIndent;
        else if (const std::optional<ParagraphStyle> style = m_store->paragraphStyle(run.location))
            indent = style->headIndent;
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(QRectF(o.x() + lineX + std::max(indent - 16, 0.0), o.y() + top + 2, 1, bottom - top - 4),
                         *colour);
    });

    // Scene breaks.
    each(Key::varneSceneBreakGlyph, [&](const QVariant &value, TextRange run) {
        const std::optional<QColor> colour = valueOf<QColor>(value);
        const std::optional<Place> p = place(run.end() - 1);
        if (!colour || !p)
            return;
        const QFont base = fontAt(run.location, font);
        const QFont f = FontPoints::sized(base, 0.75 * FontPoints::points(base));
        const QString text = QStringLiteral("*  *  *");
        const QFontMetricsF metrics(f);
        const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
        painter.setRenderHint(QPainter::Antialiasing, true);
        drawString(text, f, *colour,
                   o + QPointF(p->lineRect.center().x() - 0.5 * size.width(),
                               p->lineRect.center().y() - 0.5 * size.height()));
    });

    // Raised footnote numbers, in the room their anchors reserved.
    each(Key::varneFootnoteReferenceGlyph, [&](const QVariant &value, TextRange run) {
        const std::optional<QString> number = valueOf<QString>(value);
        const std::optional<Place> p = place(run.location);
        if (!number || !p)
            return;
        const QFont f = fontAt(run.location, smallFont);
        const QColor colour = m_store->color(AttributeKey::foregroundColor, run.location).value_or(label);
        drawString(*number, f, colour,
                   o + QPointF(p->lineRect.left() + p->location.x(),
                               p->lineRect.top() + p->location.y() - QFontMetricsF(f).ascent()
                                   - 0.32 * FontPoints::points(f)));
    });

    // Table grids.
    each(Key::varneTableRow, [&](const QVariant &value, TextRange run) {
        const std::optional<TableRowGeometry> row = valueOf<TableRowGeometry>(value);
        if (!row)
            return;
        const std::optional<Place> topPlace = place(firstLaidOutGlyph(run.location));
        const std::optional<Place> bottomPlace = place(run.end() - 1);
        if (!topPlace || !bottomPlace)
            return;
        const double left = rounded(o.x() + topPlace->lineRect.left() + lineFragmentPadding);
        const double top = rounded(o.y() + topPlace->lineRect.top());
        const double bottom = rounded(o.y() + bottomPlace->lineRect.bottom());
        const double h = bottom - top;
        const std::optional<QColor> headerRule = m_store->color(Key::varneTableHeaderRule, run.end() - 1);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(QRectF(left, top, 1, h), row->colour);
        painter.fillRect(QRectF(left + row->width - 1, top, 1, h), row->colour);
        for (double d : row->dividers)
            painter.fillRect(QRectF(rounded(left + d), top, 1, h), row->colour);
        if (row->isFirst)
            painter.fillRect(QRectF(left, top, row->width, 1), row->colour);
        if (!row->isHeader && !m_store->has(Key::varneTableHeaderRule, run.end() - 1))
            painter.fillRect(QRectF(left, bottom - 1, row->width, 1), row->colour);
        if (headerRule) {
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.fillRect(QRectF(left, top, row->width, 1.5), *headerRule);
        }
    });

    // Block pictures, in the room their anchors reserved.
    each(Key::varneBlockImage, [&](const QVariant &value, TextRange run) {
        const std::optional<QImage> image = valueOf<QImage>(value);
        const std::optional<Place> p = place(run.location);
        if (!image || image->isNull() || !p)
            return;
        const QSizeF size = image->deviceIndependentSize();
        const double dy = std::max(0.5 * (p->usedRect.height() - size.height()), 0.0);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(o.x() + p->lineRect.left() + p->location.x(), o.y() + p->usedRect.top() + dy,
                                 size.width(), size.height()),
                          *image);
    });

    // Thematic breaks.
    each(Key::varneThematicRule, [&](const QVariant &value, TextRange run) {
        const std::optional<QColor> colour = valueOf<QColor>(value);
        const std::optional<Place> p = place(run.location);
        if (!colour || !p)
            return;
        const QRectF &l = p->lineRect;
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillRect(QRectF(o.x() + l.left() + lineFragmentPadding, rounded(o.y() + l.center().y()) - 0.5,
                                std::max(l.width() - 2 * lineFragmentPadding, 0.0), 1),
                         *colour);
    });

    // Placeholders of empty blocks and the folded notes' summary.
    auto faintText = [&](const QString &key, const QFont &fallbackFont, const QColor &fallbackColour, double alpha) {
        each(key, [&](const QVariant &value, TextRange run) {
            const std::optional<QString> text = valueOf<QString>(value);
            const std::optional<Place> p = place(run.location);
            if (!text || !p)
                return;
            const QFont f = fontAt(run.location, fallbackFont);
            QColor colour = m_store->color(AttributeKey::foregroundColor, run.location).value_or(fallbackColour);
            if (alpha < 1)
                colour = layoutWithAlpha(colour, alpha);
            drawString(*text, f, colour,
                       o + QPointF(p->lineRect.left() + p->location.x(),
                                   p->lineRect.top() + p->location.y() - QFontMetricsF(f).ascent()));
        });
    };
    faintText(Key::varneEmptyBlockPlaceholder, font, label, 0.3);
    faintText(Key::varneNotesSummary, smallFont, secondaryLabel, 1);

    // The short rule above the footnotes.
    each(Key::varneFootnoteRule, [&](const QVariant &value, TextRange run) {
        const std::optional<QColor> colour = valueOf<QColor>(value);
        const std::optional<Place> p = place(run.location);
        if (!colour || !p)
            return;
        const QFont f = fontAt(run.location, font);
        const std::optional<ParagraphStyle> style = m_store->paragraphStyle(run.location);
        const double s = style ? style->paragraphSpacingBefore : FontPoints::points(f);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillRect(QRectF(o.x() + p->lineRect.left(), o.y() + p->lineRect.top() + 0.45 * s,
                                rounded(4 * FontPoints::points(f)), 0.5),
                         layoutWithAlpha(*colour, 0.7));
    });

    // Callout titles and list glyphs in the margin before their first line.
    auto marginGlyph = [&](const QVariant &value, TextRange run, bool callout) {
        const std::optional<QString> text = valueOf<QString>(value);
        const std::optional<Place> p = place(firstLaidOutGlyph(run.location));
        if (!text || !p)
            return;
        const QFont f = fontAt(run.location, font);
        const double points = FontPoints::points(f);
        QFont glyphFont = f;
        QColor colour;
        double gap;
        if (callout) {
            glyphFont = FontPoints::make(font.family(), rounded(0.78 * points), QFont::DemiBold);
            colour = m_store->color(Key::varneQuoteBar, run.location).value_or(secondaryLabel);
            gap = 0.55 * points;
        } else {
            colour = m_store->color(AttributeKey::foregroundColor, run.location).value_or(label);
            gap = 0.5 * points;
        }
        const QFontMetricsF metrics(glyphFont);
        const double indent = m_store->paragraphStyle(run.location).value_or(ParagraphStyle{}).firstLineHeadIndent;
        const double x = p->lineRect.left() + finiteOrZero(indent) - gap - metrics.horizontalAdvance(*text);
        drawString(*text, glyphFont, colour,
                   o + QPointF(x, p->lineRect.top() + p->location.y() - metrics.ascent()));
    };
    each(Key::varneCalloutGlyph, [&](const QVariant &value, TextRange run) { marginGlyph(value, run, true); });
    each(Key::varneListGlyph, [&](const QVariant &value, TextRange run) { marginGlyph(value, run, false); });
}

void EditorLayoutManager::drawGlyphs(QPainter &painter, const PaintContext &context, int firstBlock,
                                     int lastBlock) const
{
    painter.setPen(context.palette.color(QPalette::Text));
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRectF clip = context.clip.isValid() ? context.clip : QRectF();
    QTextBlock block = document()->findBlockByNumber(firstBlock);
    for (int i = firstBlock; i <= lastBlock && block.isValid(); ++i, block = block.next()) {
        const Block &data = m_blocks[std::size_t(i)];
        if (data.height <= 0)
            continue;
        const QPointF at = layoutPosition(i);
        // Of a long paragraph, the pieces that show.
        for (const Piece &piece : data.pieces) {
            if (piece.dirty || !piece.layout || piece.lines.empty())
                continue;
            if (clip.isValid() && (at.y() + piece.top > clip.bottom() + drawingReach
                                   || at.y() + piece.top + piece.height < clip.top() - drawingReach))
                continue;
            // A piece of hidden markers alone (a long run of them takes no room) draws nothing.
            if (std::none_of(piece.lines.begin(), piece.lines.end(), [](const Line &l) { return l.hasVisibleGlyph; }))
                continue;
            // Its lines only: the lines its layout holds past its end are the next piece's. (The
            // text engine keeps a line's place to 1/64 of a point: the clip ends well past it.)
            const QPointF origin = at + QPointF(0, piece.top);
            const double top = clip.isValid() ? clip.top() : origin.y() - unbounded;
            const QTextLine lastLine = piece.layout->lineAt(int(piece.lines.size()) - 1);
            if (!lastLine.isValid())
                continue;
            double bottom = origin.y() + lastLine.y() + std::max(lastLine.height() / 2, 0.25);
            if (clip.isValid())
                bottom = std::min(bottom, clip.bottom());
            if (bottom <= top)
                continue;
            piece.layout->setPosition(origin);
            piece.layout->draw(&painter, QPointF(), {}, QRectF(0, top, 1, bottom - top));
        }
        if (!data.pieces.empty())
            continue;
        QTextLayout *layout = block.layout();
        layout->setPosition(at);
        layout->draw(&painter, QPointF(), {}, clip);
    }
}

void EditorLayoutManager::drawWavyUnderlines(QPainter &painter, const PaintContext &context, TextRange characters,
                                             int firstBlock, int lastBlock) const
{
    if (!m_store)
        return;
    const QColor label = context.palette.color(QPalette::Text);
    QTextBlock block = document()->findBlockByNumber(firstBlock);
    for (int i = firstBlock; i <= lastBlock && block.isValid(); ++i, block = block.next()) {
        const std::optional<TextRange> shown = TextRange{block.position(), block.length() - 1}.intersection(characters);
        if (!shown)
            continue;
        m_store->enumerateAttribute(
            TextAttributeKey::wavyUnderline, *shown, [&](const QVariant &value, TextRange run) {
                if (!value.isValid() || m_store->number(AttributeKey::underlineStyle, run.location).value_or(0) == 0)
                    return true;
                strokeWavy(painter, block, i, run, m_store->color(AttributeKey::underlineColor, run.location).value_or(label));
                return true;
            });
    }
}

void EditorLayoutManager::strokeWavy(QPainter &painter, const QTextBlock &block, int index, TextRange run,
                                     const QColor &colour) const
{
    const QPointF o = containerOrigin();
    const Block &data = m_blocks[std::size_t(index)];
    const qsizetype position = block.position();
    for (std::size_t li = 0; li < data.lines.size(); ++li) {
        const Line &line = data.lines[li];
        const qsizetype from = std::max(run.location, position + line.start);
        const qsizetype to = std::min(run.end(), position + line.start + line.length);
        if (line.height <= 0 || from >= to)
            continue;
        const std::optional<EngineLine> engine = engineLine(block, data, li);
        if (!engine)
            continue;
        const double a = engine->line.cursorToX(int(from - position) - engine->offset);
        const double b = engine->line.cursorToX(int(to - position) - engine->offset);
        const double x0 = o.x() + std::min(a, b);
        const double x1 = o.x() + std::max(a, b);
        if (x1 <= x0)
            continue;
        const QPainterPath path = wavyUnderline(x0, x1, o.y() + blockTop(index) + line.baseline + 2.5);
        QPen pen(colour, 1);
        pen.setCapStyle(Qt::RoundCap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.strokePath(path, pen);
    }
}

void EditorLayoutManager::keepShaped(const QTextBlock &block) const
{
    // A long paragraph's pieces keep theirs already (layOutText); its own layout holds no lines.
    const int index = block.blockNumber();
    const bool pieced = index >= 0 && index < int(m_blocks.size()) && !m_blocks[std::size_t(index)].pieces.empty();
    QTextLayout *layout = pieced ? nullptr : block.layout();
    if (layout != m_shapedLayout) {
        const QTextBlock before = document()->findBlockByNumber(m_shapedBlock);
        if (before.isValid() && before.layout() == m_shapedLayout)
            before.layout()->setCacheEnabled(false);
    }
    // Laying a block out turns its cache off again, so this is asked at every caret paint.
    if (layout)
        layout->setCacheEnabled(true);
    m_shapedLayout = layout;
    m_shapedBlock = index;
}

void EditorLayoutManager::drawCaret(QPainter &painter, const PaintContext &context) const
{
    m_platformCaretShown = context.cursorPosition >= 0;
    if (context.cursorPosition < 0 || context.cursorPosition >= document()->characterCount())
        return;
    if (m_caretBlinkedOut && isPieced(context.cursorPosition))
        return;
    if (const QTextBlock block = document()->findBlock(context.cursorPosition); block.isValid())
        keepShaped(block);
    const QRectF rect = caretRect(context.cursorPosition);
    if (rect.isNull())
        return;
    if (m_caretPainter) {
        m_caretPainter(painter, rect, context.cursorPosition, context);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(rect, context.palette.color(QPalette::Text));
}
