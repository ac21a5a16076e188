#include "Tolm/Files/TolmUnfinishedWrites.h"

#include "Platform/Files.h"
#include "Platform/Paths.h"
#include "Platform/PrivateFolder.h"
#include "Tolm/Files/TolmConflictCopies.h"
#include "Tolm/Files/TolmSessionEnd.h"

#include <QCryptographicHash>
#include <QFile>

namespace {

const QString noteName = QStringLiteral("unfinished write");

QByteArray digest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

std::optional<PrivateFolder> documentFolder(const QString &documentPath, const QString &base, bool create)
{
    const QString path = TolmConflictCopies::folder(documentPath, base);
    if (!create && !QFile::exists(path))
        return std::nullopt;
    std::optional<PrivateFolder> root = PrivateFolder::open(base);
    if (!root)
        return std::nullopt;
    return root->folder(Paths::lastPathComponent(path));
}

// "size\ndigest\ncopy path": what the write was to leave, and where the old contents are.
QByteArray describe(const QByteArray &bytes, const QString &keptCopy)
{
    return QByteArray::number(bytes.size()) + '\n' + digest(bytes) + '\n' + keptCopy.toUtf8();
}

// The note's name in a folder of the writer's own (beside the file, home, …), where the notes of
// several documents may meet: the document folder's name under the support folder's copies.
QString looseNoteName(const QString &documentPath)
{
    return u'.' + noteName + u' ' + Paths::lastPathComponent(TolmConflictCopies::folder(documentPath, QString()));
}

// Where a note goes when the support folder cannot take it: the folder of the kept copy, then
// the folders a kept copy may go to (beside the file first).
QStringList looseNoteFolders(const QString &documentPath, const QString &keptCopy)
{
    QStringList folders;
    if (!keptCopy.isEmpty())
        folders << Paths::deletingLastPathComponent(keptCopy);
    for (const QString &folder : TolmSessionEnd::fallbackFolders(documentPath)) {
        if (!folders.contains(folder))
            folders << folder;
    }
    return folders;
}

} // namespace

namespace TolmUnfinishedWrites {

bool begin(const QString &documentPath, const QByteArray &bytes, const QString &keptCopy,
           const std::optional<QString> &base)
{
    const QByteArray note = describe(bytes, keptCopy);
    if (base) {
        if (const std::optional<PrivateFolder> folder = documentFolder(documentPath, *base, true)) {
            folder->remove(noteName);
            if (folder->create(noteName, note))
                return true;
        }
    }
    // The support folder is full or missing: the note goes where the copy went, or beside the
    // file, so the next open names the copy whichever folder was full.
    for (const QString &folder : looseNoteFolders(documentPath, keptCopy)) {
        if (Files::writePrivateFile(Paths::appendingPathComponent(folder, looseNoteName(documentPath)), note))
            return true;
    }
    return false;
}

void end(const QString &documentPath, const std::optional<QString> &base)
{
    if (base) {
        if (const std::optional<PrivateFolder> folder = documentFolder(documentPath, *base, false))
            folder->remove(noteName);
    }
    for (const QString &folder : looseNoteFolders(documentPath, QString()))
        QFile::remove(Paths::appendingPathComponent(folder, looseNoteName(documentPath)));
}

std::optional<QString> damagedFileCopy(const QString &documentPath, const QByteArray &current,
                                       const std::optional<QString> &base)
{
    const std::optional<PrivateFolder> folder =
        base ? documentFolder(documentPath, *base, false) : std::optional<PrivateFolder>();
    std::optional<QByteArray> note = folder ? folder->read(noteName) : std::nullopt;
    QString loose;
    if (!note) {
        for (const QString &each : looseNoteFolders(documentPath, QString())) {
            const QString path = Paths::appendingPathComponent(each, looseNoteName(documentPath));
            if (const std::expected<QByteArray, Files::ReadFailure> read = Files::readRegularFile(path, 64 * 1024)) {
                note = *read;
                loose = path;
                break;
            }
        }
    }
    if (!note)
        return std::nullopt;
    const auto removeNote = [&] {
        if (loose.isEmpty())
            folder->remove(noteName);
        else
            QFile::remove(loose);
    };
    const QList<QByteArray> fields = note->split('\n');
    const QString copy = fields.size() == 3 ? QString::fromUtf8(fields[2]) : QString();
    const bool finished = fields.size() == 3 && fields[0] == QByteArray::number(current.size())
                          && fields[1] == digest(current);
    QFile kept(copy);
    const bool untouched = !copy.isEmpty() && kept.open(QIODevice::ReadOnly) && kept.readAll() == current;
    if (finished || untouched || copy.isEmpty()) {
        removeNote();
        return std::nullopt;
    }
    return copy;
}

}
