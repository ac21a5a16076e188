/*
 * Finds free names for files stored as attachments, and finds the file that an attachment
 * reference means. For storing, destination() tries the names of numberedName() one after another
 * and returns a path without creating anything there. For reading, candidates() builds the
 * possible paths in order and resolve() picks the first that passes its checks on disk. The
 * functions keep no state between calls.
 */
#include "VarneNotes/Vault/AttachmentImport.h"

#include "Platform/DateFormat.h"
#include "Platform/Files.h"
#include "Platform/Paths.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"
#include "VarneCore/Editing/MarkdownFileLink.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace AttachmentImport {

bool entryExists(const QString &path)
{
    struct stat info;
    // lstat looks at a final link itself. stat would follow it and fail on a dangling one, and the
    // taken name would look free.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

std::optional<QString> destination(const QString &filename, const QString &folder,
                                   const std::function<bool(const QString &)> &exists)
{
    // Folders in the given name are dropped: "a/b/photo.png" is stored as "photo.png", so the name
    // cannot lead out of the folder.
    const QString file = Paths::lastPathComponent(filename);
    if (file.isEmpty() || file == u"." || file == u".." || file == u"/")
        return std::nullopt;
    for (int attempt = 0; attempt < maxNameTries; ++attempt) {
        const QString path = Paths::appendingPathComponent(folder, numberedName(file, attempt));
        if (!exists(path))
            return path;
    }
    return std::nullopt;
}

QString numberedName(const QString &fileName, int attempt)
{
    if (attempt == 0)
        return fileName;
    const QString extension = Paths::pathExtension(fileName);
    // The first try is 0 and has no number, so try 1 gives "photo 2.png", and the last try of
    // destination(), 9999, gives "photo 10000.png".
    QString candidate = Paths::deletingPathExtension(fileName) + u' ' + QString::number(attempt + 1);
    if (!extension.isEmpty())
        candidate += u'.' + extension;
    return candidate;
}

QString name(const QString &prefix, const QDateTime &moment, const QString &extension, const QString &timeZone)
{
    DateFormat::Options options;
    options.timeZone = timeZone.isEmpty() ? DateFormat::currentTimeZone() : timeZone;
    const auto format = DateFormat::make(u"yyyy-MM-dd 'at' HH.mm.ss", options);
    // The formatter takes seconds, hence the division of the milliseconds.
    const QString stamp = format ? format->format(double(moment.toMSecsSinceEpoch()) / 1000) : QString();
    return prefix + u' ' + stamp + u'.' + extension;
}

QString markdown(const QString &folderName, const QString &filename, const std::optional<QString> &label)
{
    // "/files/ " becomes "files". An empty result means the vault root, and the link is then the
    // bare file name.
    const QString folder = trimmedOfCharacters(folderName, u"/ ").toString();
    const QString path = folder.isEmpty() ? filename : folder + u'/' + filename;
    return MarkdownFileLink::markdown(path, label.value_or(Paths::deletingPathExtension(filename)));
}

} // namespace AttachmentImport

namespace AttachmentPath {

QStringList candidates(const QString &reference, const QString &vaultRoot, const std::optional<QString> &noteFolder,
                       const QString &attachmentsFolder)
{
    const QString trimmedReference = trimmed(reference, TrimSet::whitespace);
    if (trimmedReference.isEmpty())
        return {};
    const QUrl url(trimmedReference, QUrl::StrictMode);
    const QString scheme = TextCompare::lowercased(url.scheme());
    if (url.isValid() && (scheme == u"http" || scheme == u"https" || scheme == u"data"))
        return {};
    // A reference that cannot be percent-decoded is used as written.
    const QString path = Files::percentDecodedStrict(trimmedReference).value_or(trimmedReference);

    QStringList built{vaultRoot + u'/' + path};
    const QString attachments = trimmedOfCharacters(attachmentsFolder, u"/ ").toString();
    if (!attachments.isEmpty())
        built.append(vaultRoot + u'/' + attachments + u'/' + path);
    if (noteFolder)
        built.append(*noteFolder + u'/' + path);

    // Duplicates by their standardized paths, and places outside the vault, are left out.
    const QString root = Paths::standardized(vaultRoot);
    QStringList result;
    QStringList seen;
    // With root "/v", attachments folder "files", note folder "/v" and reference "x.png", the list
    // is "/v/x.png", "/v/files/x.png", "/v/x.png", and the third is dropped. Paths are compared in
    // standardized form but returned as built.
    for (const QString &candidate : built) {
        const QString standard = Paths::standardized(candidate);
        if (seen.contains(standard) || !Files::isInside(standard, root) || standard == root)
            continue;
        seen.append(standard);
        result.append(candidate);
    }
    return result;
}

std::optional<QString> resolve(const QString &reference, const QString &vaultRoot,
                               const std::optional<QString> &noteFolder, const QString &attachmentsFolder,
                               const std::function<bool(const QString &)> &exists)
{
    // The root is resolved too, because the vault may itself lie behind a link; real candidate
    // paths would then never be inside the unresolved root.
    const QString rootReal = Files::realPath(vaultRoot);
    if (rootReal.isEmpty())
        return std::nullopt;
    for (const QString &candidate : candidates(reference, vaultRoot, noteFolder, attachmentsFolder)) {
        const QString real = Files::realPath(candidate);
        // An empty real path means the candidate cannot be resolved, for instance because it is
        // missing. The caller's test gets the path as built, not the resolved one.
        if (real.isEmpty() || !Files::isInside(real, rootReal) || !QFileInfo(real).isFile() || !exists(candidate))
            continue;
        return candidate;
    }
    return std::nullopt;
}

} // namespace AttachmentPath
