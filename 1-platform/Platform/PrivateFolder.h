#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// A folder only this user may enter, held open by descriptor so that every file and subfolder
// is reached relative to it and never through a symbolic link. Folders are created 0700 (an
// existing one of ours is tightened to 0700), files 0600.
class PrivateFolder
{
public:
    // The folder at `path`, created (with missing parents) when absent. None when the last
    // component is a link or not a folder, or the folder belongs to another user.
    static std::optional<PrivateFolder> open(const QString &path);

    PrivateFolder(PrivateFolder &&other) noexcept;
    PrivateFolder &operator=(PrivateFolder &&other) noexcept;
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;
    ~PrivateFolder();

    const QString &path() const { return m_path; }
    QString pathOf(const QString &name) const;

    // The subfolder `name`, created when absent, under the same rules.
    std::optional<PrivateFolder> folder(const QString &name) const;

    struct Entry
    {
        QString name;
        QDateTime modified;     // to the nanosecond the file system keeps
        qint64 modifiedNs = 0;  // nanoseconds since the epoch
    };
    // The regular files in the folder (links and folders left out), in no particular order.
    QList<Entry> files() const;

    bool contains(const QString &name) const;
    // A regular file's bytes; none for a link, a missing file or a read error.
    std::optional<QByteArray> read(const QString &name) const;
    // Writes a new file atomically (a hidden temporary beside it, synced, then renamed into
    // place) and never over an existing entry: false when `name` is taken or on any failure.
    // With `modifiedNs`, the file gets that modification time.
    bool create(const QString &name, const QByteArray &bytes, std::optional<qint64> modifiedNs = std::nullopt) const;
    bool remove(const QString &name) const;

private:
    PrivateFolder(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}
    static std::optional<PrivateFolder> adopt(int fd, const QString &path);

    int m_fd = -1;
    QString m_path;
};
