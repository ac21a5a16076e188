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

// A copy that a notice named to the writer: pruning never removes it, only the writer does (a
// marker beside it, "NAME.named"). Copies so named do not count towards the 20. A path that is
// no copy under `base` (kept in another folder) is left alone.
void keepNamed(const QString &copyPath, const std::optional<QString> &base);

// Writes `data` as a new copy and prunes the folder to the 20 newest; answers the copy's path, the
// path of the newest copy with the same label when it has the same bytes (nothing is written),
// or none (no base, or the copy could not be written).
std::optional<QString> keep(const QByteArray &data, const QString &documentPath, const QString &label,
                            const QDateTime &at, const std::optional<QString> &base);

// The document's copies ("md" files only), newest first; empty without base or folder.
QStringList copies(const QString &documentPath, const std::optional<QString> &base);
}
