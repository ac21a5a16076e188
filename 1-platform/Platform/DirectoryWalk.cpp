#include "Platform/DirectoryWalk.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace DirectoryWalk {

QString Entry::name() const
{
    const qsizetype slash = relativePath.lastIndexOf(u'/');
    return slash < 0 ? relativePath : relativePath.mid(slash + 1);
}

namespace {

Entry::Type typeOf(mode_t mode)
{
    if (S_ISREG(mode))
        return Entry::Type::regularFile;
    if (S_ISDIR(mode))
        return Entry::Type::folder;
    if (S_ISLNK(mode))
        return Entry::Type::symbolicLink;
    return Entry::Type::other;
}

} // namespace

std::optional<QDateTime> modificationDate(const struct stat &info)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000,
                                          Qt::UTC);
}

namespace {

std::optional<QString> decodedName(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString name = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return name;
}

// A name that is not UTF-8, shown: ASCII as it is, every other byte as "\xNN".
QString shownName(const QByteArray &bytes)
{
    QString shown;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            shown += QChar(char16_t(byte));
        else
            shown += QStringLiteral("\\x%1").arg(byte, 2, 16, QChar(u'0'));
    }
    return shown;
}

struct Walker {
    const Options &options;
    QString root;
    QList<Entry> result;

    // Takes ownership of dirfd.
    void walk(int dirfd, const QString &prefix, int depth)
    {
        DIR *dir = ::fdopendir(dirfd);
        if (!dir) {
            ::close(dirfd);
            return;
        }
        std::vector<QByteArray> names;
        while (dirent *d = ::readdir(dir)) {
            const char *n = d->d_name;
            if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0)
                continue;
            if (options.skipHidden && n[0] == '.')
                continue;
            names.emplace_back(n);
        }
        std::sort(names.begin(), names.end());
        const int fd = ::dirfd(dir);
        for (const QByteArray &bytes : names) {
            const auto name = decodedName(bytes);
            struct stat info;
            if (::fstatat(fd, bytes.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (!name) {
                if (options.undecodable)
                    options.undecodable(prefix.isEmpty() ? shownName(bytes) : prefix + u'/' + shownName(bytes),
                                        typeOf(info.st_mode));
                continue;
            }
            Entry entry;
            entry.relativePath = prefix.isEmpty() ? *name : prefix + u'/' + *name;
            entry.path = root + u'/' + entry.relativePath;
            entry.type = typeOf(info.st_mode);
            entry.size = info.st_size;
            entry.modified = modificationDate(info);
            entry.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
            entry.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
            entry.device = info.st_dev;
            entry.inode = info.st_ino;
            entry.depth = depth;
            const bool enter = options.recursive && entry.isFolder() && (!options.descend || options.descend(entry));
            if (!options.keep || options.keep(entry))
                result.append(entry);
            if (enter) {
                const int child = ::openat(fd, bytes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0)
                    walk(child, entry.relativePath, depth + 1);
            }
        }
        ::closedir(dir);
    }
};

} // namespace

QList<Entry> list(const QString &root, const Options &options)
{
    Walker walker{options, root.endsWith(u'/') && root.size() > 1 ? root.chopped(1) : root, {}};
    if (walker.root == u"/")
        walker.root.clear(); // entries become "/name"
    const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    walker.walk(fd, QString(), 0);
    return std::move(walker.result);
}

} // namespace DirectoryWalk
