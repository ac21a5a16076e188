#pragma once

#include "VarneNotes/Search/NoteIndex.h"
#include "VarneNotes/Vault/VarneNote.h"

#include <QList>
#include <QString>

class UserDefaults;

// The neighbourhood of one note in four short lists: parents (hubs that link here and the note
// named like its folder), children (notes it links to), related (other notes that link here) and
// siblings (notes of its folder), at most three each, strongest first, with the count of the rest.
struct LocalGraph {
    enum class Reason : quint8 { hubLinksHere, folderNote, linkedFromHere, linksHere, sameFolder };
    static QString caption(Reason reason);

    struct Node {
        QString id;
        QString title;
        bool isHub = false;
        int weight = 1;
        Reason reason = Reason::linkedFromHere;
        bool operator==(const Node &) const = default;
    };

    static constexpr int parentCap = 3;
    static constexpr int childCap = 3;
    static constexpr int siblingCap = 3;
    static constexpr int relatedCap = 3;
    static inline const QString hubThresholdKey = QStringLiteral("VarneHubThreshold");

    QString activeID;
    QString activeTitle;
    QList<Node> parents;
    QList<Node> children;
    QList<Node> siblings;
    QList<Node> related;
    int parentsMore = 0;
    int childrenMore = 0;
    int siblingsMore = 0;
    int relatedMore = 0;

    bool isEmpty() const { return parents.isEmpty() && children.isEmpty() && siblings.isEmpty() && related.isEmpty(); }
    // The stored integer under "VarneHubThreshold", else 3; read afresh at every use.
    static int hubThreshold(const UserDefaults &defaults);

    static LocalGraph build(const VarneNote &active, const QList<VarneNote> &notes, const NoteIndex &index);
    static LocalGraph build(const VarneNote &active, const QList<VarneNote> &notes, const NoteIndex &index,
                            const UserDefaults &defaults);

    bool operator==(const LocalGraph &) const = default;
};
