/*
 * Answers where text stands, from the block and line records the layout keeps in m_blocks. Queries
 * first have the blocks or pieces they need laid out and read the records afterwards, because that
 * work can change lines and heights. Lines are stored relative to their block, so blockTop is
 * added to reach container coordinates. place is the base for single positions and lineFragments
 * for ranges; line moves combine place with hitTest. Glyph and character indexes are the same
 * numbers here, so the two kinds of call mix freely.
 */
#include "VarneEditorKit/Layout/EditorLayoutShared.h"

#include "Platform/CharacterClass.h"

// Where the laid-out text stands: hits, caret rectangles, line fragments, line moves.

int EditorLayoutManager::hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const
{
    // The point comes with the container origin included. It is taken off here, and callers such
    // as lineMove add it before they call.
    const QPointF origin = containerOrigin();
    const QPointF p = point - origin;
    // Lays out the surroundings of the point before any block is looked up, as new heights could
    // put another block under it.
    ensureSpan(p.y() - hitReach, p.y() + hitReach);
    if (!inStep())
        return accuracy == Qt::ExactHit ? -1 : 0;
    const int count = int(m_blocks.size());
    int index = blockIndexAt(p.y());
    // Blocks without room cannot be hit: take the next one that has some, else the one before.
    int chosen = -1;
    // For example, if blocks 3 and 4 have no height and the point falls on 3, block 5 is taken.
    // The second loop runs just when nothing from the index down to the end has room.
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
    // An exact hit does not accept a neighbour in place of the block under the point.
    if (chosen != index && accuracy == Qt::ExactHit)
        return -1;
    // A block that was just measured has heights but no engine lines, and those are needed below
    // to turn x into a text position.
    if (m_blocks[std::size_t(chosen)].measured || m_blocks[std::size_t(chosen)].dirty)
        ensureBlocks(chosen, chosen);
    const QTextBlock block = document()->findBlockByNumber(chosen);
    const Block &data = m_blocks[std::size_t(chosen)];
    const double y = p.y() - blockTop(chosen);
    // A long paragraph is laid out in pieces, so just the piece around y is asked for, one unit to
    // either side.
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
    // Without an engine line x cannot be resolved, so a fuzzy hit settles for the line's start.
    const std::optional<EngineLine> engine = engineLine(block, data, std::size_t(lineIndex));
    if (!engine)
        return accuracy == Qt::ExactHit ? -1 : int(block.position() + data.lines[std::size_t(lineIndex)].start);
    const QTextLine &line = engine->line;
    // An exact hit must also lie within the line's height and its natural text width, so the empty
    // room beside a short line is a miss.
    if (accuracy == Qt::ExactHit) {
        const Line &l = data.lines[std::size_t(lineIndex)];
        const QRectF text = line.naturalTextRect();
        if (y < l.top || y >= l.top + l.height || p.x() < text.left() || p.x() > text.right())
            return -1;
    }
    // The engine counts from the start of its own layout, which may be one piece of the block. The
    // offset leads back to the block, and the block's position to the document.
    return block.position() + engine->offset + line.xToCursor(p.x(), QTextLine::CursorBetweenCharacters);
}

std::optional<EditorLayoutManager::Place> EditorLayoutManager::place(qsizetype glyph) const
{
    const QTextBlock block = blockOf(glyph);
    const int index = block.blockNumber();
    ensureBlocks(index, index);
    if (!block.isValid() || index < 0 || index >= int(m_blocks.size()) || !inStep() || m_blocks[std::size_t(index)].dirty)
        return std::nullopt;
    // Limits the index to the block, whose length includes its separator. In a block at 100 with
    // length 11, glyph 115 becomes 10, the separator itself.
    const int relative = int(std::clamp<qsizetype>(glyph - block.position(), 0, block.length() - 1));
    if (!m_blocks[std::size_t(index)].pieces.empty()) {
        Wanted want;
        want.from = want.to = relative;
        ensurePieces(index, want);
    }
    // Read after ensurePieces, which may have replaced the lines.
    const Block &data = m_blocks[std::size_t(index)];
    if (data.lines.empty())
        return std::nullopt;
    const int lineIndex = lineIndexAt(data, relative);
    const Line &line = data.lines[std::size_t(lineIndex)];
    const double top = blockTop(index);
    Place place;
    place.block = index;
    place.line = lineIndex;
    // The line rectangle spans the whole container, the used one ends where the line's content
    // ends.
    place.lineRect = QRectF(0, top + line.top, m_containerWidth, line.height);
    place.usedRect = QRectF(0, top + line.usedTop, line.usedRight, line.usedHeight);
    // Without the engine's line (its layout no longer holds it) the caret stands at the line's start.
    const std::optional<EngineLine> engine = engineLine(block, data, std::size_t(lineIndex));
    const double x = engine ? engine->line.cursorToX(relative - engine->offset) : lineFragmentPadding;
    // The y is the distance from the line's top to its baseline, not a position in the container,
    // so callers add lineRect.top().
    place.location = QPointF(x, line.baseline - line.top);
    return place;
}

// Gives the position a caret moves to, or nothing when there is no place to start from or no line
// to go to. The optional x replaces the caret's own for moves up and down, so a caller can hold
// one column across lines of different lengths.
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
        // A wrapped line "word " starting at 0 has length 5 and ends at 4, before the space. The
        // last line keeps its trailing spaces.
        if (!lastLine && line.length > 0 && characterAt(end - 1).isSpace())
            --end;
        return end;
    }
    case LineMove::up:
    case LineMove::down: {
        // What the hit test lays out around the line next to it is laid out first: it may move it.
        const double near = hitReach + from->lineRect.height() + 1;
        ensureSpan(from->lineRect.top() - near, from->lineRect.bottom() + near);
        // Blocks above may have changed height, so the first place can be out of date.
        const std::optional<Place> again = place(position);
        if (!again)
            return std::nullopt;
        from = again;
        const double targetX = x.value_or(from->location.x());
        // The line next to it that takes room, in this block or the next one that has some.
        const double y = move == LineMove::up ? from->lineRect.top() - 0.5 : from->lineRect.bottom() + 0.5;
        // Above the first line or below the last there is nothing to move to. Without this test
        // the fuzzy hit would answer with a line at the edge.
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
    // The rectangle's top less line.top is the block's top. With 120, 20 and a baseline of 35 in
    // the block, the result is 135.
    fragment.baseline = p->lineRect.top() - line.top + line.baseline;
    // Line records leave out the block's separator, so the last line gets one more character. The
    // document's final block has no line end in the text and gets none.
    qsizetype length = line.length;
    if (std::size_t(p->line) + 1 == data.lines.size() && block.position() + block.length() - 1 < textLength())
        ++length; // the line end
    fragment.characters = {block.position() + line.start, length};
    return fragment;
}

// Lists the lines that a range touches, in text order, over as many blocks as it spans. An empty
// range gives the line that holds its position.
QList<EditorLayoutManager::LineFragment> EditorLayoutManager::lineFragments(TextRange characters) const
{
    QList<LineFragment> fragments;
    // An empty range is treated as one character long, so that its block is laid out and visited.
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
            // The range in the block's own terms, cut to the block: from 50 to 130 in a block at
            // 100 with length 20 becomes 0 to 20.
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
            // The extra test for an empty range catches a position at the very end of the text,
            // which no line contains because the final block has no line end.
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

// The same lines as lineFragments, without the baseline, in the form the inline box geometry
// takes.
QList<InlineBoxGeometry::Line> EditorLayoutManager::linesForGlyphs(TextRange glyphs) const
{
    QList<InlineBoxGeometry::Line> lines;
    for (const LineFragment &fragment : lineFragments(glyphs))
        lines.append({fragment.rect, fragment.usedRect, fragment.characters});
    return lines;
}

// Store and document can differ in length, so the smaller is used: an index below it exists in
// both. Without a store there are no glyphs.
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
    // A glyph without a place gives the zero point.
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
        // The right edge is the place just after the part. When the line wraps there, that place
        // is on the next line: for 5 to 15 over a line that ends at 10, place(10) belongs to the
        // second line, so the first one's used right edge is taken instead.
        const std::optional<Place> b = place(part->end());
        if (!a || !b)
            continue;
        const double x0 = a->location.x();
        const double x1 = b->line == a->line && b->block == a->block ? b->location.x() : fragment.usedRect.right();
        // In right-to-left text the end can stand left of the start, hence the minimum and the
        // absolute width.
        const QRectF rect(std::min(x0, x1), fragment.rect.top(), std::abs(x1 - x0), fragment.rect.height());
        // A null rectangle means nothing has been gathered yet. The first one replaces it, so the
        // zero point does not stretch the result.
        bounds = bounds.isNull() ? rect : bounds.united(rect);
    }
    return bounds;
}

qsizetype EditorLayoutManager::firstLaidOutGlyph(qsizetype character) const
{
    const QTextBlock block = blockOf(character);
    const qsizetype end = std::min<qsizetype>(block.position() + block.length(), textLength());
    qsizetype g = character;
    // Stops at the block's last character even if it is null, so the result stays in the block. In
    // a block from 10 to 15 with nulls at 10 and 11 the answer is 12; with nulls throughout it is
    // 14.
    while (g + 1 < end && isNullGlyph(g))
        ++g;
    return g;
}

QList<QRectF> EditorLayoutManager::inlineBackgroundBoxes(TextRange run) const
{
    if (!m_store || run.length <= 0 || run.location < 0 || run.end() > glyphCount())
        return {};
    // The font at the run's first character gives the height for the whole run, and the descent is
    // passed on as a negative number.
    FontInfo &font = fontInfo(m_store->font(run.location).value_or(defaultFont()));
    return varneInlineBackgroundBoxes(*this, run, font.ascent, -font.descent);
}

// Unlike place, this does not have a whole block laid out. It works with the lines that exist,
// lays out at most a piece of a long paragraph, and otherwise answers with the guessed rectangle.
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
    // In a block with pieces the line's y counts from its piece, so the piece's top is added as
    // well.
    if (!data.pieces.empty() && !data.lines.empty()) {
        const std::optional<EngineLine> engine = engineLine(block, data, std::size_t(lineIndexAt(data, relative)));
        if (!engine)
            return guessed;
        return {blockRect.left() + engine->line.cursorToX(relative - engine->offset),
                blockRect.top() + engine->top + engine->line.y(), double(m_cursorWidth), engine->line.height()};
    }
    // The block's own layout holds the lines laid out for its text, unless it was only measured.
    const QTextLayout *layout = block.layout();
    // A different line count means that the block's layout and the records do not describe the
    // same lines, so neither is used.
    if (data.measured || data.lines.empty() || layout->lineCount() != int(data.lines.size()))
        return guessed;
    const QTextLine line = layout->lineForTextPosition(relative);
    if (!line.isValid())
        return guessed;
    return {blockRect.left() + line.cursorToX(relative), blockRect.top() + line.y(), double(m_cursorWidth),
            line.height()};
}

// Gives the top of the first line and the bottom of the last line that show something of the
// range, in container coordinates. An empty range, or one whose glyphs are all null, gives
// nothing.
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
        // When the line lies wholly inside the range, the flag recorded for it saves a walk over
        // its glyphs.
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
            // Cut to the block, a position before it becomes its first character and one past it
            // its last. Blocks in the middle of the range are therefore laid out at the end from
            // which the walk enters them.
            want.from = want.to = int(std::clamp<qsizetype>(at - block.position(), 0, block.length() - 1));
            ensurePieces(block.blockNumber(), want);
        }
    };
    // Walks forward and stops at the first line that shows something.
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
    // Walks back from the range's last character. No lower limit is needed, as the forward walk
    // has already found a line that shows something of the range.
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
