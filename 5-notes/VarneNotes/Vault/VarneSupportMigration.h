#pragma once

#include <QString>
#include <QStringList>

#include <expected>

// Brings version history over from the legacy support folder under the user's real home
// ("Library/Application Support/Varne"). Whole vault histories are copied; a vault that already
// has history at the destination is never touched or merged.
namespace VarneSupportMigration {
inline const QString completedKey = u"VarneHistoryImported"_qs;

struct ImportResult {
    QStringList imported;
    QStringList failed;
    bool isEmpty() const { return imported.isEmpty() && failed.isEmpty(); }
    bool operator==(const ImportResult &) const = default;
};

// The home folder in the user database, whatever HOME says; HOME's folder when it has none.
QString realHome();
QStringList legacyRoots(const QString &home = realHome());
QString snapshotsFolder(const QString &supportFolder);
// The vault folders still to copy from the first legacy root that has any, sorted.
QStringList pendingVaults(const QStringList &legacyRoots, const QString &destinationRoot);
// Copies the missing vault folders: folders and regular files only, symbolic links never
// followed, everything private to the user. A folder whose copy failed is removed again, so
// that a later import can try it anew.
std::expected<ImportResult, QString> importSnapshots(const QString &legacyRoot, const QString &destinationRoot);
} // namespace VarneSupportMigration
