/*
 * Looks nodes up through a hash from id to list position, which append keeps in step with the
 * list, and checks sizes against the limits.
 */
#include "MermaidReading/MermaidGraph.h"

std::optional<MermaidGraph::Node> MermaidGraph::node(const QString &id) const
{
    const auto found = index.constFind(id);
    if (found == index.constEnd())
        return std::nullopt;
    return nodes[*found];
}

// The pointer leads into the list's own storage, so it must not be kept across a later append.
MermaidGraph::Node *MermaidGraph::nodeNamed(const QString &id)
{
    const auto found = index.constFind(id);
    if (found == index.constEnd())
        return nullptr;
    return &nodes[*found];
}

qsizetype MermaidGraph::append(Node node)
{
    const qsizetype position = nodes.size();
    // The id is read before the node is moved away. A repeated id would point to the later node.
    index.insert(node.id, position);
    nodes.append(std::move(node));
    return position;
}

bool MermaidGraph::isWithinLimits() const
{
    return nodes.size() <= maxNodes && edges.size() <= maxEdges && groups.size() <= maxGroups;
}

bool MermaidGraph::isReadable(const QStringList &lines)
{
    qsizetype length = 0;
    for (const QString &line : lines)
        length += line.size();
    return length <= maxTextLength;
}
