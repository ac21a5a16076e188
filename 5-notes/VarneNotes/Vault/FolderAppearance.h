#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// One folder's own symbol and colour in the sidebar.
struct FolderAppearance {
    std::optional<QString> symbol;
    std::optional<QString> colour;

    bool isEmpty() const { return !symbol && !colour; }
    bool operator==(const FolderAppearance &) const = default;
};

using FolderAppearances = QMap<QString, FolderAppearance>;

namespace FolderIcon {
struct Choice {
    QString symbol;
    QString name;
    bool operator==(const Choice &) const = default;
};
// The symbols offered for folders, in menu order.
const QList<Choice> &choices();
} // namespace FolderIcon

// The appearances of a vault's folders, kept in ".varne/folders.json" inside the vault.
namespace FolderAppearanceStore {
QString fileURL(const QString &vaultRoot);
// Entry by entry: a malformed entry is left out and the others are kept. Empty when the file is
// missing, not a regular file, or not a JSON object.
FolderAppearances load(const QString &vaultRoot);
// Writes the non-empty appearances atomically (sorted, indented JSON), or removes the file when
// none is left. Never writes through a symbolic link: false when ".varne" or the file is one, or
// the write fails.
bool save(const FolderAppearances &appearances, const QString &vaultRoot);
FolderAppearances pruned(const FolderAppearances &appearances, const QSet<QString> &existingPaths);
} // namespace FolderAppearanceStore

// The note that stands for a folder: "<folder>/<name>.md", else "<name>.md" beside the folder.
namespace FolderNote {
QString name(const QString &folder);
QString newNoteTitle(const QString &folder);
std::optional<QString> id(const QString &folder, const std::function<bool(const QString &noteId)> &exists);
} // namespace FolderNote
