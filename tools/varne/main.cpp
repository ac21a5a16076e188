// varne-full: the notes vault library from the command line, every subcommand.
//
//   varne SUBCOMMAND ARGUMENTS…   tab-separated records (or JSON with --json) on stdout,
//                                 a message on stderr and a non-zero status on failure.
//
// The user types "varne", the small front program (VarneFront.cpp), which answers the index's
// searches itself and hands everything else to this program with the same arguments.
// The subcommand groups are listed below; each lives in a source file of its own.

#include "VarneCommand.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>

namespace {

QList<VarneCommand> allCommands()
{
    return graphCommands() + vaultCommands() + noteCommands() + indexCommands() + searchCommands() + importCommands()
        + linkCommands() + pageCommands();
}

// The usage on standard output for a reader who asked for it, else on standard error as a misuse.
int usage(const QList<VarneCommand> &commands, bool asked = false)
{
    QString text = u"usage:\n"_qs;
    for (const VarneCommand &command : commands)
        text += u"  varne "_qs + command.name + u' ' + command.usage + u'\n';
    std::fputs(text.toUtf8().constData(), asked ? stdout : stderr);
    return asked ? 0 : VarneOutput::misused;
}

} // namespace

int run(const QStringList &programArguments)
{
    VarneOutput::reportLeftOutNotes();
    QStringList arguments = programArguments.mid(1);
    const QList<VarneCommand> commands = allCommands();
    if (arguments.isEmpty())
        return usage(commands);
    if (arguments.first() == u"--help" || arguments.first() == u"-h" || arguments.first() == u"help")
        return usage(commands, true);
    const QString name = arguments.takeFirst();
    for (const VarneCommand &command : commands) {
        if (command.name != name)
            continue;
        // Every subcommand answers --help with its own usage, on stdout.
        if (arguments.contains(u"--help"_qs)) {
            QString text = u"usage: varne "_qs + command.name + u' ' + command.usage + u'\n';
            if (!command.help.isEmpty())
                text += u'\n' + command.help + u'\n';
            std::fputs(text.toUtf8().constData(), stdout);
            return 0;
        }
        return command.run(arguments);
    }
    VarneOutput::fail(u"unknown subcommand "_qs + name, VarneOutput::misused);
    return usage(commands);
}

int main(int argc, char **argv)
{
    // A page measures the text of its diagrams and formulas, which takes fonts: a graphical
    // application, drawn nowhere.
    if (argc > 1 && qstrcmp(argv[1], "page") == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return run(app.arguments());
    }
    QCoreApplication app(argc, argv);
    return run(app.arguments());
}
