#pragma once

#include "VarneNotes/Search/NoteIndex.h"
#include "VarneNotes/Vault/VarneNote.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// The bounded link graph around a centre note: up to two rings of neighbours reached through
// links and backlinks, ranked and cut to a limit, with link edges (counts both ways) and, when
// asked, shared edges between notes linked from the same notes; degrees and folder groups.
struct NoteWebGraphOptions {
    int depth = 1;
    bool includeShared = false;
    int minimumShared = 2;
    std::optional<QSet<QString>> groups;
    int limit = 30;
};

struct NoteWebGraph {
    using Options = NoteWebGraphOptions;

    enum class EdgeKind : quint8 { link, shared };

    struct Node {
        QString id;
        QString title;
        QString group;
        int ring = 0;
        int degree = 0;
        bool operator==(const Node &) const = default;
    };

    struct Edge {
        QString a;
        QString b;
        EdgeKind kind = EdgeKind::link;
        int aLinksB = 0;
        int bLinksA = 0;
        int shared = 0;

        // a, U+001F, b, U+001F, "l" or "s": a display key only; pairs are kept apart as pairs.
        QString id() const;
        int weight() const { return kind == EdgeKind::shared ? shared : aLinksB + bLinksA; }
        bool touches(const QString &id) const { return a == id || b == id; }
        QString caption(const std::function<QString(const QString &)> &titleOf) const;
        bool operator==(const Edge &) const = default;
    };

    struct Group {
        QString name;
        int count = 0;
        QString id() const { return name; }
        bool operator==(const Group &) const = default;
    };

    QString centre;
    QList<Node> nodes;
    QList<Edge> edges;
    int hiddenCount = 0;
    QList<Group> groups;

    bool isEmpty() const { return nodes.size() < 2; }
    std::optional<Node> node(const QString &id) const;

    // The note's link title: documents keep their extension.
    static QString linkTitle(const VarneNote &note);
    // The first folder of the id, or "" at the top of the vault.
    static QString group(const QString &id);

    static std::optional<NoteWebGraph> build(const QString &centre, const QList<VarneNote> &notes,
                                             const NoteIndex &index, const Options &options = {});
    static std::optional<NoteWebGraph> build(const QString &centre, const QHash<QString, VarneNote> &notesByID,
                                             const NoteIndex &index, const Options &options = {});

    bool operator==(const NoteWebGraph &) const = default;
};
