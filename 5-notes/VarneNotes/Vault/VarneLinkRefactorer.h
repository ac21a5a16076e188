#pragma once

#include "VarneCore/Support/TextFileEncoding.h"
#include "VarneNotes/Vault/FileIdentity.h"
#include "VarneNotes/Vault/Vault.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>

// Rewrites the wiki links to a renamed note's title in the notes that link to it.
namespace VarneLinkRefactorer {
struct Outcome {
    QMap<QString, QString> previousContents; // path → text before the rewrite, per file written
    QStringList unreachable; // not on the disk, unreadable, undecodable or changed meanwhile
    bool operator==(const Outcome &) const = default;
};

// Writes the new text to the path; the default keeps the file's encoding and writes atomically.
using Writer = std::function<std::expected<void, TextFileError>(const QString &text, const QString &path)>;

// Every [[old title]] link (letter case ignored, followed by "]", "|" or "#") becomes a link
// to the new title, in notes and in boards (files named ".canvas"). A file that changed on the disk since it was read is not written: it is
// listed as unreachable, so an edit made meanwhile is never lost. The first writer error stops
// the rewrite and is answered.
std::expected<Outcome, TextFileError> rewriteLinks(const QString &oldTitle, const QString &newTitle,
                                                   const QStringList &linkingNotePaths, const Writer &write = {},
                                                   const Vault::DownloadStatusProvider &status = {});
// The text with the links rewritten; links inside code spans and code blocks are code, not links.
QString rewrittenText(const QString &text, const QString &oldTitle, const QString &newTitle);
// The same in a board's JSON text: in each string, rewritten as above and escaped again; the
// strings without such a link stay byte for byte.
QString rewrittenBoard(const QString &json, const QString &oldTitle, const QString &newTitle);

// Files whose contents are not on the disk (always none without a cloud provider).
QStringList evictedNotes(const QStringList &paths, const Vault::DownloadStatusProvider &status = {});
bool allArrived(const QStringList &paths, const Vault::DownloadStatusProvider &status = {});
} // namespace VarneLinkRefactorer

// Which note files that vanished reappeared under another path, by the files' identities.
namespace RenameDetection {
struct Rename {
    QString oldID;
    QString newID;
    bool isMoveOnly = false; // same file name, another folder
    bool operator==(const Rename &) const = default;
};

QList<Rename> pair(const QStringList &vanished, const QStringList &appeared,
                   const QHash<QString, FileIdentity> &identities,
                   const std::function<std::optional<FileIdentity>(const QString &id)> &identityNow);
QString filename(const QString &id);
QString title(const QString &id);
} // namespace RenameDetection
