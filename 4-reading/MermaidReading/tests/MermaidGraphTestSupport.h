#pragma once

#include "MermaidReading/Mermaid.h"
#include "MermaidReading/MermaidGraph.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The lines the front door hands a reader, for a whole diagram text.
inline QStringList preparedLines(const QString &text)
{
    const auto diagram = Mermaid::recognise(text);
    return diagram ? diagram->lines : QStringList{};
}

inline std::optional<MermaidGraph> read(const std::function<std::optional<MermaidGraph>(const QStringList &)> &reader,
                                        const QString &text)
{
    return reader(preparedLines(text));
}

// "A>B" for each edge, in order.
inline QStringList edgeList(const MermaidGraph &graph)
{
    QStringList list;
    for (const MermaidGraph::Edge &edge : graph.edges)
        list.append(edge.from + u'>' + edge.to);
    return list;
}

inline QStringList nodeIds(const MermaidGraph &graph)
{
    QStringList ids;
    for (const MermaidGraph::Node &node : graph.nodes)
        ids.append(node.id);
    return ids;
}

// A diagram line repeated, joined by line feeds.
inline QString repeated(const QString &line, int count, QChar separator = u'\n')
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(QString(line).replace(u"{i}"_qs, QString::number(i)));
    return lines.join(separator);
}
