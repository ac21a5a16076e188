#include "RealWindowSession.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

// A triple-click on a drawn diagram opens its sheet; Ctrl+V in its source field with nothing on
// the clipboard leaves the field as it was, and the window goes on.
TEST(TolmRealProcess, PasteOfAnEmptyClipboardIntoTheDiagramSheet)
{
    const QString tolm = QCoreApplication::applicationDirPath() + QStringLiteral("/tolm");
    if (!TestSupport::RealWindowSession::canRun(tolm, {QStringLiteral("xdotool")}))
        GTEST_SKIP() << "needs the tolm program beside the tests, Xvfb and xdotool";
    TestSupport::RealWindowSession x;
    ASSERT_TRUE(x.start());
    const QByteArray contents = "```mermaid\ngraph TD\nA-->B\n```\n\nAfter the diagram.\n";
    const QString file = x.path(QStringLiteral("diagram.md"));
    ASSERT_TRUE(TestSupport::writeFile(file, contents));
    const QString window = x.startApp(tolm, {file});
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
