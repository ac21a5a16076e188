#include "Platform/FileEventSource.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr quint32 fileMask = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr quint32 folderMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                               IN_MOVE_SELF | IN_ONLYDIR;

qint64 nanoseconds(const timespec &t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

FileEventSource::Events eventsOf(quint32 mask, FileEventSource::Kind kind)
{
    FileEventSource::Events events;
    if (mask & (IN_MODIFY | IN_CLOSE_WRITE))
        events |= FileEventSource::write;
    if (mask & IN_ATTRIB)
        events |= FileEventSource::attrib;
    if (mask & (IN_DELETE_SELF | IN_IGNORED))
        events |= FileEventSource::deleted;
    if (mask & IN_MOVE_SELF)
        events |= FileEventSource::renamed;
    if (kind == FileEventSource::Kind::folder && (mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)))
        events |= FileEventSource::entries;
    return events;
}

} // namespace

// The process's one inotify descriptor and the sources behind each watch. Several sources may
// share a watch (two documents in one folder): the kernel gives one descriptor per object.
class FileEventHub : public QObject
{
public:
    static FileEventHub &shared()
    {
        // Lives as long as the process: sources may outlive any object that could own it.
        static auto *hub = new FileEventHub;
        return *hub;
    }

    // The watch descriptor, or -1 when the source has to poll.
    int add(FileEventSource *source, const QByteArray &path)
    {
        if (m_fd < 0 || FileEventSource::tuning().simulateWatchLimit)
            return -1;
        const quint32 mask = source->kind() == FileEventSource::Kind::file ? fileMask : folderMask;
        const int wd = ::inotify_add_watch(m_fd, path.constData(), mask | IN_MASK_ADD);
        if (wd < 0)
            return -1;
        m_sources[wd].append(source);
        return wd;
    }

    void remove(FileEventSource *source, int wd)
    {
        auto it = m_sources.find(wd);
        if (it == m_sources.end())
            return; // the kernel dropped the watch already
        it->removeAll(source);
        it->removeAll(nullptr);
        if (it->isEmpty()) {
            m_sources.erase(it);
            ::inotify_rm_watch(m_fd, wd);
        }
    }

private:
    FileEventHub()
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd < 0)
            return;
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
    }

    void readEvents()
    {
        QHash<int, quint32> masks;
        QList<int> order;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            for (ssize_t offset = 0; offset < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                offset += ssize_t(sizeof(inotify_event) + event->len);
                if (!masks.contains(event->wd))
                    order.append(event->wd);
                masks[event->wd] |= event->mask;
            }
        }
        // Delivery may open and close sources, so each watch's sources are taken before calling.
        for (const int wd : order) {
            const quint32 mask = masks.value(wd);
            const QList<QPointer<FileEventSource>> sources = m_sources.value(wd);
            if (mask & IN_IGNORED) {
                // The kernel ended the watch (the object is gone); the number may come back for
                // another object later.
                m_sources.remove(wd);
                for (const QPointer<FileEventSource> &source : sources) {
                    if (source)
                        source->m_wd = -2;
                }
            }
            for (const QPointer<FileEventSource> &source : sources) {
                if (!source)
                    continue;
                FileEventSource::Events events = eventsOf(mask, source->kind());
                // The path descriptor keeps a deleted file's inode alive, so the kernel tells of
                // the deletion only as a change of the link count.
                struct stat held {};
                if ((mask & IN_ATTRIB) && source->m_pathFd >= 0 && ::fstat(source->m_pathFd, &held) == 0 &&
                    held.st_nlink == 0)
                    events |= FileEventSource::deleted;
                if (events)
                    emit source->fired(events);
            }
        }
    }

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QHash<int, QList<QPointer<FileEventSource>>> m_sources;
};

FileEventSource::Tuning &FileEventSource::tuning()
{
    static Tuning t;
    return t;
}

FileEventSource::FileEventSource(const QString &path, Kind kind) : m_path(path), m_kind(kind) {}

std::unique_ptr<FileEventSource> FileEventSource::open(const QString &path, Kind kind)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (path.isEmpty() || ::stat(native.constData(), &info) != 0)
        return nullptr;
    if ((kind == Kind::folder) != S_ISDIR(info.st_mode))
        return nullptr;
    // inotify needs read access too; polling would see nothing either without it.
    if (::access(native.constData(), R_OK) != 0)
        return nullptr;
    std::unique_ptr<FileEventSource> source(new FileEventSource(path, kind));
    source->m_device = info.st_dev;
    source->m_inode = info.st_ino;
    source->m_wd = FileEventHub::shared().add(source.get(), native);
    if (source->m_wd >= 0) {
        // The path may have been replaced between the look and the watch: watch what is there.
        struct stat watched {};
        if (::stat(native.constData(), &watched) == 0) {
            source->m_device = watched.st_dev;
            source->m_inode = watched.st_ino;
        }
        source->holdPath(native);
        return source;
    }
    source->holdPath(native);
    // No watch to be had: look at the path every few seconds instead.
    source->m_seen = {true, info.st_dev, info.st_ino, qint64(info.st_size), nanoseconds(info.st_mtim),
                      nanoseconds(info.st_ctim)};
    source->m_pollTimer = new QTimer(source.get());
    connect(source->m_pollTimer, &QTimer::timeout, source.get(), &FileEventSource::poll);
    source->m_pollTimer->start(std::max(1, tuning().pollIntervalMs));
    return source;
}

FileEventSource::~FileEventSource()
{
    if (m_wd >= 0)
        FileEventHub::shared().remove(this, m_wd);
    if (m_pathFd >= 0)
        ::close(m_pathFd);
}

void FileEventSource::holdPath(const QByteArray &native)
{
    if (m_kind != Kind::file)
        return;
    // A path descriptor reads nothing and locks nothing; it only keeps track of the object.
    const int fd = ::open(native.constData(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_dev != m_device || info.st_ino != m_inode) {
        ::close(fd);
        return;
    }
    m_pathFd = fd;
}

std::optional<QString> FileEventSource::currentPath() const
{
    if (m_pathFd < 0)
        return std::nullopt;
    char target[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(m_pathFd);
    const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    if (n <= 0 || n >= ssize_t(sizeof target - 1) || target[0] != '/')
        return std::nullopt;
    const QByteArray native(target, n);
    // A deleted file reads as "<path> (deleted)", which names nothing: the look below fails.
    struct stat info {};
    if (::stat(native.constData(), &info) != 0 || info.st_dev != m_device || info.st_ino != m_inode)
        return std::nullopt;
    return QFile::decodeName(native);
}

void FileEventSource::poll()
{
    struct stat info {};
    Seen now;
    if (::stat(QFile::encodeName(m_path).constData(), &info) == 0)
        now = {true, info.st_dev, info.st_ino, qint64(info.st_size), nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
    const Seen before = m_seen;
    m_seen = now;
    Events events;
    if (!now.exists) {
        if (before.exists)
            events |= deleted;
    } else if (now.device != m_device || now.inode != m_inode) {
        // Another object is at the path now: ours was moved away or replaced. Told once.
        if (!before.exists || before.device != now.device || before.inode != now.inode)
            events |= renamed;
    } else if (now.size != before.size || now.mtimeNs != before.mtimeNs) {
        events |= m_kind == Kind::folder ? entries : write;
    } else if (now.ctimeNs != before.ctimeNs) {
        events |= attrib;
    }
    if (events)
        emit fired(events);
}
