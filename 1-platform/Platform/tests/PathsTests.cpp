/*
 * Checks path handling on strings: splitting off names and extensions, joining, listing components
 * and standardizing. Tables pair inputs with expected results, and each row of the first table is
 * run through four functions so their answers stay consistent with each other. Repeated and
 * trailing slashes are the recurring edge cases, together with the root and the empty path.
 */
#include "Platform/Paths.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {
struct Row
{
    const char *path, *extension, *withoutExtension, *last, *withoutLast;
};
}

TEST(Paths, ComponentsAndExtensions)
{
    // A leading dot does not start an extension, so .hidden has none, while .hidden.txt has txt.
    // Trailing slashes are ignored, but doubled ones inside a path stay when there is no extension
    // to remove. A lone name has an empty parent, and the root is its own parent.
    const Row rows[] = {
        // path              extension  deletingPathExtension  lastPathComponent  deletingLastPathComponent
        {"/tmp/scratch.tiff", "tiff", "/tmp/scratch", "scratch.tiff", "/tmp"},
        {"a.tar.gz", "gz", "a.tar", "a.tar.gz", ""},
        {".hidden", "", ".hidden", ".hidden", ""},
        {"/dir/.hidden", "", "/dir/.hidden", ".hidden", "/dir"},
        {".hidden.txt", "txt", ".hidden", ".hidden.txt", ""},
        {"a.", "", "a", "a.", ""},
        {"a..b", "b", "a.", "a..b", ""},
        {"/tmp/a.txt/", "txt", "/tmp/a", "a.txt", "/tmp"},
        {"/tmp/lock//", "", "/tmp/lock", "lock", "/tmp"},
        {"dir.d/file", "", "dir.d/file", "file", "dir.d"},
        {"a//b", "", "a//b", "b", "a"},
        {"/tmp", "", "/tmp", "tmp", "/"},
        {"/", "", "/", "/", "/"},
        {"//", "", "/", "/", "/"},
        {"", "", "", "", ""},
        {"..", "", "..", "..", ""},
        {"../x.md", "md", "../x", "x.md", ".."},
    };
    for (const Row &r : rows) {
        const QString path = QString::fromUtf8(r.path);
        EXPECT_EQ(Paths::pathExtension(path), QString::fromUtf8(r.extension)) << r.path;
        EXPECT_EQ(Paths::deletingPathExtension(path), QString::fromUtf8(r.withoutExtension)) << r.path;
        EXPECT_EQ(Paths::lastPathComponent(path), QString::fromUtf8(r.last)) << r.path;
        EXPECT_EQ(Paths::deletingLastPathComponent(path), QString::fromUtf8(r.withoutLast)) << r.path;
    }
}

TEST(Paths, Appending)
{
    EXPECT_EQ(Paths::appendingPathComponent(u"/tmp", u"a.md"), "/tmp/a.md");
    EXPECT_EQ(Paths::appendingPathComponent(u"/tmp/", u"a.md"), "/tmp/a.md");
    EXPECT_EQ(Paths::appendingPathComponent(u"/", u"a.md"), "/a.md");
    EXPECT_EQ(Paths::appendingPathComponent(u"", u"a.md"), "a.md");
    EXPECT_EQ(Paths::appendingPathComponent(u"/tmp", u"/b//c/"), "/tmp/b/c");
    // Appending nothing still drops the trailing slash.
    EXPECT_EQ(Paths::appendingPathComponent(u"/tmp/", u""), "/tmp");

    EXPECT_EQ(Paths::appendingPathExtension(u"/tmp/a", u"md"), "/tmp/a.md");
    EXPECT_EQ(Paths::appendingPathExtension(u"/tmp/a.old", u"md"), "/tmp/a.old.md");
    // The extension goes on the last component, after the slash is dropped. The root and the empty
    // path have no name to extend and come back unchanged.
    EXPECT_EQ(Paths::appendingPathExtension(u"/tmp/", u"md"), "/tmp.md");
    EXPECT_EQ(Paths::appendingPathExtension(u"/", u"md"), "/");
    EXPECT_EQ(Paths::appendingPathExtension(u"", u"md"), "");
    EXPECT_EQ(Paths::appendingPathExtension(u"a", u""), "a");
    // An extension holding a slash would add a component, so the path is returned as it was.
    EXPECT_EQ(Paths::appendingPathExtension(u"a", u"x/y"), "a");

    // The root counts as a component of its own, which tells absolute paths from relative ones.
    EXPECT_EQ(Paths::pathComponents(u"/a//b/"), (QStringList{"/", "a", "b"}));
    EXPECT_EQ(Paths::pathComponents(u"a/b"), (QStringList{"a", "b"}));
}

TEST(Paths, Standardized)
{
    const QString home = QDir::homePath();
    // A parent step cancels the name before it and vanishes at the root, but a relative path keeps
    // the steps it cannot cancel: a/../.. gives two dots. A tilde expands only at the start, and
    // an unknown user is left as written.
    const std::pair<QString, QString> cases[] = {
        {"/a/./b//c/", "/a/b/c"},
        {"/a/b/../c", "/a/c"},
        {"/../x", "/x"},
        {"/a/..", "/"},
        {"a/../b", "b"},
        {"../a/./b", "../a/b"},
        {"a/../..", ".."},
        {"./", "."},
        {"", ""},
        {"~", home},
        {"~/notes/../x.md", home + "/x.md"},
        {"~root/x", "/root/x"},
        {"~no-such-user-here/x", "~no-such-user-here/x"},
        {"/a/~/b", "/a/~/b"},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(Paths::standardized(input), expected) << input.toStdString();
}
