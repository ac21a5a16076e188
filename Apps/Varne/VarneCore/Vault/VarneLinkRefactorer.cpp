/*
 * Keeps wiki links pointing at a note after its title changes, and recognises renames made on
 * disk. rewriteLinks plans the new text of each file with rewrittenText, then writes the changed
 * ones and reports their old text and the files it could not handle. The download status check
 * keeps it from waiting on notes that are not local. RenameDetection separately matches vanished
 * note ids to new ones by file identity.
 */
#include "VarneCore/Vault/VarneLinkRefactorer.h"

#include "Platform/Files.h"
#include "Platform/Regex.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"
#include "VarneCore/Vault/VarneURL.h"

#include <algorithm>

namespace {
// Notes are read whole; a note larger than this is not one the program wrote.
constexpr qint64 maxNoteBytes = 64 * 1024 * 1024;

std::optional<QByteArray> readBytes(const QString &path)
{
    auto bytes = Files::readRegularFile(path, maxNoteBytes);
    if (!bytes)
        return std::nullopt;
    return *bytes;
}
} // namespace

namespace VarneLinkRefactorer {
// Returns the message to show, or nothing when the name is fine. The characters #, | and ] end the
// title part of a link in rewrittenText, so a title holding one could not be matched as a whole.
std::optional<QString> validationError(const QString &name)
{
    const QString trimmed = TextTrim::trimmed(name, TextTrim::TrimSet::whitespace);
    if (trimmed.isEmpty())
        return u"A note needs a name."_qs;
    for (const QChar c : trimmed) {
        if (QStringView(u"/\\:#|[]").contains(c))
            return u"Note names can't contain / \\ : # | [ or ]."_qs;
    }
    return std::nullopt;
}

// Matches the old title in any case and with spaces around it. The lookahead leaves what follows
// in place, so for Old to New, [[ old |alias]] becomes [[New|alias]], while [[Old Plans]] stays.
// Both titles are escaped, so regex or template signs in them count as plain text.
QString rewrittenText(const QString &text, const QString &oldTitle, const QString &newTitle)
{
    const auto pattern = Regex::compile(u"\\[\\[\\s*"_qs + Regex::escapedPattern(oldTitle) + u"\\s*(?=[\\]|#])"_qs,
                                        Regex::CaseInsensitive);
    if (!pattern)
        return text;
    return pattern->replacingMatches(text, u"[["_qs + Regex::escapedTemplate(newTitle));
}

std::expected<Outcome, TextFileError> rewriteLinks(const QString &oldTitle, const QString &newTitle,
                                                   const QStringList &paths, const Writer &write,
                                                   const Vault::DownloadStatusProvider &status)
{
    const Writer writer = write ? write : [](const QString &text, const QString &path) {
        return TextFileEncoding::writeKeepingEncoding(text, path);
    };
    // Every file is read before any is written; each is compared with its reading just before
    // it is replaced, so a save made meanwhile (even one the rewrite's own writes set off)
    // is kept.
    struct Planned {
        QString path;
        std::optional<QByteArray> bytes;
        QString before, after;
    };
    QList<Planned> planned;
    for (const QString &path : paths) {
        Planned plan{path, std::nullopt, {}, {}};
        if (Vault::isReadableWithoutWaiting(path, status)) {
            plan.bytes = readBytes(path);
            const auto decoded = plan.bytes ? TextFileEncoding::decode(*plan.bytes) : std::nullopt;
            if (decoded) {
                plan.before = decoded->text;
                plan.after = rewrittenText(decoded->text, oldTitle, newTitle);
            } else {
                // Bytes that do not decode are dropped, so the file is treated like one that could
                // not be read.
                plan.bytes.reset();
            }
        }
        planned.append(plan);
    }
    Outcome outcome;
    for (const Planned &plan : planned) {
        // A failed second read gives no value, which also differs from the planned bytes. A file
        // that changed meanwhile is reported only if it had links to rewrite.
        if (!plan.bytes || readBytes(plan.path) != plan.bytes) {
            if (!plan.bytes || plan.after != plan.before)
                outcome.unreachable.append(plan.path);
            continue;
        }
        if (plan.after == plan.before)
            continue;
        // The first failed write ends the loop with its error, and later files are left alone.
        if (auto written = writer(plan.after, plan.path); !written)
            return std::unexpected(written.error());
        // Holds the decoded text from before the rewrite, keyed by path, for files that were
        // written.
        outcome.previousContents.insert(plan.path, plan.before);
    }
    return outcome;
}

QStringList evictedNotes(const QStringList &paths, const Vault::DownloadStatusProvider &status)
{
    QStringList evicted;
    for (const QString &path : paths) {
        if (!Vault::isReadableWithoutWaiting(path, status))
            evicted.append(path);
    }
    return evicted;
}

// An empty list counts as arrived.
bool allArrived(const QStringList &paths, const Vault::DownloadStatusProvider &status)
{
    return evictedNotes(paths, status).isEmpty();
}
} // namespace VarneLinkRefactorer

namespace RenameDetection {
// Without a slash lastIndexOf gives -1, so the whole id is returned.
QString filename(const QString &id)
{
    return id.mid(id.lastIndexOf(u'/') + 1);
}

QString title(const QString &id)
{
    return VarneURL::title(id);
}

// Pairs an old id with a new one when the identity recorded for the old file equals the identity
// the new file has now. Ids without a known identity are left out.
QList<Rename> pair(const QStringList &vanished, const QStringList &appeared,
                   const QHash<QString, FileIdentity> &identities,
                   const std::function<std::optional<FileIdentity>(const QString &id)> &identityNow)
{
    if (vanished.isEmpty() || appeared.isEmpty())
        return {};
    QHash<FileIdentity, QStringList> byIdentity;
    for (const QString &id : appeared) {
        if (const auto identity = identityNow(id))
            byIdentity[*identity].append(id);
    }
    if (byIdentity.isEmpty())
        return {};
    QStringList oldIDs = vanished;
    // Sorting makes the outcome independent of input order when two old ids share an identity: the
    // lower one gets the pair.
    std::sort(oldIDs.begin(), oldIDs.end(),
              [](const QString &a, const QString &b) { return TextCompare::compareCodePoints(a, b) < 0; });
    QSet<QString> paired;
    QList<Rename> renames;
    for (const QString &oldID : oldIDs) {
        const auto recorded = identities.constFind(oldID);
        if (recorded == identities.constEnd())
            continue;
        const QStringList candidates = byIdentity.value(*recorded);
        // Two new files with one identity are ambiguous, so neither is paired, and a new id is
        // used at most once.
        if (candidates.size() != 1 || paired.contains(candidates.first()))
            continue;
        paired.insert(candidates.first());
        // The last value is true when the file name is unchanged, as for A/x.md to B/x.md, a move
        // between folders.
        renames.append({oldID, candidates.first(), filename(oldID) == filename(candidates.first())});
    }
    return renames;
}
} // namespace RenameDetection
