/*
 * Copies vault snapshot folders from an older support folder into the current one, a whole vault
 * at a time. pendingVaults and importSnapshots both compare the names directly under the two
 * "snapshots" folders and leave out a name the destination already has. importSnapshots makes a
 * vault's folder and copyInto fills it recursively; when that fails the partial folder is removed,
 * since its name alone would make the vault count as present on the next run. pendingVaults only
 * reads, so it can tell beforehand whether there is work.
 */
#include "VarneNotes/Vault/VarneSupportMigration.h"

#include "Platform/Files.h"
#include "Platform/TextCompare.h"
#include "Platform/UserHome.h"

#include <QDir>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// A snapshot is a note's text; nothing larger is one.
constexpr qint64 maxFileBytes = 256 * 1024 * 1024;

// An unreadable folder and an empty one both give an empty list; only ok tells them apart.
QStringList namesIn(const QString &folder, bool *ok = nullptr)
{
    QDir dir(folder);
    const bool readable = dir.exists() && dir.isReadable();
    if (ok)
        *ok = readable;
    if (!readable)
        return {};
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
}

void sortByCodePoints(QStringList &names)
{
    // The folder is listed unsorted, so without this the order would depend on the file system.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return TextCompare::compareCodePoints(a, b) < 0; });
}

enum class EntryType { folder, file, other };

// lstat looks at a link itself, so a link to a folder is "other" and is not entered. A path that
// cannot be examined is "other" too, and copyInto then skips it without failing.
EntryType typeOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return EntryType::other;
    if (S_ISDIR(info.st_mode))
        return EntryType::folder;
    return S_ISREG(info.st_mode) ? EntryType::file : EntryType::other;
}

// Copies into the folder `to`, which exists.
bool copyInto(const QString &from, const QString &to, int depth = 0)
{
    // The vault's own folder is depth 0, so a folder 65 levels below it fails the whole copy
    // instead of recursing further.
    if (depth > 64)
        return false;
    bool ok = true;
    const QStringList names = namesIn(from, &ok);
    if (!ok)
        return false;
    for (const QString &name : names) {
        const QString source = from + u'/' + name, target = to + u'/' + name;
        switch (typeOf(source)) {
        case EntryType::folder:
            // One failure ends the copy at each level up to importSnapshots, which then drops the
            // whole vault rather than keep part of its history.
            if (!Files::makePrivateFolderExclusive(target) || !copyInto(source, target, depth + 1))
                return false;
            break;
        case EntryType::file: {
            const auto bytes = Files::readRegularFile(source, maxFileBytes);
            if (!bytes || !Files::writePrivateFile(target, *bytes))
                return false;
            break;
        }
        case EntryType::other: // links, sockets and devices are never copied
            break;
        }
    }
    return true;
}
} // namespace

namespace VarneSupportMigration {
QString realHome()
{
    return UserHome::fromUserDatabase();
}

QStringList legacyRoots(const QString &home)
{
    return {QDir(home).filePath(u"Library/Application Support/Varne"_qs)};
}

QString snapshotsFolder(const QString &supportFolder)
{
    return QDir(supportFolder).filePath(u"snapshots"_qs);
}

QStringList pendingVaults(const QStringList &roots, const QString &destinationRoot)
{
    // When the destination has no snapshots folder yet this list is empty, and each legacy name
    // not starting with a dot is pending.
    const QStringList present = namesIn(snapshotsFolder(destinationRoot));
    for (const QString &root : roots) {
        bool ok = false;
        const QStringList names = namesIn(snapshotsFolder(root), &ok);
        if (!ok)
            continue;
        QStringList taken;
        for (const QString &name : names) {
            if (!name.startsWith(u'.') && !present.contains(name))
                taken.append(name);
        }
        if (!taken.isEmpty()) {
            sortByCodePoints(taken);
            return taken;
        }
    }
    return {};
}

std::expected<ImportResult, QString> importSnapshots(const QString &legacyRoot, const QString &destinationRoot)
{
    const QString source = snapshotsFolder(legacyRoot);
    // No legacy folder means nothing to import, which is a success with an empty result. A
    // "snapshots" that is itself a link ends here as well.
    if (typeOf(source) != EntryType::folder)
        return ImportResult{};
    const QString target = snapshotsFolder(destinationRoot);
    if (auto made = Files::makePrivateFolder(target); !made)
        return std::unexpected(made.error());
    const QStringList present = namesIn(target);
    bool ok = false;
    QStringList names = namesIn(source, &ok);
    if (!ok)
        return std::unexpected(u"Cannot list "_qs + source);
    sortByCodePoints(names);
    ImportResult result;
    for (const QString &name : names) {
        if (name.startsWith(u'.') || present.contains(name) || typeOf(source + u'/' + name) != EntryType::folder)
            continue;
        const QString copy = target + u'/' + name;
        // Nothing is removed when the folder could not be made, because whatever stands at that
        // path was not put there by this import.
        if (!Files::makePrivateFolderExclusive(copy)) {
            result.failed.append(name);
        } else if (copyInto(source + u'/' + name, copy)) {
            result.imported.append(name);
        } else {
            QDir(copy).removeRecursively();
            result.failed.append(name);
        }
    }
    return result;
}
} // namespace VarneSupportMigration
