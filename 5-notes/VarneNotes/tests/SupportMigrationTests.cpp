/*
 * Tests the copying of snapshot folders from an older support folder into the current one. Each
 * test lays out vault folders under temporary roots, asks which vaults are pending or runs the
 * import, and then inspects the destination. A vault is the unit of work: it is copied whole if
 * its name is missing at the destination, and left alone otherwise. The source is only read
 * through the given paths, so the real home folder plays no part except in the last test.
 */
#include "QStringPrinting.h"
#include "VaultTestHelpers.h"

#include "VarneNotes/Vault/VarneSupportMigration.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using VaultTest::contents;
using VaultTest::write;

namespace {
// Two separate temporary folders, so nothing can reach the destination unless the import copies it
// there.
struct Fixture {
    QTemporaryDir home, destination;
    QString legacy() const { return VarneSupportMigration::legacyRoots(home.path()).first(); }
    QString legacySnapshots() const { return legacy() + u"/snapshots"_qs; }
    QString target() const { return destination.path() + u"/snapshots"_qs; }
};
} // namespace

TEST(VarneSupportMigration, CopiesMissingVaultsOnly)
{
    Fixture f;
    EXPECT_EQ(f.legacy(), f.home.path() + u"/Library/Application Support/Varne"_qs);
    // Nothing to bring over: nothing is created.
    const auto none = VarneSupportMigration::importSnapshots(f.legacy(), f.destination.path());
    // A missing source is a success with an empty result, not an error.
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());
    EXPECT_FALSE(QFileInfo::exists(f.target()));

    // The four entries cover the choices: "a" is missing at the destination, "b" is already there
    // with other text, ".DS_Store" is hidden and "plain" is a file and not a folder.
    write(f.legacySnapshots(), u"a/note.md/1700000000.md"_qs, "old text");
    write(f.legacySnapshots(), u"a/note.md/.varne-note-id"_qs, "note.md");
    write(f.legacySnapshots(), u"b/n.md/1.md"_qs, "legacy b");
    write(f.legacySnapshots(), u".DS_Store"_qs, "x");
    write(f.legacySnapshots(), u"plain"_qs, "a file");
    write(f.target(), u"b/n.md/1.md"_qs, "current b");

    // The root that does not exist is passed over. "plain" is listed as pending because its name
    // is missing at the destination, yet the import below copies folders only and reports it
    // neither as imported nor as failed.
    EXPECT_EQ(VarneSupportMigration::pendingVaults({f.home.path() + u"/none"_qs, f.legacy()}, f.destination.path()),
              (QStringList{u"a"_qs, u"plain"_qs}));
    const auto result = VarneSupportMigration::importSnapshots(f.legacy(), f.destination.path());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->imported, QStringList{u"a"_qs});
    EXPECT_TRUE(result->failed.isEmpty());
    EXPECT_EQ(contents(f.target() + u"/a/note.md/1700000000.md"_qs), QByteArray("old text"));
    EXPECT_EQ(contents(f.target() + u"/a/note.md/.varne-note-id"_qs), QByteArray("note.md"));
    // The existing vault keeps its own text, although both sides have the same file name.
    EXPECT_EQ(contents(f.target() + u"/b/n.md/1.md"_qs), QByteArray("current b"));
    EXPECT_FALSE(QFileInfo::exists(f.target() + u"/plain"_qs));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(f.target() + u"/a/note.md/1700000000.md"_qs).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // By now "a" exists at the destination, so a second run finds no work.
    const auto again = VarneSupportMigration::importSnapshots(f.legacy(), f.destination.path());
    EXPECT_TRUE(again && again->isEmpty());
}

TEST(VarneSupportMigration, PendingVaultsComeFromTheFirstRootWithAny)
{
    Fixture f;
    QTemporaryDir second;
    // The only vault of the first root is already at the destination, so that root has nothing
    // pending and the search goes on.
    write(f.legacySnapshots(), u"done/x"_qs);
    write(f.target(), u"done/x"_qs);
    write(second.path() + u"/snapshots"_qs, u"z/x"_qs);
    write(second.path() + u"/snapshots"_qs, u"y/x"_qs);
    const QString third = f.home.path() + u"/third"_qs;
    write(third + u"/snapshots"_qs, u"w/x"_qs);
    // The second root supplies the answer, sorted by name. The "w" of the third root must not be
    // mixed in.
    EXPECT_EQ(VarneSupportMigration::pendingVaults({f.legacy(), second.path(), third}, f.destination.path()),
              (QStringList{u"y"_qs, u"z"_qs}));
    EXPECT_TRUE(VarneSupportMigration::pendingVaults({f.legacy()}, f.destination.path()).isEmpty());
}

TEST(VarneSupportMigration, NeverFollowsLinks)
{
    Fixture f;
    QTemporaryDir outside;
    write(outside.path(), u"secret"_qs, "private");
    write(outside.path(), u"folder/inner"_qs, "private too");
    write(f.legacySnapshots(), u"v/n.md/1.md"_qs, "kept");
    // Links sit at three levels: a file in a note's folder, a folder in a vault, and a vault
    // itself. Following any of them would copy data from outside the legacy root.
    ASSERT_TRUE(QFile::link(outside.path() + u"/secret"_qs, f.legacySnapshots() + u"/v/n.md/2.md"_qs));
    ASSERT_TRUE(QFile::link(outside.path() + u"/folder"_qs, f.legacySnapshots() + u"/v/linked"_qs));
    ASSERT_TRUE(QFile::link(outside.path() + u"/folder"_qs, f.legacySnapshots() + u"/w"_qs));
    // Opening a pipe for reading blocks until a writer appears, so a copy that did not check the
    // file type would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(f.legacySnapshots() + u"/v/n.md/3.md"_qs).constData(), 0600), 0);

    const auto result = VarneSupportMigration::importSnapshots(f.legacy(), f.destination.path());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->imported, QStringList{u"v"_qs});
    EXPECT_EQ(contents(f.target() + u"/v/n.md/1.md"_qs), QByteArray("kept"));
    // The System filter makes the listing include pipes and broken links, which would otherwise go
    // unnoticed.
    EXPECT_EQ(QDir(f.target() + u"/v/n.md"_qs).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList{u"1.md"_qs});
    EXPECT_FALSE(QFileInfo::exists(f.target() + u"/v/linked"_qs));
    EXPECT_FALSE(QFileInfo::exists(f.target() + u"/w"_qs));
}

TEST(VarneSupportMigration, RealHomeIgnoresHOME)
{
    const QByteArray saved = qgetenv("HOME");
    qputenv("HOME", "/nonexistent-home");
    const QString home = VarneSupportMigration::realHome();
    // Put back before the checks, so that a failure cannot leave the changed HOME to later tests.
    qputenv("HOME", saved);
    EXPECT_FALSE(home.isEmpty());
    EXPECT_NE(home, u"/nonexistent-home"_qs);
}
