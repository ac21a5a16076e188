#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <expected>
#include <functional>
#include <optional>
#include <utility>

// Reopening a vault folder later. A bookmark is our own record of the folder: its path, its
// name, the root of the volume it lives on and its identity there (device and inode), so that
// a folder that was replaced or moved away is noticed as stale.
namespace VaultBookmarkAccess {
struct Resolved {
    QString url; // the folder's path
    bool isStale = false;
    bool operator==(const Resolved &) const = default;
};

// A bookmark for the folder; none when it is not a folder.
std::optional<QByteArray> make(const QString &folder);
// The folder the bookmark names; stale when something other than the recorded folder is there
// now. An error when the bytes are no bookmark or nothing is at the path.
std::expected<Resolved, QString> resolve(const QByteArray &bookmark);
// The folder's name and path as recorded, without looking at the disk.
std::optional<std::pair<QString, QString>> label(const QByteArray &bookmark);
// False only when the bookmark names a volume that is not mounted now.
bool isVolumeMounted(const QByteArray &bookmark);
bool isVolumeMounted(const QByteArray &bookmark, const QStringList &mountedRoots);
// Whether the path is a folder, asked on a thread of its own; blocks for at most `timeout`
// seconds (a file system that does not answer gives false).
bool isReachable(const QString &folder, double timeout);
// The same with the check given (tests stand in a file system that hangs).
bool isReachable(const QString &folder, double timeout, std::function<bool(const QString &)> check);
} // namespace VaultBookmarkAccess

// The vault that a "varne://vault" address asks to open.
namespace VaultURL {
std::optional<QString> requestedName(const QUrl &url);
// The index of the name among the known names: an exact match first, else the only one equal
// when letter case and diacritics are ignored.
std::optional<qsizetype> match(const QString &name, const QStringList &names);

// The address's last path component as written, decoded once ("/" for a path of only slashes).
QString lastPathComponent(const QUrl &url);
} // namespace VaultURL
