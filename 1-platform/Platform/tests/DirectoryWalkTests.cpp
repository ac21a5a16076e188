/*
 * Builds real folder trees in temporary directories and checks what the walk lists, in which
 * order, and how its options change that. The first test covers entry types, hidden names, links
 * and the filters; the second runs one tree with and without lanes and expects equal results.
 */
#include "Platform/DirectoryWalk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A failed ASSERT leaves only this helper, not the test that called it. The QFile's destructor
// flushes and closes, so the size is on disk before the walk looks.
void touch(const QString &path, const QByteArray &bytes = {})
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList paths(const QList<DirectoryWalk::Entry> &entries)
{
    QStringList out;
    for (const auto &entry : entries)
        out.append(entry.relativePath);
    return out;
}
} // namespace

TEST(DirectoryWalk, ListsDepthFirstInCodePointOrderWithoutFollowingLinks)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    for (const char *folder : {"b", "B", "\xC3\xA4", ".hidden", "outside"})
        QDir(root).mkpath(QString::fromUtf8(folder));
    touch(root + "/a.md", "hello");
    touch(root + "/b/inner.md");
    touch(root + "/.hidden/secret.md");
    touch(root + "/outside/far.md");
    ASSERT_TRUE(QFile::link(root + "/outside", root + "/link"));
    // A named pipe is neither a file, a folder nor a link, so it stands for the type other.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe.md").constData(), 0600), 0);
    // A name that is not UTF-8 cannot be named again by a path string.
    const int bad = ::open((QFile::encodeName(root) + "/bad\xFF.md").constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(bad, 0);
    ::close(bad);

    const auto entries = DirectoryWalk::list(root);
    // A folder comes right before its contents, and "B" (U+0042) precedes "a.md" (U+0061). The
    // link is listed with nothing below it, while the hidden folder and the undecodable name are
    // absent.
    EXPECT_EQ(paths(entries), (QStringList{"B", "a.md", "b", "b/inner.md", "link", "outside", "outside/far.md",
                                           "pipe.md", QString::fromUtf8("\xC3\xA4")}));
    // Call it only with a listed path, as the found iterator is dereferenced at once.
    const auto find = [&](const QString &relative) {
        return *std::find_if(entries.begin(), entries.end(), [&](const auto &e) { return e.relativePath == relative; });
    };
    EXPECT_EQ(find("a.md").type, DirectoryWalk::Entry::Type::regularFile);
    EXPECT_EQ(find("a.md").size, 5);
    EXPECT_EQ(find("a.md").path, root + "/a.md");
    EXPECT_TRUE(find("a.md").modified);
    EXPECT_EQ(find("link").type, DirectoryWalk::Entry::Type::symbolicLink);
    EXPECT_EQ(find("pipe.md").type, DirectoryWalk::Entry::Type::other);
    EXPECT_EQ(find("b/inner.md").depth, 1);

    DirectoryWalk::Options options;
    options.skipHidden = false;
    options.descend = [](const DirectoryWalk::Entry &e) { return e.name() != u"outside"; };
    // Keep filters the result but not the descent: folder "b" is dropped, yet its inner.md is
    // still listed.
    options.keep = [](const DirectoryWalk::Entry &e) { return e.isRegularFile(); };
    EXPECT_EQ(paths(DirectoryWalk::list(root, options)), (QStringList{".hidden/secret.md", "a.md", "b/inner.md"}));

    // Chosen by name and type before any look: folders left out are still entered, and what is
    // kept has its facts.
    options = {};
    QStringList descended;
    options.descend = [&](const DirectoryWalk::Entry &e) {
        descended.append(e.relativePath);
        return e.name() != u"outside";
    };
    options.wanted = [](const QString &relativePath, DirectoryWalk::Entry::Type type) {
        return relativePath.endsWith(u".md") && type != DirectoryWalk::Entry::Type::folder;
    };
    const auto chosen = DirectoryWalk::list(root, options);
    EXPECT_EQ(paths(chosen), (QStringList{"a.md", "b/inner.md", "pipe.md"}));
    // Descend is asked about the refused "outside" too, but not about the link or the hidden
    // folder.
    EXPECT_EQ(descended, (QStringList{"B", "b", "outside", QString::fromUtf8("\xC3\xA4")}));
    EXPECT_EQ(chosen[0].size, 5);
    EXPECT_EQ(chosen[0].path, root + "/a.md");
    EXPECT_EQ(chosen[1].depth, 1);
    EXPECT_EQ(chosen[2].type, DirectoryWalk::Entry::Type::other);

    options = {};
    options.recursive = false;
    // The first list's nine entries less the two inside folders.
    EXPECT_EQ(paths(DirectoryWalk::list(root, options)).size(), 7);
    EXPECT_TRUE(DirectoryWalk::list(root + "/missing").isEmpty());
}

TEST(DirectoryWalk, AWalkInLanesListsWhatOneLaneDoesInTheSameOrder)
{
    // Folders of very different sizes, nested, with names that are not UTF-8 at several depths:
    // the laned walk gives the same entries and tells the same names, in the same order, on the
    // calling thread.
    QTemporaryDir dir;
    const QString root = dir.path();
    for (int f = 0; f < 12; ++f) {
        const QString folder = root + QStringLiteral("/f%1/g%2/h").arg(f).arg(f % 3);
        QDir().mkpath(folder);
        // The ".." puts these files beside h, in the g folder: none for f0, 33 for f11, which
        // makes the work uneven.
        for (int n = 0; n < f * 3; ++n)
            touch(folder + QStringLiteral("/../n%1.md").arg(n));
        touch(folder + u"/deep.md"_qs);
        // The byte FE never occurs in UTF-8, and the appended number tells the names apart.
        const int bad = ::open((QFile::encodeName(folder) + "/bad\xFE" + QByteArray::number(f)).constData(),
                               O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(bad, 0);
        ::close(bad);
    }
    touch(root + u"/top.md"_qs);
    DirectoryWalk::Options options;
    options.descend = [](const DirectoryWalk::Entry &e) { return e.name() != u"g2"; };
    options.wanted = [](const QString &relativePath, DirectoryWalk::Entry::Type) { return relativePath.endsWith(u".md"); };
    QStringList told;
    const auto caller = std::this_thread::get_id();
    bool elsewhere = false;
    options.undecodable = [&](const QString &shown, DirectoryWalk::Entry::Type) {
        told.append(shown);
        // Once true it stays true, so a single call from another thread is enough to fail the
        // test.
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
    };
    const auto one = DirectoryWalk::list(root, options);
    // Set aside because the laned walk reports into the same list.
    const QStringList toldByOne = told;
    told.clear();
    // The third argument asks for four lanes; everything else matches the call before.
    const auto laned = DirectoryWalk::list(root, options, 4);
    EXPECT_EQ(paths(laned), paths(one));
    EXPECT_EQ(told, toldByOne);
    // The remainder of f by 3 is 2 for 2, 5, 8 and 11, so four of the twelve bad names lie below a
    // g2 folder and eight are told.
    EXPECT_EQ(toldByOne.size(), 8); // the folders below g2 are not entered
    EXPECT_FALSE(elsewhere);
    // Must stop the test on a mismatch, because the loop indexes both lists by the length of one.
    ASSERT_EQ(laned.size(), one.size());
    for (qsizetype i = 0; i < one.size(); ++i) {
        EXPECT_EQ(laned[i].path, one[i].path);
        EXPECT_EQ(laned[i].depth, one[i].depth);
        EXPECT_EQ(laned[i].inode, one[i].inode);
    }
}
