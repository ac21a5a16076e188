/*
 * Stores the symbol and colour chosen for folders as JSON inside the vault, offers a list of
 * icons, and finds the note that belongs to a folder. Loading and saving mirror each other: one
 * top-level object, with a member per folder holding up to two strings. Saving rewrites the file
 * from the map it is given, so callers pass the complete map. Pruning only returns a reduced map,
 * which lasts only if it is then saved.
 */
#include "VarneNotes/Vault/FolderAppearance.h"

#include "Platform/Files.h"
#include "Platform/Paths.h"
#include "VarneNotes/Vault/VaultLimits.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace FolderIcon {

const QList<Choice> &choices()
{
    static const QList<Choice> list{
        {u"folder"_qs, u"Folder"_qs},
        {u"tray.full"_qs, u"Inbox"_qs},
        {u"archivebox"_qs, u"Archive"_qs},
        {u"book.closed"_qs, u"Reading"_qs},
        {u"pencil.and.outline"_qs, u"Drafts"_qs},
        {u"briefcase"_qs, u"Work"_qs},
        {u"person.2"_qs, u"People"_qs},
        {u"building.2"_qs, u"Company"_qs},
        {u"chart.line.uptrend.xyaxis"_qs, u"Numbers"_qs},
        {u"dollarsign.circle"_qs, u"Money"_qs},
        {u"lightbulb"_qs, u"Ideas"_qs},
        {u"flag"_qs, u"Projects"_qs},
        {u"calendar"_qs, u"Journal"_qs},
        {u"checkmark.seal"_qs, u"Done"_qs},
        {u"star"_qs, u"Starred"_qs},
        {u"photo"_qs, u"Media"_qs},
        {u"link"_qs, u"References"_qs},
        {u"lock"_qs, u"Private"_qs},
    };
    return list;
}

} // namespace FolderIcon

namespace FolderAppearanceStore {

namespace {
QString folderURL(const QString &vaultRoot)
{
    return Paths::appendingPathComponent(vaultRoot, u".varne");
}

// A member that is there must be a string; none when it is absent.
bool readMember(const QJsonObject &object, QLatin1StringView key, std::optional<QString> &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return true;
    // An explicit JSON null is not undefined, so it fails here as a number would.
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}
} // namespace

QString fileURL(const QString &vaultRoot)
{
    return Paths::appendingPathComponent(folderURL(vaultRoot), u"folders.json");
}

FolderAppearances load(const QString &vaultRoot)
{
    const auto bytes = Files::readRegularFile(fileURL(vaultRoot), VaultLimits::maxFileBytes);
    // A missing, unreadable or malformed file gives the empty map, with no error to tell these
    // apart.
    if (!bytes)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (!document.isObject())
        return {};
    FolderAppearances appearances;
    const QJsonObject top = document.object();
    for (auto it = top.begin(); it != top.end(); ++it) {
        if (!it.value().isObject())
            continue;
        const QJsonObject object = it.value().toObject();
        FolderAppearance appearance;
        // One wrong member drops the folder's whole entry: a "symbol" of "star" beside a "colour"
        // of 3 leaves nothing for that folder. The other folders are still read.
        if (readMember(object, QLatin1StringView("symbol"), appearance.symbol)
            && readMember(object, QLatin1StringView("colour"), appearance.colour))
            appearances.insert(it.key(), appearance);
    }
    return appearances;
}

bool save(const FolderAppearances &appearances, const QString &vaultRoot)
{
    QJsonObject top;
    for (auto it = appearances.begin(); it != appearances.end(); ++it) {
        // A folder with nothing set gets no member, so clearing the last setting also removes its
        // entry from the file.
        if (it.value().isEmpty())
            continue;
        QJsonObject object;
        if (it.value().symbol)
            object.insert(u"symbol"_qs, *it.value().symbol);
        if (it.value().colour)
            object.insert(u"colour"_qs, *it.value().colour);
        top.insert(it.key(), object);
    }
    if (!QDir().mkpath(vaultRoot) || !Files::makeFolderNoFollow(folderURL(vaultRoot)))
        return false;
    const QString file = fileURL(vaultRoot);
    // With nothing to store the file is removed rather than written as an empty object; load gives
    // the empty map either way.
    if (top.isEmpty()) {
        // A link in the file's place is removed itself, never its target.
        QFile::remove(file);
        return true;
    }
    // QJsonObject keeps its members sorted by name.
    return Files::writeAtomicallyNoFollow(file, QJsonDocument(top).toJson(QJsonDocument::Indented)).has_value();
}

FolderAppearances pruned(const FolderAppearances &appearances, const QSet<QString> &existingPaths)
{
    FolderAppearances kept;
    for (auto it = appearances.begin(); it != appearances.end(); ++it) {
        // Keys must match exactly, so a renamed folder keeps its appearance only if its key was
        // changed beforehand.
        if (existingPaths.contains(it.key()))
            kept.insert(it.key(), it.value());
    }
    return kept;
}

} // namespace FolderAppearanceStore

namespace FolderNote {

QString name(const QString &folder)
{
    return Paths::lastPathComponent(folder);
}

QString newNoteTitle(const QString &folder)
{
    return name(folder);
}

std::optional<QString> id(const QString &folder, const std::function<bool(const QString &noteId)> &exists)
{
    const QString folderName = name(folder);
    // Without a folder name there is no note to look for, and `exists` is not asked.
    if (folderName.isEmpty())
        return std::nullopt;
    // The note inside the folder wins over the one beside it: for "Work/Plans",
    // "Work/Plans/Plans.md" is tried first, then "Work/Plans.md".
    const QString inside = folder + u'/' + folderName + u".md"_qs;
    if (exists(inside))
        return inside;
    const QString parent = Paths::deletingLastPathComponent(folder);
    // With an empty parent the id is the bare file name, as a joined path would start with a
    // slash.
    const QString beside = parent.isEmpty() ? folderName + u".md"_qs : parent + u'/' + folderName + u".md"_qs;
    if (exists(beside))
        return beside;
    return std::nullopt;
}

} // namespace FolderNote
