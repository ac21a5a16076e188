/*
 * Checks folders and files that stay readable by their owner alone and do not reach through
 * symbolic links. The tests open a folder under a temporary directory, then create, read and list
 * entries through the returned object. Modes are read back with lstat, apart from the code under
 * test. The second test plants links where a folder or file is expected and checks that each call
 * refuses and the target stays unchanged.
 */
#include "Platform/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
// The path's own bits: a link is not followed.
mode_t ownMode(const QString &path)
{
    // Zeroed so that a failed lstat gives mode 0, which matches none of the expected modes.
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    // Drops the file type and keeps the permission, set-id and sticky bits.
    return info.st_mode & 07777;
}

bool link(const QString &target, const QString &at)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
}
}

TEST(PrivateFolder, MakesOwnerOnlyFoldersAndFiles)
{
    QTemporaryDir dir;
    // With no umask to strip bits, 0700 must come from the mode the folder code itself asks for.
    const mode_t previous = ::umask(0);
    std::optional<PrivateFolder> folder = PrivateFolder::open(dir.filePath(QStringLiteral("a/b")));
    ASSERT_TRUE(folder);
    std::optional<PrivateFolder> child = folder->folder(QStringLiteral("c"));
    ::umask(previous);
    ASSERT_TRUE(child);
    EXPECT_EQ(ownMode(folder->path()), 0700u);
    EXPECT_EQ(ownMode(child->path()), 0700u);
    // The last argument is a modification time in nanoseconds, and the listing must return it to
    // the last digit.
    ASSERT_TRUE(child->create(QStringLiteral("copy.md"), "bytes", 1'000'000'000'123'456'789));
    EXPECT_EQ(ownMode(child->pathOf(QStringLiteral("copy.md"))), 0600u);
    EXPECT_EQ(child->read(QStringLiteral("copy.md")), QByteArray("bytes"));
    const QList<PrivateFolder::Entry> files = child->files();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].modifiedNs, 1'000'000'000'123'456'789);

    // An existing folder of ours is tightened.
    QDir().mkpath(dir.filePath(QStringLiteral("open")));
    ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("open"))).constData(), 0755);
    ASSERT_TRUE(PrivateFolder::open(dir.filePath(QStringLiteral("open"))));
    EXPECT_EQ(ownMode(dir.filePath(QStringLiteral("open"))), 0700u);
}

TEST(PrivateFolder, NeverFollowsLinksOrReplacesEntries)
{
    QTemporaryDir dir, elsewhere;
    ASSERT_TRUE(link(elsewhere.path(), dir.filePath(QStringLiteral("linked"))));
    EXPECT_FALSE(PrivateFolder::open(dir.filePath(QStringLiteral("linked"))));

    std::optional<PrivateFolder> folder = PrivateFolder::open(dir.filePath(QStringLiteral("own")));
    ASSERT_TRUE(folder);
    ASSERT_TRUE(link(elsewhere.path(), folder->pathOf(QStringLiteral("sub"))));
    EXPECT_FALSE(folder->folder(QStringLiteral("sub")));
    // A parent step would leave the folder, so it is refused as a child name.
    EXPECT_FALSE(folder->folder(QStringLiteral("..")));

    // A planted link is neither read through nor written over, and nothing appears elsewhere.
    QFile secret(elsewhere.filePath(QStringLiteral("secret")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    ASSERT_TRUE(link(secret.fileName(), folder->pathOf(QStringLiteral("copy.md"))));
    EXPECT_FALSE(folder->read(QStringLiteral("copy.md")));
    EXPECT_FALSE(folder->create(QStringLiteral("copy.md"), "mine"));
    // Six bytes is the length of the text written above, so the link's target was not truncated or
    // overwritten.
    EXPECT_EQ(QFileInfo(secret.fileName()).size(), 6);
    EXPECT_TRUE(folder->files().isEmpty()); // links are not files

    ASSERT_TRUE(folder->create(QStringLiteral("note.md"), "first"));
    EXPECT_FALSE(folder->create(QStringLiteral("note.md"), "second"));
    EXPECT_EQ(folder->read(QStringLiteral("note.md")), QByteArray("first"));
    // No temporary file is left behind by the refused write.
    EXPECT_EQ(QDir(folder->path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}
