#pragma once

#include "VarneNotes/Vault/NoteSortOrder.h"
#include "VarneNotes/Vault/VarneNote.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One row of a vault's sidebar: a folder with what it holds, or a note.
struct VarneTreeNode {
    enum Kind : quint8 { folder, note };

    Kind kind = folder;
    QString path; // folder: its path in the vault
    QString name; // folder: its last component
    std::vector<VarneTreeNode> children;
    std::optional<VarneNote> value; // note

    // "folder:" and the path for a folder, the note's relative path for a note.
    QString id() const;

    bool operator==(const VarneTreeNode &) const = default;
};

// The sidebar tree of a vault from its loaded notes and folder paths: at every level the
// folders first, then the notes, each in the sort order (which ends on the ids, so equal names
// never swap between two builds).
namespace VarneTreeBuilder {
std::vector<VarneTreeNode> build(const QList<VarneNote> &notes, const QStringList &folders = {},
                                 NoteSortOrder order = NoteSortOrder::nameAscending);
} // namespace VarneTreeBuilder
