#include "Platform/Files.h"

#include "Platform/DirectoryWalk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
QString errnoMessage(const QString &what, const QString &path, int error)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error)));
}

const QString alreadyExistsMarker = QStringLiteral("already exists");

}

namespace Files {
Environment &environment()
{
    static Environment e{
        [](const QByteArray &path, int flags) { return ::open(path.constData(), flags); },
        [](const QByteArray &folder) { return ::access(folder.constData(), W_OK) == 0; },
        [](int fd, const char *data, size_t size) { return ::write(fd, data, size); },
        [](int fd, off_t length) { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0 ? 0 : errno; },
    };
    return e;
}

std::expected<QByteArray, QString> readAll(const QString &path, qint64 maxBytes)
{
    const int fd = environment().open(QFile::encodeName(path), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(errnoMessage(QStringLiteral("Cannot read"), path, errno));
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::unexpected(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    }
    if (maxBytes >= 0) {
        // Read one byte past the cap rather than trust the size (pipes and /proc report 0).
        QByteArray bytes = file.read(maxBytes + 1);
        if (bytes.size() > maxBytes)
            return std::unexpected(QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxBytes));
        if (file.error() != QFileDevice::NoError)
            return std::unexpected(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
        return bytes;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return bytes;
}

std::expected<void, QString> renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    auto failed = [&](int error) -> std::expected<void, QString> {
        if (error == EEXIST || error == ENOTEMPTY)
            return std::unexpected(QStringLiteral("Cannot rename %1: %2 %3").arg(from, to, alreadyExistsMarker));
        return std::unexpected(errnoMessage(QStringLiteral("Cannot rename"), from, error));
    };

    if (::syscall(SYS_renameat2, AT_FDCWD, source.constData(), AT_FDCWD, target.constData(),
                  RENAME_NOREPLACE) == 0)
        return {};
    const int error = errno;
    if (error != EINVAL && error != ENOSYS)
        return failed(error);

    // The file system cannot rename without replacing. A hard link cannot replace either;
    // folders and file systems without links have no atomic way left.
    struct stat info;
    if (::lstat(source.constData(), &info) != 0)
        return failed(errno);
    if (!S_ISDIR(info.st_mode) && ::link(source.constData(), target.constData()) == 0) {
        if (::unlink(source.constData()) != 0) {
            const int unlinkError = errno;
            ::unlink(target.constData());
            return failed(unlinkError);
        }
        return {};
    }
    if (!S_ISDIR(info.st_mode) && errno != EPERM && errno != EOPNOTSUPP)
        return failed(errno);
    struct stat existing;
    if (::lstat(target.constData(), &existing) == 0)
        return failed(EEXIST);
    if (::rename(source.constData(), target.constData()) != 0)
        return failed(errno);
    return {};
}

bool writeFully(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = environment().write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

bool isAlreadyExistsError(const QString &message)
{
    return message.endsWith(alreadyExistsMarker);
}

std::expected<void, QString> makePrivateFolderExclusive(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0) {
        const int error = errno;
        if (error == EEXIST)
            return std::unexpected(QStringLiteral("Cannot create %1: it %2").arg(path, alreadyExistsMarker));
        return std::unexpected(errnoMessage(QStringLiteral("Cannot create"), path, error));
    }
    // mkdir's mode passes through the umask; make it exactly 0700.
    if (::chmod(name.constData(), 0700) != 0)
        return std::unexpected(errnoMessage(QStringLiteral("Cannot restrict"), path, errno));
    return {};
}

namespace {
// Creates `path` and its missing parents with mode 0700; existing folders are left as they are.
std::expected<void, QString> makeMissingFolders(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::stat(name.constData(), &info) == 0) {
        if (!S_ISDIR(info.st_mode))
            return std::unexpected(QStringLiteral("Cannot create %1: a file is in the way").arg(path));
        return {};
    }
    const QString parent = QFileInfo(path).path();
    if (parent != path) {
        if (auto made = makeMissingFolders(parent); !made)
            return made;
    }
    if (auto made = Files::makePrivateFolderExclusive(path); !made) {
        // Someone else made it meanwhile: fine as long as it is a folder.
        if (::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            return {};
        return made;
    }
    return {};
}
}

std::expected<void, QString> makePrivateFolder(const QString &path)
{
    if (path.isEmpty())
        return std::unexpected(QStringLiteral("Cannot create a folder with an empty path"));
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    const QByteArray name = QFile::encodeName(clean);
    struct stat info;
    if (::stat(name.constData(), &info) != 0)
        return makeMissingFolders(clean);
    if (!S_ISDIR(info.st_mode))
        return std::unexpected(QStringLiteral("Cannot create %1: a file is in the way").arg(path));
    if ((info.st_mode & 07777) != 0700 && info.st_uid == ::geteuid() && ::chmod(name.constData(), 0700) != 0)
        return std::unexpected(errnoMessage(QStringLiteral("Cannot restrict"), path, errno));
    return {};
}

std::optional<QString> percentDecodedStrict(QStringView text)
{
    auto hexValue = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    };

    // Text outside escapes is taken as is; only the escaped bytes need decoding and checking.
    QString out;
    out.reserve(text.size());
    QByteArray bytes;
    auto flushBytes = [&]() -> bool {
        if (bytes.isEmpty())
            return true;
        // Strict UTF-8: shortest form only, no surrogates, nothing past U+10FFFF.
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
        const qsizetype n = bytes.size();
        qsizetype i = 0;
        while (i < n) {
            const unsigned char b = p[i];
            char32_t cp;
            int extra;
            char32_t minimum;
            if (b < 0x80) {
                cp = b;
                extra = 0;
                minimum = 0;
            } else if ((b & 0xE0) == 0xC0) {
                cp = b & 0x1F;
                extra = 1;
                minimum = 0x80;
            } else if ((b & 0xF0) == 0xE0) {
                cp = b & 0x0F;
                extra = 2;
                minimum = 0x800;
            } else if ((b & 0xF8) == 0xF0) {
                cp = b & 0x07;
                extra = 3;
                minimum = 0x10000;
            } else {
                return false;
            }
            if (i + extra >= n && extra > 0)
                return false;
            for (int k = 1; k <= extra; ++k) {
                const unsigned char c = p[i + k];
                if ((c & 0xC0) != 0x80)
                    return false;
                cp = (cp << 6) | (c & 0x3F);
            }
            if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                return false;
            out.append(QString::fromUcs4(&cp, 1));
            i += extra + 1;
        }
        bytes.clear();
        return true;
    };

    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'%') {
            if (i + 2 >= text.size())
                return std::nullopt;
            const int high = hexValue(text[i + 1].unicode());
            const int low = hexValue(text[i + 2].unicode());
            if (high < 0 || low < 0)
                return std::nullopt;
            bytes.append(char(high * 16 + low));
            i += 2;
            continue;
        }
        if (!flushBytes())
            return std::nullopt;
        // An unpaired surrogate is not text either.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return std::nullopt;
            out.append(text[i]);
            out.append(text[i + 1]);
            ++i;
            continue;
        }
        if (QChar::isLowSurrogate(c))
            return std::nullopt;
        out.append(QChar(c));
    }
    if (!flushBytes())
        return std::nullopt;
    return out;
}

} // namespace Files

namespace {
// Closes a descriptor at the end of a scope.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int f = -1) : fd(f) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() { reset(); }
    void reset(int f = -1)
    {
        if (fd >= 0)
            ::close(fd);
        fd = f;
    }
    bool ok() const { return fd >= 0; }
};

// A new temporary file beside `name` in the folder, opened for writing; its name in `tempName`.
int openTemporary(int dirfd, const QByteArray &name, QByteArray &tempName, mode_t mode)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = "." + name.left(100) + "." + QByteArray::number(QRandomGenerator::global()->generate64(), 36)
                   + ".tmp";
        const int fd = ::openat(dirfd, tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // Held until it is closed, so a later look for what a crashed save left knows it is live.
        if (fd >= 0)
            ::flock(fd, LOCK_EX | LOCK_NB);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Writes the bytes into a new temporary file of the folder, synced; answers its name.
std::expected<QByteArray, int> writeTemporary(int dirfd, const QByteArray &name, const QByteArray &bytes,
                                              std::optional<mode_t> mode)
{
    QByteArray tempName;
    // A file given a mode is no one else's to read while it fills.
    Descriptor fd(openTemporary(dirfd, name, tempName, mode ? 0600 : 0666));
    if (!fd.ok())
        return std::unexpected(errno);
    if ((mode && ::fchmod(fd.fd, *mode) != 0) || !Files::writeFully(fd.fd, bytes) || ::fsync(fd.fd) != 0) {
        const int error = errno;
        ::unlinkat(dirfd, tempName.constData(), 0);
        return std::unexpected(error);
    }
    return tempName;
}

using Files::isInside;
using Files::realPath;
} // namespace

namespace Files {
std::expected<QByteArray, ReadFailure> readRegularFile(const QString &path, qint64 maxBytes)
{
    const QByteArray name = QFile::encodeName(path);
    auto failure = [&](ReadFailure::Kind kind, const QString &why) {
        return std::unexpected(ReadFailure{kind, QStringLiteral("Cannot read %1: %2").arg(path, why)});
    };
    auto notRegular = [&] { return failure(ReadFailure::notRegularFile, QStringLiteral("not a regular file")); };
    struct stat info;
    // Looked at before opening, so a device is never opened at all.
    if (::lstat(name.constData(), &info) != 0)
        return failure(ReadFailure::unreadable, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(info.st_mode))
        return notRegular();
    Descriptor fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!fd.ok()) {
        if (errno == ELOOP)
            return notRegular();
        return failure(ReadFailure::unreadable, QString::fromLocal8Bit(std::strerror(errno)));
    }
    // The entry may have been swapped since lstat; what was opened is what counts.
    if (::fstat(fd.fd, &info) != 0)
        return failure(ReadFailure::unreadable, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(info.st_mode))
        return notRegular();
    auto tooLarge = [&] {
        return failure(ReadFailure::tooLarge, QStringLiteral("larger than %1 bytes").arg(maxBytes));
    };
    if (info.st_size > maxBytes)
        return tooLarge();
    QByteArray bytes;
    bytes.resize(qsizetype(info.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > maxBytes)
                return tooLarge();
            bytes.resize(std::min<qint64>(maxBytes + 1, bytes.size() * 2 + 4096));
        }
        const ssize_t n = ::read(fd.fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failure(ReadFailure::unreadable, QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (n == 0)
            break;
        filled += n;
    }
    if (filled > maxBytes)
        return tooLarge();
    bytes.resize(filled);
    return bytes;
}

std::expected<void, QString> writeAtomicallyNoFollow(const QString &path, const QByteArray &bytes)
{
    const QString folder = QFileInfo(path).path();
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    auto failed = [&](const QString &why) {
        return std::unexpected(QStringLiteral("Cannot write %1: %2").arg(path, why));
    };
    Descriptor dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.ok()) {
        if (errno == ELOOP)
            return failed(QStringLiteral("its folder is a symbolic link"));
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat info;
    std::optional<mode_t> mode;
    if (::fstatat(dir.fd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(info.st_mode))
            return failed(QStringLiteral("it is a symbolic link"));
        if (!S_ISREG(info.st_mode))
            return failed(QStringLiteral("not a regular file"));
        mode = info.st_mode & 07777;
    }
    auto temp = writeTemporary(dir.fd, name, bytes, mode);
    if (!temp)
        return failed(QString::fromLocal8Bit(std::strerror(temp.error())));
    // rename replaces whatever entry is there by then, a link included, and never follows it.
    if (::renameat(dir.fd, temp->constData(), dir.fd, name.constData()) != 0) {
        const int error = errno;
        ::unlinkat(dir.fd, temp->constData(), 0);
        return failed(QString::fromLocal8Bit(std::strerror(error)));
    }
    return {};
}

QString realPath(const QString &path)
{
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), resolved))
        return {};
    return QFile::decodeName(resolved);
}

bool isInside(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder == u"/" ? folder : folder + u'/');
}

std::optional<QDateTime> modificationDate(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return DirectoryWalk::modificationDate(info);
}

std::expected<void, QString> makeFolderNoFollow(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0777) != 0 && errno != EEXIST)
        return std::unexpected(errnoMessage(QStringLiteral("Cannot create"), path, errno));
    struct stat info;
    if (::lstat(name.constData(), &info) != 0)
        return std::unexpected(errnoMessage(QStringLiteral("Cannot create"), path, errno));
    if (S_ISLNK(info.st_mode))
        return std::unexpected(QStringLiteral("Cannot use %1: it is a symbolic link").arg(path));
    if (!S_ISDIR(info.st_mode))
        return std::unexpected(QStringLiteral("Cannot create %1: a file is in the way").arg(path));
    return {};
}

std::expected<QString, CreateFailure> createFileBeneath(const QString &root, const QStringList &components,
                                                        const std::function<QString(int)> &nameForAttempt,
                                                        int attempts, const QByteArray &bytes,
                                                        std::optional<mode_t> mode)
{
    auto failure = [](CreateFailure::Kind kind, const QString &message) {
        return std::unexpected(CreateFailure{kind, message});
    };
    auto badComponent = [](const QString &c) {
        return c.isEmpty() || c == u"." || c == u".." || c.contains(u'/') || c.contains(QChar(0));
    };
    const QString rootReal = realPath(root);
    if (rootReal.isEmpty())
        return failure(CreateFailure::failed, errnoMessage(QStringLiteral("Cannot open"), root, errno));
    Descriptor dir(::open(QFile::encodeName(rootReal).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok())
        return failure(CreateFailure::failed, errnoMessage(QStringLiteral("Cannot open"), root, errno));
    // Every name is checked before the first folder is made, so a refusal leaves nothing behind.
    {
        QString checked = root;
        for (const QString &component : components) {
            checked = checked + u'/' + component;
            if (badComponent(component))
                return failure(CreateFailure::outside,
                               QStringLiteral("%1 does not name a folder inside %2").arg(checked, root));
        }
        if (attempts > 0 && badComponent(nameForAttempt(0)))
            return failure(CreateFailure::outside, QStringLiteral("%1 does not name a file inside %2")
                                                       .arg(checked + u'/' + nameForAttempt(0), root));
    }
    QString current = rootReal;
    QString shown = root;
    for (const QString &component : components) {
        shown = shown + u'/' + component;
        const QByteArray name = QFile::encodeName(component);
        if (::mkdirat(dir.fd, name.constData(), 0777) != 0 && errno != EEXIST)
            return failure(CreateFailure::failed, errnoMessage(QStringLiteral("Cannot create"), shown, errno));
        int next = ::openat(dir.fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info;
        if (next < 0 && (errno == ELOOP || errno == ENOTDIR)
            && ::fstatat(dir.fd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
            // A link: followed only while it stays inside the root.
            const QString resolved = realPath(current + u'/' + component);
            if (resolved.isEmpty())
                return failure(CreateFailure::failed, errnoMessage(QStringLiteral("Cannot open"), shown, errno));
            if (!isInside(resolved, rootReal))
                return failure(CreateFailure::outside, QStringLiteral("%1 leads outside %2").arg(shown, root));
            next = ::open(QFile::encodeName(resolved).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            current = resolved;
        } else {
            current = current + u'/' + component;
        }
        if (next < 0)
            return failure(CreateFailure::failed, errnoMessage(QStringLiteral("Cannot open"), shown, errno));
        dir.reset(next);
    }
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const QString fileName = nameForAttempt(attempt);
        const QString target = shown + u'/' + fileName;
        if (badComponent(fileName))
            return failure(CreateFailure::outside, QStringLiteral("%1 does not name a file inside %2").arg(target, root));
        const QByteArray name = QFile::encodeName(fileName);
        auto temp = writeTemporary(dir.fd, name, bytes, mode);
        if (!temp)
            return failure(CreateFailure::failed, errnoMessage(QStringLiteral("Cannot write"), target, temp.error()));
        int error = 0;
        if (::syscall(SYS_renameat2, dir.fd, temp->constData(), dir.fd, name.constData(), RENAME_NOREPLACE) != 0) {
            error = errno;
            if (error == EINVAL || error == ENOSYS) {
                // No RENAME_NOREPLACE on this file system: a hard link never replaces either.
                error = ::linkat(dir.fd, temp->constData(), dir.fd, name.constData(), 0) == 0 ? 0 : errno;
            }
        }
        ::unlinkat(dir.fd, temp->constData(), 0);
        if (error == 0)
            return target;
        if (error != EEXIST)
            return failure(CreateFailure::failed, errnoMessage(QStringLiteral("Cannot write"), target, error));
    }
    return failure(CreateFailure::exists, QStringLiteral("Cannot create a file in %1: the name is taken").arg(shown));
}
}

namespace {

// Gives the new file what the old one had: owner and group where the process may set them
// (changing the owner clears set-id bits, so the mode follows), the mode, then the extended
// attributes, ACLs among them (their mask may narrow the group bits the mode set). Answers
// whether the new file has the old one's owner and group.
bool copyFileAttributes(const QByteArray &from, int to, const struct stat &info)
{
    if (::fchown(to, info.st_uid, info.st_gid) != 0) {
        // Another owner cannot be given away; the group can, where the user belongs to it.
        [[maybe_unused]] const int grouped = ::fchown(to, uid_t(-1), info.st_gid);
    }
    struct stat now {};
    const bool owned = ::fstat(to, &now) == 0 && now.st_uid == info.st_uid && now.st_gid == info.st_gid;
    ::fchmod(to, info.st_mode & 07777);
    const ssize_t size = ::listxattr(from.constData(), nullptr, 0);
    if (size <= 0)
        return owned;
    QByteArray names(size, '\0');
    const ssize_t got = ::listxattr(from.constData(), names.data(), size_t(names.size()));
    if (got <= 0)
        return owned;
    names.truncate(got);
    for (const QByteArray &name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        const ssize_t length = ::getxattr(from.constData(), name.constData(), nullptr, 0);
        if (length < 0)
            continue;
        QByteArray value(length, '\0');
        const ssize_t read = ::getxattr(from.constData(), name.constData(), value.data(), size_t(value.size()));
        if (read < 0)
            continue;
        // An attribute the file system or the process may not set (security labels) is left out.
        ::fsetxattr(to, name.constData(), value.constData(), size_t(read), 0);
    }
    return owned;
}

// The file a path names once a symbolic link at its end is followed (a link to nothing yet names
// its target).
QString followedPath(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString resolved = realPath(path);
    return resolved.isEmpty() ? info.symLinkTarget() : resolved;
}

std::expected<QByteArray, int> readDescriptor(int fd)
{
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(errno);
        }
        if (n == 0)
            return bytes;
        bytes.append(buffer, n);
    }
}

// Whether `entry` is a name openTemporary gives for `name`: "." + name + "." + base 36 + ".tmp".
bool isTemporaryOf(const QByteArray &entry, const QByteArray &name)
{
    const QByteArray prefix = "." + name.left(100) + ".";
    const QByteArray suffix = ".tmp";
    if (!entry.startsWith(prefix) || !entry.endsWith(suffix))
        return false;
    const QByteArrayView middle = QByteArrayView(entry).sliced(prefix.size()).chopped(suffix.size());
    if (middle.isEmpty() || middle.size() > 13)
        return false;
    return std::all_of(middle.begin(), middle.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

// Removes what saves of `name` that never finished (a crash, a kill) left beside it: our own
// temporary files that no save holds any more (it locks its file while writing) and that no
// one wrote to for a while (a save between creating and locking its file).
void removeStaleTemporariesIn(int dirfd, const QByteArray &name)
{
    const int listed = ::dup(dirfd);
    if (listed < 0)
        return;
    DIR *dir = ::fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return;
    }
    ::rewinddir(dir);
    QByteArrayList stale;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        if (isTemporaryOf(entryName, name))
            stale.append(entryName);
    }
    ::closedir(dir);
    const time_t now = ::time(nullptr);
    for (const QByteArray &entryName : stale) {
        Descriptor fd(::openat(dirfd, entryName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        if (!fd.ok() || ::fstat(fd.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        if (now - info.st_mtim.tv_sec < 60 || ::flock(fd.fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        ::unlinkat(dirfd, entryName.constData(), 0);
    }
}

// Writes `old` back over the file from its start and cuts it to its old size; false on an error.
bool putBack(int fd, const QByteArray &old)
{
    qsizetype done = 0;
    while (done < old.size()) {
        const ssize_t n = ::pwrite(fd, old.constData() + done, size_t(old.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return ::ftruncate(fd, off_t(old.size())) == 0 && ::fsync(fd) == 0;
}

// Writes the file itself after its old contents went to `keepAside`. The new size is reserved
// first, so a full disk fails before a byte changes; when a later step fails the old bytes are
// written back, so the file is never left cut.
std::expected<void, QString> writeInPlace(const QByteArray &native, const QString &shown, const QByteArray &bytes,
                                          const std::function<bool(const QByteArray &)> &keepAside)
{
    auto failed = [&](int error) {
        return std::unexpected(errnoMessage(QStringLiteral("Cannot write"), shown, error));
    };
    Descriptor old(Files::environment().open(native, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!old.ok())
        return failed(errno);
    const std::expected<QByteArray, int> previous = readDescriptor(old.fd);
    if (!previous)
        return failed(previous.error());
    Descriptor out(Files::environment().open(native, O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!out.ok())
        return failed(errno);
    if (bytes.size() > previous->size()) {
        // The size stays as it is, so a crash right after this leaves the file as it was. A file
        // system that cannot reserve goes on without: the old bytes still come back on a failure.
        const int reserved = Files::environment().reserve(out.fd, off_t(bytes.size()));
        if (reserved != 0 && reserved != EOPNOTSUPP && reserved != ENOSYS)
            return failed(reserved);
    }
    if (!keepAside(*previous))
        return std::unexpected(
            QStringLiteral("Cannot write %1: its current contents could not be kept aside").arg(shown));
    if (Files::writeFully(out.fd, bytes) && ::ftruncate(out.fd, off_t(bytes.size())) == 0 && ::fsync(out.fd) == 0)
        return {};
    const int error = errno;
    if (!putBack(out.fd, *previous)) {
        return std::unexpected(QStringLiteral("Cannot write %1: %2; its previous contents could not be put back (%3)")
                                   .arg(shown, QString::fromLocal8Bit(std::strerror(error)),
                                        QString::fromLocal8Bit(std::strerror(errno))));
    }
    return failed(error);
}

// The one road every file is written by: each write(2) checked, the file synced, then renamed
// over the old one (or written in place, see writeInPlace), so a full or read-only disk fails
// with its reason and never leaves a shorter file where a whole one was. `privateMode` makes the
// file the writer's alone from its first byte, whatever the old one's mode.
std::expected<void, QString> replace(const QString &requested, const QByteArray &bytes,
                                     const std::function<bool(const QByteArray &)> *keepAside,
                                     bool privateMode = false)
{
    const QString path = followedPath(requested);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    const QByteArray native = QFile::encodeName(path);
    auto failed = [&](int error) {
        return std::unexpected(errnoMessage(QStringLiteral("Cannot write"), requested, error));
    };
    Descriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok())
        return failed(errno);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0 && errno != ENOENT)
        return failed(errno);
    const bool exists = info.st_ino != 0;
    if (exists && !S_ISREG(info.st_mode))
        return std::unexpected(QStringLiteral("Cannot write %1: not a regular file").arg(requested));

    removeStaleTemporariesIn(dir.fd, name);
    // Written in place, so other links see the new text and a locked folder is no obstacle.
    const bool inPlace = exists && keepAside && (info.st_nlink > 1 || !Files::environment().isFolderWritable(folder));
    if (inPlace)
        return writeInPlace(native, requested, bytes, *keepAside);

    QByteArray tempName;
    Descriptor temp(openTemporary(dir.fd, name, tempName, privateMode ? 0600 : 0666));
    if (!temp.ok())
        return failed(errno);
    if (privateMode) {
        if (::fchmod(temp.fd, 0600) != 0) {
            const int error = errno;
            ::unlinkat(dir.fd, tempName.constData(), 0);
            return failed(error);
        }
    } else if (exists && !copyFileAttributes(native, temp.fd, info) && keepAside) {
        // A new file would belong to someone else than the old one, which may lock its owners
        // out: the file itself is written instead.
        temp.reset();
        ::unlinkat(dir.fd, tempName.constData(), 0);
        return writeInPlace(native, requested, bytes, *keepAside);
    }
    if (!Files::writeFully(temp.fd, bytes) || ::fsync(temp.fd) != 0) {
        const int error = errno;
        ::unlinkat(dir.fd, tempName.constData(), 0);
        return failed(error);
    }
    if (::renameat(dir.fd, tempName.constData(), dir.fd, name.constData()) != 0) {
        const int error = errno;
        ::unlinkat(dir.fd, tempName.constData(), 0);
        return failed(error);
    }
    // The rename itself lasts once the folder is on disk.
    ::fsync(dir.fd);
    return {};
}

} // namespace

namespace Files {
std::expected<void, QString> writeAtomically(const QString &path, const QByteArray &bytes)
{
    return replace(path, bytes, nullptr);
}

std::expected<void, QString> writePrivateFile(const QString &path, const QByteArray &bytes)
{
    return replace(path, bytes, nullptr, true);
}

std::expected<void, QString> writeKeepingFile(const QString &path, const QByteArray &bytes,
                                              const std::function<bool(const QByteArray &old)> &keepAside)
{
    return replace(path, bytes, keepAside ? &keepAside : nullptr);
}

void removeStaleTemporaries(const QString &path)
{
    const QString followed = followedPath(path);
    Descriptor dir(::open(QFile::encodeName(QFileInfo(followed).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.ok())
        removeStaleTemporariesIn(dir.fd, QFile::encodeName(QFileInfo(followed).fileName()));
}
} // namespace Files
