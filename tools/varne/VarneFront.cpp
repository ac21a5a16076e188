// varne: the command the user types. The index's subcommands (index, search, phrase, parse) are
// answered here by a program that loads Qt Core, SQLite and the index code only, so a search
// starts about as fast as the sqlite3 program does. Every other subcommand, the usage and every
// --help are the full program's (varne-full in the library exec folder, or beside this one in a
// build), which takes this process's place with the same arguments: same output, same status.

#include "VarneCommand.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The folder of this program's file, with a trailing "/"; empty when it cannot be read.
std::string ownFolder()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    const std::string file(path, std::size_t(length));
    return file.substr(0, file.rfind('/') + 1);
}

// Replaces this process with the full program; answers only when it could not be started.
int handOn(char **argv)
{
    const std::string folder = ownFolder();
    // Never a program of the current folder.
    if (folder.empty())
        return VarneOutput::fail(u"cannot find this program's folder"_qs);
    const std::string candidates[] = {folder + VARNE_FULL_FROM_BIN, folder + "varne-full"};
    for (const std::string &program : candidates) {
        if (::access(program.c_str(), X_OK) != 0)
            continue;
        ::execv(program.c_str(), argv);
        return VarneOutput::fail(u"cannot start "_qs + QString::fromLocal8Bit(program.c_str()) + u": "_qs
                                 + QString::fromLocal8Bit(std::strerror(errno)));
    }
    return VarneOutput::fail(u"the full program is not installed: "_qs
                             + QString::fromLocal8Bit(candidates[0].c_str()));
}

} // namespace

int main(int argc, char **argv)
{
    // The locale and the arguments as QCoreApplication sets them, without the rest of its set-up.
    std::setlocale(LC_ALL, "");
    QStringList arguments;
    for (int i = 2; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (argc > 1 && !arguments.contains(u"--help"_qs)) {
        const QString name = QString::fromLocal8Bit(argv[1]);
        for (const VarneCommand &command : indexCommands()) {
            if (command.name == name) {
                VarneOutput::reportLeftOutNotes();
                return command.run(arguments);
            }
        }
    }
    return handOn(argv);
}
