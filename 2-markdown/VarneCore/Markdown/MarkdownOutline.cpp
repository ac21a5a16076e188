#include "VarneCore/Markdown/MarkdownOutline.h"

#include "Platform/TextTrim.h"
#include "VarneCore/Markdown/MarkdownNode.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

namespace MarkdownOutline {

QList<MarkdownOutlineItem> items(const QString &text, qsizetype sourceOffset)
{
    QList<MarkdownOutlineItem> result;
    const MarkdownNode document = VarneMarkdown::parse(text);
    for (const MarkdownNode &node : document.children) {
        if (!node.is(MarkdownNode::Type::heading))
            continue;
        QString title = trimmed(node.plainText(), TrimSet::whitespaceAndNewlines);
        if (title.isEmpty())
            title = QStringLiteral("Untitled heading");
        result.append(MarkdownOutlineItem{int(result.size()), node.kind.level(), std::move(title),
                                          TextRange{node.range.location + sourceOffset, node.range.length}});
    }
    return result;
}

} // namespace MarkdownOutline
