/*
 * Gives importers the steps that turn an outside folder into files below a destination.
 * prepareDestination has to run first, because it checks where the destination lies and which
 * links lead there before creating it. files then lists the source, and an entry is read through
 * readText or readBytes and written through create. readText builds on readBytes, and
 * copyUnchanged joins readBytes to create, so the checks on kind and size sit in one place. An
 * unreadable file comes back as an empty optional, while create keeps a write error apart from
 * running out of names.
 */
#include "VarneNotes/Vault/FolderImport.h"

#include "Platform/Files.h"
#include "Platform/Paths.h"
#include "VarneNotes/Vault/AttachmentImport.h"
#include "VarneNotes/Vault/VaultLimits.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

namespace FolderImport {

namespace {

// The path with links resolved as far as it exists, the rest appended as written.
QString resolvedAsFarAsExists(const QString &path)
{
    // realPath yields an empty string for what can't be resolved, so components move from the end
    // into the rest until the remainder resolves. With /home/a linked to /data and nothing below
    // it, "/home/a/new/sub" gives up "sub" and "new" and becomes "/data/new/sub".
    QString existing = Paths::standardized(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    QStringList rest;
    for (;;) {
        const QString real = Files::realPath(existing);
        if (!real.isEmpty()) {
            QString result = real;
            for (const QString &component : rest)
                result = Paths::appendingPathComponent(result, component);
            return result;
        }
        if (existing == u"/" || existing.isEmpty())
            return path;
        // Prepended because components come off from the end, yet must be put back in their
        // written order.
        rest.prepend(Paths::lastPathComponent(existing));
        existing = Paths::deletingLastPathComponent(existing);
    }
}

} // namespace

std::expected<void, QString> prepareDestination(const QString &source, const QString &destination)
{
    const QString sourceReal = Files::realPath(source);
    // Both sides are compared with their links resolved, so a destination that reaches the source
    // through a link is refused too. A source that doesn't resolve skips this test.
    if (!sourceReal.isEmpty() && Files::isInside(resolvedAsFarAsExists(destination), sourceReal))
        return std::unexpected(QStringLiteral("Cannot import %1 into %2: the destination lies inside the folder "
                                              "being imported")
                                   .arg(source, destination));
    // As a new note's folders: no folder link on the way may lead out of the folder holding it.
    const QString absolute =
        Paths::standardized(QDir::isAbsolutePath(destination) ? destination : QDir::current().absoluteFilePath(destination));
    QString walked;
    for (const QString &component : absolute.split(u'/', Qt::SkipEmptyParts)) {
        const QString parent = walked.isEmpty() ? u"/"_qs : walked;
        walked += u'/' + component;
        if (!QFileInfo(walked).isSymLink())
            continue;
        // The target is measured against the real folder holding the link: /vault/in may point to
        // /vault/old but not to /tmp. A dangling link resolves to nothing and is refused.
        const QString target = Files::realPath(walked);
        const QString parentReal = Files::realPath(parent);
        if (target.isEmpty() || parentReal.isEmpty() || !Files::isInside(target, parentReal))
            return std::unexpected(QStringLiteral("Cannot import into %1: %2 is a link that leads out of its folder")
                                       .arg(destination, walked));
    }
    // Must follow the walk, since mkpath goes through existing links and would create folders
    // wherever they lead. It also succeeds when the destination already exists.
    if (!QDir().mkpath(destination))
        return std::unexpected(QStringLiteral("Cannot create %1").arg(destination));
    return {};
}

QList<DirectoryWalk::Entry> files(const QString &source)
{
    DirectoryWalk::Options options;
    options.keep = [](const DirectoryWalk::Entry &entry) { return !entry.isFolder(); };
    return DirectoryWalk::list(source, options);
}

std::optional<QByteArray> readBytes(const DirectoryWalk::Entry &entry)
{
    // Decided by the entry's kind, so a link or FIFO is never handed to the reader.
    if (!entry.isRegularFile())
        return std::nullopt;
    auto bytes = Files::readRegularFile(entry.path, VaultLimits::maxFileBytes);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

std::optional<QString> readText(const DirectoryWalk::Entry &entry)
{
    const auto bytes = readBytes(entry);
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(*bytes);
    // Invalid bytes decode to replacement characters, so the whole file is turned down rather than
    // imported with altered text.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QStringList folderComponents(const QString &relativePath)
{
    QStringList components = relativePath.split(u'/', Qt::SkipEmptyParts);
    if (!components.isEmpty())
        components.removeLast();
    return components;
}

std::expected<std::optional<QString>, QString> create(const QString &destination, const QStringList &folders,
                                                      const QString &fileName, const QByteArray &bytes)
{
    // Taken names are passed over by a look first, so that a crowded folder costs no writes; the
    // creation itself still never replaces what appears meanwhile.
    const QString folder = destination + u'/' + folders.join(u'/');
    // Counts the taken names from the start. With "a.md" and "a 2.md" present it stops at 2, so
    // creation begins with "a 3.md" and has two fewer tries left.
    int first = 0;
    while (first < AttachmentImport::maxNameTries
           && AttachmentImport::entryExists(folder + u'/' + AttachmentImport::numberedName(fileName, first)))
        ++first;
    if (first == AttachmentImport::maxNameTries)
        return std::optional<QString>();
    auto created = Files::createFileBeneath(
        destination, folders, [&](int attempt) { return AttachmentImport::numberedName(fileName, first + attempt); },
        AttachmentImport::maxNameTries - first, bytes);
    if (created)
        return std::optional<QString>(*created);
    // Running out of names is an empty result, not an error, so a caller can skip this file and go
    // on.
    if (created.error().kind == Files::CreateFailure::exists)
        return std::optional<QString>();
    return std::unexpected(created.error().message);
}

bool copyUnchanged(const QString &destination, const QStringList &folders, const DirectoryWalk::Entry &entry)
{
    const std::optional<QByteArray> bytes = readBytes(entry);
    if (!bytes)
        return false;
    const auto copied = create(destination, folders, entry.name(), *bytes);
    // The first test rules out an error and the second an empty path; both end as false.
    return copied && *copied;
}

QString skippedSentence(qsizetype count)
{
    if (count == 0)
        return {};
    return u' ' + QString::number(count) + (count == 1 ? u" file"_qs : u" files"_qs) + u" could not be read."_qs;
}

} // namespace FolderImport
