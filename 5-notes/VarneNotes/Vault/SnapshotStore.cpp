/*
 * Keeps dated copies of notes in one folder per note, below a root folder for the vault. A file's
 * name is its time in seconds since the epoch, so the listing is built from names alone. Because
 * different note ids can map to the same folder name, a marker file in each folder records the id
 * that owns it, and lookups walk numbered alternatives until the owner matches. Taking a snapshot
 * finds the folder, compares with the newest copy, writes and then prunes; a renamed note has its
 * files moved to the folder of its new id.
 */
#include "VarneNotes/Vault/SnapshotStore.h"

#include "Platform/Clock.h"
#include "Platform/Files.h"
#include "Platform/UserDefaults.h"
#include "VarneNotes/Vault/VarneSettings.h"
#include "VarneCore/Support/VarneSupportDirectory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

#include <unicode/udat.h>

namespace {
// File names are limited to 255 bytes; the last candidate adds "-10".
constexpr qsizetype maxNameBytes = 252;

// Reads the time from a name such as "1700000000.md". Fractions are accepted, and a name that is
// no number gives none, which keeps other files out of the listing.
std::optional<double> secondsOf(const QString &name)
{
    if (!name.endsWith(u".md"))
        return std::nullopt;
    QString number = name;
    number.remove(u".md"_qs);
    if (number.isEmpty() || number.front().isSpace() || number.back().isSpace())
        return std::nullopt;
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// Newest first, which the comparison in snapshot and the count limit in prune both rely on.
QList<SnapshotStore::Snapshot> listing(const QString &folder)
{
    QList<SnapshotStore::Snapshot> list;
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                     QDir::Unsorted);
    for (const QString &name : names) {
        if (const auto seconds = secondsOf(name))
            list.append({name, *seconds, folder + u'/' + name});
    }
    std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.seconds > b.seconds; });
    return list;
}

// The file's text when it is UTF-8.
std::optional<QString> utf8Text(const QString &path)
{
    const auto bytes = Files::readAll(path);
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> marker(const QString &folder)
{
    return utf8Text(folder + u'/' + SnapshotStore::markerName);
}

void writeMarker(const QString &folder, const QString &noteID)
{
    (void)Files::writePrivateFile(folder + u'/' + SnapshotStore::markerName, noteID.toUtf8());
}

// A link to a folder does not count, since isDir follows links and the store would then work
// outside its own root.
bool isFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}
} // namespace

QDateTime SnapshotStore::Snapshot::date() const
{
    // Rounds down to the millisecond, also for times before the epoch.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(seconds * 1000)), Qt::UTC);
}

QString SnapshotStore::Snapshot::displayDate() const
{
    // The locale's medium date and short time, in the process's zone.
    UErrorCode status = U_ZERO_ERROR;
    // ICU takes the time style before the date style; the null locale and zone select the
    // defaults.
    UDateFormat *format = udat_open(UDAT_SHORT, UDAT_MEDIUM, nullptr, nullptr, -1, nullptr, 0, &status);
    if (U_FAILURE(status))
        return date().toString(Qt::ISODate);
    UChar text[256];
    const int32_t length = udat_format(format, seconds * 1000.0, text, 256, nullptr, &status);
    udat_close(format);
    // The length is what the text needs, so it is checked against the buffer before that many
    // units are read.
    if (U_FAILURE(status) || length > 256)
        return date().toString(Qt::ISODate);
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text), length);
}

SnapshotStore::SnapshotStore(const QString &vaultKey)
    : SnapshotStore(vaultKey, Clock::system(), VarneSettings::defaults())
{
}

SnapshotStore::SnapshotStore(const QString &vaultKey, const Clock &clock, const UserDefaults &defaults,
                             std::optional<QString> supportFolder)
    : m_vaultKey(vaultKey), m_clock(clock), m_defaults(defaults), m_supportFolder(std::move(supportFolder))
{
}

// Creates the folder on the way, for callers about to write; rootPath only computes the path, for
// lookups that must leave the disk alone.
std::optional<QString> SnapshotStore::root() const
{
    const std::optional<QString> path = rootPath();
    if (path)
        (void)Files::makePrivateFolder(*path);
    return path;
}

std::optional<QString> SnapshotStore::rootPath() const
{
    const std::optional<QString> support = m_supportFolder ? m_supportFolder : VarneSupportDirectory::varneFolder();
    if (!support)
        return std::nullopt;
    QString key = m_vaultKey;
    // Without slashes the key is a single folder name and cannot add levels below "snapshots".
    key.replace(u'/', u'_');
    return *support + u"/snapshots/"_qs + key;
}

// Answers without creating anything, whereas snapshots() creates and marks a folder for a note
// that has none.
bool SnapshotStore::hasFolder(const QString &noteID) const
{
    return existingFolder(noteID).has_value();
}

// Gives ten names to try in order. Both "a/b" and "a__b" begin with "a__b", and the second note to
// arrive then gets "a__b-2". The list depends only on the id, so later lookups walk the same
// names.
QStringList SnapshotStore::candidateNames(const QString &noteID)
{
    QString first = noteID;
    first.replace(u"/"_qs, u"__"_qs);
    // Too long for a file name, or a name that leads elsewhere ("." and ".."): a prefix that
    // still reads as the note, and a hash of the id.
    if (first.toUtf8().size() > maxNameBytes || first.isEmpty() || first == u"." || first == u"..") {
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash(noteID.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
        QString prefix;
        for (const QChar c : first) {
            // The "~" and 16 hex digits take 17 bytes, leaving 252 - 17 = 235 for the prefix. The
            // size is measured in UTF-8 because the limit is in bytes, not characters.
            if ((prefix + c).toUtf8().size() > maxNameBytes - 17)
                break;
            prefix += c;
        }
        // The cut can fall inside a surrogate pair, and the half left over is no character.
        if (!prefix.isEmpty() && prefix.back().isHighSurrogate())
            prefix.chop(1);
        first = prefix + u'~' + hash;
    }
    QStringList names = {first};
    for (int n = 2; n <= 10; ++n)
        names.append(first + u'-' + QString::number(n));
    return names;
}

// Takes the first name that is free, has no readable marker, or is marked with this id. The first
// two are marked at once, so that another note with the same name moves on to the next. None when
// the root is unknown or all ten names are taken.
std::optional<QString> SnapshotStore::folderForWriting(const QString &noteID) const
{
    const auto base = root();
    if (!base)
        return std::nullopt;
    for (const QString &name : candidateNames(noteID)) {
        const QString folder = *base + u'/' + name;
        // A link whose target is gone does not "exist", so it is tested for separately; otherwise
        // its name would look free.
        if (!QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink()) {
            (void)Files::makePrivateFolder(folder);
            writeMarker(folder, noteID);
            return folder;
        }
        if (!isFolder(folder))
            continue;
        const auto owner = marker(folder);
        if (!owner) {
            writeMarker(folder, noteID);
            return folder;
        }
        if (*owner == noteID)
            return folder;
    }
    return std::nullopt;
}

// Looks up the folder without creating or marking one. A folder without a readable marker counts
// as the note's own, as it does for writing.
std::optional<QString> SnapshotStore::existingFolder(const QString &noteID) const
{
    const auto base = rootPath();
    if (!base)
        return std::nullopt;
    for (const QString &name : candidateNames(noteID)) {
        const QString folder = *base + u'/' + name;
        if (!isFolder(folder))
            return std::nullopt;
        const auto owner = marker(folder);
        if (!owner || *owner == noteID)
            return folder;
    }
    return std::nullopt;
}

qint64 SnapshotStore::setting(const QString &key, qint64 fallback) const
{
    // Only a whole number counts; text, fractions and negative values read as missing.
    const QVariant value = m_defaults.value(key);
    if (value.typeId() != QMetaType::LongLong || value.toLongLong() < 0)
        return fallback;
    return value.toLongLong();
}

// A file goes when either limit is passed. With the fallbacks of 20 copies and 30 days, the 21st
// newest is removed however recent it is, and so is one older than 30 * 86400 = 2592000 seconds. A
// count of 0 removes them all.
void SnapshotStore::prune(const QString &folder) const
{
    const qint64 count = setting(countKey, 20);
    const qint64 days = setting(daysKey, 30);
    const double now = m_clock.now().toMSecsSinceEpoch() / 1000.0;
    const double cutoff = now - double(days) * 86400;
    const QList<Snapshot> list = listing(folder);
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i >= count || list[i].seconds < cutoff)
            QFile::remove(list[i].url);
    }
}

void SnapshotStore::snapshot(const QString &noteID, const QString &contents) const
{
    const auto folder = folderForWriting(noteID);
    if (!folder)
        return;
    const QList<Snapshot> list = listing(*folder);
    if (!list.isEmpty()) {
        const auto newest = SnapshotStore::contents(list.first());
        // Compares in composed form, so text that differs only in how an accented letter is
        // encoded makes no new snapshot.
        if (newest && newest->normalized(QString::NormalizationForm_C) == contents.normalized(QString::NormalizationForm_C))
            return;
    }
    // Integer division drops the milliseconds: 1700000000999 gives "1700000000.md".
    const qint64 second = m_clock.now().toMSecsSinceEpoch() / 1000;
    (void)Files::writePrivateFile(*folder + u'/' + QString::number(second) + u".md"_qs, contents.toUtf8());
    // Runs after the write, so the new copy is included in the count.
    prune(*folder);
}

QList<SnapshotStore::Snapshot> SnapshotStore::snapshots(const QString &noteID) const
{
    const auto folder = folderForWriting(noteID);
    return folder ? listing(*folder) : QList<Snapshot>{};
}

std::optional<QString> SnapshotStore::contents(const Snapshot &snapshot)
{
    return utf8Text(snapshot.url);
}

// Moves the snapshots of a renamed note to the folder of its new id, keeping what is already
// there. It does nothing when the old id has no folder.
void SnapshotStore::rekey(const QString &oldID, const QString &newID) const
{
    if (oldID == newID)
        return;
    // Looked up before the target is requested, so that no folder is created for the new id when
    // there is nothing to move.
    const auto from = existingFolder(oldID);
    if (!from)
        return;
    const auto to = folderForWriting(newID);
    if (!to)
        return;
    bool allMoved = true;
    const QStringList names = QDir(*from).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        if (!name.endsWith(u".md"))
            continue;
        const double seconds = secondsOf(name).value_or(0);
        // A name past the range of whole seconds is renumbered from 0.
        qint64 number = std::isfinite(seconds) && std::abs(seconds) < 9.0e18 ? qint64(seconds) : 0;
        // The first try keeps the file's name. If "100.md" is taken, "101.md" is next and so on,
        // which shifts the shown time by a second per step but overwrites nothing.
        QString target = *to + u'/' + name;
        bool moved = false;
        for (int attempt = 0; attempt < 100000; ++attempt) {
            if (!QFileInfo::exists(target) && !QFileInfo(target).isSymLink()) {
                const QString source = *from + u'/' + name;
                // moveFile stands in for the rename when it is set. The rename itself refuses to
                // replace, which covers a target that appears after the check above.
                const auto renamed = moveFile ? moveFile(source, target) : Files::renameNoReplace(source, target);
                if (renamed) {
                    moved = true;
                    break;
                }
                // Only a taken name is worth another number; a different error ends the tries for
                // this file and leaves it in the old folder.
                if (!Files::isAlreadyExistsError(renamed.error()))
                    break;
            }
            ++number;
            target = *to + u'/' + QString::number(number) + u".md"_qs;
        }
        allMoved = allMoved && moved;
    }
    // Snapshots that could not be moved stay where they are rather than being lost.
    if (allMoved)
        QDir(*from).removeRecursively();
}
