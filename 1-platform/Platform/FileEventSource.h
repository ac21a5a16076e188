#pragma once
#include <QFlags>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <sys/types.h>

// Events of one file or folder on disk, delivered on the main thread. A source stays with the
// object it was opened on (the inode, as a descriptor would): when another program renames a new
// file over the path, the source reports `renamed` or `deleted` for the old one and the caller
// opens a new source for the path.
//
// Built on inotify with one descriptor for the whole process. When the kernel's watch limit is
// reached (or inotify cannot be had) the source polls the path instead, every two seconds, and
// reports the same events from what it sees.
class FileEventSource : public QObject
{
    Q_OBJECT
public:
    enum Event : quint32 {
        write = 0x1,     // contents written
        attrib = 0x2,    // permissions, owner, link count or times
        deleted = 0x4,   // the object is gone
        renamed = 0x8,   // the object was moved away from the path
        entries = 0x10,  // a folder's entries were added, removed or renamed
    };
    Q_DECLARE_FLAGS(Events, Event)

    enum class Kind { file, folder };

    // Process-wide tuning, changed by tests.
    struct Tuning
    {
        int pollIntervalMs = 2000;
        // Behaves as if the kernel refused every new watch with ENOSPC.
        bool simulateWatchLimit = false;
    };
    static Tuning &tuning();

    // A source on the file or folder at `path` (links followed); none when nothing of that kind
    // can be watched there (missing, unreadable, a folder where a file was asked for).
    static std::unique_ptr<FileEventSource> open(const QString &path, Kind kind);
    ~FileEventSource() override;

    const QString &path() const { return m_path; }
    Kind kind() const { return m_kind; }
    bool isPolling() const { return m_pollTimer != nullptr; }
    // The object the source watches.
    dev_t device() const { return m_device; }
    ino_t inode() const { return m_inode; }
    // Where a watched file is now, found through a path descriptor held on it and checked
    // against its device and inode: a rename or move within its file system is followed. None
    // once the file is deleted (or for a folder source).
    std::optional<QString> currentPath() const;

signals:
    void fired(FileEventSource::Events events);

private:
    FileEventSource(const QString &path, Kind kind);
    void poll();
    void holdPath(const QByteArray &native);
    friend class FileEventHub;

    QString m_path;
    Kind m_kind;
    int m_wd = -1;
    int m_pathFd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    // What polling saw last.
    struct Seen
    {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        qint64 size = 0;
        qint64 mtimeNs = 0;
        qint64 ctimeNs = 0;
    } m_seen;
    class QTimer *m_pollTimer = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(FileEventSource::Events)
