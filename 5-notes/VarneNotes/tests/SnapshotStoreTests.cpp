/*
 * Exercises SnapshotStore against a temporary folder, a hand-driven clock and a private set of
 * defaults. Each snapshot is a file named after its second, in a folder per note whose hidden
 * marker file holds the note id. The tests write through the store, move the clock between writes,
 * and then check both the store's listing and the files on disk. Since names come from the clock,
 * the order of advances and writes decides every expected id.
 */
#include "QStringPrinting.h"
#include "VaultTestHelpers.h"

#include "Platform/Clock.h"
#include "Platform/Files.h"
#include "Platform/UserDefaults.h"
#include "VarneNotes/Vault/SnapshotStore.h"

#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <sys/stat.h>

using VaultTest::contents;

namespace {
// Members are built in declaration order, and the store takes the three before it, so it must stay
// last. Destruction runs in reverse, so the store is gone before the temporary folder is deleted.
struct SnapshotFixture {
    QTemporaryDir support;
    // The half second must be cut off, not rounded up: the first id the tests expect is
    // 1700000000.md.
    ManualClock clock{QDateTime::fromMSecsSinceEpoch(1'700'000'000'500, Qt::UTC)}; // mid-second, as real clocks are
    // A fresh UUID per fixture keeps the limits set in one test out of the next.
    UserDefaults defaults{u"snapshot-tests-"_qs + QUuid::createUuid().toString(QUuid::WithoutBraces)};
    SnapshotStore store{u"vaults/work"_qs, clock, defaults, support.path()};

    // The slash in the vault id "vaults/work" turns into an underscore, which makes the root one
    // folder instead of two nested ones.
    QString root() const { return support.path() + u"/snapshots/vaults_work"_qs; }
    // Keeps the order of the store's listing, which is newest first.
    QStringList ids(const QString &note) const
    {
        QStringList list;
        for (const auto &snapshot : store.snapshots(note))
            list.append(snapshot.id);
        return list;
    }
    // One snapshot a minute, each text different.
    void record(const QString &note, int count)
    {
        for (int i = 0; i < count; ++i) {
            // Without the advance each text would land in the same second and replace the one
            // before it.
            clock.advance(60);
            store.snapshot(note, u"text "_qs + QString::number(i));
        }
    }
};

// Gives the permission bits alone, without the file type. A path that cannot be read gives -1,
// which equals no expected mode, so a missing file fails the check.
int mode(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}
} // namespace

TEST(SnapshotStore, KeepsOneCopyOfEachChange)
{
    SnapshotFixture f;
    f.store.snapshot(u"a/b.md"_qs, u"A"_qs);
    f.clock.advance(1);
    f.store.snapshot(u"a/b.md"_qs, u"A"_qs);
    f.clock.advance(1);
    f.store.snapshot(u"a/b.md"_qs, u"B"_qs);
    f.clock.advance(1);
    f.store.snapshot(u"a/b.md"_qs, u"e\u0301"_qs); // canonically equal to é
    f.clock.advance(1);
    f.store.snapshot(u"a/b.md"_qs, u"\u00e9"_qs);
    f.clock.advance(1);
    f.store.snapshot(u"a/b.md"_qs, u"A"_qs);
    // A new text is compared with the newest copy alone. The second "A" at second 1 and the
    // composed é at second 4 match their predecessors and are skipped. The last "A" at second 5 is
    // kept although second 0 holds the same text, because é lies between them.
    EXPECT_EQ(f.ids(u"a/b.md"_qs), (QStringList{u"1700000005.md"_qs, u"1700000003.md"_qs, u"1700000002.md"_qs,
                                               u"1700000000.md"_qs}));
    const auto list = f.store.snapshots(u"a/b.md"_qs);
    // Index 2 is the third newest copy, 1700000002.md.
    EXPECT_EQ(SnapshotStore::contents(list[2]), u"B"_qs);
    EXPECT_EQ(list[0].date(), QDateTime::fromSecsSinceEpoch(1'700'000'005, Qt::UTC));
    EXPECT_FALSE(list[0].displayDate().isEmpty());

    // Within one second the later text replaces the earlier.
    f.store.snapshot(u"a/b.md"_qs, u"C"_qs);
    // The clock has not moved since the last "A", so "C" takes over 1700000005.md and the count
    // stays at four.
    EXPECT_EQ(f.ids(u"a/b.md"_qs).size(), 4);
    EXPECT_EQ(SnapshotStore::contents(f.store.snapshots(u"a/b.md"_qs).first()), u"C"_qs);

    // The slash of the note id becomes two underscores in the folder name. That cannot be undone
    // reliably, so the marker stores the id as it was.
    const QString folder = f.root() + u"/a__b.md"_qs;
    EXPECT_EQ(contents(folder + u"/.varne-note-id"_qs), QByteArray("a/b.md"));
    EXPECT_EQ(mode(folder), 0700);
    EXPECT_EQ(mode(f.root()), 0700);
    EXPECT_EQ(mode(folder + u"/1700000005.md"_qs), 0600);
    EXPECT_EQ(mode(folder + u"/.varne-note-id"_qs), 0600);
}

TEST(SnapshotStore, PrunesByCountAndAge)
{
    // An invalid QVariant stands for a setting without a value.
    struct Case {
        QVariant count, days;
        int written;
        int kept;
    };
    // Without a usable count 20 copies stay, so 25 written leave 20. These copies are a minute
    // apart, so only a limit of 0 days removes them by age. A negative number of days prunes
    // nothing by age, and the count of 20 still applies.
    const Case cases[] = {
        {{}, {}, 25, 20},
        {qint64(5), {}, 8, 5},
        {qint64(0), {}, 3, 0},
        {u"5"_qs, {}, 25, 20},      // text counts as missing
        {qint64(-1), {}, 25, 20},   // so does a negative count, rather than wiping the history
        {{}, qint64(-3), 25, 20},
        {{}, qint64(0), 3, 0},      // the cutoff is the moment of pruning
    };
    for (const Case &c : cases) {
        SnapshotFixture f;
        f.defaults.setValue(SnapshotStore::countKey, c.count);
        f.defaults.setValue(SnapshotStore::daysKey, c.days);
        f.record(u"n.md"_qs, c.written);
        EXPECT_EQ(f.ids(u"n.md"_qs).size(), c.kept) << c.count.toString().toStdString() << " " << c.days.toString().toStdString();
    }

    // Age: old copies go at the next snapshot of that note, not before.
    SnapshotFixture f;
    f.defaults.setValue(SnapshotStore::daysKey, qint64(7));
    f.record(u"n.md"_qs, 2);
    f.record(u"other.md"_qs, 1);
    // Eight days put the copies of both notes past the limit of seven. Only other.md is written
    // next, so the two old copies of n.md must survive until n.md gets its own snapshot.
    f.clock.advance(8 * 86400);
    f.record(u"other.md"_qs, 1);
    EXPECT_EQ(f.ids(u"n.md"_qs).size(), 2);
    f.store.snapshot(u"n.md"_qs, u"new"_qs);
    // The two old copies are gone and the new one is left.
    EXPECT_EQ(f.ids(u"n.md"_qs).size(), 1);
}

TEST(SnapshotStore, ClaimsFolderNamesThroughMarkers)
{
    SnapshotFixture f;
    // Both ids map to the folder a__b.md. The first note claims it through its marker, so the
    // second moves on to the name ending in "-2".
    f.store.snapshot(u"a/b.md"_qs, u"1"_qs);
    f.store.snapshot(u"a__b.md"_qs, u"2"_qs);
    EXPECT_EQ(contents(f.root() + u"/a__b.md-2/.varne-note-id"_qs), QByteArray("a__b.md"));
    EXPECT_TRUE(f.ids(u"a__b.md"_qs).size() == 1);

    // Ten names claimed: the eleventh note gets no history, silently.
    for (const QString &name : SnapshotStore::candidateNames(u"x.md"_qs)) {
        QDir().mkpath(f.root() + u'/' + name);
        // A marker with another id makes the name count as taken. With each candidate taken, the
        // store has nowhere to write.
        VaultTest::write(f.root(), name + u"/.varne-note-id"_qs, "someone else");
    }
    f.store.snapshot(u"x.md"_qs, u"lost"_qs);
    EXPECT_TRUE(f.store.snapshots(u"x.md"_qs).isEmpty());

    // A note without history gets an empty folder holding its marker.
    EXPECT_TRUE(f.store.snapshots(u"new.md"_qs).isEmpty());
    // The marker starts with a dot, so the listing needs the Hidden filter to see it.
    EXPECT_EQ(QDir(f.root() + u"/new.md"_qs).entryList(QDir::Files | QDir::Hidden), QStringList{u".varne-note-id"_qs});

    // Files that are not numbers are never listed or pruned; fractions are listed as they are.
    VaultTest::write(f.root(), u"new.md/notes.md"_qs, "mine");
    VaultTest::write(f.root(), u"new.md/1700000000.5.md"_qs, "half");
    VaultTest::write(f.root(), u"new.md/ 12.md"_qs, "spaced");
    const auto listed = f.store.snapshots(u"new.md"_qs);
    // Of the three files only 1700000000.5.md counts: "notes" is no number, and the leading space
    // rules out " 12".
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].seconds, 1700000000.5);
    // A count of 0 lets pruning remove each snapshot, even the one just written, which makes it
    // the hardest test for a file that is not a snapshot.
    f.defaults.setValue(SnapshotStore::countKey, qint64(0));
    f.store.snapshot(u"new.md"_qs, u"gone at once"_qs);
    EXPECT_TRUE(QFile::exists(f.root() + u"/new.md/notes.md"_qs));
}

TEST(SnapshotStore, LongNoteIDsStillGetAHistory)
{
    SnapshotFixture f;
    // Forty times 7 characters plus 7 makes 287, already over the 255 bytes a file name can
    // usually have, before slashes are widened to two underscores.
    const QString deep = QString(u"Folder/"_qs).repeated(40) + u"Note.md"_qs;
    const QString other = QString(u"Folder/"_qs).repeated(40) + u"Other.md"_qs;
    f.store.snapshot(deep, u"deep"_qs);
    f.store.snapshot(other, u"other"_qs);
    ASSERT_EQ(f.store.snapshots(deep).size(), 1);
    EXPECT_EQ(SnapshotStore::contents(f.store.snapshots(deep)[0]), u"deep"_qs);
    EXPECT_EQ(SnapshotStore::contents(f.store.snapshots(other)[0]), u"other"_qs);
    for (const QString &name : SnapshotStore::candidateNames(deep))
        EXPECT_LE(name.toUtf8().size(), 255);
    // The two ids share their first 280 characters, so merely cutting them would give both notes
    // the same folder.
    EXPECT_NE(SnapshotStore::candidateNames(deep).first(), SnapshotStore::candidateNames(other).first());
    // Ids that would name the root or its parent get hashed names too.
    for (const QString &id : {u".."_qs, u"."_qs, QString()}) {
        f.store.snapshot(id, u"kept inside"_qs);
        EXPECT_TRUE(SnapshotStore::candidateNames(id).first().contains(u'~'));
        // value(0) gives an empty snapshot when the list is empty, so a failure shows up as a
        // failed comparison and not as an access out of range.
        EXPECT_EQ(SnapshotStore::contents(f.store.snapshots(id).value(0)), u"kept inside"_qs);
    }
    // The id ".." taken literally would point from the vault's root to this parent folder, so a
    // stray file would turn up here.
    EXPECT_TRUE(QDir(f.support.path() + u"/snapshots"_qs).entryList(QDir::Files).isEmpty());
}

TEST(SnapshotStore, RekeyMovesTheHistory)
{
    SnapshotFixture f;
    f.store.snapshot(u"old.md"_qs, u"1"_qs);
    f.clock.advance(1);
    f.store.snapshot(u"old.md"_qs, u"2"_qs);
    // Going back one second gives the copy of new.md the name 1700000000.md, which old.md also
    // uses.
    f.clock.advance(-1);
    f.store.snapshot(u"new.md"_qs, u"taken"_qs); // the same second as the old note's first copy
    f.store.rekey(u"old.md"_qs, u"new.md"_qs);
    EXPECT_FALSE(QFileInfo::exists(f.root() + u"/old.md"_qs));
    // Second 0 is taken in new.md, so "1" moves up to second 1. That is the own second of "2",
    // which moves on to second 2. Nothing is overwritten and the order of the texts is kept.
    EXPECT_EQ(f.ids(u"new.md"_qs), (QStringList{u"1700000002.md"_qs, u"1700000001.md"_qs, u"1700000000.md"_qs}));
    EXPECT_EQ(contents(f.root() + u"/new.md/1700000000.md"_qs), QByteArray("taken"));
    EXPECT_EQ(contents(f.root() + u"/new.md/1700000001.md"_qs), QByteArray("1"));
    EXPECT_EQ(contents(f.root() + u"/new.md/1700000002.md"_qs), QByteArray("2"));

    // Nothing to move, or the same id: nothing changes, nothing is created.
    f.store.rekey(u"none.md"_qs, u"other.md"_qs);
    EXPECT_FALSE(QFileInfo::exists(f.root() + u"/other.md"_qs));
    f.store.rekey(u"new.md"_qs, u"new.md"_qs);
    EXPECT_EQ(f.ids(u"new.md"_qs).size(), 3);

    // The first missing name ends the search for an existing history.
    QDir().mkpath(f.root() + u"/gap.md-3"_qs);
    VaultTest::write(f.root(), u"gap.md-3/.varne-note-id"_qs, "gap.md");
    VaultTest::write(f.root(), u"gap.md/.varne-note-id"_qs, "someone.md");
    f.store.rekey(u"gap.md"_qs, u"moved.md"_qs);
    EXPECT_FALSE(QFileInfo::exists(f.root() + u"/moved.md"_qs));
}

TEST(SnapshotStore, RekeyKeepsSnapshotsThatCouldNotMove)
{
    SnapshotFixture f;
    f.store.snapshot(u"old.md"_qs, u"1"_qs);
    f.store.snapshot(u"new.md"_qs, u"x"_qs);
    f.clock.advance(1);
    f.store.snapshot(u"old.md"_qs, u"2"_qs);
    // The first snapshot's move fails as on a folder that refuses it; the second moves.
    QStringList tried;
    // Replaces the store's move step, so a refusal can be produced without depending on the
    // permissions of the user who runs the test.
    f.store.moveFile = [&](const QString &from, const QString &to) -> std::expected<void, QString> {
        tried.append(QFileInfo(from).fileName());
        if (tried.size() == 1)
            return std::unexpected(u"Permission denied"_qs);
        return Files::renameNoReplace(from, to);
    };
    f.store.rekey(u"old.md"_qs, u"new.md"_qs);
    // Oldest first, each file tried once: a failed move neither ends the loop nor is repeated.
    EXPECT_EQ(tried, (QStringList{u"1700000000.md"_qs, u"1700000001.md"_qs}));
    // The old folder has to stay while it still holds a copy. Since "1" never arrived, second 1 is
    // still free in new.md and "2" keeps its own name.
    EXPECT_EQ(contents(f.root() + u"/old.md/1700000000.md"_qs), QByteArray("1"));
    EXPECT_FALSE(QFileInfo::exists(f.root() + u"/old.md/1700000001.md"_qs));
    EXPECT_EQ(contents(f.root() + u"/new.md/1700000001.md"_qs), QByteArray("2"));
    EXPECT_EQ(contents(f.root() + u"/new.md/1700000000.md"_qs), QByteArray("x"));
}
