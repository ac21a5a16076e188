// varne: the notes vault library from the command line.
//
//   varne SUBCOMMAND ARGUMENTS…   tab-separated records (or JSON with --json) on stdout,
//                                 a message on stderr and a non-zero status on failure.
//
// The subcommand groups are listed below; each lives in a source file of its own.

#include "VarneCommand.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

QList<VarneCommand> allCommands()
{
    return graphCommands() + vaultCommands() + noteCommands() + searchCommands() + importCommands() + linkCommands();
}

int usage(const QList<VarneCommand> &commands)
{
    QString text = u"usage:\n"_qs;
    for (const VarneCommand &command : commands)
        text += u"  varne "_qs + command.name + u' ' + command.usage + u'\n';
    std::fputs(text.toUtf8().constData(), stderr);
    return VarneOutput::misused;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const QList<VarneCommand> commands = allCommands();
    if (arguments.isEmpty() || arguments.first() == u"--help" || arguments.first() == u"help")
        return usage(commands);
    const QString name = arguments.takeFirst();
    for (const VarneCommand &command : commands) {
        if (command.name == name)
            return command.run(arguments);
    }
    VarneOutput::fail(u"unknown subcommand "_qs + name, VarneOutput::misused);
    return usage(commands);
}
