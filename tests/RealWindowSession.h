#pragma once
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace TestSupport {

// A program run as a whole process on an X server of its own (Xvfb, which picks a free display,
// so keys reach no other program's windows) in a private home, driven by xdotool as a writer's
// mouse and keys drive it. The server owns no clipboard: a paste finds it empty. Ending it stops
// the program, then the server, and removes the home.
class RealWindowSession
{
public:
    // Whether `program` is there to run, and Xvfb and each of `tools` are on the path.
    static bool canRun(const QString &program, const QStringList &tools);

    RealWindowSession() = default;
    RealWindowSession(const RealWindowSession &) = delete;
    RealWindowSession &operator=(const RealWindowSession &) = delete;
    ~RealWindowSession();

    // Starts the server and makes the private home (HOME and the XDG folders, the owner's alone);
    // false when either fails.
    bool start();

    // A path in the private folder.
    QString path(const QString &name) const { return m_scratch.filePath(name); }

    // Starts `program` in the environment; the id of its first shown window, or empty. A program
    // that could not reach the server while it came up is started again.
    QString startApp(const QString &program, const QStringList &arguments);
    // Asks the program to end (SIGTERM), killing it when it has not ended in 30 seconds.
    void stopApp();

    // Runs a program (xdotool, import, sh) in the environment to its end; its standard output.
    QString run(const QString &program, const QStringList &arguments);
    QString xdotool(const QStringList &arguments) { return run(QStringLiteral("xdotool"), arguments); }
    // The shown windows with this option's value ("--pid", "--name").
    QStringList windowsOf(const QString &option, const QString &value);
    // The shown windows of the program.
    QStringList appWindows();

    // What the program and the tools run with: the display, the private home, the xcb platform.
    // Tests add their own settings before starting the program.
    QProcessEnvironment environment;
    // The program, started by startApp.
    QProcess app;
    // The standard error of the last run.
    QString lastError;

private:
    QProcess m_server;
    QTemporaryDir m_scratch;
};

} // namespace TestSupport
