/*
 * Runs the Files functions against real files in temporary folders, which QTemporaryDir removes
 * when a test ends. The write, rename and permission tests check the disk through QFile and stat,
 * so a wrong success report shows up as wrong contents or a wrong mode. Later steps in a test
 * build on files left by earlier ones, so their order matters. ASSERT guards the steps the rest
 * depends on, and EXPECT lets the test go on after a mismatch.
 */
#include "Platform/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
// The mask drops the file type and keeps the permission, setuid, setgid and sticky bits. The
// struct starts zeroed, so a path that cannot be read gives 0, which matches none of the modes
// expected below.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

// The marker text keeps a file that cannot be opened from comparing equal to an empty one.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Sets a umask for one scope.
struct Umask
{
    mode_t previous;
    // umask() returns the mask it replaces, so one call both sets the new one and saves the old.
    explicit Umask(mode_t mask) : previous(::umask(mask)) {}
    // The mask belongs to the whole process; restoring it here also covers a test that leaves
    // early through a failed ASSERT.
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
    // 0640 differs from the 0644 a new file gets under the common umask 022 and from an owner-only
    // 0600, so it can only have come from the replaced file.
    EXPECT_EQ(modeOf(path), 0640u);

    const QString link = dir.filePath("link.md");
    ASSERT_TRUE(QFile::link(path, link));
    // Renaming over the link's own path would turn it into a regular file and leave the target
    // old, so both the link and the target are checked.
    ASSERT_TRUE(Files::writeAtomically(link, "through the link"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(path), "through the link");

    auto missing = Files::writeAtomically(dir.filePath("no/such/folder/f"), "x");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().contains("no/such/folder/f"));
}

TEST(Files, PrivateFilesAndFoldersAreOwnerOnly)
{
    // With no bits masked, the modes below must come from the functions themselves; a umask of 077
    // would hide a missing restriction.
    Umask open(0);
    QTemporaryDir dir;
    const QString nested = dir.filePath("a/b/c");
    ASSERT_TRUE(Files::makePrivateFolder(nested));
    EXPECT_EQ(modeOf(nested), 0700u);
    EXPECT_EQ(modeOf(dir.filePath("a")), 0700u);
    ASSERT_TRUE(Files::makePrivateFolder(nested)) << "an existing folder is fine";

    const QString loose = dir.filePath("loose");
    QDir().mkdir(loose);
    ::chmod(QFile::encodeName(loose).constData(), 0755);
    ASSERT_TRUE(Files::makePrivateFolder(loose));
    EXPECT_EQ(modeOf(loose), 0700u);
    EXPECT_EQ(modeOf(dir.path()), 0700u) << "QTemporaryDir's own mode; parents are left alone";

    const QString file = dir.filePath("copy.md");
    ASSERT_TRUE(Files::writePrivateFile(file, "secret"));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(contents(file), "secret");
    ::chmod(QFile::encodeName(file).constData(), 0644);
    // Unlike writeAtomically, which keeps 0640 above, this must bring a file loosened to 0644 back
    // to 0600.
    ASSERT_TRUE(Files::writePrivateFile(file, "again"));
    EXPECT_EQ(modeOf(file), 0600u);

    EXPECT_FALSE(Files::makePrivateFolder(dir.filePath("copy.md/inside")));
    EXPECT_FALSE(Files::makePrivateFolder(file)) << "a file is in the way";

    const QString exclusive = dir.filePath("exclusive");
    ASSERT_TRUE(Files::makePrivateFolderExclusive(exclusive));
    EXPECT_EQ(modeOf(exclusive), 0700u);
    auto again = Files::makePrivateFolderExclusive(exclusive);
    ASSERT_FALSE(again);
    EXPECT_TRUE(Files::isAlreadyExistsError(again.error()));
    // The parent does not exist, and the exclusive form must not create it.
    EXPECT_FALSE(Files::makePrivateFolderExclusive(dir.filePath("missing/parent")));
}

TEST(Files, RenameNeverReplaces)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a"), b = dir.filePath("b"), c = dir.filePath("c");
    ASSERT_TRUE(Files::writeAtomically(a, "A"));
    ASSERT_TRUE(Files::writeAtomically(b, "B"));

    auto blocked = Files::renameNoReplace(a, b);
    ASSERT_FALSE(blocked);
    EXPECT_TRUE(Files::isAlreadyExistsError(blocked.error()));
    // Both files are read back: a refused rename must neither lose the source nor touch the
    // target.
    EXPECT_EQ(contents(a), "A");
    EXPECT_EQ(contents(b), "B");

    ASSERT_TRUE(Files::renameNoReplace(a, c));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_EQ(contents(c), "A");

    // The source moved to c above, so this fails because it is missing, which must not be taken
    // for an occupied target.
    auto missing = Files::renameNoReplace(a, dir.filePath("d"));
    ASSERT_FALSE(missing);
    EXPECT_FALSE(Files::isAlreadyExistsError(missing.error()));

    // Folders too, including onto an empty folder.
    QDir().mkdir(dir.filePath("f1"));
    QDir().mkdir(dir.filePath("f2"));
    // A plain rename() may replace an empty folder, so this case tells the two behaviours apart.
    EXPECT_FALSE(Files::renameNoReplace(dir.filePath("f1"), dir.filePath("f2")));
    EXPECT_TRUE(Files::renameNoReplace(dir.filePath("f1"), dir.filePath("f3")));
}

TEST(Files, ReadAllWithACap)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    ASSERT_TRUE(Files::writeAtomically(path, "12345"));
    EXPECT_EQ(Files::readAll(path).value_or("?"), "12345");
    // The cap is inclusive: five bytes pass a limit of 5 and fail a limit of 4. An error becomes
    // "?", which fails the comparison.
    EXPECT_EQ(Files::readAll(path, 5).value_or("?"), "12345");
    EXPECT_FALSE(Files::readAll(path, 4));
    EXPECT_FALSE(Files::readAll(dir.filePath("missing")));
    EXPECT_FALSE(Files::readAll(dir.path())) << "a folder is not a file";
}

TEST(Files, PercentDecodingIsStrict)
{
    struct Case
    {
        QString input;
        std::optional<QString> expected;
    };
    // No value means the input must be refused. In "%C3%A9" the bytes C3 A9 form one character,
    // U+00E9, so escapes are joined as bytes before UTF-8 is decoded. "%00" must give a
    // one-character text, not an empty one.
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
        // Dereferencing needs both values; a mismatch in presence was already reported above.
        if (decoded && c.expected) {
            EXPECT_EQ(*decoded, *c.expected) << c.input.toStdString();
        }
    }
}
