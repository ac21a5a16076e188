/*
 * Paints the part of the text that falls within the clip, in layers from back to front. A paint
 * first lays out the blocks around the clip, works out which characters they show, and passes that
 * range with the first and last block number to the layers. Block fills gather their rounded boxes
 * in one path, which both selection passes then read, so the fills have to be painted before the
 * selections. Flat colours go through fillSpans and squiggles through strokeWavy, whichever source
 * they come from. A block number also serves as an index into m_blocks, so the document and that
 * list must agree before a paint starts.
 */
#include "VarneEditorKit/Layout/EditorLayoutShared.h"

#include "Platform/CharacterClass.h"

#include <QPainter>
#include <QPainterPath>
#include <QSet>

// Drawing the text: backgrounds, selections, glyphs, wavy underlines and the caret.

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
    // With no valid clip, a rectangle of size unbounded stands in, so the span arithmetic below
    // needs no separate case.
    const QRectF clip = context.clip.isValid() ? context.clip : QRectF(0, 0, unbounded, unbounded);
    // The blocks next to the clip too: what they draw may reach into it (a code block's fill).
    const double spanTop = clip.top() - origin.y() - drawingReach;
    const double spanBottom = clip.bottom() - origin.y() + drawingReach;
    if (context.clip.isValid())
        ensureSpan(spanTop, spanBottom);
    else
        ensureEverything();
    // One block more on each side, held within the list: with 10 blocks and a span from block 0 to
    // block 9, the result is still 0 to 9.
    const int firstBlock = std::max(blockIndexAt(spanTop) - 1, 0);
    const int lastBlock = std::min(blockIndexAt(spanBottom) + 1, int(m_blocks.size()) - 1);
    // The extra neighbours may lie outside the span given to ensureSpan, so they are asked for by
    // index.
    if (context.clip.isValid())
        ensureBlocks(firstBlock, lastBlock);
    m_drawnFirst = firstBlock;
    m_drawnLast = lastBlock;
    releaseSlices();
    const TextRange characters = drawnCharacters(spanTop, spanBottom, firstBlock, lastBlock);

    // The layers change the pen, the render hints and the clip. The restore at the end gives the
    // caller its painter back unchanged.
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    // Filled by drawBlockBackgrounds, in painter coordinates. It stays empty when no code
    // background is painted, and the selections then run without a clip.
    QPainterPath boxes;
    if (m_store && characters.length > 0 && m_paintsCodeBackgrounds) {
        drawBlockBackgrounds(*painter, characters, clip, boxes);
        drawInlineBackgrounds(*painter, characters);
    }
    drawBackgroundColours(*painter, characters, firstBlock, lastBlock);
    // The sources all add to the same object. Its backgrounds are painted at once, while its
    // squiggles and veils wait until the glyphs are down.
    OverlayRuns overlay;
    for (const auto &[name, source] : m_overlays)
        source(characters, overlay);
    for (const auto &[run, colour] : overlay.backgrounds)
        fillSpans(*painter, run, colour, false, firstBlock, lastBlock);
    // Called twice in a paint: with true beneath the text, and with false once the glyphs are
    // drawn.
    if (m_writingAidsOverlay && characters.length > 0)
        m_writingAidsOverlay(*painter, characters, true);
    // Selections take two passes with the decorations between them. This one lays the full colour
    // around boxes and pictures; the second lays a thinner tint over them, still beneath the
    // glyphs.
    drawSelections(*painter, context, firstBlock, lastBlock, false, boxes);
    if (m_store && characters.length > 0)
        drawDecorations(*painter, characters, context);
    drawSelections(*painter, context, firstBlock, lastBlock, true, boxes);
    drawGlyphs(*painter, context, firstBlock, lastBlock);
    if (m_writingAidsOverlay && characters.length > 0)
        m_writingAidsOverlay(*painter, characters, false);
    drawWavyUnderlines(*painter, context, characters, firstBlock, lastBlock);
    for (const auto &[run, colour] : overlay.squiggles) {
        // The walk starts at the run's own block, which may lie above the drawn ones. Those are
        // passed over, and the walk ends after the last drawn block or at the end of the run.
        QTextBlock block = document()->findBlock(int(run.location));
        for (; block.isValid() && block.blockNumber() <= lastBlock && block.position() < run.end(); block = block.next())
            if (block.blockNumber() >= firstBlock)
                strokeWavy(*painter, block, block.blockNumber(), run, colour);
    }
    // Veils go over the finished text and start at the container's edge, so they cover bullets and
    // bars too. The caret comes after them and is not veiled.
    for (const auto &[run, colour] : overlay.veils)
        fillSpans(*painter, run, colour, true, firstBlock, lastBlock, FillFrom::lineStart);
    drawCaret(*painter, context);
    painter->restore();
}

// Used when there is no clip to limit the work. A block split into pieces can still hold pieces
// that are not laid out, so these are asked for in a second step.
void EditorLayoutManager::ensureEverything() const
{
    ensureBlocks(0, int(m_blocks.size()) - 1);
    Wanted all;
    all.all = true;
    for (int i = 0; i < int(m_blocks.size()); ++i) {
        if (!m_blocks[std::size_t(i)].pieces.empty())
            ensurePieces(i, all);
    }
}

// Starts from the full extent of the drawn blocks and tightens either end when the block at that
// edge of the span is split into pieces. Layers that look up attributes use this range, so its
// size decides how much text they touch.
TextRange EditorLayoutManager::drawnCharacters(double spanTop, double spanBottom, int firstBlock, int lastBlock) const
{
    const QTextBlock first = document()->findBlockByNumber(firstBlock);
    const QTextBlock last = document()->findBlockByNumber(lastBlock);
    qsizetype start = first.position();
    // A block's length counts its paragraph separator, so the last block's end is held to the
    // glyph count.
    qsizetype end = std::min<qsizetype>(last.position() + last.length(), glyphCount());
    // Of a long paragraph holding either end of the span, the characters of the pieces that show.
    // (Its lines alone cannot tell: a piece not laid out has none. And reading on to the paragraph's
    // end, as when the block after it is the last one drawn, would ask every piece of it to be laid
    // out, giving up those that show.)
    const int count = int(m_blocks.size());
    if (const int index = std::clamp(blockIndexAt(spanTop), 0, count - 1); !m_blocks[std::size_t(index)].pieces.empty()) {
        const Block &data = m_blocks[std::size_t(index)];
        const double y = spanTop - blockTop(index);
        // The first piece whose bottom is not above the span's top. With pieces 100 high at 0, 100
        // and 200, y = 150 gives the second one, and y = 100 still gives the first, since touching
        // counts. The search needs the pieces sorted from top to bottom.
        const auto piece = std::lower_bound(data.pieces.begin(), data.pieces.end(), y,
                                            [](const Piece &p, double top) { return p.top + p.height < top; });
        if (piece != data.pieces.end())
            start = std::max<qsizetype>(start, document()->findBlockByNumber(index).position() + piece->start);
    }
    if (const int index = std::clamp(blockIndexAt(spanBottom), 0, count - 1); !m_blocks[std::size_t(index)].pieces.empty()) {
        const Block &data = m_blocks[std::size_t(index)];
        const double y = spanBottom - blockTop(index);
        // The first piece that begins below the span, whose start is then the end of the range.
        // With the same tops 0, 100 and 200, y = 150 gives the third piece, so the range stops
        // where the second one ends. If no piece begins below, the end stays as it was.
        const auto piece = std::upper_bound(data.pieces.begin(), data.pieces.end(), y,
                                            [](double bottom, const Piece &p) { return bottom < p.top; });
        if (piece != data.pieces.end())
            end = std::min<qsizetype>(end, document()->findBlockByNumber(index).position() + piece->start);
    }
    return {start, std::max<qsizetype>(end - start, 0)};
}

// Each run is widened to the full reach of its attribute before it is measured, so the box has its
// true top and bottom even when only its middle shows. The shape that is filled is also added to
// boxes.
void EditorLayoutManager::drawBlockBackgrounds(QPainter &painter, TextRange characters, const QRectF &clip,
                                               QPainterPath &boxes) const
{
    const QPointF o = containerOrigin();
    const qsizetype length = glyphCount();
    // Keyed by where the whole run starts. Several reported parts can belong to one run, and
    // filling it twice would deepen a translucent colour.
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
            // This is one UTF-16 unit. Half of a surrogate pair cannot be a line end, so it counts
            // as text and stops the trimming.
            const QChar c = characterAt(whole.end() - 1);
            if (c.isSurrogate() || !CharacterClass::isNewline(c.unicode()))
                break;
            --whole.length;
        }
        if (whole.length == 0)
            return true;
        qsizetype from = whole.location;
        bool startHidden = false;
        // A hidden opening has no glyphs to measure, so the box is measured from the first glyph
        // that shows. If characters 100 to 103 are hidden, it is measured from 104. If the whole
        // run is hidden, the start stays where it was.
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
        // Inset by 1 at the sides and grown by 3 above and below: lines from 100 to 140 give a box
        // from 97 to 143, before the container's origin is added.
        QRectF rect(o.x() + 1, o.y() + top - 3, m_containerWidth - 2, height + 6);
        // A fill far taller than the clip (a long code block) is cut to it, with room for the
        // rounded ends, so what shows is the same and its cost does not grow with the block.
        constexpr double cut = 16;
        // With a clip from 1000 to 1800, a block from 0 to 5000 is filled from 984 to 1816. The
        // margin of 16 is larger than the corner radius of 6, so the false rounded ends stay out
        // of sight.
        if (rect.top() < clip.top() - cut)
            rect.setTop(clip.top() - cut);
        if (rect.bottom() > clip.bottom() + cut)
            rect.setBottom(clip.bottom() + cut);
        // Each cut moves one edge and leaves the other, so a box wholly above or below the clip
        // ends up with a negative height and is dropped here.
        if (rect.height() <= 0)
            return true;
        QPainterPath path;
        path.addRoundedRect(rect, 6, 6);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillPath(path, *colour);
        // The cut shape is the one kept, so the selection passes clip to exactly what was filled.
        boxes.addPath(path);
        return true;
    });
}

// Builds a zigzag in steps of 2 that alternates between y + 1.4 and y, with the last step cut
// short at x1. From 0 to 5 at y = 10 it passes through (2, 11.4), (4, 10) and (5, 11.4). If x1 is
// not past x0, the path holds only its starting point.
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

// Works like the block fills, but with one rounded box for each line's share of the run. The boxes
// come in container coordinates and are moved by the origin as they are drawn.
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
        // The key is the start after trimming to the drawn characters, so parts of one run that
        // are reported separately share it.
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

// Fills a span of characters line by line within the given blocks. toLineEnd carries the fill to
// the container's right edge on lines the span continues past, and fillFrom decides when it starts
// at the left edge instead of at the first character. Lines for which the engine gives nothing are
// passed over.
void EditorLayoutManager::fillSpans(QPainter &painter, TextRange span, const QBrush &brush, bool toLineEnd,
                                    int firstBlock, int lastBlock, FillFrom fillFrom) const
{
    const QPointF o = containerOrigin();
    QTextBlock block = document()->findBlockByNumber(firstBlock);
    for (int i = firstBlock; i <= lastBlock && block.isValid(); ++i, block = block.next()) {
        const qsizetype position = block.position();
        // The position of the paragraph separator. A span that starts there is still looked at:
        // with a block at 10 of length 6, a span from 15 to 20 covers the break and fills from the
        // end of the text to the edge.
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
            // Lines are in text order, so no later one can meet the span either.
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
            // An empty stretch is kept when the fill reaches the edge. This is what makes an empty
            // paragraph inside a selection show as selected.
            if (from > to || (from == to && !reachesEdge))
                continue;
            const std::optional<EngineLine> engine = engineLine(block, data, li);
            if (!engine)
                continue;
            const QTextLine &qline = engine->line;
            // The engine counts from the start of its own layout, which for a piece lies partway
            // into the block. Subtracting base turns a document position into the engine's.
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

// The colour ends with the text on each line and does not run to the container's edge, unlike a
// selection.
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

// Gives the parts of the span that lie on the lines of block pictures, in text order and without
// overlap. drawSelections relies on that order to fill the gaps between them.
QList<TextRange> EditorLayoutManager::pictureParts(TextRange span) const
{
    QList<TextRange> parts;
    if (!m_store || span.length == 0)
        return parts;
    // A span taken from whole blocks can count the final paragraph separator, which may lie past
    // the stored text.
    const std::optional<TextRange> within = span.intersection({0, m_store->length()});
    if (!within)
        return parts;
    // A block picture's line: hidden from its start, the picture on its last character.
    m_store->enumerateAttribute(Key::varneBlockImage, *within, [&](const QVariant &value, TextRange run) {
        if (!value.isValid())
            return true;
        const QTextBlock block = document()->findBlock(int(run.location));
        if (block.isValid() && m_store->has(Key::varneHiddenMarker, block.position())) {
            // A second picture run in the same block would give the same part again. The test
            // against the last part's end keeps it out.
            if (const auto part = TextRange{block.position(), block.length()}.intersection(span);
                part && (parts.isEmpty() || parts.last().end() <= part->location))
                parts.append(*part);
        }
        return true;
    });
    return parts;
}

// Run twice for each paint. With overBoxes false it lays the full colour outside the boxes and
// around the pictures; with overBoxes true it lays a tint on the pictures and inside the boxes. A
// selection without a background brush paints nothing in either pass.
void EditorLayoutManager::drawSelections(QPainter &painter, const PaintContext &context, int firstBlock,
                                         int lastBlock, bool overBoxes, const QPainterPath &boxes) const
{
    for (const Selection &selection : context.selections) {
        // The positions of a cursor from another document mean nothing here.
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
        // A selection wholly outside the drawn blocks becomes an empty range, for which
        // pictureParts returns no parts.
        const QList<TextRange> pictures = pictureParts(span.intersection(shown).value_or(TextRange{span.location, 0}));
        painter.save();
        if (overBoxes) {
            QColor tint = brush.color();
            // Scales the brush's own alpha, so an opaque colour becomes 0.45 and a half
            // transparent one 0.225, and what is already painted shows through.
            tint.setAlphaF(tint.alphaF() * 0.45);
            brush.setColor(tint);
            for (const TextRange part : pictures)
                fillSpans(painter, part, brush, true, firstBlock, lastBlock);
            if (!boxes.isEmpty()) {
                // Intersecting keeps the clip the painter already had. The save and restore around
                // each selection take this one off again before the next.
                painter.setClipPath(boxes, Qt::IntersectClip);
                fillSpans(painter, span, brush, true, firstBlock, lastBlock, FillFrom::hiddenMarker);
            }
            painter.restore();
            continue;
        }
        // Running text, around the boxes and pictures.
        if (!boxes.isEmpty()) {
            QPainterPath outside;
            // Everything but the boxes: a rectangle from -1e6 to 1e6 both ways, grown if a box
            // lies beyond it, with the boxes cut out.
            outside.addRect(boxes.boundingRect().united(QRectF(-1e6, -1e6, 2e6, 2e6)));
            painter.setClipPath(outside.subtracted(boxes), Qt::IntersectClip);
        }
        qsizetype from = span.location;
        // Fills the gaps between the pictures. A selection from 0 to 100 with a picture at 40 to
        // 50 is filled from 0 to 40 and, after the loop, from 50 to 100.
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

// An ordinary block is drawn by its own text layout, while a block split into pieces is drawn
// piece by piece from theirs. The pen set here is the colour for text whose format names none.
void EditorLayoutManager::drawGlyphs(QPainter &painter, const PaintContext &context, int firstBlock,
                                     int lastBlock) const
{
    painter.setPen(context.palette.color(QPalette::Text));
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A null rectangle tells the text layout to draw all its lines.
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
            // Compared with a margin on both sides, because glyphs and marks can reach beyond the
            // box of their piece.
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
            // Half way down the piece's last line. With that line at 80 and 20 high the limit is
            // 90, so the next piece's line at 100 is left out. The least step of 0.25 keeps a line
            // of hardly any height inside.
            double bottom = origin.y() + lastLine.y() + std::max(lastLine.height() / 2, 0.25);
            if (clip.isValid())
                bottom = std::min(bottom, clip.bottom());
            if (bottom <= top)
                continue;
            piece.layout->setPosition(origin);
            // The rectangle picks lines by their vertical range, so a width of 1 does not cut the
            // text off.
            piece.layout->draw(&painter, QPointF(), {}, QRectF(0, top, 1, bottom - top));
        }
        if (!data.pieces.empty())
            continue;
        QTextLayout *layout = block.layout();
        layout->setPosition(at);
        layout->draw(&painter, QPointF(), {}, clip);
    }
}

// Looks up the attribute one block at a time, since strokeWavy needs the block its lines belong
// to. A run across paragraphs is therefore stroked in parts. The underline must also have a style
// other than zero, and without a colour of its own it takes the palette's text colour.
void EditorLayoutManager::drawWavyUnderlines(QPainter &painter, const PaintContext &context, TextRange characters,
                                             int firstBlock, int lastBlock) const
{
    if (!m_store)
        return;
    const QColor label = context.palette.color(QPalette::Text);
    QTextBlock block = document()->findBlockByNumber(firstBlock);
    for (int i = firstBlock; i <= lastBlock && block.isValid(); ++i, block = block.next()) {
        // One less than the block's length leaves out the paragraph separator, which has nothing
        // to underline.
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

// The run may reach beyond the block, as overlay squiggles do; each line takes only its own share.
// Collapsed lines and lines without an engine line get no stroke.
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
        // In right-to-left text the start of a run lies to the right of its end, so the two are
        // put in order before the width is tested.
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

// Keeps the text engine's cached layout data for the caret's block and drops it for the block that
// had it before, so repeated caret paints need not shape the paragraph again.
void EditorLayoutManager::keepShaped(const QTextBlock &block) const
{
    // A long paragraph's pieces keep theirs already (layOutText); its own layout holds no lines.
    const int index = block.blockNumber();
    const bool pieced = index >= 0 && index < int(m_blocks.size()) && !m_blocks[std::size_t(index)].pieces.empty();
    QTextLayout *layout = pieced ? nullptr : block.layout();
    if (layout != m_shapedLayout) {
        const QTextBlock before = document()->findBlockByNumber(m_shapedBlock);
        // An edit can renumber blocks or do away with the old layout. The remembered pointer is
        // therefore only compared, and the old layout is reached through the block, once that
        // block is seen to hold it still.
        if (before.isValid() && before.layout() == m_shapedLayout)
            before.layout()->setCacheEnabled(false);
    }
    // Laying a block out turns its cache off again, so this is asked at every caret paint.
    if (layout)
        layout->setCacheEnabled(true);
    m_shapedLayout = layout;
    m_shapedBlock = index;
}

// Paints the caret through m_caretPainter if one is set, and as a plain filled bar otherwise. The
// shown flag is renewed at each call, before the early returns, so it also falls back to false
// when the context has no cursor.
void EditorLayoutManager::drawCaret(QPainter &painter, const PaintContext &context) const
{
    m_platformCaretShown = context.cursorPosition >= 0;
    // The character count includes the final paragraph separator, so with a count of 1, as in an
    // empty document, position 0 is still accepted.
    if (context.cursorPosition < 0 || context.cursorPosition >= document()->characterCount())
        return;
    if (m_caretBlinkedOut && isPieced(context.cursorPosition))
        return;
    // Done before the caret is measured, so that caretRect can use the cached shaping.
    if (const QTextBlock block = document()->findBlock(context.cursorPosition); block.isValid())
        keepShaped(block);
    const QRectF rect = caretRect(context.cursorPosition);
    if (rect.isNull())
        return;
    if (m_caretPainter) {
        m_caretPainter(painter, rect, context.cursorPosition, context);
        return;
    }
    // Earlier layers may have left antialiasing on, which would blur the edges of a bar this thin.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(rect, context.palette.color(QPalette::Text));
}
