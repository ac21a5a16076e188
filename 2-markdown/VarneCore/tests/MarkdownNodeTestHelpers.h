/*
 * Picks nodes out of a Markdown tree by type and builds text nodes by hand, for comparison in
 * tests.
 */
#pragma once

#include "VarneCore/Markdown/MarkdownNode.h"

#include <QList>

namespace MarkdownNodeTestHelpers {

// Every node of the tree of the given type, in pre-order.
inline QList<MarkdownNode> nodesOfType(const MarkdownNode &root, MarkdownNode::Type type)
{
    QList<MarkdownNode> found;
    root.forEachNode([&](const MarkdownNode &node) {
        if (node.is(type))
            found.append(node);
    });
    return found;
}

// Gives an unknown node at [-1, -1] when nothing matches, so a later comparison fails instead of
// reading an empty list.
inline MarkdownNode firstOfType(const MarkdownNode &root, MarkdownNode::Type type)
{
    const QList<MarkdownNode> found = nodesOfType(root, type);
    return found.isEmpty() ? MarkdownNode(MarkdownNode::Type::unknown, QString(), TextRange{-1, -1})
                           : found.first();
}

// A negative length stands for the literal's own length in UTF-16 units.
inline MarkdownNode text(const QString &literal, qsizetype location, qsizetype length = -1)
{
    return MarkdownNode(MarkdownNode::Type::text, literal,
                        TextRange{location, length < 0 ? literal.size() : length});
}

} // namespace MarkdownNodeTestHelpers
