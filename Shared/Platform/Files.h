#pragma once
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <expected>
#include <optional>

// File operations with the guarantees the rest of the program relies on. Errors are messages
// that name the path and the cause.
namespace Files {
// Replaces the file's contents all at once (QSaveFile: a temporary file beside it, synced, then
// renamed over it). A symlink is followed and its target replaced; an existing file keeps its
// mode.
std::expected<void, QString> writeAtomically(const QString &path, const QByteArray &bytes);

// The whole file. With maxBytes >= 0, a larger file is an error rather than a partial read.
std::expected<QByteArray, QString> readAll(const QString &path, qint64 maxBytes = -1);

// Renames `from` to `to` only if nothing exists at `to`, atomically (renameat2 with
// RENAME_NOREPLACE; link + unlink for files where the file system lacks it).
std::expected<void, QString> renameNoReplace(const QString &from, const QString &to);
// True when the error came from `to` existing.
bool isAlreadyExistsError(const QString &message);

// Creates the folder and any missing parents with mode 0700; if the folder itself exists (and is
// ours) it is tightened to 0700, existing parents are left alone. Fails if the path exists and is
// not a folder.
std::expected<void, QString> makePrivateFolder(const QString &path);
// Creates the folder with mode 0700, failing if anything already exists at the path. The parent
// must exist.
std::expected<void, QString> makePrivateFolderExclusive(const QString &path);

// Writes the file atomically like writeAtomically, with mode 0600 set before any byte is
// written.
std::expected<void, QString> writePrivateFile(const QString &path, const QByteArray &bytes);

// Writes all of `bytes` to an open descriptor, retrying after interruptions; false on an error.
bool writeFully(int fd, const QByteArray &bytes);

// Decodes %XX escapes. Fails on a "%" not followed by two hex digits, and when the decoded
// bytes are not valid UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
std::optional<QString> percentDecodedStrict(QStringView text);
}
