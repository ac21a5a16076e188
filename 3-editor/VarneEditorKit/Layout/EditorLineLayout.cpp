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

namespace {

// Breaking at word boundaries, the text engine measures each line up to the first break
// opportunity past it: over a long run without one (a line of "*"), every line measures the
// rest of the run. When the next opportunity is far, the line is broken anywhere first; that
// is the line the word rule gives unless the line reaches the opportunity, laid out again then.
class BreakOpportunities
{
public:
    BreakOpportunities(const QString &text, int limit) : m_text(text), m_limit(limit) {}

    // Whether a line starting at `start` meets no opportunity within the limit.
    bool farFrom(int start)
    {
        return m_text.size() - start > m_limit && after(start) - start > m_limit;
    }
    // The opportunity found last.
    int next() const { return m_next; }

private:
    int after(int start)
    {
        if (m_next > start)
            return m_next; // none lies between an earlier start and it
        // White space near is an opportunity near enough, found without the line-break rules.
        const qsizetype near = std::min<qsizetype>(m_text.size(), start + qsizetype(m_limit) + 1);
        for (qsizetype p = start + 1; p < near; ++p) {
            if (m_text[p].isSpace())
                return int(p);
        }
        if (!m_finder)
            m_finder.emplace(QTextBoundaryFinder::Line, m_text);
        m_finder->setPosition(start);
        qsizetype found = m_finder->toNextBoundary();
        if (found < 0)
            found = m_text.size();
        // The engine also stops at any white space; stopping earlier here only keeps the word rule.
        qsizetype p = start + 1;
        while (p < found && !m_text[p].isSpace())
            ++p;
        m_next = int(std::min(p, found));
        return m_next;
    }

    const QString &m_text;
    int m_limit;
    std::optional<QTextBoundaryFinder> m_finder;
    int m_next = -1;
};

} // namespace

double EditorLayoutManager::layOutText(QTextLayout &layout, qsizetype blockPosition, qsizetype offset,
                                       const QString &text, bool isFirst, bool endsBlock, bool places,
                                       std::vector<Line> &lines, bool startsBlock) const
{
    const Realized r = realize(blockPosition, offset, text, endsBlock);
    layout.setFormats(r.formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(alignmentFor(r.style.alignment));
    option.setTabStopDistance(r.hasHiddenTab && !r.hasVisibleTab ? 1.0 / 64 : defaultTabInterval);
    layout.setTextOption(option);
    // A long paragraph's piece keeps its shaped glyphs: drawing it, its highlight boxes and the
    // caret in it would otherwise shape it again each (a few hundred pieces at most keep lines).
    layout.setCacheEnabled(places && (offset > 0 || !endsBlock));

    const std::vector<ShapedLine> shaped = breakLines(layout, r, text, blockPosition + offset, startsBlock);
    const qsizetype position = blockPosition + offset;
    lines.clear();
    lines.reserve(shaped.size());
    double y = 0;
    std::size_t heightIndex = 0;
    for (std::size_t li = 0; li < shaped.size(); ++li) {
        const ShapedLine &s = shaped[li];
        const bool firstLine = li == 0 && startsBlock;
        const bool lastLine = li + 1 == shaped.size() && endsBlock;
        Line out = lineOf(r, s, text, position, y, heightIndex, firstLine && !isFirst, lastLine);
        out.start = int(offset) + s.start;
        if (places)
            layout.lineAt(int(li)).setPosition(QPointF(s.left, out.baseline - s.ascent));
        y += out.height;
        lines.push_back(out);
    }
    return y;
}

std::vector<EditorLayoutManager::ShapedLine> EditorLayoutManager::breakLines(QTextLayout &layout, const Realized &r,
                                                                             const QString &text, qsizetype position,
                                                                             bool startsBlock) const
{
    const ParagraphStyle &style = r.style;
    const double firstIndent = finiteOrZero(style.firstLineHeadIndent);
    const double headIndent = finiteOrZero(style.headIndent);
    const double tail = finiteOrZero(style.tailIndent);
    const double right = (tail > 0 ? tail : m_containerWidth + tail) - lineFragmentPadding;
    const bool vetoesBreaks = m_store && m_delegate.hidesMarkers() && r.hasFootnoteReference;

    std::vector<ShapedLine> shaped;
    std::optional<QTextBoundaryFinder> breaks;
    BreakOpportunities opportunities(text, m_unbrokenRunLimit);
    const QTextOption wordOption = layout.textOption();
    QTextOption anywhereOption = wordOption;
    anywhereOption.setWrapMode(QTextOption::WrapAnywhere);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        const double left = lineFragmentPadding + (shaped.empty() && startsBlock ? firstIndent : headIndent);
        const double width = std::max(0.0, right - left);
        const bool anywhere = opportunities.farFrom(line.textStart());
        if (anywhere)
            layout.setTextOption(anywhereOption);
        line.setLineWidth(width);
        if (anywhere) {
            layout.setTextOption(wordOption);
            if (line.textStart() + line.textLength() >= opportunities.next())
                line.setLineWidth(width);
        }
        if (vetoesBreaks)
            keepFootnoteBreak(line, text, position, width, breaks);
        line.setPosition(QPointF(left, 0));
        const QRectF natural = line.naturalTextRect();
        shaped.push_back({line.textStart(), line.textLength(), left, line.ascent(), natural.right()});
    }
    layout.endLayout();
    return shaped;
}

void EditorLayoutManager::keepFootnoteBreak(QTextLine &line, const QString &text, qsizetype position, double width,
                                            std::optional<QTextBoundaryFinder> &breaks) const
{
    // A break the footnote rule forbids backs off to the previous allowed one.
    const int start = line.textStart();
    const int end = start + line.textLength();
    if (end >= text.size() || m_delegate.shouldBreakLine(*m_store, text, position + end, position))
        return;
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

EditorLayoutManager::Line EditorLayoutManager::lineOf(const Realized &r, const ShapedLine &s, const QString &text,
                                                      qsizetype position, double y, std::size_t &heightIndex,
                                                      bool spacedBefore, bool lastLine) const
{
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
    out.length = s.length;
    out.top = y;
    const bool visibleText =
        std::any_of(r.visible.begin() + s.start, r.visible.begin() + lineEnd, [](uint8_t v) { return v != 0; });
    out.hasVisibleGlyph = visibleText || (lastLine && r.lineEndVisible);

    const qsizetype storeLength = m_store ? m_store->length() : 0;
    qsizetype c = s.length > 0 ? position + s.start : position + text.size();
    c = std::min(c, storeLength - 1);
    const bool folded = c >= 0 && m_store->has(EditorMarkerLayoutDelegate::foldedBodyKey, c);
    if (folded || !any) {
        // A folded line, or one whose every glyph (line end included) is hidden: no room.
        out.height = out.usedHeight = 0;
        out.usedTop = out.baseline = out.selectionBottom = y;
        out.usedRight = 0;
        return out;
    }
    const ParagraphStyle &style = r.style;
    double h = ascent + descentAndLeading;
    if (style.lineHeightMultiple > 0)
        h *= style.lineHeightMultiple;
    if (style.minimumLineHeight > 0)
        h = std::max(h, style.minimumLineHeight);
    if (style.maximumLineHeight > 0)
        h = std::min(h, style.maximumLineHeight);
    const double before = spacedBefore ? std::max(0.0, finiteOrZero(style.paragraphSpacingBefore)) : 0;
    const double after = lastLine ? std::max(0.0, finiteOrZero(style.paragraphSpacing)) : 0;
    const double spacing = std::max(0.0, finiteOrZero(style.lineSpacing));
    out.height = before + h + spacing + after;
    out.usedTop = y + before;
    out.usedHeight = h;
    out.baseline = out.usedTop + h - descentAndLeading; // extra room goes above the glyphs
    out.selectionBottom = out.usedTop + h + spacing;
    out.usedRight = (visibleText ? s.textRight : s.left) + lineFragmentPadding;
    return out;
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
