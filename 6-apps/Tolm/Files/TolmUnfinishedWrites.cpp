#include "Tolm/Files/TolmUnfinishedWrites.h"

#include "Platform/Paths.h"
#include "Platform/PrivateFolder.h"
#include "Tolm/Files/TolmConflictCopies.h"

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

} // namespace

namespace TolmUnfinishedWrites {

bool begin(const QString &documentPath, const QByteArray &bytes, const QString &keptCopy,
           const std::optional<QString> &base)
{
    if (!base)
        return false;
    const std::optional<PrivateFolder> folder = documentFolder(documentPath, *base, true);
    if (!folder)
        return false;
    folder->remove(noteName);
    return folder->create(noteName, describe(bytes, keptCopy));
}

void end(const QString &documentPath, const std::optional<QString> &base)
{
    if (!base)
        return;
    if (const std::optional<PrivateFolder> folder = documentFolder(documentPath, *base, false))
        folder->remove(noteName);
}

std::optional<QString> damagedFileCopy(const QString &documentPath, const QByteArray &current,
                                       const std::optional<QString> &base)
{
    if (!base)
        return std::nullopt;
    const std::optional<PrivateFolder> folder = documentFolder(documentPath, *base, false);
    if (!folder)
        return std::nullopt;
    const std::optional<QByteArray> note = folder->read(noteName);
    if (!note)
        return std::nullopt;
    const QList<QByteArray> fields = note->split('\n');
    const QString copy = fields.size() == 3 ? QString::fromUtf8(fields[2]) : QString();
    const bool finished = fields.size() == 3 && fields[0] == QByteArray::number(current.size())
                          && fields[1] == digest(current);
    QFile kept(copy);
    const bool untouched = !copy.isEmpty() && kept.open(QIODevice::ReadOnly) && kept.readAll() == current;
    if (finished || untouched || copy.isEmpty()) {
        folder->remove(noteName);
        return std::nullopt;
    }
    return copy;
}

}
