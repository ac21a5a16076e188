/*
 * Parses a text and turns the headings directly under the document into a flat list, titled by the
 * plain text of their subtrees.
 */
#include "VarneCore/Markdown/MarkdownOutline.h"

#include "Platform/TextTrim.h"
#include "VarneCore/Markdown/MarkdownNode.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

namespace MarkdownOutline {

QString itemTitle(const MarkdownNode &heading)
{
    QString title = trimmed(heading.plainText(), TrimSet::whitespaceAndNewlines);
    return title.isEmpty() ? QStringLiteral("Untitled heading") : title;
}

QList<MarkdownOutlineItem> items(const QString &text, qsizetype sourceOffset)
{
    QList<MarkdownOutlineItem> result;
    const MarkdownNode document = VarneMarkdown::parse(text);
    for (const MarkdownNode &node : document.children) {
        if (!node.is(MarkdownNode::Type::heading))
            continue;
        // The list's size before the append is the id, so skipped nodes leave no gaps. With
        // sourceOffset 100, a heading at {5, 8} is listed at {105, 8}.
        result.append(MarkdownOutlineItem{int(result.size()), node.kind.level(), itemTitle(node),
                                          TextRange{node.range.location + sourceOffset, node.range.length}});
    }
    return result;
}

} // namespace MarkdownOutline
