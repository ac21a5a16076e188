#include "VarneNotes/Vault/FileIdentity.h"

#include <QFile>
#include <QHashFunctions>

#include <fcntl.h>
#include <sys/stat.h>

std::optional<FileIdentity> FileIdentity::of(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::lstat(name.constData(), &info) != 0)
        return std::nullopt;
    FileIdentity identity;
    identity.volume = qint64(info.st_dev);
    // The handle names the file to the kernel for as long as it exists; on file systems that
    // give none the inode number stands in.
    alignas(file_handle) char buffer[sizeof(file_handle) + MAX_HANDLE_SZ];
    auto *handle = reinterpret_cast<file_handle *>(buffer);
    handle->handle_bytes = MAX_HANDLE_SZ;
    int mountId = 0;
    if (::name_to_handle_at(AT_FDCWD, name.constData(), handle, &mountId, 0) == 0) {
        identity.file = u'h' + QString::number(handle->handle_type, 16) + u':'
                        + QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(handle->f_handle),
                                                         int(handle->handle_bytes))
                                                  .toHex());
    } else {
        identity.file = u'i' + QString::number(quint64(info.st_ino));
    }
    return identity;
}

size_t qHash(const FileIdentity &identity, size_t seed)
{
    return qHashMulti(seed, identity.volume, identity.file);
}
