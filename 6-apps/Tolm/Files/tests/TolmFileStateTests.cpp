#include "Tolm/Files/TolmFileState.h"

#include "Platform/FileEventSource.h"
#include "TestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

using Condition = TolmFileState::Condition;

namespace {

void putFile(const QString &path, const QByteArray &bytes)
{
    ASSERT_TRUE(TestSupport::writeFile(path, bytes));
}

// Another program's save: a new file renamed over the old one.
void replace(const QString &path, const QByteArray &bytes)
{
    putFile(path + QStringLiteral(".new"), bytes);
    ASSERT_EQ(::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(), QFile::encodeName(path).constData()), 0);
}

// Tests run as root, for whom every file is writable: writable means the owner's write bit.
bool ownerMayWrite(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && (info.st_mode & S_IWUSR);
}

class TolmFileStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TolmFileState::environment().isWritable = ownerMayWrite;
        TolmFileState::environment().quietMs = 20;
        putFile(path, "start\n");
        QObject::connect(&state, &TolmFileState::fileChanged, &state, [this] { ++posts; });
    }
    void TearDown() override
    {
        TolmFileState::environment() = savedEnvironment;
        FileEventSource::tuning() = {};
    }
    bool waitForPost(int count = 1) { return TestSupport::waitUntil([&] { return posts >= count; }); }
    // Waits until every event read so far has been posted: a write to a file watched elsewhere is
    // queued behind them on the process's one event queue and gathered for longer, so once it is
    // posted any post still owed for them has come.
    ::testing::AssertionResult drained()
    {
        const QTemporaryDir elsewhere; // not the folder a state may watch
        const QString other = elsewhere.filePath(QStringLiteral("probe.md"));
        putFile(other, "a");
        TolmFileState probe;
        int probed = 0;
        QObject::connect(&probe, &TolmFileState::fileChanged, &probe, [&] { ++probed; });
        probe.begin(other, QStringLiteral("a"));
        const int quiet = TolmFileState::environment().quietMs;
        TolmFileState::environment().quietMs = 2 * quiet + 50;
        putFile(other, "b");
        const bool came = TestSupport::waitUntil([&] { return probed > 0; });
        TolmFileState::environment().quietMs = quiet;
        if (came)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the other file's write was never posted";
    }

    const TolmFileState::Environment savedEnvironment = TolmFileState::environment();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note.md"));
    TolmFileState state;
    int posts = 0;
};

} // namespace

TEST_F(TolmFileStateTest, ExternalChangeDecidesByDiskEditorAndLastKnownText)
{
    struct Case
    {
        const char *name, *last, *disk, *current;
        Condition condition;
        std::optional<const char *> answer;
        const char *lastAfter;
    };
    const Case cases[] = {
        {"disk equals the editor", "a", "b", "b", Condition::fine, std::nullopt, "b"},
        {"disk went back to the last known", "a", "a", "a plus edits", Condition::fine, std::nullopt, "a"},
        {"no edits: adopt silently", "a", "b", "a", Condition::fine, "b", "b"},
        {"both changed", "a", "b", "c", Condition::changedOnDisk, std::nullopt, "a"},
        // Composed and decomposed accents are different texts.
        {"normalisation is not equality", "caf\u00E9", "cafe\u0301", "caf\u00E9 mine", Condition::changedOnDisk,
         std::nullopt, "caf\u00E9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        putFile(path, QByteArray(c.last));
        state.begin(path, QString::fromUtf8(c.last));
        putFile(path, QByteArray(c.disk));
        const std::optional<QString> answer = state.externalChange(QString::fromUtf8(c.current));
        EXPECT_EQ(state.condition(), c.condition);
        EXPECT_EQ(answer, c.answer ? std::optional<QString>(QString::fromUtf8(*c.answer)) : std::nullopt);
        EXPECT_TRUE(state.isLastKnownDiskText(QString::fromUtf8(c.lastAfter)));
        state.stop();
        state.begin(std::nullopt, {});
    }
}

TEST_F(TolmFileStateTest, ConditionsOfAFileThatCannotBeRead)
{
    state.begin(path, QStringLiteral("start\n"));
    // Bytes no text encoding decodes: unreadable, and the last known text stays.
    putFile(path, QByteArray("\xC3\x28\xA0\xA1\xFF", 5));
    EXPECT_EQ(state.externalChange(QStringLiteral("start\n")), std::nullopt);
    EXPECT_EQ(state.condition(), Condition::unreadable);
    EXPECT_EQ(state.diskText(), std::nullopt);
    putFile(path, "start\n");
    EXPECT_EQ(state.diskText(), QStringLiteral("start\n"));
    EXPECT_EQ(state.condition(), Condition::fine);

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(state.externalChange(QStringLiteral("start\n")), std::nullopt);
    EXPECT_EQ(state.condition(), Condition::deleted);
    EXPECT_FALSE(state.unlock());
}

TEST_F(TolmFileStateTest, LockingAndUnlocking)
{
    ::chmod(QFile::encodeName(path).constData(), 0444);
    state.begin(path, QStringLiteral("start\n"));
    EXPECT_EQ(state.condition(), Condition::readOnly);
    // A conflict over a locked file still reports the lock after a re-read.
    putFile(path, "theirs\n");
    state.externalChange(QStringLiteral("mine\n"));
    EXPECT_EQ(state.condition(), Condition::changedOnDisk);
    putFile(path, "mine\n");
    state.externalChange(QStringLiteral("mine\n"));
    EXPECT_EQ(state.condition(), Condition::readOnly);
    EXPECT_TRUE(state.unlock());
    EXPECT_EQ(state.condition(), Condition::fine);
    EXPECT_TRUE(ownerMayWrite(path));

    // A second begin with the same file keeps the watch and the condition.
    putFile(path, "other\n");
    state.externalChange(QStringLiteral("changed\n"));
    ASSERT_EQ(state.condition(), Condition::changedOnDisk);
    const QUuid generation = state.generation();
    state.begin(path, QStringLiteral("ignored"));
    EXPECT_EQ(state.condition(), Condition::changedOnDisk);
    EXPECT_EQ(state.generation(), generation);
    EXPECT_TRUE(state.isLastKnownDiskText(u"mine\n"));
}

TEST_F(TolmFileStateTest, OwnSaveIsNoOutsideChange)
{
    state.begin(path, QStringLiteral("start\n"));
    // The window writes its text, then the writer types on before the save's echo is read.
    putFile(path, "saved\n");
    state.noteSaved(QStringLiteral("saved\n"));
    EXPECT_EQ(state.externalChange(QStringLiteral("saved\nmore")), std::nullopt);
    EXPECT_EQ(state.condition(), Condition::fine);
}

TEST_F(TolmFileStateTest, ABurstOfWritesIsPostedOnce)
{
    TolmFileState::environment().quietMs = 250; // room for a busy machine between the writes
    state.begin(path, QStringLiteral("start\n"));
    for (int i = 0; i < 5; ++i)
        putFile(path, QByteArray("line ") + QByteArray::number(i));
    ASSERT_TRUE(waitForPost());
    ASSERT_TRUE(drained());
    EXPECT_EQ(posts, 1);
}

TEST_F(TolmFileStateTest, AReplacedFileIsWatchedAgainBeforeTheChangeIsPosted)
{
    state.begin(path, QStringLiteral("start\n"));
    // Whoever handles the first change writes again at once: that write must not go unseen.
    bool wroteAgain = false;
    QObject::connect(&state, &TolmFileState::fileChanged, &state, [&] {
        if (!wroteAgain) {
            wroteAgain = true;
            putFile(path, "written while handling\n");
        }
    });
    replace(path, "replaced\n");
    ASSERT_TRUE(waitForPost(1));
    EXPECT_TRUE(state.isWatchingFile());
    EXPECT_TRUE(waitForPost(2));
    EXPECT_EQ(state.externalChange(QStringLiteral("start\n")), QStringLiteral("written while handling\n"));
}

TEST_F(TolmFileStateTest, ADeletedFileIsWatchedAgainWhenItComesBack)
{
    state.begin(path, QStringLiteral("start\n"));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(waitForPost(1));
    EXPECT_EQ(state.condition(), Condition::deleted);
    EXPECT_FALSE(state.isWatchingFile());
    EXPECT_TRUE(state.isWatchingFolder());

    putFile(path, "back\n");
    ASSERT_TRUE(waitForPost(2));
    EXPECT_TRUE(state.isWatchingFile());
    EXPECT_EQ(state.externalChange(QStringLiteral("start\n")), QStringLiteral("back\n"));
    EXPECT_EQ(state.condition(), Condition::fine);
}

TEST_F(TolmFileStateTest, AtTheWatchLimitTheFileIsPolled)
{
    FileEventSource::tuning().simulateWatchLimit = true;
    FileEventSource::tuning().pollIntervalMs = 20;
    state.begin(path, QStringLiteral("start\n"));
    EXPECT_EQ(state.condition(), Condition::fine); // never "unreadable" for want of a watch
    EXPECT_TRUE(state.isWatchingFile());
    replace(path, "polled\n");
    ASSERT_TRUE(waitForPost(1));
    EXPECT_EQ(state.externalChange(QStringLiteral("start\n")), QStringLiteral("polled\n"));
    putFile(path, "polled again\n");
    EXPECT_TRUE(waitForPost(2));
}

TEST_F(TolmFileStateTest, EventsOfAnEndedWatchAreIgnored)
{
    state.begin(path, QStringLiteral("start\n"));
    putFile(path, "changed\n");
    state.begin(dir.filePath(QStringLiteral("other.md")), QString()); // moves away before the post
    EXPECT_EQ(state.condition(), Condition::deleted);
    ASSERT_TRUE(drained());
    EXPECT_EQ(posts, 0);
}
