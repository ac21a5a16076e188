#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

// A small real file system (tmpfs) mounted over a folder for as long as it lives: filled to the
// brim (every write there fails with ENOSPC, as on a full disk) or made read-only. Mounting needs
// the right to mount (CI runs as root); where it is refused, `skipReason` says why and the test
// skips.
class SmallDisk
{
public:
    // `room`: mounted with room to spare, to be filled later (`fill`).
    enum class State { full, readOnly, room };

    // `folder` is made when absent. Files named in `files` are written before the disk fills or
    // turns read-only.
    SmallDisk(const QString &folder, State state, const QList<std::pair<QString, QByteArray>> &files = {})
        : m_folder(folder)
    {
        QDir().mkpath(folder);
        const QByteArray native = QFile::encodeName(folder);
        if (::mount("tmpfs", native.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m,mode=0700") != 0) {
            m_skipReason = QStringLiteral("mounting a tmpfs is not allowed here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
        for (const auto &[name, bytes] : files) {
            QFile file(QDir(folder).filePath(name));
            if (file.open(QIODevice::WriteOnly))
                file.write(bytes);
        }
        if (state == State::readOnly) {
            if (::mount(nullptr, native.constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0)
                m_skipReason = QStringLiteral("remounting read-only is not allowed here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        if (state == State::full)
            fill();
    }
    // Fills the disk to the last block.
    void fill()
    {
        const int fd = ::open(QFile::encodeName(QDir(m_folder).filePath(QStringLiteral(".filler"))).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const QByteArray block(4096, 'f');
        while (fd >= 0 && ::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        while (fd >= 0 && ::write(fd, block.constData(), 1) > 0) {
        }
        if (fd >= 0)
            ::close(fd);
    }
    // Gives the room back.
    void empty() { ::unlink(QFile::encodeName(QDir(m_folder).filePath(QStringLiteral(".filler"))).constData()); }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    // Why the disk could not be made (empty: it is there).
    const QString &skipReason() const { return m_skipReason; }

private:
    QString m_folder;
    QString m_skipReason;
    bool m_mounted = false;
};
