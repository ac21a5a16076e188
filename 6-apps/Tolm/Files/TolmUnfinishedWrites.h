#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// A note per document of a write over the file itself (in place) while it runs: what the write
// is to leave (its size and digest) and where the file's previous contents were kept. A write
// that finishes, or fails and puts the old bytes back, removes its note; a crash half way leaves
// it, so the next open of a file that holds neither what the write was to leave nor its previous
// contents can name where those are. The notes live beside the kept copies (one folder per
// document under `base`), as "unfinished write"; when that folder cannot take one, it goes where
// the copy went, else beside the file or on (a hidden file named after the document's folder).
namespace TolmUnfinishedWrites {
// Notes that `documentPath` is about to be written with `bytes`, its previous contents kept in
// `keptCopy`. False when the note could not be written.
bool begin(const QString &documentPath, const QByteArray &bytes, const QString &keptCopy,
           const std::optional<QString> &base);
// The write is over and the file holds what it should (the new or the previous contents).
void end(const QString &documentPath, const std::optional<QString> &base);
// Where the previous contents of a file cut by an unfinished write are kept, when the file
// holding `current` is such a file; none otherwise (a note of a write that did finish, or never
// began changing the file, is removed).
std::optional<QString> damagedFileCopy(const QString &documentPath, const QByteArray &current,
                                       const std::optional<QString> &base);
}
