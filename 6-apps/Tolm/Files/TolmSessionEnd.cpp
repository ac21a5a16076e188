/*
 * Writes the text of every edited, published document to some place on disk and reports where each
 * went. publish() hands out a shared holder whose owner stores snapshots in it with set();
 * keepAll() later gathers the holders still alive and passes each edited snapshot to keep(). That
 * tries the document's own file first, then a copy elsewhere, with further folders as the last
 * resort. One mutex guards the list of holders, and another in each holder guards its snapshot.
 */
#include "Tolm/Files/TolmSessionEnd.h"

#include "Platform/Files.h"
#include "Platform/Paths.h"
#include "Tolm/Files/TolmConflictCopies.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/Files/TolmOutsideChanges.h"
#include "VarneCore/Support/VarneSupportDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <vector>

namespace TolmSessionEnd {

namespace {

// The time has no colons, and the year comes first, so copies with the same stem sort by age.
const QString stampPattern = QStringLiteral("yyyy-MM-dd HHmmss");

std::mutex publishedMutex;
// Hold publishedMutex while using the list. Its pointers are weak, so a holder lives only as long
// as somebody outside keeps it.
std::vector<std::weak_ptr<Published>> &publications()
{
    static std::vector<std::weak_ptr<Published>> all;
    return all;
}

QString quoted(const QString &name)
{
    return QStringLiteral("\u201C") + name + QStringLiteral("\u201D");
}

// "NAME stamp.md" or "NAME label stamp.md", then " 2", " 3", … before ".md" when taken.
std::function<QString(int)> names(const QString &base, const QString &label, const QDateTime &at)
{
    const QString stamp = at.toLocalTime().toString(stampPattern);
    const QString stem = label.isEmpty() ? QStringLiteral("%1 %2").arg(base, stamp)
                                         : QStringLiteral("%1 %2 %3").arg(base, label, stamp);
    // The stem is captured by value because the returned function outlives this call.
    return [stem](int attempt) {
        return attempt == 0 ? stem + QStringLiteral(".md") : QStringLiteral("%1 %2.md").arg(stem).arg(attempt + 1);
    };
}

// A file name made of a document's name: no folder separators, not hidden.
QString fileSafe(QString name)
{
    // Slashes go before the leading dots: "../a" becomes "..-a" and then "-a". A name of dots
    // alone ends up as "Untitled".
    name.replace(u'/', u'-');
    name.replace(QChar(0), u'-');
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("Untitled") : name;
}

} // namespace

bool Report::allKept() const
{
    // An empty path marks a text that was kept nowhere. A report without texts counts as all kept.
    for (const Kept &kept : texts) {
        if (kept.path.isEmpty())
            return false;
    }
    return true;
}

QStringList Report::asidePaths() const
{
    QStringList paths;
    for (const Kept &kept : texts) {
        if (!kept.inFile && !kept.path.isEmpty())
            paths << kept.path;
    }
    return paths;
}

QString Report::describe(const QString &program) const
{
    QString lines;
    for (const Kept &kept : texts) {
        // The path is tested before inFile, as a text that was kept nowhere also has inFile false.
        if (kept.path.isEmpty() && !kept.reason.isEmpty())
            lines += QStringLiteral("%1: %2 could not be kept anywhere: %3\n").arg(program, quoted(kept.name), kept.reason);
        else if (kept.path.isEmpty())
            lines += QStringLiteral("%1: %2 could not be kept anywhere\n").arg(program, quoted(kept.name));
        else if (kept.inFile)
            lines += QStringLiteral("%1: %2 saved in %3\n").arg(program, quoted(kept.name), kept.path);
        else
            lines += QStringLiteral("%1: %2 kept in %3\n").arg(program, quoted(kept.name), kept.path);
    }
    return lines;
}

QStringList fallbackFolders(const QString &documentPath)
{
    QStringList folders;
    if (!documentPath.isEmpty())
        folders << Paths::deletingLastPathComponent(documentPath);
    folders << qEnvironmentVariable("HOME") << qEnvironmentVariable("XDG_RUNTIME_DIR") << QDir::tempPath();
    QStringList result;
    for (const QString &folder : std::as_const(folders)) {
        // Unset variables give empty strings and are dropped. A folder named twice keeps its
        // first, earlier place, as when the document lies directly in the home folder.
        if (!folder.isEmpty() && !result.contains(folder))
            result << folder;
    }
    return result;
}

std::expected<QString, QString> keepInFallback(const QByteArray &bytes, const QString &documentPath,
                                               const QString &name, const QString &label, const QDateTime &at)
{
    // The old extension goes because names() adds ".md": "Notes.txt" with the label "yours" starts
    // as "Notes yours".
    const QString base =
        fileSafe(documentPath.isEmpty() ? name : Paths::deletingPathExtension(Paths::lastPathComponent(documentPath)));
    QString reason = QStringLiteral("No folder could be written.");
    for (const QString &folder : fallbackFolders(documentPath)) {
        const std::expected<QString, Files::CreateFailure> created =
            Files::createFileBeneath(folder, {}, names(base, label, at), 100, bytes, 0600);
        if (!created) {
            // Each failure replaces the one before, so the caller hears about the last folder
            // tried; the first text remains only when there was no folder to try.
            reason = created.error().message;
            continue;
        }
        return *created;
    }
    return std::unexpected(reason);
}

std::expected<QString, QString> keepTitledAside(const QByteArray &bytes, const QString &documentPath,
                                                const QString &label, const QDateTime &at)
{
    // A failed keep() brings no reason along, so any error returned from here comes from the
    // fallback folders.
    if (const std::optional<QString> copy =
            TolmConflictCopies::keep(bytes, documentPath, label, at, TolmOutsideChanges::conflictCopiesFolder()))
        return *copy;
    return keepInFallback(bytes, documentPath, Paths::lastPathComponent(documentPath), label, at);
}

std::expected<QString, QString> keepUntitled(const QByteArray &bytes, const QString &name, const QString &existing,
                                             const QDateTime &at)
{
    // A copy made earlier is written again in place, so repeated keeping does not pile up files.
    // If it has vanished, a new one is created below.
    if (!existing.isEmpty() && QFileInfo(existing).isFile()) {
        const std::expected<void, QString> written = Files::writePrivateFile(existing, bytes);
        if (!written)
            return std::unexpected(written.error());
        return existing;
    }
    const std::optional<QString> support = VarneSupportDirectory::varneFolder();
    if (!support)
        return std::unexpected(QStringLiteral("The support folder cannot be made."));
    const std::expected<QString, Files::CreateFailure> created =
        Files::createFileBeneath(*support, {QStringLiteral("unsaved")}, names(fileSafe(name), {}, at), 100, bytes,
                                 0600);
    if (!created)
        return std::unexpected(created.error().message);
    return *created;
}

Kept keepAside(const Snapshot &snapshot, const QDateTime &at)
{
    Kept kept{snapshot.name, {}, false, {}};
    // Copies hold the text as UTF-8, whereas keep() writes fileContents() into the document's own
    // file.
    const QByteArray bytes = snapshot.document.text.toUtf8();
    std::expected<QString, QString> path = std::unexpected(QString());
    if (snapshot.filePath.isEmpty()) {
        path = keepUntitled(bytes, snapshot.name, snapshot.untitledCopy, at);
        // Only untitled texts need this second try here, since keepTitledAside() has its own. If
        // it fails too, its reason replaces the first.
        if (!path)
            path = keepInFallback(bytes, snapshot.filePath, snapshot.name, QString(), at);
    } else {
        path = keepTitledAside(bytes, snapshot.filePath, QStringLiteral("yours"), at);
    }
    if (path)
        kept.path = *path;
    else
        kept.reason = path.error();
    return kept;
}

Kept keep(const Snapshot &snapshot, const QDateTime &at)
{
    // Untitled and held documents go straight aside, and so does one whose file is gone, which is
    // not recreated at its old path.
    if (!snapshot.filePath.isEmpty() && !snapshot.held && QFileInfo::exists(snapshot.filePath)) {
        // Written only over what was last known of the file: another program's version is never
        // overwritten unasked.
        const std::expected<QByteArray, QString> disk = Files::readAll(snapshot.filePath);
        // A file that cannot be read, or whose bytes no longer match the digest in the snapshot,
        // falls through to keepAside(), as does a failed write.
        if (disk && TolmDocument::digest(QByteArrayView(*disk)) == snapshot.diskDigest) {
            const QString path = snapshot.filePath;
            const std::expected<void, QString> written =
                TolmDocumentObject::writeKeepingPrevious(path, snapshot.document.fileContents(), at);
            if (written)
                return {snapshot.name, path, true, {}};
        }
    }
    return keepAside(snapshot, at);
}

void Published::set(Snapshot snapshot)
{
    std::lock_guard lock(m_mutex);
    m_snapshot = std::move(snapshot);
}

Snapshot Published::get() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy made under the lock, so the caller can work on it at leisure while set()
    // stores a newer one.
    return m_snapshot;
}

std::shared_ptr<Published> publish()
{
    auto published = std::make_shared<Published>();
    std::lock_guard lock(publishedMutex);
    // Expired entries are cleared at each new publication, which keeps the list from growing with
    // every document ever opened.
    std::erase_if(publications(), [](const std::weak_ptr<Published> &each) { return each.expired(); });
    publications().push_back(published);
    return published;
}

Report keepAll(const QDateTime &at)
{
    std::vector<std::shared_ptr<Published>> live;
    {
        // The lock covers only the gathering, so publish() need not wait for the disk work below.
        // The strong pointers keep each holder alive until the report is done, even if its owner
        // lets go meanwhile.
        std::lock_guard lock(publishedMutex);
        for (const std::weak_ptr<Published> &each : publications()) {
            if (std::shared_ptr<Published> published = each.lock())
                live.push_back(std::move(published));
        }
    }
    Report report;
    for (const std::shared_ptr<Published> &published : live) {
        const Snapshot snapshot = published->get();
        // Unedited documents leave no entry, so an empty report means that nothing needed keeping.
        if (snapshot.edited)
            report.texts << keep(snapshot, at);
    }
    return report;
}

} // namespace TolmSessionEnd
