#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QStringList>
#include <expected>
#include <functional>
#include <optional>
#include <sys/types.h>

// File operations with the guarantees the rest of the program relies on. Errors are messages
// that name the path and the cause.
namespace Files {
// Replaces the file's contents all at once: a temporary file beside it, synced, renamed over it,
// then the folder synced. A symlink is followed and its target replaced; an existing file keeps
// its mode, its owner and group (where the process may set them) and its extended attributes,
// ACLs among them.
std::expected<void, QString> writeAtomically(const QString &path, const QByteArray &bytes);

// Like writeAtomically, but an existing file that cannot be replaced by a new one (its folder is
// not writable, or a new file could not have its owner and group) or must stay the same file
// (it has other hard links) is written in place: `keepAside` first receives its old contents and
// must answer true (false fails the write and leaves the file alone). The new size is reserved
// before the first byte is written and the old bytes are written back when a step fails, so a
// failed write leaves the file as it was; only a crash half way leaves it cut, with the kept
// contents the way back.
std::expected<void, QString> writeKeepingFile(const QString &path, const QByteArray &bytes,
                                              const std::function<bool(const QByteArray &old)> &keepAside);

// What reading and writing files ask of the system, replaceable by tests (which run as root, for
// whom every file is readable and every folder writable, and whose disks are not full).
struct Environment
{
    // open(2): a descriptor, or -1 with errno set.
    std::function<int(const QByteArray &path, int flags)> open;
    // Whether entries can be created and removed in the folder.
    std::function<bool(const QByteArray &folder)> isFolderWritable;
    // write(2) of part of a buffer: the count written, or -1 with errno set.
    std::function<ssize_t(int fd, const char *data, size_t size)> write;
    // Reserves room for `length` bytes without changing the file's size: 0, or the errno.
    std::function<int(int fd, off_t length)> reserve;
};
Environment &environment();

// Removes the hidden temporary files ("." + name + "." + random + ".tmp") that saves of the file
// left beside it when they never finished, once no save holds them and no one wrote to them for a
// minute. Saves do this by themselves.
void removeStaleTemporaries(const QString &path);

// The whole file. With maxBytes >= 0, a larger file is an error rather than a partial read.
std::expected<QByteArray, QString> readAll(const QString &path, qint64 maxBytes = -1);

// Why a read of a regular file failed.
struct ReadFailure {
    enum Kind { unreadable, notRegularFile, tooLarge };
    Kind kind = unreadable;
    QString message;
};
// The whole of a regular file. The path is opened without blocking and without following a
// symbolic link at its last component, and anything but a regular file (FIFO, device, socket,
// link) is refused before a byte is read, so a planted FIFO cannot hang the reader. A file of
// more than maxBytes is refused rather than read in part.
std::expected<QByteArray, ReadFailure> readRegularFile(const QString &path, qint64 maxBytes);

// Like writeAtomically, but never through a symbolic link: refused when the file or the folder
// holding it (the path's last folder component) is a link. An existing file keeps its mode.
std::expected<void, QString> writeAtomicallyNoFollow(const QString &path, const QByteArray &bytes);
// Creates the folder (its parent must exist) unless it is there; refused when it is a symbolic
// link or not a folder.
std::expected<void, QString> makeFolderNoFollow(const QString &path);

// Why a new file could not be created beneath a folder.
struct CreateFailure {
    enum Kind { exists, outside, failed };
    Kind kind = failed;
    QString message;
};
// Creates a new file holding `bytes` in the folder `components` below `root`, making missing
// folders on the way. A symbolic link on the way is followed only while it leads to a folder
// inside the root (resolved); components "", "." and ".." are refused. The file itself is
// written aside and renamed into place without replacing anything, so an existing entry is
// never overwritten, whatever races with the call. `nameForAttempt(n)` names the file at the
// n-th attempt (0 first); when that name is taken the next attempt follows, up to `attempts`,
// then the result is `exists`. With `mode`, the file has it from before its first byte.
// Answers the created file's path (root, components and name).
std::expected<QString, CreateFailure> createFileBeneath(const QString &root, const QStringList &components,
                                                        const std::function<QString(int)> &nameForAttempt,
                                                        int attempts, const QByteArray &bytes,
                                                        std::optional<mode_t> mode = std::nullopt);

// The path with every symbolic link resolved (realpath); empty when it names nothing.
QString realPath(const QString &path);
// Whether the path is the folder or lies below it (both standardized or resolved alike).
bool isInside(const QString &path, const QString &folder);

// The content modification date of what the path names (links followed), to the millisecond.
std::optional<QDateTime> modificationDate(const QString &path);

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
// written (an existing file's mode, owner and attributes are not carried over).
std::expected<void, QString> writePrivateFile(const QString &path, const QByteArray &bytes);

// Writes all of `bytes` to an open descriptor, retrying after interruptions; false on an error.
bool writeFully(int fd, const QByteArray &bytes);

// Decodes %XX escapes. Fails on a "%" not followed by two hex digits, and when the decoded
// bytes are not valid UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
std::optional<QString> percentDecodedStrict(QStringView text);
}
