#pragma once
#include "Platform/Files.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>

// A full disk under some folders, for as long as it lives: every write to a file there fails
// with ENOSPC, as a full file system's would.
class TolmFullDisk
{
public:
    explicit TolmFullDisk(const QStringList &folders) : m_saved(Files::environment().write)
    {
        QStringList resolved;
        for (const QString &folder : folders)
            resolved << QFileInfo(folder).canonicalFilePath() + u'/';
        Files::environment().write = [resolved, saved = m_saved](int fd, const char *data, size_t size) -> ssize_t {
            const QString path = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
            for (const QString &folder : resolved) {
                if (folder.size() > 1 && path.startsWith(folder)) {
                    errno = ENOSPC;
                    return -1;
                }
            }
            return saved(fd, data, size);
        };
    }
    ~TolmFullDisk() { Files::environment().write = m_saved; }
    TolmFullDisk(const TolmFullDisk &) = delete;
    TolmFullDisk &operator=(const TolmFullDisk &) = delete;

private:
    std::function<ssize_t(int, const char *, size_t)> m_saved;
};
