/*
 * Asks the passwd database for the real user id's home folder and falls back to Qt's home path.
 */
#include "Platform/UserHome.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace UserHome {
QString fromUserDatabase()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry {};
    passwd *found = nullptr;
    // ERANGE means the buffer was too small; doubling stops once it reaches 1 MiB.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1 << 20))
        buffer.resize(buffer.size() * 2);
    if (found && found->pw_dir && *found->pw_dir)
        return QFile::decodeName(found->pw_dir);
    return QDir::homePath();
}
}
