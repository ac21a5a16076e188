#include "RealWindowSession.h"
#include "TestSupport.h"

#include "UIComponents/WindowFrameStore.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>

#include <gtest/gtest.h>

#include <optional>

// The whole program on an X server of its own, driven by xdotool as a writer drives it.

namespace {

QString tolmProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tolm");
}

// A setting as the program stored it in the private home, none when absent.
std::optional<QJsonValue> stored(TestSupport::RealWindowSession &x, const QString &key)
{
    const QJsonObject all =
        QJsonDocument::fromJson(TestSupport::readFile(x.path(QStringLiteral("XDG_CONFIG_HOME/tolm/defaults.json")))).object();
    if (!all.contains(key))
        return std::nullopt;
    return all.value(key).toObject().value(QStringLiteral("value"));
}

bool store(TestSupport::RealWindowSession &x, const QString &key, const QString &value)
{
    const QJsonObject all{{key, QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                                            {QStringLiteral("value"), value}}}};
    return QDir().mkpath(x.path(QStringLiteral("XDG_CONFIG_HOME/tolm"))) &&
           TestSupport::writeFile(x.path(QStringLiteral("XDG_CONFIG_HOME/tolm/defaults.json")),
                                  QJsonDocument(all).toJson());
}

// The window's frame on the server, in its pixels.
QRect geometry(TestSupport::RealWindowSession &x, const QString &window)
{
    QRect rect;
    for (const QString &line : x.xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
                                   .split(u'\n', Qt::SkipEmptyParts)) {
        const QString value = line.section(u'=', 1);
        if (line.startsWith(u"X="))
            rect.moveLeft(value.toInt());
        else if (line.startsWith(u"Y="))
            rect.moveTop(value.toInt());
        else if (line.startsWith(u"WIDTH="))
            rect.setWidth(value.toInt());
        else if (line.startsWith(u"HEIGHT="))
            rect.setHeight(value.toInt());
    }
    return rect;
}

// The program on a server of its own, with a one-line document "a.md" in its private folder.
class TolmRealWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TestSupport::RealWindowSession::canRun(tolmProgram(), {QStringLiteral("xdotool")}))
            GTEST_SKIP() << "needs the tolm program beside the tests, Xvfb and xdotool";
        ASSERT_TRUE(x.start());
        file = x.path(QStringLiteral("a.md"));
        ASSERT_TRUE(TestSupport::writeFile(file, "Hello\n"));
    }

    TestSupport::RealWindowSession x;
    QString file;
};

} // namespace

// `tolm --version` and other options Tolm does not take are named on standard error with the
// usage, and the program ends with status 2 before any window opens; Qt's own options still work.
TEST_F(TolmRealWindow, UnknownOptionsAreRefusedAndQtsOwnStillWork)
{
    for (const QStringList &arguments : {QStringList{QStringLiteral("--version")},
                                         QStringList{file, QStringLiteral("-x")}}) {
        QProcess tolm;
        tolm.setProcessEnvironment(x.environment);
        tolm.start(tolmProgram(), arguments);
        ASSERT_TRUE(tolm.waitForFinished(60000)) << "still running: " << arguments.join(u' ').toStdString();
        const QString said = QString::fromLocal8Bit(tolm.readAllStandardError());
        EXPECT_EQ(tolm.exitCode(), 2) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("unknown option ") + arguments.last())) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("usage: tolm"))) << said.toStdString();
    }
    // Qt's options are Qt's: the window opens.
    const QString window = x.startApp(tolmProgram(), {QStringLiteral("-platform"), QStringLiteral("xcb"),
                                                      QStringLiteral("-style"), QStringLiteral("Fusion"), file});
    EXPECT_FALSE(window.isEmpty()) << x.app.readAllStandardError().toStdString();
    x.stopApp();
}

// A stored frame larger than the screen and off it, or stored at scale 1 and opened at scale 2,
// opens inside the screen (the drawn title bar within reach) and is stored back so.
TEST_F(TolmRealWindow, StoredFramesOpenInsideTheScreen)
{
    const QRect screen(0, 0, 1024, 768); // the session's server
    const QString key = QStringLiteral("TolmDocumentWindowFrame");

    ASSERT_TRUE(store(x, key, QStringLiteral("{{1400, 700}, {1400, 1100}}")));
    QString window = x.startApp(tolmProgram(), {file});
    ASSERT_FALSE(window.isEmpty()) << x.app.readAllStandardError().toStdString();
    QRect frame;
    EXPECT_TRUE(TestSupport::waitUntil([&] { return screen.contains(frame = geometry(x, window)); }, 10000))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    x.stopApp();
    const QRectF kept = WindowFrameStore::rectFromString(stored(x, key).value_or(QJsonValue()).toString());
    EXPECT_TRUE(QRectF(screen).contains(kept)) << WindowFrameStore::rectString(kept).toStdString();

    // Half as many points at scale 2: a frame that fitted at scale 1 hangs off the right and
    // bottom unless fitted. The window keeps its minimum height, so its top edge is what counts.
    ASSERT_TRUE(store(x, key, QStringLiteral("{{100, 80}, {900, 700}}")));
    x.environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    window = x.startApp(tolmProgram(), {file});
    ASSERT_FALSE(window.isEmpty()) << x.app.readAllStandardError().toStdString();
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        frame = geometry(x, window);
        return frame.left() >= 0 && frame.top() >= 0 && frame.right() <= screen.right() && frame.width() > 0;
    }, 10000)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_EQ(frame.top(), 0);
    x.stopApp();
}

// Bigger Text answers Ctrl++ (Shift and = on this keyboard), Ctrl+= and Ctrl+Shift+=, each once
// and without an ambiguous key; in the Find & Replace bar, letters typed on its "Aa" toggle go on
// in the find field, Escape there closes the bar, and what follows is typed into the document.
TEST_F(TolmRealWindow, KeysReachTheirCommandsAndTheFindBarGivesTypingBack)
{
    const QString window = x.startApp(tolmProgram(), {file});
    ASSERT_FALSE(window.isEmpty()) << x.app.readAllStandardError().toStdString();
    const auto key = [&](const char *keys) { x.xdotool({QStringLiteral("key"), QString::fromLatin1(keys)}); };
    const auto type = [&](const char *text) { x.xdotool({QStringLiteral("type"), QString::fromLatin1(text)}); };

    const QString sizeKey = QStringLiteral("tolm.fontSize");
    double size = stored(x, sizeKey).value_or(QJsonValue(15)).toDouble();
    for (const char *keys : {"ctrl+plus", "ctrl+equal", "ctrl+shift+equal"}) {
        key(keys);
        double now = size;
        EXPECT_TRUE(TestSupport::waitUntil([&] {
            now = stored(x, sizeKey).value_or(QJsonValue(size)).toDouble();
            return now > size;
        }, 10000)) << keys << " left the size at " << size;
        size = now;
    }

    key("ctrl+alt+f");
    type("abc");
    key("Tab");
    type("XY");
    key("Escape");
    type("QQ");
    key("ctrl+s");
    EXPECT_TRUE(TestSupport::waitUntil([&] { return TestSupport::readFile(file).contains("QQ"); }, 10000))
        << TestSupport::readFile(file).toStdString();
    // The letters typed in the bar never reached the text.
    EXPECT_FALSE(TestSupport::readFile(file).contains("XY")) << TestSupport::readFile(file).toStdString();
    x.stopApp();
    const QString said = QString::fromLocal8Bit(x.app.readAllStandardError());
    EXPECT_FALSE(said.contains(QStringLiteral("Ambiguous"))) << said.toStdString();
}
