#include "VarneEditorKit/Layout/EditorLayoutShared.h"

#include <QTextBoundaryFinder>

// What a paragraph is laid out into: lines with the paragraph rules of the page.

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
