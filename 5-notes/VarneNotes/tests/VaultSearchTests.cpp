// Search over loaded notes: title hits, body hits with snippets, filter-only lists, exclusions
// and the one reading of a note's tags.
#include "QStringPrinting.h"

#include "VarneNotes/Search/VaultSearch.h"

#include <gtest/gtest.h>

namespace {

const QDateTime searchNow = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

VarneNote datedNote(const QString &path, const QString &text, std::optional<int> daysOld = std::nullopt)
{
    VarneNote value = VarneNote::parsing(text, path, u"/vault/"_qs + path);
    if (daysOld)
        value.loadedModificationDate = searchNow.addDays(-*daysOld);
    return value;
}

QStringList ids(const QList<VaultSearch::Hit> &hits)
{
    QStringList list;
    for (const VaultSearch::Hit &hit : hits)
        list.append(hit.id);
    return list;
}

} // namespace

TEST(VaultSearch, ListsTitleHitsThenBodyHits)
{
    const QList<VarneNote> notes{
        datedNote(u"Work/Meeting notes.md"_qs, u"agenda"_qs, 3),
        datedNote(u"a.md"_qs, u"We had a MEETING about budgets"_qs, 2),
        datedNote(u"b.md"_qs, u"meeting without the other word"_qs, 1),
        datedNote(u"c.md"_qs, u"budget meeting"_qs),
        datedNote(u"d.md"_qs, u"meeting budget, old"_qs, 1),
        datedNote(u"Board.canvas"_qs, u"meeting budget"_qs, 0),
    };
    const QList<VaultSearch::Hit> hits = VaultSearch::run(u"meeting budget -old", notes, {}, 30, searchNow);
    EXPECT_EQ(ids(hits), (QStringList{u"a.md"_qs, u"c.md"_qs}));
    EXPECT_FALSE(hits[0].matchedTitle);
    EXPECT_EQ(hits[0].snippet, u"We had a MEETING about budgets"_qs);

    const QList<VaultSearch::Hit> titled = VaultSearch::run(u"meeting", notes, {}, 30, searchNow);
    EXPECT_EQ(ids(titled).first(), u"Work/Meeting notes.md"_qs);
    EXPECT_TRUE(titled[0].matchedTitle);
    EXPECT_EQ(titled[0].folder, u"Work"_qs);
    EXPECT_FALSE(ids(titled).mid(1).contains(u"Work/Meeting notes.md"_qs));
    EXPECT_EQ(ids(titled).mid(1), (QStringList{u"b.md"_qs, u"d.md"_qs, u"a.md"_qs, u"c.md"_qs}));
    EXPECT_EQ(ids(VaultSearch::run(u"meeting", notes, {}, 1, searchNow)), QStringList{u"Work/Meeting notes.md"_qs});
    // The exclusion is sought in the title too.
    EXPECT_FALSE(ids(VaultSearch::run(u"agenda -meeting", notes, {}, 30, searchNow)).contains(u"Work/Meeting notes.md"_qs));

    for (const QString &query : {u""_qs, u"-archive"_qs, u"a b"_qs})
        EXPECT_TRUE(VaultSearch::run(query, notes, {}, 30, searchNow).isEmpty()) << query.toStdString();
    EXPECT_TRUE(VaultSearch::run(u"meeting", notes, {}, 0, searchNow).isEmpty());

    // Bodies lowered once per load give the same hits; the limit cuts the body hits in their
    // order, after the title hits.
    const QList<QString> lowered = VaultSearch::loweredBodies(notes);
    for (const QString &query : {u"meeting budget -old"_qs, u"meeting"_qs, u"MEETING -agenda"_qs, u"budget"_qs}) {
        for (qsizetype limit : {0, 1, 2, 3, 30})
            EXPECT_EQ(VaultSearch::run(query, notes, lowered, {}, limit, searchNow), VaultSearch::run(query, notes, {}, limit, searchNow))
                << query.toStdString() << " " << limit;
    }
    EXPECT_EQ(ids(VaultSearch::run(u"meeting", notes, lowered, {}, 3, searchNow)),
              (QStringList{u"Work/Meeting notes.md"_qs, u"b.md"_qs, u"d.md"_qs}));
    // The first word's own letter case: the Kelvin sign lowers to "k", yet the body hit stays.
    const QList<VarneNote> kelvin{datedNote(u"k.md"_qs, u"\u212Aelvin scale"_qs)};
    EXPECT_EQ(VaultSearch::run(u"kelvin", kelvin, {}, 30, searchNow).size(), 1);
}

TEST(VaultSearch, CutsSnippetsInCharacters)
{
    const QString sixty = u"aaaaaaaaaaaaaaaaaaaaaaaaa\nneedle\naaaaaaaaaaaaaaaaaaaaaaaaaaa"_qs;
    EXPECT_EQ(VaultSearch::run(u"needle", {datedNote(u"x.md"_qs, sixty)}, {}, 30, searchNow)[0].snippet,
              u"aaaaaaaaaaaaaaaaaaaaaaaaa needle aaaaaaaaaaaaaaaaaaaaaaaaaaa"_qs);
    // Forty characters each side, however many UTF-16 units they take.
    const QString emoji = QString(u"😀"_qs).repeated(100);
    const QString snippet = VaultSearch::run(u"needle", {datedNote(u"y.md"_qs, emoji + u"needle"_qs + emoji)}, {}, 30, searchNow)[0].snippet;
    EXPECT_EQ(snippet, u"..."_qs + QString(u"😀"_qs).repeated(40) + u"needle"_qs + QString(u"😀"_qs).repeated(40) + u"..."_qs);
    // Centred on the first occurrence, even inside a longer word.
    EXPECT_EQ(VaultSearch::run(u"art", {datedNote(u"z.md"_qs, u"Start the art"_qs)}, {}, 30, searchNow)[0].snippet, u"Start the art"_qs);
}

TEST(VaultSearch, ListsFilteredNotesByTitleAndReadsTagsOneWay)
{
    const QList<VarneNote> notes{
        datedNote(u"journal/Note 10.md"_qs, u"#project"_qs), datedNote(u"journal/note 2.md"_qs, u"#Project/alpha"_qs),
        datedNote(u"b.md"_qs, u"#projects"_qs), datedNote(u"Board.canvas"_qs, u"#project"_qs),
        datedNote(u"c.md"_qs, u"---\ntags: alpha, beta\n---\nsee #delta"_qs),
    };
    EXPECT_EQ(ids(VaultSearch::run(u"tag:project", notes, {}, 30, searchNow)),
              (QStringList{u"journal/note 2.md"_qs, u"journal/Note 10.md"_qs}));
    EXPECT_EQ(ids(VaultSearch::run(u"path:JOURNAL", notes, {}, 30, searchNow)).size(), 2);
    EXPECT_EQ(ids(VaultSearch::run(u"tag:x", notes, {{u"b.md"_qs, {u"X"_qs}}}, 30, searchNow)), QStringList{u"b.md"_qs});

    // An unbracketed list is read as the note index reads it: two tags.
    EXPECT_EQ(VaultSearch::tags(notes[4]), (QStringList{u"alpha"_qs, u"beta"_qs, u"delta"_qs}));
    EXPECT_EQ(ids(VaultSearch::run(u"tag:beta", notes, {}, 30, searchNow)), QStringList{u"c.md"_qs});
    EXPECT_EQ(VaultSearch::notes(notes, u" ## ").size(), notes.size());
    EXPECT_EQ(VaultSearch::notes(notes, u"#Project").size(), 3);
}
