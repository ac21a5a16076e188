#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct stat;

// Lists a folder's entries with their file facts, the way every listing of the program wants
// them: in the same order on every machine (each folder's entries sorted by name in code-point
// order, never in the order the file system returns them), without following symbolic links,
// and without a second look at the disk for the facts.
namespace DirectoryWalk {

struct Entry {
    enum class Type : quint8 { regularFile, folder, symbolicLink, other };

    QString path;         // the root as given, "/", then relativePath
    QString relativePath; // the names below the root joined with "/"
    Type type = Type::other;
    qint64 size = 0;
    std::optional<QDateTime> modified; // content modification, UTC, to the millisecond
    qint64 modifiedNs = 0; // content modification, nanoseconds since the epoch
    qint64 changedNs = 0;  // status change (ctime), nanoseconds since the epoch
    quint64 device = 0;
    quint64 inode = 0;
    int depth = 0; // 0 for entries directly in the root

    QString name() const;
    bool isFolder() const { return type == Type::folder; }
    bool isRegularFile() const { return type == Type::regularFile; }
};

struct Options {
    bool recursive = true;
    // Entries whose name begins with "." are left out, and hidden folders are not entered.
    bool skipHidden = true;
    // Asked for each folder of a recursive walk: whether to list what it holds. None: every one.
    std::function<bool(const Entry &)> descend;
    // Asked for each entry: whether it belongs in the result (a folder left out is still
    // entered when `descend` allows). None: every one.
    std::function<bool(const Entry &)> keep;
    // Asked for each entry before its facts are read, with its relative path and its type as
    // the folder's listing gives it: false leaves it out of the result without a look at the
    // disk (a folder left out is still entered when `descend` allows, which then sees it with
    // its path and type only). None: every entry is looked at. Most of a walk is those looks.
    std::function<bool(const QString &relativePath, Entry::Type type)> wanted;
    // Told of each entry passed over because its name is not valid UTF-8: its relative path
    // with every byte beyond ASCII of that name written "\xNN", and its type.
    std::function<void(const QString &shownRelativePath, Entry::Type type)> undecodable;
};

// The entries below the root in pre-order (a folder, then what it holds, then its next
// sibling). A symbolic link is an entry of its own and never entered. A folder that cannot be
// opened is passed over; a root that cannot be opened gives nothing. Names that are not valid
// UTF-8 are left out, since no path string could name them again.
QList<Entry> list(const QString &root, const Options &options = {});
// The same list, the folders listed side by side on up to `lanes` threads (a folder is one
// task, so one large folder among small ones does not hold the walk back). The options'
// functions other than `undecodable` are called on those threads; `undecodable` is called on
// this one, in the walk's order, after the walk.
QList<Entry> list(const QString &root, const Options &options, int lanes);

// A walk that makes no entries, for a digest of what a listing would hold: each entry kept is
// told with its relative path as UTF-8 (valid during the call only) and its facts. It keeps
// and enters what list() keeps and enters with the same rules, but in no set order, and asks
// its rules with the name's bytes (always valid UTF-8) rather than with paths.
struct Facts {
    QByteArrayView relativePath;
    Entry::Type type = Entry::Type::other;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    quint64 inode = 0;
};
struct ScanRules {
    bool skipHidden = true;
    // Whether an entry belongs, by its name and its type as the folder's listing gives it.
    std::function<bool(QByteArrayView name, Entry::Type type)> wanted;
    // Whether a folder is entered, by its name.
    std::function<bool(QByteArrayView name)> descend;
};
void scan(const QString &root, const ScanRules &rules, const std::function<void(const Facts &)> &visit);

// The content modification date of stat results, as entries carry it.
std::optional<QDateTime> modificationDate(const struct stat &info);

} // namespace DirectoryWalk
