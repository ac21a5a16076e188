/*
 * Turns parsed Markdown nodes into display values: a paragraph that holds nothing but a picture or
 * embed, the page named in a PDF's heading, and a table. Each function answers with an empty
 * optional when its input does not fit, which leaves the fallback to the caller. The PDF branch of
 * the paragraph conversion passes the embed's heading through the page parser.
 */
#include "MarkdownReading/MarkdownRenderer.h"

#include "MarkdownRichContent/MarkdownRichContent.h"

#include "VarneCore/Markdown/MarkdownHTMLRenderer.h"
#include "VarneCore/Markdown/MarkdownSoleContent.h"

#include "Platform/TextTrim.h"

namespace MarkdownRenderer {

using Type = MarkdownNode::Type;

std::optional<Block> imageBlock(const MarkdownNode &paragraph)
{
    const MarkdownNode *only = markdownSoleContent(paragraph);
    if (!only)
        return std::nullopt;

    if (only->is(Type::image)) {
        const auto [alt, size] = splitSize(only->plainText());
        return Block::image(only->kind.url(), alt, size.width, size.height);
    }
    if (only->is(Type::wikilink) && only->kind.isEmbed()) {
        const QString &target = only->kind.target();
        const QString &heading = only->kind.heading();
        // Tested before the heading check below, because a PDF's heading carries the page and
        // would otherwise turn the embed into a transclusion.
        if (target.toLower().endsWith(u".pdf"))
            return Block::pdf(target, pdfPage(heading));
        if (!heading.isEmpty() || !MarkdownHTMLRenderer::looksLikeImage(target))
            return Block::transclusion(target, heading);
        const QString &display = only->kind.display();
        // Target and display are joined again so that splitEmbed can separate path, alt and size:
        // a.png shown as 200 is passed as a.png|200, while a display equal to the target adds
        // nothing.
        const SplitEmbed embed = splitEmbed(display == target ? target : target + u'|' + display);
        return Block::image(embed.path, embed.alt, embed.size.width, embed.size.height);
    }
    return std::nullopt;
}

// Reads a one-based page and returns it zero-based: "page=12" gives 11 and "Page=+3" gives 2,
// while "page=", "page=0", "page=-3" and "page=2x" give nothing.
std::optional<int> pdfPage(const QString &heading)
{
    const QString text = TextTrim::trimmed(heading, TrimSet::whitespace).toLower();
    if (!text.startsWith(u"page=") || text.size() == 5)
        return std::nullopt;
    QStringView number = QStringView(text).sliced(5);
    const bool negative = number.startsWith(u'-');
    if (number.startsWith(u'+') || negative)
        number = number.sliced(1);
    if (number.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : number) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // The cap keeps a long run of digits from overflowing, and since 2^40 is above the int
        // maximum a capped value still fails the range check below.
        value = std::min<qint64>(value * 10 + (c.unicode() - u'0'), qint64(1) << 40);
    }
    if (negative || value < 1 || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value - 1);
}

// Needs a row marked as header; without one there is no table. Header rows are left out of the
// body rows.
std::optional<MarkdownTable> table(const MarkdownNode &node, QStringView source)
{
    const auto rich = MarkdownRichContent::table(node, source);
    if (!rich)
        return std::nullopt;
    const auto header = std::find_if(rich->rows.cbegin(), rich->rows.cend(),
                                     [](const MarkdownRichContent::Table::Row &row) { return row.isHeader; });
    if (header == rich->rows.cend())
        return std::nullopt;
    MarkdownTable result;
    for (const auto &cell : header->cells)
        result.header.append(cell.markdown);
    for (const auto &row : rich->rows) {
        if (row.isHeader)
            continue;
        QStringList cells;
        for (const auto &cell : row.cells)
            cells.append(cell.markdown);
        result.rows.append(cells);
    }
    using RichAlignment = MarkdownRichContent::Table::Alignment;
    for (RichAlignment alignment : rich->alignments) {
        switch (alignment) {
        case RichAlignment::none: result.alignments.append(MarkdownTable::Alignment::none); break;
        case RichAlignment::left: result.alignments.append(MarkdownTable::Alignment::left); break;
        case RichAlignment::center: result.alignments.append(MarkdownTable::Alignment::centre); break;
        case RichAlignment::right: result.alignments.append(MarkdownTable::Alignment::right); break;
        }
    }
    // With no alignments given, each header column gets none, so the list matches the header's
    // length.
    if (result.alignments.isEmpty())
        result.alignments = QList<MarkdownTable::Alignment>(result.header.size(), MarkdownTable::Alignment::none);
    return result;
}

} // namespace MarkdownRenderer
