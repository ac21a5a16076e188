#include "Tolm/Files/TolmFileProbe.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace TolmFileProbe {

namespace {

std::mutex &overrideLock()
{
    static std::mutex lock;
    return lock;
}

std::function<Outcome(const QString &)> &override()
{
    static std::function<Outcome(const QString &)> probe;
    return probe;
}

} // namespace

Outcome probe(const QString &path)
{
    {
        std::lock_guard guard(overrideLock());
        if (override())
            return override()(path);
    }
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {errno, false, false};
    Outcome outcome;
    struct stat info {};
    // If fstat fails, error stays 0 and both flags stay false, the same answer as for an opened
    // non-regular file without execute bits.
    if (::fstat(fd, &info) == 0) {
        outcome.regularFile = S_ISREG(info.st_mode);
        outcome.executable = (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    }
    ::close(fd);
    return outcome;
}

void setForTesting(std::function<Outcome(const QString &)> probe)
{
    std::lock_guard guard(overrideLock());
    override() = std::move(probe);
}

}
