#include "VarneNotes/Vault/VaultBookmarkAccess.h"

#include "Platform/Files.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStorageInfo>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/stat.h>

namespace {
struct Record {
    QString path, name, mountRoot;
    qint64 device = 0, inode = 0;
};

// A missing key, or one of the wrong type, reads as an empty string or 0 rather than failing, so
// callers test the strings they depend on.
std::optional<Record> readRecord(const QByteArray &bookmark)
{
    const QJsonDocument document = QJsonDocument::fromJson(bookmark);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    Record record;
    record.path = object.value(u"path").toString();
    record.name = object.value(u"name").toString();
    record.mountRoot = object.value(u"mountRoot").toString();
    record.device = object.value(u"device").toInteger();
    record.inode = object.value(u"inode").toInteger();
    return record;
}

// stat follows symbolic links, so a link to a folder yields the identity of the folder it leads
// to. None when the path cannot be examined or is no folder.
std::optional<std::pair<qint64, qint64>> folderIdentity(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return std::pair{qint64(info.st_dev), qint64(info.st_ino)};
}
} // namespace

namespace VaultBookmarkAccess {
std::optional<QByteArray> make(const QString &folder)
{
    const QString path = QFileInfo(folder).absoluteFilePath();
    const auto identity = folderIdentity(path);
    if (!identity)
        return std::nullopt;
    QJsonObject object;
    object.insert(u"path", QDir::cleanPath(path));
    // Cleaned first because fileName() is empty after a trailing slash: "/data/Notes/" has to give
    // "Notes".
    object.insert(u"name", QFileInfo(QDir::cleanPath(path)).fileName());
    object.insert(u"mountRoot", QStorageInfo(path).rootPath());
    object.insert(u"device", identity->first);
    object.insert(u"inode", identity->second);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The folder is looked up by its recorded path alone; one moved elsewhere is not searched for. A
// stale result is still a success, and the caller has to look at isStale.
std::expected<Resolved, QString> resolve(const QByteArray &bookmark)
{
    const auto record = readRecord(bookmark);
    if (!record || record->path.isEmpty())
        return std::unexpected(u"not a vault bookmark"_qs);
    QFileInfo info(record->path);
    if (!info.exists())
        return std::unexpected(record->path + u": no such folder"_qs);
    const auto identity = folderIdentity(record->path);
    // Device and inode must both match, since inode numbers are unique only within one device. A
    // plain file now at the path has no folder identity and so counts as stale too.
    const bool same = identity && identity->first == record->device && identity->second == record->inode;
    return Resolved{record->path, !same};
}

std::optional<std::pair<QString, QString>> label(const QByteArray &bookmark)
{
    const auto record = readRecord(bookmark);
    if (!record || record->name.isEmpty() || record->path.isEmpty())
        return std::nullopt;
    return std::pair{record->name, record->path};
}

bool isVolumeMounted(const QByteArray &bookmark, const QStringList &mountedRoots)
{
    const auto record = readRecord(bookmark);
    // Bytes that do not parse, or a record without a volume, cannot show that a volume is absent,
    // so the answer stays true.
    if (!record || record->mountRoot.isEmpty())
        return true;
    const QString wanted = QDir::cleanPath(record->mountRoot);
    for (const QString &root : mountedRoots) {
        if (QDir::cleanPath(root) == wanted)
            return true;
    }
    return false;
}

bool isVolumeMounted(const QByteArray &bookmark)
{
    QStringList roots;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes())
        roots.append(volume.rootPath());
    return isVolumeMounted(bookmark, roots);
}

bool isReachable(const QString &folder, double timeout)
{
    return isReachable(folder, timeout, [](const QString &path) { return folderIdentity(path).has_value(); });
}

// The check runs on a detached thread and may still be running after this returns, so whatever it
// captures must outlive the call or be owned by it.
bool isReachable(const QString &folder, double timeout, std::function<bool(const QString &)> check)
{
    // Shared with the check, which may outlive the wait when the file system hangs.
    struct Outcome {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        bool reachable = false;
    };
    auto outcome = std::make_shared<Outcome>();
    // Outcome, path and check are held by value: a reference to this frame would dangle once the
    // wait times out.
    std::thread([outcome, path = folder, check = std::move(check)] {
        // Run before taking the lock. A check that hangs while holding it would keep the timed
        // wait below from reacquiring it, and the time limit would no longer hold.
        const bool reachable = check(path);
        std::lock_guard guard(outcome->lock);
        outcome->reachable = reachable;
        outcome->finished = true;
        outcome->done.notify_all();
    }).detach();
    std::unique_lock guard(outcome->lock);
    // A negative timeout counts as 0, which only asks whether the check has already finished.
    const auto limit = std::chrono::duration<double>(std::max(0.0, timeout));
    // The predicate covers a check that finishes before the wait starts, and wakeups without a
    // result.
    if (!outcome->done.wait_for(guard, limit, [&] { return outcome->finished; }))
        return false;
    return outcome->reachable;
}
} // namespace VaultBookmarkAccess

namespace VaultURL {
QString lastPathComponent(const QUrl &url)
{
    // Cut while still encoded, so that a %2F inside a component does not split it. "/My%20Notes/"
    // loses its last slash, leaves "My%20Notes" and gives "My Notes".
    const QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        return {};
    qsizetype end = path.size();
    while (end > 0 && path[end - 1] == u'/')
        --end;
    if (end == 0)
        return u"/"_qs;
    const qsizetype start = path.lastIndexOf(u'/', end - 1) + 1;
    const QString component = path.mid(start, end - start);
    return Files::percentDecodedStrict(component).value_or(component);
}

namespace {
// A vault name is a single component, so one that holds a slash after decoding is refused, as is
// one of only white space.
std::optional<QString> cleaned(const QString &name)
{
    const QString trimmed = TextTrim::trimmed(name, TextTrim::TrimSet::whitespaceAndNewlines);
    if (trimmed.isEmpty() || trimmed.contains(u'/'))
        return std::nullopt;
    return trimmed;
}

// The first query item called exactly "name" that has a value ("name" alone has none).
std::optional<QString> nameItem(const QUrl &url)
{
    if (!url.hasQuery())
        return std::nullopt;
    // Split before decoding, so "name=A%26B" stays one item and gives "A&B".
    for (const QString &item : url.query(QUrl::FullyEncoded).split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        const QString key = equals < 0 ? item : item.left(equals);
        if (Files::percentDecodedStrict(key) != u"name"_qs)
            continue;
        if (equals < 0)
            return std::nullopt;
        return Files::percentDecodedStrict(QStringView(item).mid(equals + 1));
    }
    return std::nullopt;
}
} // namespace

std::optional<QString> requestedName(const QUrl &url)
{
    if (url.scheme().toLower() != u"varne" || url.host().toLower() != u"vault")
        return std::nullopt;
    if (const auto name = nameItem(url))
        return cleaned(*name);
    const QString last = lastPathComponent(url);
    if (last == u"/")
        return std::nullopt;
    return cleaned(Files::percentDecodedStrict(last).value_or(last));
}

std::optional<qsizetype> match(const QString &name, const QStringList &names)
{
    const qsizetype exact = names.indexOf(name);
    if (exact >= 0)
        return exact;
    const QString folded = TextCompare::foldedForSearch(name, true, true);
    std::optional<qsizetype> found;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (TextCompare::foldedForSearch(names[i], true, true) != folded)
            continue;
        // A second folded match makes the request ambiguous, so no vault is picked. With "Notes"
        // and "NOTES" known, "notes" gives none, while "NOTES" has already returned 1 as an exact
        // match.
        if (found)
            return std::nullopt;
        found = i;
    }
    return found;
}
} // namespace VaultURL
