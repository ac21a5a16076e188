#pragma once

#include "MermaidReading/MermaidScene.h"
#include "MermaidReading/MermaidTable.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The common model of flowcharts, state, class and entity-relationship diagrams: nodes in order
// of first mention, directed edges in order of reading, named groups and a drawing direction.
// The readers make it; the layered layout (MermaidLayout) draws it.
struct MermaidGraph {
    enum class Direction { down, up, right, left };

    struct Node {
        QString id;
        QString label;                          // lines separated by "\n"; may be empty
        MermaidScene::Shape shape = MermaidScene::Shape::rectangle;
        bool isDot = false;                     // a state diagram's start or end point
        std::optional<MermaidTable> table;      // the box of a class or an entity

        friend bool operator==(const Node &, const Node &) = default;
    };

    struct Edge {
        using EndMark = MermaidScene::Line::EndMark;

        QString from;
        QString to;
        std::optional<QString> label;
        bool dashed = false;
        bool thick = false;
        bool invisible = false;                 // shapes the layout, never drawn
        bool arrowAtEnd = false;
        bool arrowAtStart = false;
        EndMark endMark;                        // at `to`, and at `from` when startMark is none
        std::optional<EndMark> startMark;
        std::optional<QString> startLabel;      // small text beside the `from` end
        std::optional<QString> endLabel;        // small text beside the `to` end

        friend bool operator==(const Edge &, const Edge &) = default;
    };

    // A node belongs to at most one group, the innermost open one when it was first mentioned.
    // `parent` is the position of the group that was open around this one, always an earlier one.
    struct Group {
        QString title;
        QStringList members;
        std::optional<qsizetype> parent;

        friend bool operator==(const Group &, const Group &) = default;
    };

    // Diagram text is untrusted: the readers give no graph beyond these, and the layout no scene.
    // (Class and entity diagrams stop at their own, lower limits.)
    static constexpr qsizetype maxNodes = 2000;
    static constexpr qsizetype maxEdges = 5000;
    static constexpr qsizetype maxGroups = 1000;
    // Longer statements (or lines, for the line-based readers) are passed over unread, so no
    // pattern ever runs over a long text.
    static constexpr qsizetype maxStatementLength = 2000;
    // A diagram whose lines hold more text than this (UTF-16 units) is not read at all: reading
    // costs time in proportion to the text.
    static constexpr qsizetype maxTextLength = 1'000'000;

    // Whether the lines stay within maxTextLength together.
    static bool isReadable(const QStringList &lines);

    Direction direction = Direction::down;
    QList<Node> nodes;
    QHash<QString, qsizetype> index;
    QList<Edge> edges;
    QList<Group> groups;

    // A copy of the node with this id, or none.
    std::optional<Node> node(const QString &id) const;
    // The node with this id, to change it in place; null when there is none.
    Node *nodeNamed(const QString &id);
    // Appends the node and enters it in the index in one step; its position.
    qsizetype append(Node node);

    // Whether the graph stays within the limits above.
    bool isWithinLimits() const;

    // A line-based reader (one with a `graph` and a `line(const QString &)`) after it read each
    // line past the keyword line: none when the lines are too long to read, or the graph grows
    // past the limits or ends with no node.
    template <typename Reader>
    static std::optional<Reader> readLines(const QStringList &lines)
    {
        if (lines.size() < 2 || !isReadable(lines))
            return std::nullopt;
        Reader reader;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            reader.line(lines[i]);
            if (!reader.graph.isWithinLimits())
                return std::nullopt;
        }
        if (reader.graph.nodes.isEmpty())
            return std::nullopt;
        return reader;
    }

    friend bool operator==(const MermaidGraph &, const MermaidGraph &) = default;
};
