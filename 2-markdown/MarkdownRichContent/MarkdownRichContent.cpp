/*
 * Finds the constructs of a Markdown text that can be shown as objects, and models its tables.
 * Equations are searched for in the raw text and then checked against the parsed tree, while the
 * other kinds are read straight off its nodes. `scan` merges both into one list ordered by
 * position. The table functions cut each cell's text out of the source by its node's range, so
 * tree and text must belong together.
 */
#include "MarkdownRichContent/MarkdownRichContent.h"

#include "VarneCore/Markdown/VarneMarkdown.h"

#include "MarkdownSyntax/MarkdownDiagramSyntax.h"
#include "MarkdownSyntax/MarkdownMathSyntax.h"

#include "Platform/TextTrim.h"

#include <algorithm>

namespace MarkdownRichContent {

namespace {

using Type = MarkdownNode::Type;

// Gives nothing for nodes that stay plain text. `Kind::equation` never comes from here, because
// `mathSpans` finds formulas in the text itself.
std::optional<Kind> occurrenceKind(const MarkdownNode &node)
{
    switch (node.type()) {
    case Type::table: return Kind::table;
    case Type::codeBlock:
        return MarkdownDiagramSyntax::isMermaid(node.kind.info()) ? Kind::mermaidDiagram : Kind::codeBlock;
    case Type::image: return Kind::image;
    case Type::wikilink:
        // `![[a.png]]` counts as a picture, while `[[a]]` stays a link in the prose.
        if (node.kind.isEmbed())
            return Kind::image;
        return std::nullopt;
    case Type::callout: return Kind::callout;
    case Type::taskItem: return Kind::taskItem;
    case Type::definitionList: return Kind::definitionList;
    case Type::footnoteReference: return Kind::footnoteReference;
    default: return std::nullopt;
    }
}

bool excludesMath(Type type)
{
    return type == Type::codeBlock || type == Type::htmlBlock || type == Type::code || type == Type::htmlInline;
}

Table::Alignment alignment(MarkdownNode::TableAlignment alignment)
{
    switch (alignment) {
    case MarkdownNode::TableAlignment::none: return Table::Alignment::none;
    case MarkdownNode::TableAlignment::left: return Table::Alignment::left;
    case MarkdownNode::TableAlignment::center: return Table::Alignment::center;
    case MarkdownNode::TableAlignment::right: return Table::Alignment::right;
    }
    return Table::Alignment::none;
}

} // namespace

// `scan` breaks ties by these names and the hash of a `Kind` is made from them, so renaming one
// can change the order of occurrences.
QString rawValue(Kind kind)
{
    switch (kind) {
    case Kind::table: return QStringLiteral("table");
    case Kind::equation: return QStringLiteral("equation");
    case Kind::mermaidDiagram: return QStringLiteral("mermaidDiagram");
    case Kind::image: return QStringLiteral("image");
    case Kind::callout: return QStringLiteral("callout");
    case Kind::codeBlock: return QStringLiteral("codeBlock");
    case Kind::taskItem: return QStringLiteral("taskItem");
    case Kind::definitionList: return QStringLiteral("definitionList");
    case Kind::footnoteReference: return QStringLiteral("footnoteReference");
    }
    return {};
}

// Compares against `rawValue` itself, so the match is case-sensitive and a kind absent from
// `allKinds` would never be found.
std::optional<Kind> fromRaw(QStringView raw)
{
    for (Kind kind : allKinds) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

QList<Occurrence> scan(const QString &markdown)
{
    return scan(VarneMarkdown::parse(markdown), markdown, 0);
}

QList<Occurrence> scan(const MarkdownNode &tree, QStringView body, qsizetype bodyOffset)
{
    QList<Occurrence> occurrences;
    tree.forEachNode([&](const MarkdownNode &node) {
        if (const std::optional<Kind> kind = occurrenceKind(node))
            occurrences.append({*kind, node.range});
    });
    for (const MarkdownMathSyntax::Span &span : mathSpans(tree, body, bodyOffset))
        occurrences.append({Kind::equation, span.range});

    // Equations were appended after all the nodes, so only sorting brings the list into text
    // order, which `MarkdownRichProjection` needs to walk it with a cursor. At equal locations
    // `image` comes before `table`.
    std::stable_sort(occurrences.begin(), occurrences.end(), [](const Occurrence &a, const Occurrence &b) {
        if (a.range.location != b.range.location)
            return a.range.location < b.range.location;
        return rawValue(a.kind) < rawValue(b.kind);
    });
    return occurrences;
}

namespace {

// A blank line inside a span means it runs across blocks: that is no formula.
bool crossesBlocks(QStringView source)
{
    // Position of the last line break while only blanks have followed it, otherwise -1. In `a\n
    // \nb` the break at 1 sets it, the space leaves it, and the break at 3 finds it still set: a
    // blank line.
    qsizetype lineStart = -1;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        if (c == u'\n') {
            if (lineStart >= 0)
                return true;
            lineStart = i;
        } else if (c != u' ' && c != u'\t' && c != u'\r') {
            lineStart = -1;
        }
    }
    return false;
}

} // namespace

QList<MarkdownMathSyntax::Span> mathSpans(const MarkdownNode &tree, QStringView body, qsizetype bodyOffset)
{
    QList<MarkdownMathSyntax::Span> found = MarkdownMathSyntax::spans(body);
    if (found.isEmpty())
        return found;
    QList<TextRange> excluded;
    // Kept apart from `excluded` because a table rules out only formulas that hold a pipe.
    QList<TextRange> tables;
    tree.forEachNode([&](const MarkdownNode &node) {
        if (excludesMath(node.type()))
            excluded.append(node.range);
        else if (node.is(Type::table))
            tables.append(node.range);
    });
    // Math that only touches code or HTML still counts.
    auto overlaps = [](TextRange range, const QList<TextRange> &ranges) {
        return std::any_of(ranges.cbegin(), ranges.cend(),
                           [&](TextRange other) { return range.intersection(other).has_value(); });
    };
    QList<MarkdownMathSyntax::Span> result;
    for (MarkdownMathSyntax::Span &span : found) {
        // Cut out before the shift: `body` is indexed by body offsets, while the ranges collected
        // from the tree are document positions and need the shifted span.
        const QStringView source = body.sliced(span.range.location, span.range.length);
        span.range.location += bodyOffset;
        // `$a|b$` is dropped in a table but kept in a paragraph; `$a$` is kept in both.
        if (overlaps(span.range, excluded) || crossesBlocks(source)
            || (source.contains(u'|') && overlaps(span.range, tables)))
            continue;
        result.append(std::move(span));
    }
    return result;
}

QList<MarkdownMathSyntax::Span> mathSpans(const QString &markdown)
{
    // Looks for spans first, so that a text without any is never parsed.
    if (MarkdownMathSyntax::spans(markdown).isEmpty())
        return {};
    return mathSpans(VarneMarkdown::parse(markdown), markdown, 0);
}

std::optional<Table> table(const MarkdownNode &node, QStringView source)
{
    if (!node.is(Type::table))
        return std::nullopt;
    if (source.size() < node.range.end())
        return std::nullopt;

    Table result;
    result.range = node.range;
    for (MarkdownNode::TableAlignment a : node.kind.alignments())
        result.alignments.append(alignment(a));

    bool hasHeader = false;
    for (const MarkdownNode &rowNode : node.children) {
        if (!rowNode.is(Type::tableRow))
            continue;
        Table::Row row;
        row.isHeader = rowNode.kind.isHeader();
        for (const MarkdownNode &cellNode : rowNode.children) {
            // Checked for each cell, because its range may reach past the source even when the
            // table's does not. Such a cell is skipped and its row keeps the rest.
            if (!cellNode.is(Type::tableCell) || cellNode.range.end() > source.size())
                continue;
            const QStringView text = source.sliced(cellNode.range.location, cellNode.range.length);
            row.cells.append({TextTrim::trimmed(text, TrimSet::spacesAndTabs), cellNode.range});
        }
        // Judged by the cells that were kept, so a header whose cells were all skipped does not
        // count.
        hasHeader = hasHeader || (row.isHeader && !row.cells.isEmpty());
        result.rows.append(row);
    }
    if (!hasHeader)
        return std::nullopt;
    return result;
}

QList<Table> tables(const QString &markdown)
{
    QList<Table> result;
    VarneMarkdown::parse(markdown).forEachNode([&](const MarkdownNode &node) {
        if (std::optional<Table> model = table(node, markdown))
            result.append(*model);
    });
    return result;
}

} // namespace MarkdownRichContent
