/*
 * Holds a directory descriptor and works relative to it, so a path component swapped later cannot
 * redirect the file work. open() resolves the path once, makes the last component and hands the
 * descriptor to adopt(), which checks type, owner and mode before an object exists; folder()
 * repeats this one level down. The object owns m_fd and closes it on destruction, while m_path is
 * just text for callers. create() fills a file under a temporary name and then claims the final
 * one.
 */
#include "Platform/PrivateFolder.h"

#include "Platform/Files.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// O_NOFOLLOW makes the open fail when name itself is a symbolic link, and O_DIRECTORY when it is a
// file.
int openFolderAt(int parent, const QByteArray &name)
{
    return ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// mkdir's mode passes through the umask, so an absent folder is made and then set exactly.
int makeFolderAt(int parent, const QByteArray &name)
{
    if (::mkdirat(parent, name.constData(), 0700) != 0 && errno != EEXIST)
        return -1;
    return openFolderAt(parent, name);
}

} // namespace

// Takes over fd: a valid one ends up in the returned object or is closed here. A negative fd
// passes an earlier failure through, so callers need no check of their own.
std::optional<PrivateFolder> PrivateFolder::adopt(int fd, const QString &path)
{
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return std::nullopt;
    }
    // The mask covers the set-id and sticky bits too, so 02700 is reset just like 0755.
    if ((info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return PrivateFolder(fd, path);
}

std::optional<PrivateFolder> PrivateFolder::open(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    // "/tmp/x/../y/" becomes "/tmp/y", which splits into parent "/tmp" and name "y"; "/" leaves an
    // empty name and is refused.
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    const QString parentPath = QDir::cleanPath(clean + QStringLiteral("/.."));
    const QString name = clean.mid(clean.lastIndexOf(u'/') + 1);
    if (name.isEmpty())
        return std::nullopt;
    // Parents above the folder are the user's own layout (they may be links); only the folder
    // itself has to be a real one.
    if (!QDir().mkpath(parentPath))
        return std::nullopt;
    const int parent = ::open(QFile::encodeName(parentPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return std::nullopt;
    const int fd = makeFolderAt(parent, QFile::encodeName(name));
    ::close(parent);
    return adopt(fd, clean);
}

PrivateFolder::PrivateFolder(PrivateFolder &&other) noexcept : m_fd(other.m_fd), m_path(std::move(other.m_path))
{
    other.m_fd = -1;
}

PrivateFolder &PrivateFolder::operator=(PrivateFolder &&other) noexcept
{
    // Self-assignment would otherwise close the descriptor it is about to keep.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        other.m_fd = -1;
    }
    return *this;
}

PrivateFolder::~PrivateFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString PrivateFolder::pathOf(const QString &name) const
{
    return m_path + u'/' + name;
}

std::optional<PrivateFolder> PrivateFolder::folder(const QString &name) const
{
    // Only a single component may pass: a slash or ".." could lead out of this folder.
    if (name.isEmpty() || name.contains(u'/') || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    return adopt(makeFolderAt(m_fd, QFile::encodeName(name)), pathOf(name));
}

QList<PrivateFolder::Entry> PrivateFolder::files() const
{
    QList<Entry> result;
    // A fresh open instead of dup(), because duplicates share one read offset and a second listing
    // would start where the first ended. fdopendir takes the descriptor over, so closedir closes
    // it.
    const int copy = ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return result;
    DIR *dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return result;
    }
    while (const dirent *entry = ::readdir(dir)) {
        struct stat info {};
        if (::fstatat(m_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        const qint64 ns = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        result.append({QFile::decodeName(entry->d_name), QDateTime::fromMSecsSinceEpoch(ns / 1000000), ns});
    }
    ::closedir(dir);
    return result;
}

bool PrivateFolder::contains(const QString &name) const
{
    struct stat info {};
    return ::fstatat(m_fd, QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<QByteArray> PrivateFolder::read(const QString &name) const
{
    const int fd = ::openat(m_fd, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    QByteArray bytes;
    // Checked on the open descriptor, so the type belongs to the very file being read. An empty
    // file yields empty bytes, not nullopt.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    while (ok) {
        char chunk[65536];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        bytes.append(chunk, n);
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return bytes;
}

bool PrivateFolder::create(const QString &name, const QByteArray &bytes, std::optional<qint64> modifiedNs) const
{
    if (name.isEmpty() || name.contains(u'/'))
        return false;
    const QByteArray temporary =
        QFile::encodeName(QStringLiteral(".") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".tmp"));
    const int fd = ::openat(m_fd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Synced before the rename, so that after a crash the final name does not stand for unwritten
    // data.
    bool ok = Files::writeFully(fd, bytes) && ::fsync(fd) == 0;
    // Set after the writing, which would itself move the time; 1500000000 splits into 1 s and
    // 500000000 ns, and the access time is left alone.
    if (ok && modifiedNs) {
        const timespec times[2] = {{0, UTIME_OMIT}, {time_t(*modifiedNs / 1000000000), long(*modifiedNs % 1000000000)}};
        ok = ::futimens(fd, times) == 0;
    }
    // close comes first in the expression so that it runs even after a failed write.
    ok = ::close(fd) == 0 && ok;
    // Into place only where nothing is: a name taken meanwhile is never replaced.
    if (ok) {
        const QByteArray target = QFile::encodeName(name);
        ok = ::syscall(SYS_renameat2, m_fd, temporary.constData(), m_fd, target.constData(), RENAME_NOREPLACE) == 0;
        // File systems without the flag: a hard link cannot replace either.
        if (!ok && (errno == EINVAL || errno == ENOSYS) && ::linkat(m_fd, temporary.constData(), m_fd, target.constData(), 0) == 0) {
            ::unlinkat(m_fd, temporary.constData(), 0);
            return true;
        }
    }
    if (!ok)
        ::unlinkat(m_fd, temporary.constData(), 0);
    return ok;
}

bool PrivateFolder::remove(const QString &name) const
{
    // Without AT_REMOVEDIR this refuses folders, and a link is removed itself rather than its
    // target.
    return ::unlinkat(m_fd, QFile::encodeName(name).constData(), 0) == 0;
}
