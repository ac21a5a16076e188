#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// A tolm process on an X server of its own (Xvfb, which picks a free display), driven by xdotool
// as a writer's mouse and keys drive it. The server owns no clipboard: a paste finds it empty.
class RealWindow
{
public:
    static bool available(const QString &tolm)
    {
        return QFileInfo(tolm).isExecutable() && !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
               && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
    }

    bool startServer()
    {
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1024x768x24")});
        if (!m_server.waitForStarted(10000)
            || !TestSupport::waitUntil([&] { return m_server.canReadLine() || m_server.waitForReadyRead(100); }, 30000))
            return false;
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("DISPLAY"), u':' + QString::fromLatin1(m_server.readLine()).trimmed());
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString folder = m_scratch.filePath(QString::fromLatin1(name));
            if (!QDir().mkpath(folder))
                return false;
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            m_environment.insert(QString::fromLatin1(name), folder);
        }
        return true;
    }

    ~RealWindow()
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(10000);
        }
        m_server.terminate();
        if (!m_server.waitForFinished(10000))
            m_server.kill();
    }

    QString path(const QString &name) const { return m_scratch.filePath(name); }

    // Starts tolm on `file`; the id of its window once shown, or empty.
    QString open(const QString &tolm, const QString &file)
    {
        app.setProcessEnvironment(m_environment);
        app.start(tolm, {file});
        if (!app.waitForStarted(10000))
            return {};
        QString window;
        TestSupport::waitUntil([&] {
            window = windowsOf(QStringLiteral("--pid"), QString::number(app.processId())).value(0);
            return !window.isEmpty();
        });
        if (!window.isEmpty())
            xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        return window;
    }

    // The shown windows with this pid or name.
    QStringList windowsOf(const QString &option, const QString &value)
    {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), option, value})
            .split(u'\n', Qt::SkipEmptyParts);
    }

    QString xdotool(const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(QStringLiteral("xdotool"), arguments);
        if (!process.waitForFinished(30000))
            process.kill();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    QProcess app;

private:
    QProcess m_server;
    QProcessEnvironment m_environment;
    QTemporaryDir m_scratch;
};

} // namespace

// A triple-click on a drawn diagram opens its sheet; Ctrl+V in its source field with nothing on
// the clipboard leaves the field as it was, and the window goes on.
TEST(TolmRealProcess, PasteOfAnEmptyClipboardIntoTheDiagramSheet)
{
    const QString tolm = QCoreApplication::applicationDirPath() + QStringLiteral("/tolm");
    if (!RealWindow::available(tolm))
        GTEST_SKIP() << "needs the tolm program beside the tests, Xvfb and xdotool";
    RealWindow x;
    ASSERT_TRUE(x.startServer());
    const QByteArray contents = "```mermaid\ngraph TD\nA-->B\n```\n\nAfter the diagram.\n";
    const QString file = x.path(QStringLiteral("diagram.md"));
    ASSERT_TRUE(TestSupport::writeFile(file, contents));
    const QString window = x.open(tolm, file);
    ASSERT_FALSE(window.isEmpty()) << x.app.readAllStandardError().toStdString();

    // Where the diagram is drawn depends on the window and its fonts: triple-clicks go down the
    // top of the page until one opens the sheet.
    const QStringList geometry = x.xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
                                     .split(u'\n', Qt::SkipEmptyParts);
    int width = 0;
    for (const QString &line : geometry)
        if (line.startsWith(u"WIDTH="))
            width = line.sliced(6).toInt();
    ASSERT_GT(width, 0);
    QStringList sheet;
    for (int y = 60; y < 460 && sheet.isEmpty(); y += 20) {
        for (int x10 = 1; x10 <= 6 && sheet.isEmpty(); ++x10) {
            x.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(width * x10 / 10),
                       QString::number(y), QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"),
                       QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
            TestSupport::waitUntil([&] {
                sheet = x.windowsOf(QStringLiteral("--name"), QStringLiteral("^Edit Diagram$"));
                return !sheet.isEmpty();
            }, 300);
        }
    }
    ASSERT_FALSE(sheet.isEmpty()) << "no triple-click opened the diagram's sheet";

    // The sheet's field has the keyboard as it opens.
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), sheet.first()});
    x.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v")});
    QTest::qWait(1000);
    ASSERT_EQ(x.app.state(), QProcess::Running) << x.app.readAllStandardError().toStdString();
    EXPECT_FALSE(x.windowsOf(QStringLiteral("--name"), QStringLiteral("^Edit Diagram$")).isEmpty());

    // Cancelled, the sheet goes and nothing was written; the window ends as asked.
    x.xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return x.windowsOf(QStringLiteral("--name"), QStringLiteral("^Edit Diagram$")).isEmpty(); }, 10000));
    ::kill(pid_t(x.app.processId()), SIGTERM);
    EXPECT_TRUE(x.app.waitForFinished(30000));
    EXPECT_EQ(x.app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(TestSupport::readFile(file), contents);
}
