/*
 * Tests the file helpers against real files, links, folders and small disks: what ends up on disk,
 * with which owner, mode and inode, and what remains after a failure. Saves are looked at from two
 * sides, as replacement by a new file and as writing in place, and the inode number tells them
 * apart. Failures come either from functions swapped into the shared Files::environment(), which a
 * guard object restores, or from disks that are really full or read-only. Some tests change owners
 * or act as another user and so need root.
 */
#include "Platform/Files.h"
#include "Platform/UserDefaults.h"
#include "SmallDisk.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
// The marker text keeps a missing or unreadable file from comparing equal to an empty one.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Sets a umask for one scope.
struct Umask
{
    // The umask belongs to the whole process, and umask() returns the old value while setting the
    // new one, so one call both saves and sets.
    mode_t previous;
    explicit Umask(mode_t mask) : previous(::umask(mask)) {}
    ~Umask() { ::umask(previous); }
};
}

TEST(Files, WriteAtomicallyReplacesKeepingModeAndFollowingSymlinks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("note.md");
    ASSERT_TRUE(Files::writeAtomically(path, "first"));
    EXPECT_EQ(contents(path), "first");

    ::chmod(QFile::encodeName(path).constData(), 0640);
    ASSERT_TRUE(Files::writeAtomically(path, "second"));
    EXPECT_EQ(contents(path), "second");
    // 0640 was set by hand between the two saves, so this shows the mode being taken from the file
    // that is replaced.
    EXPECT_EQ(TestSupport::fileMode(path), 0640u);

    const QString link = dir.filePath("link.md");
    ASSERT_TRUE(QFile::link(path, link));
    ASSERT_TRUE(Files::writeAtomically(link, "through the link"));
    // The save has to land in the target; replacing the link itself would leave the note with its
    // old text.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(path), "through the link");

    auto missing = Files::writeAtomically(dir.filePath("no/such/folder/f"), "x");
    ASSERT_FALSE(missing);
    // The message has to name the path, so that whoever shows it can say which file failed.
    EXPECT_TRUE(missing.error().contains("no/such/folder/f"));
}

TEST(Files, PrivateFilesAndFoldersAreOwnerOnly)
{
    // With a umask of 0 nothing is masked away, so the modes checked below must come from the
    // calls themselves. Under 077 a folder made with 0777 would also show 0700 and hide a mistake.
    Umask open(0);
    QTemporaryDir dir;
    const QString nested = dir.filePath("a/b/c");
    ASSERT_TRUE(Files::makePrivateFolder(nested));
    EXPECT_EQ(TestSupport::fileMode(nested), 0700u);
    // Parents made on the way are as private as the last folder.
    EXPECT_EQ(TestSupport::fileMode(dir.filePath("a")), 0700u);
    ASSERT_TRUE(Files::makePrivateFolder(nested)) << "an existing folder is fine";

    const QString loose = dir.filePath("loose");
    QDir().mkdir(loose);
    ::chmod(QFile::encodeName(loose).constData(), 0755);
    // An existing folder is tightened, here from 0755 to 0700, not merely accepted.
    ASSERT_TRUE(Files::makePrivateFolder(loose));
    EXPECT_EQ(TestSupport::fileMode(loose), 0700u);
    EXPECT_EQ(TestSupport::fileMode(dir.path()), 0700u) << "QTemporaryDir's own mode; parents are left alone";

    const QString file = dir.filePath("copy.md");
    ASSERT_TRUE(Files::writePrivateFile(file, "secret"));
    EXPECT_EQ(TestSupport::fileMode(file), 0600u);
    EXPECT_EQ(contents(file), "secret");
    ::chmod(QFile::encodeName(file).constData(), 0644);
    // The file was opened up to 0644 in between. Rewriting brings it back to 0600, unlike
    // writeAtomically, which keeps the mode it finds.
    ASSERT_TRUE(Files::writePrivateFile(file, "again"));
    EXPECT_EQ(TestSupport::fileMode(file), 0600u);

    EXPECT_FALSE(Files::makePrivateFolder(dir.filePath("copy.md/inside")));
    EXPECT_FALSE(Files::makePrivateFolder(file)) << "a file is in the way";

    const QString exclusive = dir.filePath("exclusive");
    ASSERT_TRUE(Files::makePrivateFolderExclusive(exclusive));
    EXPECT_EQ(TestSupport::fileMode(exclusive), 0700u);
    // The exclusive form treats an existing folder as an error of its own kind, so a caller can
    // tell a taken name from other failures. It also does not create missing parents, as the last
    // check shows.
    auto again = Files::makePrivateFolderExclusive(exclusive);
    ASSERT_FALSE(again);
    EXPECT_TRUE(Files::isAlreadyExistsError(again.error()));
    EXPECT_FALSE(Files::makePrivateFolderExclusive(dir.filePath("missing/parent")));
}

TEST(Files, RenameNeverReplaces)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a"), b = dir.filePath("b"), c = dir.filePath("c");
    ASSERT_TRUE(Files::writeAtomically(a, "A"));
    ASSERT_TRUE(Files::writeAtomically(b, "B"));

    // A plain rename() would silently replace b here.
    auto blocked = Files::renameNoReplace(a, b);
    ASSERT_FALSE(blocked);
    EXPECT_TRUE(Files::isAlreadyExistsError(blocked.error()));
    EXPECT_EQ(contents(a), "A");
    EXPECT_EQ(contents(b), "B");

    ASSERT_TRUE(Files::renameNoReplace(a, c));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_EQ(contents(c), "A");

    // By now a has been moved to c, so the source is missing. That must not be mistaken for a
    // taken target name.
    auto missing = Files::renameNoReplace(a, dir.filePath("d"));
    ASSERT_FALSE(missing);
    EXPECT_FALSE(Files::isAlreadyExistsError(missing.error()));

    // Folders too, including onto an empty folder.
    QDir().mkdir(dir.filePath("f1"));
    QDir().mkdir(dir.filePath("f2"));
    // rename() on its own lets a folder replace an empty one, so an empty target is the case that
    // would slip through.
    EXPECT_FALSE(Files::renameNoReplace(dir.filePath("f1"), dir.filePath("f2")));
    EXPECT_TRUE(Files::renameNoReplace(dir.filePath("f1"), dir.filePath("f3")));
}

TEST(Files, ReadAllWithACap)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    ASSERT_TRUE(Files::writeAtomically(path, "12345"));
    EXPECT_EQ(Files::readAll(path).value_or("?"), "12345");
    // The cap is inclusive: 5 bytes pass with a cap of 5, while a cap of 4 fails rather than
    // returning the first 4 bytes.
    EXPECT_EQ(Files::readAll(path, 5).value_or("?"), "12345");
    EXPECT_FALSE(Files::readAll(path, 4));
    EXPECT_FALSE(Files::readAll(dir.filePath("missing")));
    EXPECT_FALSE(Files::readAll(dir.path())) << "a folder is not a file";
}

TEST(Files, PercentDecodingIsStrict)
{
    // An expected nullopt means the whole input is refused; there is no partly decoded result.
    struct Case
    {
        QString input;
        std::optional<QString> expected;
    };
    // The decoded bytes must form valid UTF-8. For example %C3%A9 gives the two bytes of one
    // letter, while %C3 alone is an unfinished sequence. An escape needs two hex digits, in either
    // case, so %%41 fails at its second percent sign. %00 is accepted and gives a string of length
    // one.
    const Case cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a%20b", "a b"},
        {"%2f%2F", "//"},
        {"%C3%A9t%C3%A9", QString::fromUtf8("été")},
        {"%F0%9F%98%80", QString::fromUtf8("😀")},
        {"é%20", QString::fromUtf8("é ")},
        {"%00", QString(QChar(0))},
        {"100%", std::nullopt},
        {"%2", std::nullopt},
        {"%zz", std::nullopt},
        {"%%41", std::nullopt},
        {"%C3", std::nullopt},           // truncated sequence
        {"%C3x", std::nullopt},          // truncated, then text
        {"%80", std::nullopt},           // stray continuation byte
        {"%C0%AF", std::nullopt},        // overlong "/"
        {"%E0%80%AF", std::nullopt},     // overlong "/"
        {"%ED%A0%80", std::nullopt},     // a surrogate
        {"%F4%90%80%80", std::nullopt},  // past U+10FFFF
        {"%FF", std::nullopt},
        {QString(QChar(0xD800)), std::nullopt}, // unpaired surrogate in the text itself
    };
    for (const Case &c : cases) {
        const auto decoded = Files::percentDecodedStrict(c.input);
        EXPECT_EQ(decoded.has_value(), c.expected.has_value()) << c.input.toStdString();
        // Guards the dereference: when only one side has a value, the check above has already
        // reported it.
        if (decoded && c.expected) {
            EXPECT_EQ(*decoded, *c.expected) << c.input.toStdString();
        }
    }
}

TEST(Files, ReadRegularFileRefusesWhatIsNotOneWithoutWaiting)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("note.md");
    ASSERT_TRUE(Files::writeAtomically(file, "text"));
    EXPECT_EQ(Files::readRegularFile(file, 100).value_or("<failed>"), "text");
    // Exactly as long as the cap is still allowed; the table below uses a cap of 3 on the same 4
    // bytes for the refusal.
    EXPECT_EQ(Files::readRegularFile(file, 4).value_or("<failed>"), "text");

    const QString fifo = dir.filePath("fifo.md");
    // Nobody opens the other end of this pipe, so an ordinary blocking open for reading would hang
    // the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = dir.filePath("link.md");
    ASSERT_TRUE(QFile::link(file, link));
    const QString sparse = dir.filePath("big.md");
    {
        QFile big(sparse);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // The size becomes 1048576 bytes, and the case below allows 1048575, so it is too large by
        // exactly one.
        ASSERT_TRUE(big.resize(1 << 20)); // sparse: nothing is written
    }
    struct Case {
        QString path;
        qint64 cap;
        Files::ReadFailure::Kind kind;
    };
    // The kind of failure matters as much as the failure: the link points to a readable note and
    // is still refused as not regular, while a missing path counts as unreadable.
    const Case cases[] = {
        {fifo, 100, Files::ReadFailure::notRegularFile}, // would block a plain read for ever
        {link, 100, Files::ReadFailure::notRegularFile},
        {dir.path(), 100, Files::ReadFailure::notRegularFile},
        {QStringLiteral("/dev/zero"), 100, Files::ReadFailure::notRegularFile}, // endless
        {sparse, (1 << 20) - 1, Files::ReadFailure::tooLarge},
        {file, 3, Files::ReadFailure::tooLarge},
        {dir.filePath("missing.md"), 100, Files::ReadFailure::unreadable},
    };
    for (const Case &c : cases) {
        const auto read = Files::readRegularFile(c.path, c.cap);
        // Stops the test before error() is asked of a result that holds a value.
        ASSERT_FALSE(read) << c.path.toStdString();
        EXPECT_EQ(read.error().kind, c.kind) << c.path.toStdString();
        EXPECT_TRUE(read.error().message.contains(c.path));
    }
}

TEST(Files, WritesThatNeverGoThroughLinks)
{
    QTemporaryDir dir;
    const QString victim = dir.filePath("victim.txt");
    ASSERT_TRUE(Files::writeAtomically(victim, "precious"));
    QDir(dir.path()).mkdir("real");
    ASSERT_TRUE(QFile::link(dir.filePath("real"), dir.filePath("linked")));
    // Two traps are laid: a folder link named linked that leads to real, and a file link inside
    // real that leads to the victim.
    ASSERT_TRUE(QFile::link(victim, dir.filePath("real/file.json")));

    EXPECT_FALSE(Files::writeAtomicallyNoFollow(dir.filePath("real/file.json"), "x")); // the file is a link
    EXPECT_FALSE(Files::writeAtomicallyNoFollow(dir.filePath("linked/other.json"), "x")); // its folder is one
    EXPECT_EQ(contents(victim), "precious");
    // Had the folder link been followed, the file would have appeared here, under the real folder.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("real/other.json")));

    const QString plain = dir.filePath("real/plain.json");
    ASSERT_TRUE(Files::writeAtomicallyNoFollow(plain, "one"));
    ::chmod(QFile::encodeName(plain).constData(), 0640);
    ASSERT_TRUE(Files::writeAtomicallyNoFollow(plain, "two"));
    EXPECT_EQ(contents(plain), "two");
    EXPECT_EQ(TestSupport::fileMode(plain), 0640u);
    // The two entries are plain.json and the link file.json. Hidden names are listed as well, so a
    // dot-named temporary file would raise the count.
    EXPECT_EQ(QDir(dir.filePath("real")).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2); // no leftovers

    EXPECT_TRUE(Files::makeFolderNoFollow(dir.filePath("made")));
    // Making a folder that is already there succeeds; a link to a folder or a file in its place
    // does not.
    EXPECT_TRUE(Files::makeFolderNoFollow(dir.filePath("made")));
    EXPECT_FALSE(Files::makeFolderNoFollow(dir.filePath("linked")));
    EXPECT_FALSE(Files::makeFolderNoFollow(victim));
}

TEST(Files, CreateFileBeneathStaysInsideAndNeverReplaces)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("vault");
    QDir().mkpath(root + "/inside");
    QDir().mkpath(dir.filePath("elsewhere"));
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), root + "/out"));
    ASSERT_TRUE(QFile::link(root + "/inside", root + "/in"));
    // Builds a name source that ignores the attempt number, so it offers the same name on each
    // try.
    const auto named = [](const QString &name) { return [name](int) { return name; }; };

    // Neither a nor b exists yet; both are made on the way to the file.
    auto made = Files::createFileBeneath(root, {"a", "b"}, named("n.md"), 1, "hi");
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, root + "/a/b/n.md");
    EXPECT_EQ(contents(*made), "hi");

    auto again = Files::createFileBeneath(root, {"a", "b"}, named("n.md"), 1, "other");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, Files::CreateFailure::exists);
    EXPECT_EQ(contents(*made), "hi");
    // A folder holding the wanted name blocks it just as a file does.
    QDir().mkpath(root + "/a/b/folder.md");
    EXPECT_EQ(Files::createFileBeneath(root, {"a", "b"}, named("folder.md"), 1, "").error().kind,
              Files::CreateFailure::exists);

    auto through = Files::createFileBeneath(root, {"in"}, named("x.md"), 1, "");
    ASSERT_TRUE(through); // a link that stays inside is followed
    EXPECT_TRUE(QFileInfo::exists(root + "/inside/x.md"));

    // Components are single names: empty ones, dots and ones with a slash are refused, as is the
    // link that leads out of the root. In the second entry the first step up would still be inside
    // and the next would leave.
    const QList<QStringList> refused{{".."}, {"a", "..", ".."}, {""}, {"."}, {"out"}, {"a/b"}};
    for (const QStringList &components : refused) {
        auto result = Files::createFileBeneath(root, components, named("y.md"), 1, "");
        ASSERT_FALSE(result) << components.join('|').toStdString();
        EXPECT_EQ(result.error().kind, Files::CreateFailure::outside) << components.join('|').toStdString();
    }
    // The file name is held to the same rule as the folders, with an empty component list placing
    // it directly in the root.
    for (const QString &name : {QString(), QStringLiteral(".."), QStringLiteral("../y.md")})
        EXPECT_EQ(Files::createFileBeneath(root, {}, named(name), 1, "").error().kind, Files::CreateFailure::outside);
    // A refusal must also leave nothing behind, neither through the link nor one level above the
    // root.
    EXPECT_TRUE(QDir(dir.filePath("elsewhere")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("y.md")));

    // Later attempts take the next name.
    const auto numbered = [](int n) { return n == 0 ? QStringLiteral("B.canvas") : QStringLiteral("B %1.canvas").arg(n + 1); };
    // The attempt number starts at 0, so the three rounds make B.canvas, B 2.canvas and B
    // 3.canvas.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Files::createFileBeneath(root, {}, numbered, 10, "{}"));
    EXPECT_TRUE(QFileInfo::exists(root + "/B 3.canvas"));
    // Three attempts cover numbers 0 to 2, and those names are now taken. A fourth attempt would
    // have found B 4.canvas free.
    EXPECT_EQ(Files::createFileBeneath(root, {}, numbered, 3, "{}").error().kind, Files::CreateFailure::exists);
}

namespace {
// Values longer than 256 bytes make getxattr fail and so read as the marker, the same as a missing
// attribute.
QByteArray xattr(const QString &path, const char *name)
{
    char value[256];
    const ssize_t n = ::getxattr(QFile::encodeName(path).constData(), name, value, sizeof value);
    return n < 0 ? QByteArray("<none>") : QByteArray(value, n);
}

// Follows links, and gives 0 when stat fails because the struct starts out zeroed. Equal numbers
// before and after a save mean it was written in place; different ones mean a new file took the
// name.
ino_t inodeOf(const QString &path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_ino;
}

// An access ACL in the kernel's form: owner rw, user 1234 r, group r, mask r, others nothing.
QByteArray accessAcl()
{
    // The fields fill 8 bytes without padding, so the array can be copied as it lies in memory: 4
    // bytes of version and 5 entries of 8 make 44 bytes.
    struct Entry
    {
        quint16 tag, perm;
        quint32 id;
    };
    const quint32 version = 2;
    const Entry entries[] = {{0x01, 6, ~0u}, {0x02, 4, 1234}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}};
    QByteArray bytes(reinterpret_cast<const char *>(&version), sizeof version);
    bytes.append(reinterpret_cast<const char *>(entries), sizeof entries);
    return bytes;
}

// Files::environment() for one test.
struct FileEnvironment
{
    // Copies the environment before the test changes it. Declare this guard before swapping
    // functions in, since replacements may capture locals of the test by reference and must not
    // stay installed after it.
    Files::Environment saved = Files::environment();
    ~FileEnvironment() { Files::environment() = saved; }
};
} // namespace

TEST(Files, AnAtomicSaveKeepsOwnerGroupModeAttributesAndAcls)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.md");
    ASSERT_TRUE(Files::writeAtomically(path, "first"));
    const QByteArray native = QFile::encodeName(path);
    // Giving a file to other ids takes root, so this test stops here without it.
    ASSERT_EQ(::chown(native.constData(), 4321, 8765), 0);
    ASSERT_EQ(::chmod(native.constData(), 0640), 0);
    ASSERT_EQ(::setxattr(native.constData(), "user.tolm.tag", "blue", 4, 0), 0);
    const QByteArray acl = accessAcl();
    // Not every file system takes ACLs, so the result is remembered and the ACL compared only
    // where it was set. Its owner, mask and other entries (6, 4, 0) match mode 0640, so the mode
    // check below holds either way.
    const bool aclSet = ::setxattr(native.constData(), "system.posix_acl_access", acl.constData(), size_t(acl.size()), 0) == 0;
    const ino_t before = inodeOf(path);

    ASSERT_TRUE(Files::writeAtomically(path, "second"));
    EXPECT_EQ(contents(path), "second");
    EXPECT_NE(inodeOf(path), before); // a new file took its place
    struct stat info {};
    ASSERT_EQ(::stat(native.constData(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 8765u);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(xattr(path, "user.tolm.tag"), "blue");
    if (aclSet) {
        EXPECT_EQ(xattr(path, "system.posix_acl_access"), acl);
    }
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.md"});
}

TEST(Files, AFileWithOtherLinksOrInALockedFolderIsWrittenInPlaceAfterItsOldContentsAreKept)
{
    FileEnvironment restore;
    QTemporaryDir dir;
    const QString path = dir.filePath("linked.md");
    const QString other = dir.filePath("other name.md");
    ASSERT_TRUE(Files::writeAtomically(path, "old text"));
    // Replacing a file that has a second name would split the two: one name would get the new text
    // and the other keep the old. Writing in place avoids that.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    const ino_t inode = inodeOf(path);
    QByteArrayList kept;
    // Stands for the caller's backup step. Its return value decides whether writing may go on.
    const auto keep = [&](const QByteArray &old) {
        kept << old;
        return true;
    };

    // A hard link: both names see the new text, the same file.
    ASSERT_TRUE(Files::writeKeepingFile(path, "new", keep));
    EXPECT_EQ(contents(path), "new");
    EXPECT_EQ(contents(other), "new");
    // The same inode after the save shows that the file was not replaced.
    EXPECT_EQ(inodeOf(path), inode);
    EXPECT_EQ(kept, QByteArrayList{"old text"});

    // Nothing is written when the old contents cannot be kept.
    const auto refuse = [](const QByteArray &) { return false; };
    // An in-place write destroys the old text, so a refused backup has to stop it before the first
    // byte.
    EXPECT_FALSE(Files::writeKeepingFile(path, "lost?", refuse));
    EXPECT_EQ(contents(path), "new");

    // A folder the process may not change (checked through the environment: tests run as root).
    const QString lone = dir.filePath("lone.md");
    ASSERT_TRUE(Files::writeAtomically(lone, "before"));
    const ino_t loneInode = inodeOf(lone);
    // Root passes ordinary permission checks, so the answer is swapped in here instead of changing
    // the folder's mode.
    Files::environment().isFolderWritable = [](const QByteArray &) { return false; };
    ASSERT_TRUE(Files::writeKeepingFile(lone, "after", keep));
    EXPECT_EQ(contents(lone), "after");
    EXPECT_EQ(inodeOf(lone), loneInode);
    EXPECT_EQ(kept.last(), "before");
    // Without a place for the old contents the write stays atomic.
    Files::environment() = restore.saved;
    // The inode changes this time, so the file was replaced.
    ASSERT_TRUE(Files::writeKeepingFile(lone, "atomic", {}));
    EXPECT_NE(inodeOf(lone), loneInode);
}

TEST(Files, AFullDiskFailsTheSaveWithTheSystemsReasonAndLeavesTheFile)
{
    FileEnvironment restore;
    QTemporaryDir dir;
    const QString path = dir.filePath("full.md");
    ASSERT_TRUE(Files::writeAtomically(path, "safe"));
    // Fails from the first call on, and sets errno because the error text is expected to come from
    // it.
    Files::environment().write = [](int, const char *, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    const auto written = Files::writeAtomically(path, "new text");
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << written.error().toStdString();
    EXPECT_EQ(contents(path), "safe");
    // The half-made temporary file must be gone too, not just the document intact.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"full.md"});
}

TEST(Files, AFailedSaveLeavesTheFileAsItWasAndNamesTheSystemsReason)
{
    // The first kind saves by replacing; the other two force a write in place, where the old text
    // itself is at risk.
    enum class Kind { atomic, hardLink, lockedFolder };
    // The write hook fails at once, or after one piece, or room cannot be reserved beforehand. The
    // last is tried only with the in-place kinds.
    enum class Failure { firstByte, partWay, noRoom };
    struct Case
    {
        Kind kind;
        Failure failure;
    };
    const Case cases[] = {
        {Kind::atomic, Failure::firstByte},      {Kind::atomic, Failure::partWay},
        {Kind::hardLink, Failure::firstByte},    {Kind::hardLink, Failure::partWay},
        {Kind::hardLink, Failure::noRoom},       {Kind::lockedFolder, Failure::firstByte},
        {Kind::lockedFolder, Failure::partWay}, {Kind::lockedFolder, Failure::noRoom},
    };
    // Longer than the old text, so it needs more room; the old text ends in a tail that a cut
    // write would lose.
    const QByteArray old = QByteArray(8190 - 5, 'o') + "TAIL\n";
    // The old text has 8185 + 5 = 8190 bytes and the new one 9 + 9000 = 9009, so the file would
    // have to grow by 819 bytes.
    const QByteArray wanted = "NEW HEAD " + QByteArray(9000, 'n');
    for (const Case &c : cases) {
        // The number names the case: tens for the kind, units for the failure, so 12 is a hard
        // link without room.
        SCOPED_TRACE(int(c.kind) * 10 + int(c.failure));
        FileEnvironment restore;
        QTemporaryDir dir;
        const QString path = dir.filePath("doc.md");
        ASSERT_TRUE(Files::writeAtomically(path, old));
        if (c.kind == Kind::hardLink) {
            ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(dir.filePath("link.md")).constData()), 0);
        }
        if (c.kind == Kind::lockedFolder)
            Files::environment().isFolderWritable = [](const QByteArray &) { return false; };
        qsizetype written = 0;
        // The lambda refers to the counter and the case of this round; the guard above puts the
        // saved functions back when the round ends.
        Files::environment().write = [&](int fd, const char *data, size_t size) -> ssize_t {
            // Part way: a first piece goes through, as on a disk that fills up meanwhile.
            if (c.failure == Failure::partWay && written == 0) {
                // Up to 4096 bytes really reach the file, and later calls through this hook fail.
                // The old text must nevertheless be whole at the end.
                const ssize_t n = ::write(fd, data, std::min<size_t>(size, 4096));
                written += n;
                return n;
            }
            errno = ENOSPC;
            return -1;
        };
        if (c.failure == Failure::noRoom)
            Files::environment().reserve = [](int, off_t) { return ENOSPC; };
        QByteArrayList kept;
        const auto keep = [&](const QByteArray &bytes) {
            kept << bytes;
            return true;
        };

        const auto saved = Files::writeKeepingFile(path, wanted, keep);
        ASSERT_FALSE(saved);
        EXPECT_TRUE(saved.error().contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << saved.error().toStdString();
        EXPECT_EQ(contents(path), old);
        if (c.kind == Kind::hardLink) {
            EXPECT_EQ(contents(dir.filePath("link.md")), old);
        }
        if (c.kind != Kind::atomic) {
            // An in-place write may have lengthened the file before failing, so the size has to be
            // back at 8190 as well.
            EXPECT_EQ(QFileInfo(path).size(), old.size());
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".tmp"), QStringList());
    }
}

TEST(Files, AnotherUsersSaveKeepsTheFilesOwnerAndGroup)
{
    // A folder every user may change, outside the test's own private folders.
    QTemporaryDir dir(QStringLiteral("/tmp/tolm-owners-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    // QTemporaryDir makes its folder 0700, which would keep the other user out.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const unsigned user = 65534, userGroup = 65534, team = 4321;
    struct Case
    {
        const char *name;
        unsigned owner, group;
        bool sameFile; // written in place rather than replaced
    };
    // In the first case the file belongs to root and the user may write it only through the team
    // group. A replacement would belong to the user, who cannot give it away, so only writing in
    // place keeps the owner. In the others the user owns the file and is in its group, so a new
    // file can match.
    const Case cases[] = {
        {"theirs.md", 0, team, true},           // the owner cannot be kept: written in place
        {"ours.md", user, team, false},         // the user's own file in a group of theirs
        {"plain.md", user, userGroup, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        const QByteArray native = QFile::encodeName(path);
        ASSERT_TRUE(Files::writeAtomically(path, "old"));
        ASSERT_EQ(::chown(native.constData(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(native.constData(), 0660), 0);
        const ino_t inode = inodeOf(path);
        // The callback's number carries the outcome back: 0 for success, 1 for a failed save, 2
        // when an in-place save did not hand over the old text first.
        const std::optional<int> status = TestSupport::asOtherUser(user, userGroup, {userGroup, team}, [&] {
            QByteArray kept;
            const auto saved = Files::writeKeepingFile(path, "new", [&](const QByteArray &old) {
                kept = old;
                return true;
            });
            if (!saved)
                return 1;
            return c.sameFile && kept != "old" ? 2 : 0;
        });
        if (!status)
            GTEST_SKIP() << "needs to run as root to act as another user";
        EXPECT_EQ(*status, 0);
        struct stat info {};
        ASSERT_EQ(::stat(native.constData(), &info), 0);
        EXPECT_EQ(contents(path), "new");
        EXPECT_EQ(info.st_uid, c.owner);
        EXPECT_EQ(info.st_gid, c.group);
        EXPECT_EQ(info.st_mode & 07777, 0660u);
        // Compares two truths: the inode stays the same exactly in the case that must be written
        // in place.
        EXPECT_EQ(inodeOf(path) == inode, c.sameFile);
    }
}

TEST(Files, ASaveRemovesWhatAnUnfinishedSaveOfTheSameFileLeft)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("doc.md");
    ASSERT_TRUE(Files::writeAtomically(path, "text"));
    // Plants a leftover under the given name. An old one gets a modification time 3600 seconds
    // back, and UTIME_OMIT leaves its access time as it is.
    const auto plant = [&](const QString &name, bool old) {
        const QString planted = dir.filePath(name);
        EXPECT_TRUE(TestSupport::writeFile(planted, "half"));
        if (old) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
            EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(planted).constData(), times, 0), 0);
        }
        return planted;
    };
    // Only this one meets the conditions together: the document's own prefix, a lower-case middle
    // part, the .tmp ending, enough age and no lock. The others below miss one each.
    const QString crashed = plant(".doc.md.k3x9q2.tmp", true);
    const QString fresh = plant(".doc.md.z7.tmp", false);                 // maybe a save this moment
    const QString live = plant(".doc.md.abc123.tmp", true);              // another save holds it
    const QString otherDocument = plant(".other.md.k3x9q2.tmp", true);
    const QString notOurs = plant(".doc.md.K3X.tmp", true);
    const QString longer = plant(".doc.md.k3x9q2.tmp.bak", true);
    const int holder = ::open(QFile::encodeName(live).constData(), O_RDONLY);
    ASSERT_GE(holder, 0);
    // A flock belongs to the open file description, so this lock also holds against another open
    // of the file within the same process.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    // The clean-up is a side effect of an ordinary save of the same document.
    ASSERT_TRUE(Files::writeAtomically(path, "again"));
    EXPECT_FALSE(QFileInfo::exists(crashed));
    for (const QString &kept : {fresh, live, otherDocument, notOurs, longer})
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();

    // Opening asks for the same.
    ::close(holder);
    // Closing the descriptor released the lock, so the file that was spared before now goes. The
    // fresh one has no lock either; its age alone keeps it.
    Files::removeStaleTemporaries(path);
    EXPECT_FALSE(QFileInfo::exists(live));
    EXPECT_TRUE(QFileInfo::exists(fresh));
}

// Every road a file is written by, on a real full file system and on a read-only one: each write
// fails with the system's reason, and the whole file that was there stays, never a shorter one.
TEST(Files, OnAFullOrReadOnlyDiskEveryWriteFailsWithTheReasonAndLeavesTheWholeFile)
{
    // The shared old text is written to the disk before it becomes full or read-only, and is
    // compared byte for byte after each attempt.
    const QByteArray old = "GOOD OLD CONTENTS\n";
    // Short enough to sit in a buffer until the end, where a buffered writer would fail unseen.
    const QByteArray fresh = "NEW CONTENTS THAT DO NOT FIT ON A FULL DISK\n";
    struct Road
    {
        const char *name;
        // The common signature lets one loop run the different ways of writing; each returns the
        // error text on failure.
        std::function<std::expected<void, QString>(const QString &path)> write;
    };
    const auto keepNothing = [](const QByteArray &) { return true; };
    // The in-place road adds a second name first to force that path, and writes 64 * 1024 = 65536
    // bytes so that it needs new blocks. On the read-only disk the link call cannot work either,
    // but the write has to fail there just the same.
    const Road roads[] = {
        {"atomic", [&](const QString &path) { return Files::writeAtomically(path, fresh); }},
        {"atomic, no link followed", [&](const QString &path) { return Files::writeAtomicallyNoFollow(path, fresh); }},
        {"private", [&](const QString &path) { return Files::writePrivateFile(path, fresh); }},
        {"keeping the file", [&](const QString &path) { return Files::writeKeepingFile(path, fresh, keepNothing); }},
        {"in place (another link)",
         [&](const QString &path) {
             ::link(QFile::encodeName(path).constData(), QFile::encodeName(path + QStringLiteral(".link")).constData());
             // Larger than the block the file has: in place, a shorter text would fit.
             return Files::writeKeepingFile(path, QByteArray(64 * 1024, 'n'), keepNothing);
         }},
        {"a new file beside it",
         [&](const QString &path) -> std::expected<void, QString> {
             // This road creates new.md next to the old file instead of touching it, and its
             // failure is reduced to the message to fit the common signature.
             const auto created = Files::createFileBeneath(
                 QFileInfo(path).path(), {}, [](int) { return QStringLiteral("new.md"); }, 1, fresh, 0600);
             if (!created)
                 return std::unexpected(created.error().message);
             return {};
         }},
    };
    struct Disk
    {
        const char *name;
        SmallDisk::State state;
        int error;
    };
    // The error number paired with each state is the one whose system text must appear in the
    // message.
    const Disk disks[] = {{"full", SmallDisk::State::full, ENOSPC}, {"read-only", SmallDisk::State::readOnly, EROFS}};
    for (const Disk &disk : disks) {
        for (const Road &road : roads) {
            SCOPED_TRACE(std::string(disk.name) + ", " + road.name);
            QTemporaryDir dir;
            // Declared after the folder and so destroyed before it, which ends the disk's use of
            // the folder before the folder is removed. Each pairing gets a new disk, so one road
            // cannot disturb the next.
            const SmallDisk small(dir.path(), disk.state, {{QStringLiteral("kept.md"), old}});
            if (!small.skipReason().isEmpty())
                GTEST_SKIP() << small.skipReason().toStdString();
            const QString path = dir.filePath("kept.md");
            const std::expected<void, QString> written = road.write(path);
            ASSERT_FALSE(written);
            EXPECT_TRUE(written.error().contains(QString::fromLocal8Bit(std::strerror(disk.error))))
                << written.error().toStdString();
            EXPECT_EQ(contents(path), old);
            // The road that creates a file must not leave an empty or partial one behind.
            EXPECT_FALSE(QFileInfo::exists(dir.filePath("new.md")));
        }
    }
}

// Settings on a full disk: the file keeps every setting it held; the new value holds for this run.
TEST(Files, SettingsOnAFullDiskKeepTheirFile)
{
    const QString domain = QStringLiteral("full-disk-settings");
    // The path is built from the environment the way the settings place their file, so that
    // defaults.json lands on the small disk.
    const QString folder = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(domain);
    // The disk starts with room, since the first value has to be stored before there is anything
    // to lose. It is set up before the settings object that uses the folder.
    SmallDisk small(folder, SmallDisk::State::room);
    if (!small.skipReason().isEmpty())
        GTEST_SKIP() << small.skipReason().toStdString();
    UserDefaults settings(domain);
    ASSERT_TRUE(settings.setValue("kept", QStringLiteral("all of it")));
    const QByteArray old = contents(QDir(folder).filePath("defaults.json"));
    // Without this check an unreadable file would give the same marker text twice, and the
    // comparison below would pass for nothing.
    ASSERT_TRUE(old.contains("all of it"));
    small.fill();
    // The result is not looked at here; what counts is the file on disk and the value in memory.
    settings.setValue("new", QStringLiteral("short"));
    EXPECT_EQ(contents(QDir(folder).filePath("defaults.json")), old);
    // The new value is answered by the running object although the file, still equal to its old
    // bytes, does not hold it.
    EXPECT_EQ(settings.stringValue("new"), QStringLiteral("short"));
    EXPECT_EQ(settings.stringValue("kept"), QStringLiteral("all of it"));
}
