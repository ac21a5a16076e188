#pragma once

#include "Platform/DirectoryWalk.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// What the importers of outside folders share. Everything in such a folder is untrusted: only
// regular files are read, never through a symbolic link and never past the vault's size limit,
// and nothing is written outside the destination or over an existing file.
namespace FolderImport {

// Refuses a destination inside the source (an import would read its own output), then creates
// the destination with its parents.
std::expected<void, QString> prepareDestination(const QString &source, const QString &destination);

// The entries below the source that are not folders, hidden ones and their contents left out,
// in a fixed order. Links, FIFOs, devices and sockets are among them, to be skipped.
QList<DirectoryWalk::Entry> files(const QString &source);

// The file's text, when it is a regular file within the size limit and valid UTF-8.
std::optional<QString> readText(const DirectoryWalk::Entry &entry);
// The file's bytes, under the same conditions but for the encoding.
std::optional<QByteArray> readBytes(const DirectoryWalk::Entry &entry);

// The relative path's folders ("a/b/c.md" -> {"a", "b"}).
QStringList folderComponents(const QString &relativePath);

// Creates the file in the folders below the destination under the first free name of
// "name", "base 2.ext", "base 3.ext", …, without ever replacing an entry. Answers the path
// written, none when no free name turned up, or the error.
std::expected<std::optional<QString>, QString> create(const QString &destination, const QStringList &folders,
                                                      const QString &fileName, const QByteArray &bytes);
// Copies the file unchanged to its folders below the destination, as `create` does; false when
// it could not be read or no copy was written.
bool copyUnchanged(const QString &destination, const QStringList &folders, const DirectoryWalk::Entry &entry);

// " 1 file could not be read." / " 3 files could not be read."; empty for none.
QString skippedSentence(qsizetype count);

} // namespace FolderImport
