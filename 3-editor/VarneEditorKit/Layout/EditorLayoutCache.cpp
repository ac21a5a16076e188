#include "VarneEditorKit/Layout/EditorLayoutShared.h"

#include <QElapsedTimer>
#include <QScopedValueRollback>
#include <QTimer>

#include <climits>
#include <utility>

// What the layout keeps between edits: which blocks are out of date, their heights (a Fenwick
// tree), the edits the document reports, and laying out in slices while the event loop is idle.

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
    forgetEditedLines(firstBlock, last, delta, hadLines);
    m_characterCount = characters;
    noteEditedObjects(first, last, from, charsRemoved, charsAdded, delta);
    // An edit inside a long paragraph changes the pieces it touches alone, made one stretch and
    // cut again when long; the ones after it move.
    std::optional<double> editTop;
    const bool onePiece = delta == 0 && first == last && !m_blocks[std::size_t(first)].pieces.empty()
                          && takeInPieceEdit(firstBlock, from, charsRemoved, charsAdded, editTop);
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

void EditorLayoutManager::forgetEditedLines(const QTextBlock &firstBlock, int last, int delta, bool hadLines) const
{
    // An edited block's old lines describe text it no longer holds: a caret placed on it before
    // it is laid out again (justified lines are measured against the text) finds no line instead.
    // Blocks made by the edit have no layout yet: of a run of new blocks only the first and the
    // last can be blocks that were there before (asking the others would make a layout each).
    const int first = firstBlock.blockNumber();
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
}

void EditorLayoutManager::noteEditedObjects(int first, int last, int from, int charsRemoved, int charsAdded,
                                            int delta) const
{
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
}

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
