/*
 * Stores set-aside versions of a document as dated files and lists them newest first. The folder
 * itself is the whole record: names and modification times are read afresh on each call, and an
 * empty marker file beside a copy protects it. `keep` compares with what is there, writes, then
 * prunes; `keepNamed` adds the marker that pruning respects. All ordering goes through
 * `newerFirst`, on which both the pruning and the search for an equal copy depend.
 */
#include "Tolm/Files/TolmConflictCopies.h"

#include "Platform/Paths.h"
#include "Platform/PrivateFolder.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <algorithm>
#include <chrono>

namespace {

// Its length, 17, also tells `describe` where the stamp ends. The fields run from year to second
// with fixed widths, so comparing stamps as text compares them in time.
const QString stampPattern = QStringLiteral("yyyy-MM-dd HHmmss");

struct Copy
{
    QString name;
    qint64 modifiedNs = 0;
    QString stamp;
    qint64 counter = 1;
};

// "stamp label.md" or "stamp n label.md"; anything else sorts by name alone.
Copy describe(const PrivateFolder::Entry &entry)
{
    Copy copy{entry.name, entry.modifiedNs, {}, 1};
    const qsizetype stampLength = stampPattern.size();
    // Only the space at position 17 is checked, not that a date stands before it.
    if (entry.name.size() > stampLength && entry.name[stampLength] == u' ') {
        copy.stamp = entry.name.left(stampLength);
        const QString rest = entry.name.mid(stampLength + 1);
        const qsizetype space = rest.indexOf(u' ');
        bool numeric = false;
        // For "2 theirs.md" the first space is at 1 and "2" is read as the counter. "theirs.md"
        // has no space, so the counter stays 1, as it does for numbers below 2, which `keep` does
        // not write.
        const qint64 n = space > 0 ? rest.left(space).toLongLong(&numeric) : 0;
        if (numeric && n >= 2)
            copy.counter = n;
    }
    return copy;
}

bool newerFirst(const Copy &a, const Copy &b)
{
    if (a.modifiedNs != b.modifiedNs)
        return a.modifiedNs > b.modifiedNs;
    if (a.stamp != b.stamp)
        return a.stamp > b.stamp;
    if (a.counter != b.counter)
        return a.counter > b.counter;
    // Names within a folder differ, so this last step leaves no ties and the order is the same on
    // each listing.
    return a.name > b.name;
}

QList<Copy> sortedCopies(const PrivateFolder &folder)
{
    QList<Copy> copies;
    for (const PrivateFolder::Entry &entry : folder.files()) {
        // Also leaves out the markers, whose extension is "named".
        if (Paths::pathExtension(entry.name) == QLatin1String("md"))
            copies.append(describe(entry));
    }
    std::sort(copies.begin(), copies.end(), newerFirst);
    return copies;
}

std::optional<PrivateFolder> documentFolder(const QString &documentPath, const QString &base)
{
    std::optional<PrivateFolder> root = PrivateFolder::open(base);
    if (!root)
        return std::nullopt;
    return root->folder(Paths::lastPathComponent(TolmConflictCopies::folder(documentPath, base)));
}

// Appended to the full name, so the marker of "x.md" is "x.md.named".
const QString namedSuffix = QStringLiteral(".named");

void prune(const PrivateFolder &folder)
{
    qsizetype unnamed = 0;
    for (const Copy &copy : sortedCopies(folder)) {
        if (folder.contains(copy.name + namedSuffix))
            continue; // a notice named it: the writer's to remove
        // The list runs newest first, so the count passes the limit at the oldest: of 25 unmarked
        // copies, the 21st to 25th are removed.
        if (++unnamed > TolmConflictCopies::maximumCopies)
            folder.remove(copy.name);
    }
    // Markers of copies the writer removed.
    for (const PrivateFolder::Entry &entry : folder.files()) {
        // A marker left behind would protect a later copy that happened to receive the same name.
        if (entry.name.endsWith(namedSuffix) && !folder.contains(entry.name.chopped(namedSuffix.size())))
            folder.remove(entry.name);
    }
}

qint64 nowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

namespace TolmConflictCopies {

QString folder(const QString &documentPath, const QString &base)
{
    // Made absolute and standardized before hashing, so a relative and an absolute spelling of one
    // path lead to the same folder.
    const QString standardized = Paths::standardized(QFileInfo(documentPath).absoluteFilePath());
    const QByteArray digest = QCryptographicHash::hash(standardized.toUtf8(), QCryptographicHash::Sha256).left(10);
    return Paths::appendingPathComponent(base, QString::fromLatin1(digest.toHex()));
}

void keepNamed(const QString &copyPath, const std::optional<QString> &base)
{
    const QString documentFolder = Paths::deletingLastPathComponent(copyPath);
    // The copy must lie exactly two levels down, base then document folder; otherwise no marker is
    // written.
    if (!base || Paths::standardized(Paths::deletingLastPathComponent(documentFolder)) != Paths::standardized(*base)
        || !QFileInfo(documentFolder).isDir())
        return;
    const std::optional<PrivateFolder> folder = PrivateFolder::open(documentFolder);
    const QString name = Paths::lastPathComponent(copyPath);
    // The marker's presence is all that counts, so it is empty, and naming a copy twice changes
    // nothing.
    if (folder && folder->contains(name) && !folder->contains(name + namedSuffix))
        folder->create(name + namedSuffix, {});
}

std::optional<QString> keep(const QByteArray &data, const QString &documentPath, const QString &label,
                            const QDateTime &at, const std::optional<QString> &base)
{
    if (!base)
        return std::nullopt;
    const std::optional<PrivateFolder> folder = documentFolder(documentPath, *base);
    if (!folder)
        return std::nullopt;
    const QList<Copy> existing = sortedCopies(*folder);
    // The newest copy of this label holding the same bytes already keeps them.
    const auto sameLabel = std::find_if(existing.cbegin(), existing.cend(), [&label](const Copy &copy) {
        // The space before the label matters: "theirs" matches both "… theirs.md" and "… 2
        // theirs.md", but not a word merely ending in it.
        return copy.name.endsWith(u' ' + label + QStringLiteral(".md"));
    });
    // Only the newest copy of the label is compared. Keeping A, B and then A again therefore
    // writes three files and preserves the order of events.
    if (sameLabel != existing.cend() && folder->read(sameLabel->name) == data)
        return folder->pathOf(sameLabel->name);
    // Strictly later than every copy so far, so copies made within one clock tick keep their order.
    qint64 stampNs = nowNs();
    // If the newest copy has time 1000 and the clock also says 1000, or has been set back, the new
    // one gets 1001.
    if (!existing.isEmpty())
        stampNs = std::max(stampNs, existing.constFirst().modifiedNs + 1);
    const QString stamp = at.toLocalTime().toString(stampPattern);
    for (qint64 n = 1; n < 100000; ++n) {
        const QString name = n == 1 ? stamp + u' ' + label + QStringLiteral(".md")
                                    : stamp + u' ' + QString::number(n) + u' ' + label + QStringLiteral(".md");
        if (folder->contains(name))
            continue;
        if (!folder->create(name, data, stampNs)) {
            // Tells a name taken since the test above, which moves on to the next number, from a
            // real failure, which ends the search.
            if (folder->contains(name))
                continue; // taken meanwhile
            return std::nullopt;
        }
        // Done after the write; the new copy carries the latest time and so sorts first, clear of
        // the limit.
        prune(*folder);
        return folder->pathOf(name);
    }
    return std::nullopt;
}

QStringList copies(const QString &documentPath, const std::optional<QString> &base)
{
    QStringList result;
    if (!base)
        return result;
    const QString path = folder(documentPath, *base);
    // A document for which nothing was kept may have no folder; that is an empty list, not an
    // error.
    if (!QFileInfo(path).isDir())
        return result;
    const std::optional<PrivateFolder> opened = PrivateFolder::open(path);
    if (!opened)
        return result;
    // Marked copies are included, so the list can be longer than the pruning limit.
    for (const Copy &copy : sortedCopies(*opened))
        result.append(opened->pathOf(copy.name));
    return result;
}

}
