/*
 * Checks how a second start passes its files to the instance already running, and how command-line
 * words become options or paths. A request is encoded, sent through a local socket, decoded by the
 * listener and announced with openRequested. Listener and test share a thread, so the sending side
 * runs on another one while this thread handles events. The argument tests need no socket and work
 * on plain string lists.
 */
#include "Tolm/App/TolmApp.h"
#include "Tolm/App/TolmSingleInstance.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <sys/stat.h>

namespace {
// Hands over from another thread, so the listening instance's event loop can answer.
bool handOverAsync(const QString &socket, const QStringList &paths)
{
    // The arguments are captured by copy, so the pool thread doesn't depend on the caller's
    // references.
    QFuture<bool> future = QtConcurrent::run([=] { return TolmSingleInstance::handOver(socket, paths); });
    TestSupport::waitUntil([&] { return future.isFinished(); });
    // If the wait above gives up early, result() still blocks until the call has ended.
    return future.result();
}
}

TEST(TolmSingleInstance, SocketLivesInThePrivateRuntimeFolder)
{
    const std::optional<QString> path = TolmSingleInstance::socketPath();
    ASSERT_TRUE(path.has_value()); // the test runner gives a private XDG_RUNTIME_DIR
    EXPECT_EQ(*path, qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/tolm.socket"));

    // Qt creates temporary folders for the owner alone, so the mode has to be widened to get a
    // folder that others can read.
    QTemporaryDir open;
    ::chmod(QFile::encodeName(open.path()).constData(), 0755);
    // The environment belongs to the whole process, and later code needs the private folder again.
    // The checks up to the restore are EXPECTs, which don't leave the test early.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open.path()));
    EXPECT_EQ(TolmSingleInstance::socketPath(), std::nullopt); // readable by others: not used
    // A relative folder would name a different place for each working directory, so two starts
    // might never meet.
    qputenv("XDG_RUNTIME_DIR", "relative/dir");
    EXPECT_EQ(TolmSingleInstance::socketPath(), std::nullopt);
    qputenv("XDG_RUNTIME_DIR", saved);
}

TEST(TolmSingleInstance, ASecondStartHandsItsAbsolutePathsOver)
{
    // A socket in a folder of its own keeps the test away from an instance the user may have
    // running.
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("tolm.socket"));
    TolmSingleInstance first;
    ASSERT_TRUE(first.listen(socket));
    EXPECT_EQ(QFileInfo(socket).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), 0);
    // A second instance cannot listen while the first answers.
    TolmSingleInstance second;
    EXPECT_FALSE(second.listen(socket));

    QSignalSpy requests(&first, &TolmSingleInstance::openRequested);
    // The relative path is dropped by itself: the handover still succeeds and the two absolute
    // paths arrive in their order.
    EXPECT_TRUE(handOverAsync(socket, {QStringLiteral("/home/a/notes.md"), QStringLiteral("relative.md"),
                                       QStringLiteral("/tmp/b.txt")}));
    // Waited for separately, so the test doesn't assume that the signal comes before the sender
    // has its answer.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return requests.size() == 1; }));
    EXPECT_EQ(requests.at(0).at(0).toStringList(),
              (QStringList{QStringLiteral("/home/a/notes.md"), QStringLiteral("/tmp/b.txt")}));

    // A start without files is an empty request.
    EXPECT_TRUE(handOverAsync(socket, {}));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return requests.size() == 2; }));
    EXPECT_TRUE(requests.at(1).at(0).toStringList().isEmpty());
}

TEST(TolmSingleInstance, StrangersAndMalformedRequestsAreTurnedAway)
{
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("tolm.socket"));
    TolmSingleInstance instance;
    // Sender and listener run as the same user here, so a check that refuses every user id stands
    // in for a foreign one.
    instance.setPeerCheck([](uid_t) { return false; });
    ASSERT_TRUE(instance.listen(socket));
    QSignalSpy requests(&instance, &TolmSingleInstance::openRequested);
    EXPECT_FALSE(handOverAsync(socket, {QStringLiteral("/tmp/a.md")}));
    QCoreApplication::processEvents();
    EXPECT_EQ(requests.size(), 0);

    // Decoding: only the exact format, with no trailing bytes and a bounded count.
    EXPECT_EQ(TolmSingleInstance::decodeRequest(TolmSingleInstance::encodeRequest({QStringLiteral("/a")})),
              QStringList{QStringLiteral("/a")});
    EXPECT_EQ(TolmSingleInstance::decodeRequest("garbage"), std::nullopt);
    // An empty but valid request with one extra byte: the decoder must look past the last field to
    // notice it.
    EXPECT_EQ(TolmSingleInstance::decodeRequest(TolmSingleInstance::encodeRequest({}) + "x"), std::nullopt);
    QByteArray forged;
    // The last value announces 4,294,967,280 entries with no data behind them, so a decoder that
    // reserved room first would ask for a huge amount of memory.
    QDataStream(&forged, QIODevice::WriteOnly) << quint32(0x544f4c4d) << quint32(1) << quint32(0xFFFFFFF0);
    EXPECT_EQ(TolmSingleInstance::decodeRequest(forged), std::nullopt);
    EXPECT_FALSE(TolmSingleInstance::isAcceptablePath(QStringLiteral("notes.md")));
    // The length is given because a plain literal would end at the NUL. File calls that take C
    // strings would likewise see only "/a".
    EXPECT_FALSE(TolmSingleInstance::isAcceptablePath(QStringView(u"/a\0b", 4).toString()));
    EXPECT_FALSE(TolmSingleInstance::isAcceptablePath(QString()));
    EXPECT_TRUE(TolmSingleInstance::isAcceptablePath(QStringLiteral("/home/a b/c.md")));
}

// Tolm takes files: any other option before "--" is named and refused. (Qt's own, like
// -platform, are gone from the arguments by then; the real-process test starts it with one.)
TEST(TolmApp, AnUnknownOptionIsNamed)
{
    // Puts the program name first, as in a real argument list, so the cases hold only what the
    // user typed.
    const auto unknown = [](std::initializer_list<const char *> words) {
        QStringList arguments{QStringLiteral("tolm")};
        for (const char *word : words)
            arguments << QString::fromUtf8(word);
        return TolmApp::unknownOption(arguments);
    };
    EXPECT_EQ(unknown({}), std::nullopt);
    EXPECT_EQ(unknown({"a.md", "/b.md", "file:///c.md"}), std::nullopt);
    EXPECT_EQ(unknown({"--", "-dash.md", "--version"}), std::nullopt);
    EXPECT_EQ(unknown({"--version"}), QStringLiteral("--version"));
    // Only the first unknown option is reported, and -y after "--" would be a file name anyway.
    EXPECT_EQ(unknown({"a.md", "-x", "--", "-y"}), QStringLiteral("-x"));
    EXPECT_EQ(unknown({"-"}), QStringLiteral("-"));
}

TEST(TolmApp, FileArgumentsBecomeAbsolutePaths)
{
    // Relative names are joined to the given folder and tidied, so ../up/a.txt under /home/w/docs
    // becomes /home/w/up/a.txt. The file URL is decoded, %20 becoming a space. The option -x is
    // left out, while -dash.md stays because it follows "--".
    const QStringList arguments{QStringLiteral("tolm"), QStringLiteral("notes.md"), QStringLiteral("-x"),
                                QStringLiteral("../up/a.txt"), QStringLiteral("file:///tmp/b%20c.md"),
                                QStringLiteral("/abs/d.md"), QStringLiteral("--"), QStringLiteral("-dash.md")};
    EXPECT_EQ(TolmApp::filePaths(arguments, QStringLiteral("/home/w/docs")),
              (QStringList{QStringLiteral("/home/w/docs/notes.md"), QStringLiteral("/home/w/up/a.txt"),
                           QStringLiteral("/tmp/b c.md"), QStringLiteral("/abs/d.md"),
                           QStringLiteral("/home/w/docs/-dash.md")}));
}
