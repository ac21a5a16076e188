/*
 * Keeps the settings of a text layout and turns them, with the block heights, into document
 * coordinates. A setting that can change line breaks or glyph sizes marks blocks out of date; one
 * that only moves the container, or the room around it, asks for a redraw and calls updateTops,
 * leaving the lines as they are. Positions and sizes build on containerOrigin, so block rectangles
 * and the document's size agree about where the text stands. Values are clamped before they are
 * compared, so setting an equivalent value again costs nothing.
 */
#include "VarneEditorKit/Layout/EditorLayoutShared.h"

#include <QTextFrame>

#include <utility>

// The layout's settings, its place in the page and the size it gives the document.

EditorLayoutManager::EditorLayoutManager(QTextDocument *document, const AttributeStore *store)
    : QAbstractTextDocumentLayout(document), m_store(store)
{
    m_blocks.resize(std::size_t(std::max(document->blockCount(), 1)));
    // The out-of-date range includes both ends, so every block starts out of date; isFullyLaidOut
    // reads a start past the end as nothing left to do.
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
    // The font table holds plain pointers it owns, unlike the styles, which free themselves. The
    // store is not deleted here: it belongs to the caller.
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
    // Clamped before the comparison: 0 and 0.5 both become 1, and the second of them returns
    // early.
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
    // An empty range at the text's end names the last block: "ab" and a line feed give length 3,
    // where the empty last line starts.
    invalidateCharacters({textLength(), 0});
}

void EditorLayoutManager::setOverlay(const QString &name, OverlaySource source)
{
    // Setting a name again moves its source to the end of the list instead of keeping its old
    // place.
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
    // A page 800 wide centres a 512 container at 144. At 500 the centred x would be -6, so the
    // inset wins; with no page width set, the inset alone decides.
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
    // Qt counts a final paragraph separator that is not text, so an empty document counts 1 and
    // gives 0.
    return std::max(0, document()->characterCount() - 1);
}

QChar EditorLayoutManager::characterAt(qsizetype i) const
{
    return document()->characterAt(int(i));
}

QTextBlock EditorLayoutManager::blockOf(qsizetype character) const
{
    // A negative position gives the first block, one past the end the last.
    QTextBlock block = document()->findBlock(int(std::max<qsizetype>(character, 0)));
    return block.isValid() ? block : document()->lastBlock();
}

void EditorLayoutManager::settingsChanged()
{
    QTextDocument *doc = document();
    if (doc->defaultFont() != m_lastDefaultFont) {
        m_lastDefaultFont = doc->defaultFont();
        qDeleteAll(m_fonts);
        m_fonts.clear();
        // The cache and the hash table point into m_styles, so the three are emptied together;
        // otherwise they would hold dangling pointers.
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
    // A negative bottom room can use up the inset but no more: inset 30 with room -50 adds 0, so
    // the document never ends above its last line.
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
    // Set on each query, because a height change further up moves this block without laying it out
    // again.
    block.layout()->setPosition(position);
    return {position, QSizeF(m_containerWidth, m_blocks[std::size_t(index)].height)};
}
