/*
 * Drives real file and folder sources through changes on disk and checks which events come back.
 * The parameterized tests set the shared tuning in SetUp before a source is opened, so the same
 * steps run with kernel watches and with polling. A Recorder gathers the fired events while a wait
 * runs, and the tests look at the set it hands back. The modes may name one change differently, so
 * some expectations depend on the parameter. A last test, outside the fixture, covers which paths
 * open at all.
 */
#include "Platform/FileEventSource.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A failed ASSERT in this helper leaves only the helper; the calling test is marked as failed but
// runs on.
void write(const QString &path, const QByteArray &bytes)
{
    ASSERT_TRUE(TestSupport::writeFile(path, bytes));
}

// Collects what a source reports.
struct Recorder
{
    // The source is also the context object, so its destruction ends the connection. The slot
    // holds this, so a Recorder must stay at its address while its source can fire.
    explicit Recorder(FileEventSource *source)
    {
        QObject::connect(source, &FileEventSource::fired, source, [this](FileEventSource::Events e) { events |= e; });
    }
    // Waits until `wanted` was seen; answers everything seen, then forgets it.
    FileEventSource::Events waitFor(FileEventSource::Events wanted)
    {
        // Other events may arrive with the wanted ones and are returned too. The result of the
        // wait is dropped; callers learn of a timeout from the missing bit in the returned set.
        TestSupport::waitUntil([&] { return (events & wanted) == wanted; });
        const FileEventSource::Events seen = events;
        // Without this reset an old event would satisfy the next wait at once.
        events = {};
        return seen;
    }
    FileEventSource::Events events;
};

class FileEventSourceTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        // The tuning is shared by the whole process and is set here because the tests open their
        // sources afterwards.
        FileEventSource::tuning().simulateWatchLimit = GetParam();
        FileEventSource::tuning().pollIntervalMs = 20;
    }
    // Puts the defaults back, so tests outside this fixture do not inherit simulated limits.
    void TearDown() override { FileEventSource::tuning() = {}; }
    QTemporaryDir dir;
};

} // namespace

// Run once on inotify and once as if the kernel's watch limit were reached (polling).
TEST_P(FileEventSourceTest, ReportsWritesAttributesRenamesAndDeletes)
{
    const QString path = dir.filePath(QStringLiteral("note.md"));
    write(path, "one");
    std::unique_ptr<FileEventSource> source = FileEventSource::open(path, FileEventSource::Kind::file);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->isPolling(), GetParam());
    Recorder recorder(source.get());

    // The length goes from 3 to 11 bytes, so the change does not show in the timestamp alone.
    write(path, "two, longer");
    EXPECT_TRUE(recorder.waitFor(FileEventSource::write) & FileEventSource::write);

    ::chmod(QFile::encodeName(path).constData(), 0444);
    EXPECT_TRUE(recorder.waitFor(FileEventSource::attrib) & FileEventSource::attrib);

    // A new file renamed over the old one: the source stays with the old file, which is gone.
    const QString fresh = dir.filePath(QStringLiteral("note.md.tmp"));
    write(fresh, "three");
    ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()), 0);
    // One rename over the path looks different to the two modes: polling waits for renamed here,
    // inotify for deleted.
    const FileEventSource::Events replaced =
        recorder.waitFor(GetParam() ? FileEventSource::Events(FileEventSource::renamed) : FileEventSource::deleted);
    EXPECT_TRUE(replaced & (FileEventSource::deleted | FileEventSource::renamed));

    // The first source does not move on to the new file at this path, so watching that file takes
    // a second one.
    std::unique_ptr<FileEventSource> second = FileEventSource::open(path, FileEventSource::Kind::file);
    ASSERT_TRUE(second);
    Recorder again(second.get());
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(again.waitFor(FileEventSource::deleted) & FileEventSource::deleted);
}

TEST_P(FileEventSourceTest, AFileIsFoundWhereItWasRenamedOrMovedUntilItIsDeleted)
{
    const QString path = dir.filePath(QStringLiteral("Locked.md"));
    write(path, "one");
    std::unique_ptr<FileEventSource> source = FileEventSource::open(path, FileEventSource::Kind::file);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->currentPath(), path);
    Recorder recorder(source.get());

    const QString moved = dir.filePath(QStringLiteral("Moved.md"));
    ASSERT_EQ(::rename(QFile::encodeName(path).constData(), QFile::encodeName(moved).constData()), 0);
    // Polling reports the file gone from its path, while inotify reports the rename itself. The
    // next check shows that both can still name the new place.
    EXPECT_TRUE(recorder.waitFor(GetParam() ? FileEventSource::deleted : FileEventSource::renamed));
    EXPECT_EQ(source->currentPath(), moved);

    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const QString deeper = dir.filePath(QStringLiteral("sub/Deeper.md"));
    ASSERT_EQ(::rename(QFile::encodeName(moved).constData(), QFile::encodeName(deeper).constData()), 0);
    // No event is waited for after this second move, so the answer must not depend on one having
    // been delivered.
    EXPECT_EQ(source->currentPath(), deeper);

    // A file that only looks like the name of a deleted one is not taken for it.
    write(deeper + QStringLiteral(" (deleted)"), "decoy");
    // The decoy carries the very text Linux shows in /proc/self/fd for an unlinked open file: the
    // old path followed by " (deleted)".
    ASSERT_TRUE(QFile::remove(deeper));
    EXPECT_EQ(source->currentPath(), std::nullopt);
    // A folder source has no current path to give, even while its folder exists.
    EXPECT_EQ(FileEventSource::open(dir.path(), FileEventSource::Kind::folder)->currentPath(), std::nullopt);
}

TEST_P(FileEventSourceTest, AFolderReportsItsEntriesToEverySourceOnIt)
{
    std::unique_ptr<FileEventSource> first = FileEventSource::open(dir.path(), FileEventSource::Kind::folder);
    std::unique_ptr<FileEventSource> second = FileEventSource::open(dir.path(), FileEventSource::Kind::folder);
    ASSERT_TRUE(first && second);
    Recorder one(first.get()), two(second.get());
    write(dir.filePath(QStringLiteral("a.md")), "a");
    EXPECT_TRUE(one.waitFor(FileEventSource::entries) & FileEventSource::entries);
    // This may return at once, since the second recorder also collects while the first one waits.
    EXPECT_TRUE(two.waitFor(FileEventSource::entries) & FileEventSource::entries);

    // Two sources share one kernel watch: closing one leaves the other listening.
    first.reset();
    write(dir.filePath(QStringLiteral("b.md")), "b");
    EXPECT_TRUE(two.waitFor(FileEventSource::entries) & FileEventSource::entries);
}

// The parameter is the simulated watch limit: false gives the Inotify run, true the Polling run.
INSTANTIATE_TEST_SUITE_P(Watching, FileEventSourceTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Polling" : "Inotify"; });

TEST(FileEventSource, OpensOnlyWhatCanBeWatched)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x.md"));
    write(file, "x");
    EXPECT_FALSE(FileEventSource::open(dir.filePath(QStringLiteral("missing.md")), FileEventSource::Kind::file));
    EXPECT_FALSE(FileEventSource::open(dir.path(), FileEventSource::Kind::file));
    EXPECT_FALSE(FileEventSource::open(file, FileEventSource::Kind::folder));
    EXPECT_FALSE(FileEventSource::open(QString(), FileEventSource::Kind::file));
    // The same file opens with the right kind, so the refusals above come from the path or the
    // kind asked for.
    EXPECT_TRUE(FileEventSource::open(file, FileEventSource::Kind::file));
}
