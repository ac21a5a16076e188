/*
 * Runs a program on a private X display and finds its windows by asking outside tools. start()
 * brings up the display and fills the environment that startApp() and run() hand to whatever they
 * launch, so it must succeed before either is called. Window searches go through run() as xdotool
 * calls, and the ids it prints come back as lists. Calls block while they wait for a process, each
 * such wait having a time limit.
 */
#include "RealWindowSession.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace TestSupport {

// `program` is checked as a file path, not looked up on the path. xdotool has to be named in
// `tools`, since startApp() relies on it.
bool RealWindowSession::canRun(const QString &program, const QStringList &tools)
{
    if (!QFileInfo(program).isExecutable() || QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return false;
    for (const QString &tool : tools)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return false;
    return true;
}

// The processes are stopped here, in the body, because m_scratch is declared last and so is
// destroyed first, taking the home folder with it. The program goes before the server it draws on.
RealWindowSession::~RealWindowSession()
{
    if (app.state() != QProcess::NotRunning) {
        app.kill();
        app.waitForFinished(10000);
    }
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(10000))
            m_server.kill();
    }
}

bool RealWindowSession::start()
{
    if (!m_scratch.isValid())
        return false;
    // "-displayfd 1": the server picks a free display and writes its number once it listens.
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                            QStringLiteral("1024x768x24")});
    if (!m_server.waitForStarted(10000)
        || !waitUntil([&] { return m_server.canReadLine() || m_server.waitForReadyRead(100); }, 30000))
        return false;
    environment = QProcessEnvironment::systemEnvironment();
    // The server's line "99\n" becomes ":99".
    environment.insert(QStringLiteral("DISPLAY"), u':' + QString::fromLatin1(m_server.readLine()).trimmed());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = path(QString::fromLatin1(name));
        if (!QDir().mkpath(folder))
            return false;
        // Qt and other users of XDG_RUNTIME_DIR expect that folder to be open to its owner alone.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QString::fromLatin1(name), folder);
    }
    return true;
}

QString RealWindowSession::startApp(const QString &program, const QStringList &arguments)
{
    app.setProcessEnvironment(environment);
    app.start(program, arguments);
    if (!app.waitForStarted(10000))
        return {};
    // Asked again until it answers: a search can fail on a window that goes while it looks.
    QStringList shown;
    // Each round overwrites `shown`, so after the wait it holds the latest search, empty if no
    // window came.
    waitUntil([&] {
        if (app.state() == QProcess::NotRunning)
            app.start(program, arguments);
        shown = appWindows();
        return !shown.isEmpty();
    });
    if (shown.isEmpty())
        return {};
    // start() runs no window manager to hand out focus, so it is set here; "--sync" waits until it
    // has taken effect, before any keys are sent.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), shown.first()});
    return shown.first();
}

// The server and home stay, so a later startApp() finds the files the program left.
void RealWindowSession::stopApp()
{
    app.terminate();
    if (!app.waitForFinished(30000))
        app.kill();
}

QString RealWindowSession::run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // Also false when the program could not start; the caller then gets empty output, as no exit
    // status is passed on.
    if (!process.waitForFinished(30000))
        process.kill();
    lastError = QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList RealWindowSession::windowsOf(const QString &option, const QString &value)
{
    // xdotool prints one id per line. Skipping empty parts makes "12\n34\n" two ids and no output
    // an empty list, which startApp() tests for.
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), option, value})
        .split(u'\n', Qt::SkipEmptyParts);
}

QStringList RealWindowSession::appWindows()
{
    // The process id is read anew each time, so the search follows a program that startApp() has
    // started again.
    return windowsOf(QStringLiteral("--pid"), QString::number(app.processId()));
}

} // namespace TestSupport
