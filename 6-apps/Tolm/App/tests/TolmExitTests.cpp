#include "HostilePictures.h"
#include "RealWindowSession.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <csignal>

// A signal ends a real tolm process as soon as its text is safe, whatever still runs on its
// thread pool (a long parse): the window does not stay for minutes while the work runs out.
TEST(TolmExit, ASignalEndsTheProgramOnceTheTextIsSafeWhateverRunsInTheBackground)
{
    const QString tolm = QCoreApplication::applicationDirPath() + QStringLiteral("/tolm");
    if (!TestSupport::RealWindowSession::canRun(tolm, {QStringLiteral("xdotool")}))
        GTEST_SKIP() << "needs the tolm program beside the tests, Xvfb and xdotool";
    TestSupport::RealWindowSession x;
    ASSERT_TRUE(x.start());
    // Background work far longer than the wait below; only the signal saves.
    x.environment.insert(QStringLiteral("TOLM_TEST_BACKGROUND_MS"), QStringLiteral("600000"));
    x.environment.insert(QStringLiteral("TOLM_AUTOSAVE_MS"), QStringLiteral("3600000,3600000"));
    const QString path = x.path(QStringLiteral("exit.md"));
    ASSERT_TRUE(TestSupport::writeFile(path, "start\n"));
    const QString window = x.startApp(tolm, {path});
    ASSERT_FALSE(window.isEmpty()) << x.app.readAllStandardError().toStdString() << x.lastError.toStdString();
    x.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+End")});
    x.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("typed")});
    ::kill(pid_t(x.app.processId()), SIGTERM);
    // The text is kept first; then the program is gone, the ten minutes of work notwithstanding.
    EXPECT_TRUE(x.app.waitForFinished(30000)) << "still running after the signal";
    EXPECT_EQ(x.app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(x.app.exitCode(), 0) << x.app.readAllStandardError().toStdString();
    const QByteArray saved = TestSupport::readFile(path);
    EXPECT_TRUE(saved.startsWith("start\n") && QByteArray("start\ntyped").startsWith(saved)) << saved.toStdString();
    if (x.app.state() != QProcess::NotRunning) {
        x.app.kill();
        x.app.waitForFinished(10000);
    }
}

// A document whose pictures name a FIFO, a device or themselves, directly and three pictures
// deep, opens in a real window and Ctrl+Q ends the program: no picture holds a thread, the
// window or the quit.
TEST(TolmExit, QuitIsNotHeldByPicturesThatNameAFifo)
{
    const QString tolm = QCoreApplication::applicationDirPath() + QStringLiteral("/tolm");
    if (!TestSupport::RealWindowSession::canRun(tolm, {QStringLiteral("xdotool")}))
        GTEST_SKIP() << "needs the tolm program beside the tests, Xvfb and xdotool";
    TestSupport::RealWindowSession x;
    ASSERT_TRUE(x.start());
    const HostilePictures pictures;
    QByteArray markdown = "# Pictures\n\n";
    // More than the thread pool has threads, each a picture that used to block one.
    for (int round = 0; round < 2; ++round) {
        for (const QString &name : HostilePictures::hostile())
            markdown += "![p](" + name.toUtf8() + ")\n\n";
    }
    const QString path = pictures.path(QStringLiteral("pictures.md"));
    ASSERT_TRUE(TestSupport::writeFile(path, markdown));
    const QString window = x.startApp(tolm, {path});
    ASSERT_FALSE(window.isEmpty()) << x.app.readAllStandardError().toStdString() << x.lastError.toStdString();
    x.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    x.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")});
    // A quit held for good shows as this test never finishing (the harness's time limit).
    EXPECT_TRUE(x.app.waitForFinished(-1));
    EXPECT_EQ(x.app.exitStatus(), QProcess::NormalExit);
}
