#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// Versions of a document kept aside when the window and the file part ways: the file's bytes
// as "theirs" when the window keeps its text, the window's text as "yours" when the writer
// reloads. They live under a base folder (the support folder's "other-versions"), one folder per
// document path, at most 20 per document, named "yyyy-MM-dd HHmmss label.md" in local time
// ("yyyy-MM-dd HHmmss 2 label.md" and on when the name is taken).
//
// Newest first means by modification time, then by stamp and counter, then by name: the
// counter puts "… 2 theirs.md" after "… theirs.md" in time although it sorts before it by name,
// and every new copy is stamped strictly later than the copies before it.
namespace TolmConflictCopies {
constexpr int maximumCopies = 20;

// The document's folder under `base`: 20 lower-case hex digits, the first 10 bytes of the SHA-256
// of the standardized path's UTF-8 bytes. Not created here.
QString folder(const QString &documentPath, const QString &base);

// Writes `data` as a new copy and prunes the folder to the 20 newest; answers the copy's path, the
// newest copy's path when that one has the same label and the same bytes (nothing is written),
// or none (no base, or the copy could not be written).
std::optional<QString> keep(const QByteArray &data, const QString &documentPath, const QString &label,
                            const QDateTime &at, const std::optional<QString> &base);

// The document's copies ("md" files only), newest first; empty without base or folder.
QStringList copies(const QString &documentPath, const std::optional<QString> &base);
}
