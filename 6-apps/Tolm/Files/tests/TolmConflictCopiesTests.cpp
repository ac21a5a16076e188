/*
 * Checks where the copies of a document are kept, and how they are named, compared with the newest
 * one, ordered and pruned; the last test checks the support folder that test programs get. The
 * fixture supplies a temporary base folder, a document path and a fixed time, so that file names
 * can be compared exactly. The document itself is never created: a copy is made from the bytes and
 * the path alone.
 */
#include "Tolm/Files/TolmConflictCopies.h"
#include "VarneCore/Support/VarneSupportDirectory.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// lstat does not follow links, so a link would show its own mode. The mask drops the file type and
// leaves the permission bits.
mode_t modeOf(const QString &path)
{
    // Zeroed, so a failed lstat gives mode 0 and the comparisons with 0600 and 0700 fail.
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

QByteArray contents(const QString &path)
{
    return TestSupport::readFile(path);
}

QStringList names(const QStringList &paths)
{
    QStringList result;
    for (const QString &path : paths)
        result.append(QFileInfo(path).fileName());
    return result;
}

class TolmConflictCopiesTest : public ::testing::Test
{
protected:
    // Must stay the first member: members are initialised in the order of declaration, and the two
    // paths below are built from it.
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("other-versions"));
    const QString document = dir.filePath(QStringLiteral("notes/draft.md"));
    // A local time, whatever the zone.
    const QDateTime noon = QDateTime(QDate(2026, 3, 4), QTime(12, 5, 9));

    std::optional<QString> keep(const QByteArray &bytes, const QString &label, const QDateTime &at)
    {
        return TolmConflictCopies::keep(bytes, document, label, at, base);
    }
};

} // namespace

TEST_F(TolmConflictCopiesTest, OneFolderPerDocumentPathNamedByItsDigest)
{
    // Cleans up to notes/draft.md, so both spellings must lead to the same folder.
    const QString spelled = dir.filePath(QStringLiteral("notes/./sub/../draft.md"));
    const QByteArray digest =
        QCryptographicHash::hash(dir.filePath(QStringLiteral("notes/draft.md")).toUtf8(), QCryptographicHash::Sha256);
    // The first 10 bytes of the digest make 20 hexadecimal digits; with the slash that is the 21
    // characters counted below.
    const QString expected = base + u'/' + QString::fromLatin1(digest.left(10).toHex());
    EXPECT_EQ(TolmConflictCopies::folder(spelled, base), expected);
    EXPECT_EQ(TolmConflictCopies::folder(document, base).size(), base.size() + 21);
    // A moved document gets a folder of its own.
    EXPECT_NE(TolmConflictCopies::folder(dir.filePath(QStringLiteral("elsewhere/draft.md")), base), expected);
    EXPECT_FALSE(QFileInfo::exists(expected)); // not created by asking
}

TEST_F(TolmConflictCopiesTest, KeepsNamesDeduplicatesAndOrdersCopies)
{
    const std::optional<QString> first = keep("disk", QStringLiteral("theirs"), noon);
    ASSERT_TRUE(first);
    // The name is made of the date, the time without colons, the label and the document's
    // extension.
    EXPECT_EQ(QFileInfo(*first).fileName(), QStringLiteral("2026-03-04 120509 theirs.md"));
    EXPECT_EQ(contents(*first), "disk");
    // Copies hold the writer's text, so the file and both folders above it must be closed to other
    // users.
    EXPECT_EQ(modeOf(*first), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(*first).path()), 0700u);
    EXPECT_EQ(modeOf(base), 0700u);

    // The same version again: the newest copy answers, nothing is written.
    EXPECT_EQ(keep("disk", QStringLiteral("theirs"), noon.addSecs(30)), first);
    // Same bytes, other label: a copy of its own.
    const std::optional<QString> yours = keep("disk", QStringLiteral("yours"), noon);
    ASSERT_TRUE(yours);
    EXPECT_NE(yours, first);
    // Same label within the same second: the counter; it is newer although it sorts lower by name.
    const std::optional<QString> second = keep("disk, later", QStringLiteral("theirs"), noon);
    ASSERT_TRUE(second);
    // The counter stands between time and label, and the first copy has none.
    EXPECT_EQ(QFileInfo(*second).fileName(), QStringLiteral("2026-03-04 120509 2 theirs.md"));
    const std::optional<QString> third = keep("disk, latest", QStringLiteral("theirs"), noon);
    EXPECT_EQ(QFileInfo(*third).fileName(), QStringLiteral("2026-03-04 120509 3 theirs.md"));
    EXPECT_EQ(names(TolmConflictCopies::copies(document, base)),
              (QStringList{QStringLiteral("2026-03-04 120509 3 theirs.md"), QStringLiteral("2026-03-04 120509 2 theirs.md"),
                           QStringLiteral("2026-03-04 120509 yours.md"), QStringLiteral("2026-03-04 120509 theirs.md")}));
    // An identical older copy does not stop a new one: only the newest is compared.
    const std::optional<QString> again = keep("disk", QStringLiteral("theirs"), noon);
    // The plain name and counters 2 and 3 are taken for this label, so the next is 4. The copy
    // labelled "yours" does not count.
    EXPECT_EQ(QFileInfo(*again).fileName(), QStringLiteral("2026-03-04 120509 4 theirs.md"));
}

TEST_F(TolmConflictCopiesTest, CopiesWithTheSameTimeKeepStampAndCounterOrder)
{
    // "a" and "b" share a second, so "b" gets counter 2, while "c" has a later stamp.
    ASSERT_TRUE(keep("a", QStringLiteral("theirs"), noon));
    ASSERT_TRUE(keep("b", QStringLiteral("theirs"), noon));
    ASSERT_TRUE(keep("c", QStringLiteral("theirs"), noon.addSecs(1)));
    // Times as a copy tool or a coarse file system may leave them: all equal.
    for (const QString &path : TolmConflictCopies::copies(document, base)) {
        // setFileTime needs an open file, and ReadWrite opens it without emptying it, so the
        // contents can still be compared afterwards.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::fromSecsSinceEpoch(1'700'000'000), QFileDevice::FileModificationTime);
    }
    const QStringList order = TolmConflictCopies::copies(document, base);
    ASSERT_EQ(order.size(), 3);
    // With equal file times the stamp in the name decides first, which puts "c" on top; then the
    // counter puts "b" before "a".
    EXPECT_EQ(contents(order[0]), "c");
    EXPECT_EQ(contents(order[1]), "b");
    EXPECT_EQ(contents(order[2]), "a");
}

TEST_F(TolmConflictCopiesTest, PrunesToTheTwentyNewestMarkdownCopies)
{
    ASSERT_TRUE(keep("0", QStringLiteral("theirs"), noon));
    const QString folder = TolmConflictCopies::folder(document, base);
    // Lies in the same folder but is no Markdown file, to show that pruning passes over it.
    QFile other(folder + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    // With "0" this makes 21 copies a second apart, one more than the limit. The labels alternate,
    // so the limit is shown to cover both together.
    for (int i = 1; i <= 20; ++i)
        ASSERT_TRUE(keep(QByteArray::number(i), i % 2 ? QStringLiteral("yours") : QStringLiteral("theirs"), noon.addSecs(i)));
    const QStringList copies = TolmConflictCopies::copies(document, base);
    ASSERT_EQ(copies.size(), TolmConflictCopies::maximumCopies);
    EXPECT_EQ(contents(copies.constFirst()), "20");
    EXPECT_EQ(contents(copies.constLast()), "1"); // the oldest went
    EXPECT_TRUE(other.exists());                  // not a copy: neither listed nor pruned
}

TEST_F(TolmConflictCopiesTest, NothingIsKeptWithoutABaseOrThroughALink)
{
    // Calls the function directly because the fixture's keep always passes a base.
    EXPECT_FALSE(TolmConflictCopies::keep("x", document, QStringLiteral("theirs"), noon, std::nullopt));
    EXPECT_TRUE(TolmConflictCopies::copies(document, std::nullopt).isEmpty());
    // The base folder does not exist yet, and that gives an empty list.
    EXPECT_TRUE(TolmConflictCopies::copies(document, base).isEmpty());

    // A link planted where the document's folder goes is not written through.
    QTemporaryDir elsewhere;
    // Only the base is made, so that the link can take the very name the document's folder would
    // have.
    QDir().mkpath(base);
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path()).constData(),
                        QFile::encodeName(TolmConflictCopies::folder(document, base)).constData()),
              0);
    EXPECT_FALSE(keep("x", QStringLiteral("theirs"), noon));
    // Looks at the link's target, since a refusal could still have left a file there.
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

TEST(VarneSupportDirectory, TestProgramsGetAFolderOfTheirOwn)
{
    // Asserted first, so a program not recognised as a test stops before it asks for the folder.
    ASSERT_TRUE(VarneSupportDirectory::isTesting());
    const std::optional<QString> folder = VarneSupportDirectory::varneFolder();
    ASSERT_TRUE(folder);
    // The process ID in the name keeps test programs that run at the same time apart.
    EXPECT_TRUE(folder->endsWith(QStringLiteral("/VarneTests-%1/Varne").arg(QCoreApplication::applicationPid())));
    // Unlike TolmConflictCopies::folder, the path returned here must already be a folder on disk.
    EXPECT_TRUE(QFileInfo(*folder).isDir());
    EXPECT_EQ(modeOf(*folder), 0700u);
}
