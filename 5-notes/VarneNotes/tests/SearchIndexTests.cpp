// The full-text index: keys and file names, incremental rebuilds, searches and phrase lookups,
// recovery from orphaned rows and failed rebuilds, several writers on one database, and the
// sweep of abandoned databases.
#include "QStringPrinting.h"
#include "VaultTestHelpers.h"

#include "VarneNotes/Search/NoteIndex.h"
#include "VarneNotes/Search/SearchDatabase.h"
#include "VarneNotes/Search/SearchFilter.h"
#include "VarneNotes/Search/SearchHashing.h"
#include "VarneNotes/Search/SearchIndex.h"
#include "VarneNotes/Search/SearchQueryParser.h"
#include "VarneNotes/Search/SnippetMarkup.h"
#include "VarneNotes/Search/VaultSearch.h"
#include "VarneCore/Support/VarneSupportDirectory.h"
#include "VarneNotes/Vault/Vault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <thread>

namespace {

using VaultTest::note;

// A board is searched by its digest, not by its body. Without a digest the field stays unset,
// which means that there is nothing to index yet.
VarneNote board(const QString &path, std::optional<QString> digest)
{
    VarneNote value = note(path, u"{}"_qs);
    if (digest)
        value.canvasDigest = CanvasDigest{*digest};
    return value;
}

// The databases lie in one support folder, so a fresh key per test keeps the rows of one test from
// reaching another.
QString uniqueKey() { return u"Vault-"_qs + QUuid::createUuid().toString(QUuid::Id128); }

// Keeps the order of the results, so comparing with a list checks the ranking too. Tests that do
// not care about the order sort first.
QStringList ids(const QList<SearchIndex::Result> &results)
{
    QStringList list;
    for (const SearchIndex::Result &result : results)
        list.append(result.id);
    return list;
}

// Runs SQL on the index's database through a connection of its own.
void runSQL(const QString &path, const char *sql)
{
    // A failed ASSERT leaves only this helper; the calling test goes on and is still marked as
    // failed.
    auto database = SearchDatabase::open(path);
    ASSERT_TRUE(database.has_value());
    const auto done = (*database)->execute(sql);
    ASSERT_TRUE(done.has_value()) << done.error().message.toStdString();
}

// Every row of the database as note id -> bodies, and the ids of the stored hashes.
struct Contents {
    // Holds a list per note, so a note written twice shows up as two bodies instead of one hiding
    // the other. The map is sorted by id, with capitals before small letters.
    QMap<QString, QStringList> rows;
    QStringList hashed;
};

// A database that cannot be opened gives empty contents, and an error while stepping ends the loop
// as the last row would.
Contents contentsOf(const QString &path)
{
    Contents contents;
    auto database = SearchDatabase::open(path);
    if (!database)
        return contents;
    {
        // The inner block destroys this statement before the next one is prepared on the same
        // connection.
        SearchDatabase::Statement rows(*(*database)->cached("SELECT note_id, body FROM fts_content"));
        while (rows.step().value_or(false))
            contents.rows[rows.text(0)].append(rows.text(1));
    }
    // Sorted here so that the ids can be compared with the sorted keys of the map.
    SearchDatabase::Statement hashes(*(*database)->cached("SELECT note_id FROM note_hash ORDER BY note_id"));
    while (hashes.step().value_or(false))
        contents.hashed.append(hashes.text(0));
    return contents;
}

// Opens its index on construction. The checks are EXPECTs because an ASSERT returns from the
// function it stands in, which a constructor does not allow. Two of these with the same key share
// one database through separate connections, which is how the tests play two processes.
struct OpenIndex {
    explicit OpenIndex(const QString &key = uniqueKey()) : index(key)
    {
        const auto opened = index.open();
        EXPECT_TRUE(opened.has_value()) << opened.error().message.toStdString();
        EXPECT_TRUE(index.isOpen());
    }
    SearchIndex index;
};

} // namespace

TEST(SearchIndex, KeysAndFileNames)
{
    // The key is the folder's name, a hyphen and 16 hex digits taken from the cleaned path, so the
    // spelling with "/./" and a trailing slash gives the same key. The digits are fixed here
    // because a different hash would give a vault a new file name and leave its old database
    // behind.
    EXPECT_EQ(SearchIndex::key(u"/Users/a/Notes"_qs), u"Notes-5050ea157e6cd450"_qs);
    EXPECT_EQ(SearchIndex::key(u"/Users/a/./Notes/"_qs), u"Notes-5050ea157e6cd450"_qs);
    // The root has no name of its own, so "_" stands in its place.
    EXPECT_EQ(SearchIndex::key(u"/"_qs), u"_-af63a24c860189fe"_qs);
    // A slash in the key would name a subfolder, so it is replaced.
    EXPECT_EQ(SearchIndex::databaseFileName(u"a/b-12"_qs), u"a_b-12.sqlite"_qs);

    // A long folder name is shortened at a character boundary, keeping the hash.
    const QString key = SearchIndex::key(u"/v/"_qs + QString(120, u'é'));
    const QString name = SearchIndex::databaseFileName(key);
    // 255 bytes is the usual limit for a file name, and SQLite appends "-journal" to it. Here 120
    // "é" are 240 bytes in UTF-8, which with the 17 of hyphen and hash and the 7 of ".sqlite" make
    // 264, already too long without the suffix.
    EXPECT_LE((name + u"-journal"_qs).toUtf8().size(), 255);
    EXPECT_TRUE(name.endsWith(key.sliced(key.lastIndexOf(u'-')) + u".sqlite"_qs));
    // These three bytes are U+FFFD, which would appear if the name were cut in the middle of an
    // "é".
    EXPECT_EQ(name.toUtf8().toStdString().find("\xEF\xBF\xBD"), std::string::npos);
    // With each "é" removed nothing is left before the hyphen, so the shortened name consists of
    // whole letters.
    EXPECT_TRUE(QString(name).remove(u'é').startsWith(u'-'));

    // Opening it for real shows that the file system accepts the shortened name.
    OpenIndex longName(key);
    EXPECT_TRUE(longName.index.databasePath().endsWith(name));
}

TEST(SearchIndex, HashesTitleAndBodyAsUtf8)
{
    // Fixed numbers, because the hashes are stored: if the function changed, the notes in existing
    // databases would all look changed. The text has a two-byte letter and a four-byte emoji, so
    // hashing UTF-16 units instead would not pass.
    EXPECT_EQ(SearchIndex::contentHash(u"Straße", u"x😀y"), Q_INT64_C(-1634407541314874644));
    EXPECT_EQ(SearchIndex::contentHash(u"", u""), Q_INT64_C(-5808590958014384161));
    // Something must separate title from body, or both calls would hash the same "abc".
    EXPECT_NE(SearchIndex::contentHash(u"ab", u"c"), SearchIndex::contentHash(u"a", u"bc"));
}

TEST(SearchIndex, RebuildsOnlyWhatChanged)
{
    OpenIndex open;
    SearchIndex &index = open.index;
    // Five notes but three rows: a board without a digest and one with an empty digest are not
    // written.
    QList<VarneNote> notes{note(u"a.md"_qs, u"apples and pears"_qs), note(u"Sub/b.md"_qs, u"bananas"_qs),
                           board(u"c.canvas"_qs, u"cherry card"_qs), board(u"d.canvas"_qs, std::nullopt),
                           board(u"e.canvas"_qs, u""_qs)};
    ASSERT_TRUE(index.rebuild(notes).has_value());
    // The two numbers are the rows written and the rows removed.
    EXPECT_EQ(index.lastRebuildStats(), (SearchIndex::RebuildStats{3, 0}));
    EXPECT_GT(index.lastRebuildSQLiteSteps(), 0);

    ASSERT_TRUE(index.rebuild(notes).has_value());
    EXPECT_EQ(index.lastRebuildStats(), (SearchIndex::RebuildStats{0, 0}));
    // An unchanged vault must not cost even one SQLite step; equal stats alone would not show work
    // that was done and thrown away.
    EXPECT_EQ(index.lastRebuildSQLiteSteps(), 0);

    notes[0].body = u"apples only"_qs;
    ASSERT_TRUE(index.rebuild(notes).has_value());
    EXPECT_EQ(index.lastRebuildStats(), (SearchIndex::RebuildStats{1, 0}));

    // A row is found by its path, so a rename counts as one row written and one removed, although
    // the text is the same.
    notes[1] = note(u"Sub/renamed.md"_qs, u"bananas"_qs);
    ASSERT_TRUE(index.rebuild(notes).has_value());
    EXPECT_EQ(index.lastRebuildStats(), (SearchIndex::RebuildStats{1, 1}));

    notes[2].canvasDigest.reset(); // the board lost its digest: its row goes
    ASSERT_TRUE(index.rebuild(notes).has_value());
    EXPECT_EQ(index.lastRebuildStats(), (SearchIndex::RebuildStats{0, 1}));

    const Contents contents = contentsOf(index.databasePath());
    EXPECT_EQ(contents.rows.keys(), (QStringList{u"Sub/renamed.md"_qs, u"a.md"_qs}));
    EXPECT_EQ(contents.rows[u"a.md"_qs], QStringList{u"apples only"_qs});
    EXPECT_EQ(contents.hashed, (QStringList{u"Sub/renamed.md"_qs, u"a.md"_qs}));

    // A new index object on the same database finds nothing to do.
    OpenIndex again(index.vaultKey());
    // The hashes come from the database here, as this object has not written anything itself.
    ASSERT_TRUE(again.index.rebuild(notes).has_value());
    EXPECT_EQ(again.index.lastRebuildStats(), (SearchIndex::RebuildStats{0, 0}));
}

TEST(SearchIndex, SearchesWithRanksSnippetsAndFallbacks)
{
    OpenIndex open;
    SearchIndex &index = open.index;
    // b.md is given before a.md with the same text, so the order of their results below cannot
    // come from the order of writing.
    ASSERT_TRUE(index
                    .rebuild({note(u"b.md"_qs, u"a note about cats"_qs), note(u"a.md"_qs, u"a note about cats"_qs),
                              note(u"Cats.md"_qs, u"nothing here"_qs),                               note(u"de.md"_qs, u"Die Straße ist lang"_qs),
                              note(u"plan.md"_qs, u"design road map for later"_qs),
                              note(u"old.md"_qs, u"design road map, the old one"_qs),
                              note(u"later.md"_qs, u"later, but old"_qs)})
                    .has_value());

    // The spaces and the tab around the word must not matter.
    const QList<SearchIndex::Result> cats = index.search(u"  cats\t");
    ASSERT_EQ(ids(cats).first(), u"Cats.md"_qs); // the title weighs most
    EXPECT_EQ(ids(cats).mid(1, 2), (QStringList{u"a.md"_qs, u"b.md"_qs})); // equal ranks by id
    EXPECT_EQ(cats[1].title, u"a"_qs);
    // The characters U+0001 and U+0002 enclose the match.
    EXPECT_EQ(cats[1].snippet, u"a note about \u0001cats\u0002"_qs);
    EXPECT_GT(cats[0].score, cats[1].score);
    // The limit counts results. A negative one gives none, unlike LIMIT in SQLite, where it means
    // no limit.
    EXPECT_EQ(index.search(u"cats", 2).size(), 2);
    EXPECT_TRUE(index.search(u"cats", -1).isEmpty());
    EXPECT_EQ(ids(index.search(u"ca")), ids(cats)); // the last word is a prefix

    EXPECT_EQ(ids(index.search(u"strasse")), QStringList{u"de.md"_qs}); // through the folded words
    // The exclusion holds for both sides of the OR: later.md has the word "later" but also "old",
    // so it is left out, and old.md goes for the same reason.
    EXPECT_EQ(ids(index.search(u"design \"road map\" -old OR later")), QStringList{u"plan.md"_qs});
    // The filters hold too: no note here has the tag.
    EXPECT_EQ(ids(index.search(u"design \"road map\" -old tag:#Work/Q3 path:Projects OR later")), QStringList{});
    // A doubled OR is not a valid expression, so a simpler search takes over. It needs both words,
    // which is why Cats.md, with no "about", is absent.
    EXPECT_EQ(ids(index.search(u"cats OR OR about")), (QStringList{u"a.md"_qs, u"b.md"_qs})); // fallback
    EXPECT_EQ(ids(index.search(u"cats OR OR about -note")), QStringList{});                   // and its exclusions

    // None of these gives a result: some have no word at all, some a filter that no note passes,
    // and an exclusion alone does not list the rest of the vault.
    for (const QString &query : {u""_qs, u"   "_qs, u"tag:work"_qs, u"path:nowhere"_qs, u"-archived"_qs, u"OR"_qs})
        EXPECT_TRUE(index.search(query).isEmpty()) << query.toStdString();

    // The text is taken as one phrase and the stray quotation mark does no harm. The words must
    // stand next to each other in this order, so "map road" gives an empty list, while blank text
    // gives nullopt: nothing was asked.
    EXPECT_EQ(index.noteIDs(u"road \"map"), (QStringList{u"plan.md"_qs, u"old.md"_qs}));
    EXPECT_EQ(index.noteIDs(u"map road"), QStringList{});
    EXPECT_EQ(index.noteIDs(u" \t"), std::nullopt);
}

TEST(SearchIndex, BoundsQueriesFromOutside)
{
    OpenIndex open;
    SearchIndex &index = open.index;
    QList<VarneNote> notes;
    // All forty notes have the same text and so the same rank, which leaves the id to decide. The
    // number is padded to two digits so that the ids sort as the numbers do.
    for (int i = 0; i < 40; ++i)
        notes.append(note(QString(u"n%1.md"_qs).arg(i, 2, 10, QChar(u'0')), u"alpha beta gamma delta "_qs.repeated(50)));
    ASSERT_TRUE(index.rebuild(notes).has_value());

    // Too many terms or too long a text is refused before any SQL, with the reason.
    QStringList words;
    for (int i = 0; i < 5000; ++i)
        words.append(u"w"_qs + QString::number(i));
    const QString longest = u"x"_qs.repeated(SearchIndex::maximumQueryLength);
    // The flag tells whether the query may run. Both limits are tried at their exact value and one
    // past it.
    const std::pair<QString, bool> cases[] = {
        {words.mid(0, SearchIndex::maximumQueryTerms).join(u' '), true},
        {words.mid(0, SearchIndex::maximumQueryTerms + 1).join(u' '), false},
        {words.join(u' '), false},
        {longest, true},
        {longest + u'x', false},
        {u"  "_qs + longest + u"\t"_qs, true}, // measured trimmed
    };
    for (const auto &[query, runs] : cases) {
        const auto answer = index.boundedSearch(query);
        EXPECT_EQ(answer.has_value(), runs) << query.size();
        if (!runs) {
            EXPECT_EQ(answer.error(), u"Search too long: use at most 64 words and 1000 characters"_qs);
            // The same message is available without running a search, while search() turns the
            // refusal into an empty list.
            EXPECT_EQ(SearchIndex::queryProblem(query), answer.error());
            EXPECT_TRUE(index.search(query).isEmpty());
        }
    }

    // The budget ends a search that runs over it; the fallback gets no second budget.
    int asked = 0;
    // The setter takes a function that makes budgets. Each budget is a function asked during the
    // search, and true means stop. The counter is shared by all of them, so from the fourth
    // question on every budget counts as spent.
    index.setSearchBudget([&] { return [&] { return ++asked > 3; }; });
    EXPECT_EQ(index.boundedSearch(u"alpha OR beta OR gamma OR delta"), std::unexpected(u"Search too complex"_qs));
    // This one needs the fallback, and the error must survive it: a spent budget ends the whole
    // search.
    EXPECT_EQ(index.boundedSearch(u"alpha OR OR beta"), std::unexpected(u"Search too complex"_qs));
    EXPECT_GT(asked, 3);
    index.setSearchBudget([] { return [] { return false; }; });
    const auto found = index.boundedSearch(u"alpha OR beta", 3);
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->size(), 3);
    EXPECT_EQ(ids(*found), (QStringList{u"n00.md"_qs, u"n01.md"_qs, u"n02.md"_qs}));
    for (const SearchIndex::Result &result : *found) // each row shown has its own snippet
        EXPECT_TRUE(result.snippet.startsWith(u"\u0001alpha\u0002 \u0001beta\u0002"_qs)) << result.snippet.toStdString();

    // Snippets have a budget of their own: past it the ranked rows come without them, never refused.
    int started = 0;
    // A search asks for two budgets, first for the query and then for the snippets. Each second
    // one made here is spent from the start, so the query runs to its end and the snippets get no
    // time.
    index.setSearchBudget([&] {
        const bool snippets = ++started % 2 == 0;
        return [snippets] { return snippets; };
    });
    const auto ranked = index.boundedSearch(u"alpha OR beta", 3);
    ASSERT_TRUE(ranked.has_value());
    EXPECT_EQ(ids(*ranked), (QStringList{u"n00.md"_qs, u"n01.md"_qs, u"n02.md"_qs}));
    for (const SearchIndex::Result &result : *ranked)
        EXPECT_TRUE(result.snippet.isEmpty()) << result.snippet.toStdString();
}

TEST(SearchIndex, FiltersRunInsideTheQuery)
{
    OpenIndex open;
    SearchIndex &index = open.index;
    // Every note holds "alpha"; the notes with the rare tag rank last (their text is longest).
    const QStringList tagSets[] = {QStringList{}, QStringList{u"work"_qs}, QStringList{u"Work/Q3"_qs},
                                   QStringList{u"workshop"_qs}, QStringList{u"home"_qs, u"work/q4"_qs}};
    // Four folders and five sets of tags have no common divisor, so any 20 notes in a row hold
    // each pairing once.
    const QString folders[] = {u""_qs, u"Projects/"_qs, u"Archive/Old proj/"_qs, u"Ärger/"_qs};
    QList<VarneNote> notes;
    for (int i = 0; i < 120; ++i) {
        QStringList tags = tagSets[i % 5];
        // True for 7, 47 and 87, the three notes counted at the end.
        if (i % 40 == 7)
            tags.append(u"rare"_qs);
        // Rare notes get 200 filler words and the others between one and nine, which pushes the
        // rare ones to the end of the ranking. Cutting off the results before filtering would lose
        // them. Notes with an odd number also carry a tag in their text.
        const QString text = u"---\ntags: ["_qs + tags.join(u", ") + u"]\n---\nalpha "_qs
                             + u"filler "_qs.repeated(i % 40 == 7 ? 200 : 1 + i % 9) + (i % 2 ? u"#inline"_qs : QString());
        notes.append(note(folders[i % 4] + QStringLiteral("n%1.md").arg(i, 3, 10, QChar(u'0')), text));
    }
    ASSERT_TRUE(index.rebuild(notes).has_value());

    for (const QString &filters : {u"tag:rare"_qs, u"tag:work"_qs, u"tag:#work/q3"_qs, u"tag:inline"_qs,
                                   u"path:proj"_qs, u"path:ärger tag:work"_qs, u"tag:home tag:work"_qs,
                                   u"path:\"old proj\""_qs, u"tag:wor"_qs}) {
        const SearchQueryParser::Parsed parsed = SearchQueryParser::parse(filters);
        QStringList expected;
        for (const VarneNote &n : notes) {
            // The expected list comes from the plain filter function applied to the notes
            // themselves, so the filtering inside the query is measured against a second
            // implementation.
            if (SearchFilter::passes(n.relativePath, NoteIndex::tags(n), parsed))
                expected.append(n.relativePath);
        }
        expected.sort();
        // The limit of 1000 lies above the 120 notes, so nothing is cut off and the sets can be
        // compared whole.
        QStringList found = ids(index.search(u"alpha "_qs + filters, 1000));
        found.sort();
        EXPECT_EQ(found, expected) << filters.toStdString();
        // A window of the best: filtered before the limit, never after.
        EXPECT_EQ(index.search(filters + u" alpha"_qs, 2).size(), std::min<qsizetype>(2, expected.size()))
            << filters.toStdString();
        // Filters alone list the notes that pass, by title.
        const QList<SearchIndex::Result> listed = index.search(filters, 1000);
        QStringList listedIDs = ids(listed);
        listedIDs.sort();
        EXPECT_EQ(listedIDs, expected) << filters.toStdString();
        for (qsizetype k = 1; k < listed.size(); ++k)
            EXPECT_LE(listed[k - 1].title, listed[k].title);
    }
    const auto rare = index.search(u"alpha tag:rare"_qs);
    // The three notes with the longest text, which rank last among all that hold "alpha".
    ASSERT_EQ(rare.size(), 3);
    EXPECT_TRUE(rare[0].snippet.contains(u"\u0001alpha\u0002"_qs));
}

TEST(SearchIndex, FiltersCompareAsTheWordSearchDoes)
{
    // Paths and tags spelled composed or decomposed, in either case, with or without accents,
    // or with a letter written out: the filters find what the word search would.
    OpenIndex open;
    SearchIndex &index = open.index;
    // An "e" followed by a combining accent. The second note uses the single character U+00E9,
    // which looks the same but differs in its bytes.
    const QString nfd = u"Cafe\u0301"_qs;
    const QList<VarneNote> notes{
        note(nfd + u"/Menu.md"_qs, u"---\ntags: ["_qs + nfd + u"]\n---\nalpha"_qs),
        note(u"Caf\u00E9/Other.md"_qs, u"---\ntags: [Stra\u00DFe]\n---\nalpha"_qs),
        note(u"plain/x.md"_qs, u"---\ntags: [CAFE]\n---\nalpha"_qs),
        note(u"Strasse/y.md"_qs, u"alpha"_qs),
    };
    ASSERT_TRUE(index.rebuild(notes).has_value());
    // The ids come back in each path's own spelling; folding is for comparing only.
    const QStringList bothCafes{u"Caf\u00E9/Other.md"_qs, nfd + u"/Menu.md"_qs};
    const std::pair<QString, QStringList> cases[] = {
        {u"path:caf\u00E9"_qs, bothCafes},       {u"path:cafe"_qs, bothCafes},
        {u"path:CAF\u00C9"_qs, bothCafes},       {u"path:"_qs + nfd, bothCafes},
        {u"path:caf\u00E9/menu"_qs, {nfd + u"/Menu.md"_qs}},
        {u"tag:caf\u00E9"_qs, {nfd + u"/Menu.md"_qs, u"plain/x.md"_qs}},
        {u"tag:"_qs + nfd, {nfd + u"/Menu.md"_qs, u"plain/x.md"_qs}},
        {u"tag:strasse"_qs, {u"Caf\u00E9/Other.md"_qs}},
        {u"path:stra\u00DFe"_qs, {u"Strasse/y.md"_qs}},
    };
    for (const auto &[filter, expected] : cases) {
        QStringList sortedExpected = expected;
        sortedExpected.sort();
        // Each filter runs alone and beside a word, because the first lists notes by title and the
        // second ranks matches.
        for (const QString &query : {filter, filter + u" alpha"_qs}) {
            QStringList found = ids(index.search(query, 100));
            found.sort();
            EXPECT_EQ(found, sortedExpected) << query.toStdString();
            QStringList loaded;
            // The search over loaded notes must agree, or the same query would give different
            // answers depending on which of the two is used.
            for (const VaultSearch::Hit &hit : VaultSearch::run(query, notes, {}, 100))
                loaded.append(hit.id);
            loaded.sort();
            EXPECT_EQ(loaded, sortedExpected) << "loaded notes: " << query.toStdString();
        }
    }
}

// Sets a file's times to one fixed moment long past (its status-change time becomes now).
static void setOldTimes(const QString &path)
{
    // The first entry is the access time and the second the modification time. The change time
    // cannot be set this way; the kernel moves it to now, and the tests below rely on that.
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

TEST(SearchIndex, UpdatesFromTheFolderReadingOnlyChangedFiles)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(u"vault"_qs);
    // The file is closed, and so flushed, when the lambda returns; an update that follows sees the
    // whole text.
    auto put = [&](const QString &name, const QByteArray &text) {
        QDir().mkpath(QFileInfo(root + u'/' + name).path());
        QFile file(root + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    put(u"a.md"_qs, "apples");
    put(u"Sub/b.md"_qs, "---\ntags: [x]\n---\nbananas");
    put(u"c.canvas"_qs, R"({"nodes":[{"type":"text","text":"cherry"}]})");
    put(u".hidden/d.md"_qs, "hidden");
    OpenIndex open;
    SearchIndex &index = open.index;
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(60); // every file has settled

    ASSERT_TRUE(index.update(root, later).has_value());
    EXPECT_EQ(index.lastRebuildStats(), (SearchIndex::RebuildStats{3, 0}));
    // Three reads for four files: the one in a hidden folder is not looked at.
    EXPECT_EQ(index.lastUpdateReads(), 3);
    EXPECT_EQ(ids(index.search(u"bananas")), QStringList{u"Sub/b.md"_qs});
    EXPECT_EQ(ids(index.search(u"cherry")), QStringList{u"c.canvas"_qs});

    // Unchanged: nothing is read and nothing written, also from a second index object.
    ASSERT_TRUE(index.update(root, later).has_value());
    EXPECT_EQ(index.lastUpdateReads(), 0);
    EXPECT_EQ(index.lastRebuildStats(), (SearchIndex::RebuildStats{0, 0}));
    // The stamps are stored in the database, so an object that has never read a file can rely on
    // them as well.
    OpenIndex again(index.vaultKey());
    ASSERT_TRUE(again.index.update(root, later).has_value());
    EXPECT_EQ(again.index.lastUpdateReads(), 0);

    // An edit of the same size with the old modification time is still seen (the change time
    // moved); a touched file is read but not written again.
    const QString a = root + u"/a.md"_qs;
    setOldTimes(a);
    // The change time moved, so the file is read; its hash is the same, so no row is written.
    ASSERT_TRUE(index.update(root, later).has_value());
    EXPECT_EQ(index.lastUpdateReads(), 1);
    EXPECT_EQ(index.lastRebuildStats(), (SearchIndex::RebuildStats{0, 0}));
    // "pepper" has six letters like "apples", and the old modification time is put back next.
    // Neither size nor modification time can give the edit away.
    put(u"a.md"_qs, "pepper");
    setOldTimes(a);
    ASSERT_TRUE(index.update(root, later).has_value());
    EXPECT_EQ(index.lastUpdateReads(), 1);
    EXPECT_EQ(index.lastRebuildStats(), (SearchIndex::RebuildStats{1, 0}));
    EXPECT_EQ(ids(index.search(u"pepper")), QStringList{u"a.md"_qs});

    // A file changed just now gets no stamp: it is read again until it has settled.
    put(u"Sub/b.md"_qs, "blueberries");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Passing the present moment instead of one a minute ahead makes the file count as unsettled.
    // A second edit could fall within the same clock tick, and a stamp would hide it.
    ASSERT_TRUE(index.update(root, now).has_value());
    EXPECT_EQ(index.lastRebuildStats(), (SearchIndex::RebuildStats{1, 0}));
    ASSERT_TRUE(index.update(root, now).has_value());
    EXPECT_EQ(index.lastUpdateReads(), 1);
    EXPECT_EQ(index.lastRebuildStats(), (SearchIndex::RebuildStats{0, 0}));
    // The first of these two updates reads the file once more and stamps it as settled; the second
    // then has nothing to read.
    ASSERT_TRUE(index.update(root, later).has_value());
    ASSERT_TRUE(index.update(root, later).has_value());
    EXPECT_EQ(index.lastUpdateReads(), 0);

    // A deleted file goes; a rebuild from loaded notes drops the stamps of what it wrote, so the
    // next update reads that file again rather than trust a stamp of other text.
    ASSERT_TRUE(QFile::remove(root + u"/c.canvas"_qs));
    ASSERT_TRUE(index.update(root, later).has_value());
    EXPECT_EQ(index.lastRebuildStats(), (SearchIndex::RebuildStats{0, 1}));
    EXPECT_TRUE(index.search(u"cherry").isEmpty());
    QList<VarneNote> loaded = Vault::open(root).loadAllNotes();
    ASSERT_EQ(loaded.size(), 2);
    loaded[1].body = u"stale text"_qs;
    // Just one of the two notes differs from its row, so one row is written and one stamp dropped;
    // the other note keeps its stamp.
    ASSERT_TRUE(index.rebuild(loaded).has_value());
    ASSERT_TRUE(index.update(root, later).has_value());
    EXPECT_EQ(index.lastUpdateReads(), 1);
    // The text of the file replaces the stale one, which shows that the folder has the last word
    // over notes loaded earlier.
    EXPECT_EQ(index.lastRebuildStats(), (SearchIndex::RebuildStats{1, 0}));
    EXPECT_EQ(contentsOf(index.databasePath()).rows.keys(), (QStringList{u"Sub/b.md"_qs, u"a.md"_qs}));
}

TEST(SearchIndex, AFutureModificationTimeSettlesOnTheChangeTime)
{
    // The kernel sets the change time on every write; a modification time may be any date.
    // A note dated in the future is read once, not by every update until that date.
    QTemporaryDir dir;
    const QString root = dir.filePath(u"vault"_qs);
    QDir().mkpath(root);
    auto put = [&](const QString &name, const QByteArray &text) {
        QFile file(root + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        // Closed before the times are set: text still buffered would be written afterwards and
        // move the modification time back to now.
        file.close();
        // 365 days ahead, so a check of the modification time against the present would call the
        // file unsettled for a year.
        const qint64 future = QDateTime::currentSecsSinceEpoch() + 365 * 86400;
        const struct timespec times[2] = {{time_t(future), 0}, {time_t(future), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(root + u'/' + name).constData(), times, 0), 0);
    };
    put(u"a.md"_qs, "apples");
    put(u"b.md"_qs, "bananas");
    OpenIndex open;
    SearchIndex &index = open.index;
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(60);
    ASSERT_TRUE(index.update(root, later).has_value());
    EXPECT_EQ(index.lastUpdateReads(), 2);
    ASSERT_TRUE(index.update(root, later).has_value());
    // Nothing is read, so the future date did not keep the files from being stamped.
    EXPECT_EQ(index.lastUpdateReads(), 0);
    EXPECT_EQ(index.lastRebuildStats(), (SearchIndex::RebuildStats{0, 0}));
    // A change is still seen, though the modification time stays where it was.
    put(u"a.md"_qs, "pepper");
    ASSERT_TRUE(index.update(root, later).has_value());
    EXPECT_EQ(index.lastUpdateReads(), 1);
    EXPECT_EQ(ids(index.search(u"pepper")), QStringList{u"a.md"_qs});
    // One changed just now is read again until its change time has settled.
    put(u"b.md"_qs, "blueberries");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(index.update(root, now).has_value());
    // The second update with the same present moment still reads b.md, as its change time is too
    // recent.
    ASSERT_TRUE(index.update(root, now).has_value());
    EXPECT_EQ(index.lastUpdateReads(), 1);
}

TEST(SearchIndex, SnippetsAreThoseOfSQLitesOwnStemmer)
{
    // The index makes snippets itself, from the match positions and, for a long note, the token
    // starts it keeps: each snippet equals the one a plain SQLite connection makes from the same
    // database, also after a long note changed.
    OpenIndex open;
    SearchIndex &index = open.index;
    // b.md is long enough for the index to keep where its tokens start; then it changes.
    QString walk;
    // A hundred sentences, used both before and after the words searched for, so the match lies
    // deep inside the note.
    for (int i = 0; i < 100; ++i)
        walk += QStringLiteral("Sentence %1 talks of nothing. ").arg(i);
    // The texts mix forms of one word, such as "running" and "runs", with letters outside ASCII.
    // The first makes the matches depend on stemming, and the second makes byte offsets differ
    // from character offsets.
    QList<VarneNote> notes{note(u"a.md"_qs, u"The runner was running; she runs. Connected connections connect."_qs),
                           note(u"b.md"_qs, walk + u"Here the runners ran and kept running on. "_qs + walk),
                           note(u"c.md"_qs, u"Straße, José und 陈刚 running. Configured, configuring!"_qs)};
    ASSERT_TRUE(index.rebuild(notes).has_value());
    // A connection opened directly, with nothing of the index's own set up on it, so its answer is
    // that of SQLite alone.
    sqlite3 *plain = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(index.databasePath()).constData(), &plain, SQLITE_OPEN_READONLY,
                              nullptr),
              SQLITE_OK);
    auto closePlain = qScopeGuard([&] { sqlite3_close_v2(plain); });
    sqlite3_stmt *statement = nullptr;
    // Column 2 is the body, after id and title. The other arguments are the two marks around a
    // match, the ellipsis and a length of 12 tokens.
    ASSERT_EQ(sqlite3_prepare_v2(plain,
                                 "SELECT snippet(fts_content, 2, char(1), char(2), '\u2026', 12) FROM fts_content"
                                 " WHERE fts_content MATCH ?1 AND note_id = ?2",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    // Guards run in reverse order, so the statement is finalized before its connection is closed.
    auto finalize = qScopeGuard([&] { sqlite3_finalize(statement); });
    int compared = 0;
    // The second round comes after b.md has changed. Token starts kept for the old text would put
    // its snippet in the wrong place.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            notes[1] = note(u"b.md"_qs, u"Connected at last. "_qs + walk + u"The runner was running. "_qs + walk);
            ASSERT_TRUE(index.rebuild(notes).has_value());
        }
        for (const QString &query : {u"run"_qs, u"running connect"_qs, u"\"kept running\""_qs, u"conf"_qs, u"josé"_qs,
                                    u"陈刚"_qs, u"runner OR configured"_qs}) {
            const QByteArray expression = SearchQueryParser::parse(query).ftsQuery.toUtf8();
            for (const SearchIndex::Result &result : index.search(query)) {
                const QByteArray id = result.id.toUtf8();
                // A statement that has been stepped must be reset before values can be bound to it
                // again. The bindings ask SQLite for copies, so the byte arrays may go afterwards.
                sqlite3_reset(statement);
                sqlite3_bind_text(statement, 1, expression.constData(), int(expression.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(statement, 2, id.constData(), int(id.size()), SQLITE_TRANSIENT);
                ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW) << query.toStdString();
                const QString expected = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
                EXPECT_EQ(result.snippet, expected) << query.toStdString() << " " << id.constData();
                ++compared;
            }
        }
    }
    // Seven queries in two rounds should give at least 14 comparisons; without this check,
    // searches that find nothing would pass unseen.
    EXPECT_GE(compared, 14);
}

TEST(SearchIndex, AWarmUpdateReadsNoTexts)
{
    // Pages read by a fresh connection (as in a new process) updating an unchanged vault: the
    // same for short and for long notes.
    auto pagesForNotesOf = [](qsizetype words) -> qint64 {
        QTemporaryDir dir;
        const QString root = dir.filePath(u"vault"_qs);
        QDir().mkpath(root);
        for (int i = 0; i < 60; ++i) {
            QFile file(root + QStringLiteral("/n%1.md").arg(i));
            // EXPECT and not ASSERT, because this lambda returns a value.
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write((u"word"_qs + QString::number(i) + u" "_qs).repeated(words).toUtf8());
        }
        const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(60);
        const QString key = uniqueKey();
        {
            // The first index is gone before the second one opens, so the second starts with an
            // empty page cache and its count includes what it needs from disk.
            OpenIndex first(key);
            EXPECT_TRUE(first.index.update(root, later).has_value());
        }
        OpenIndex warm(key);
        EXPECT_TRUE(warm.index.update(root, later).has_value());
        EXPECT_EQ(warm.index.lastUpdateReads(), 0);
        EXPECT_EQ(warm.index.lastRebuildStats(), SearchIndex::RebuildStats{});
        return warm.index.pagesRead();
    };
    const qint64 small = pagesForNotesOf(2);
    const qint64 large = pagesForNotesOf(3000);
    EXPECT_GT(small, 0);
    // The notes have 2 words in one vault and 3000 in the other, in equal number. One page of
    // difference is allowed; reading the texts would cost far more.
    EXPECT_LE(large, small + 1) << small;
}

TEST(SearchIndex, AClosedIndexAnswersNothing)
{
    // Never opened. Rebuilding reports success and does nothing, so callers need not ask first
    // whether the index is open.
    SearchIndex index(uniqueKey());
    EXPECT_FALSE(index.isOpen());
    EXPECT_TRUE(index.rebuild({note(u"a.md"_qs, u"x"_qs)}).has_value());
    EXPECT_TRUE(index.search(u"x").isEmpty());
    // nullopt and not an empty list: the index could not answer, which differs from finding no
    // note.
    EXPECT_EQ(index.noteIDs(u"x"), std::nullopt);
    EXPECT_EQ(index.lastRebuildStats(), SearchIndex::RebuildStats{});
}

TEST(SearchIndex, KeepsItsDatabasePrivate)
{
    OpenIndex open;
    ASSERT_TRUE(open.index.rebuild({note(u"a.md"_qs, u"private words"_qs)}).has_value());
    struct stat info {};
    // The index stays open during these checks, because SQLite deletes the "-wal" and "-shm" files
    // when the last connection closes. They hold note text or its positions as well and need the
    // same mode.
    for (const QString &suffix : {u""_qs, u"-wal"_qs, u"-shm"_qs}) {
        ASSERT_EQ(::stat(QFile::encodeName(open.index.databasePath() + suffix).constData(), &info), 0)
            << suffix.toStdString();
        EXPECT_EQ(info.st_mode & 0777, 0600u) << suffix.toStdString();
    }
    // The folder also needs the execute bit for its owner, without which nothing inside it could
    // be reached.
    ASSERT_EQ(::stat(QFile::encodeName(*VarneSupportDirectory::varneFolder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(SearchIndex, RemovesOrphanedRowsAndMigratesOldSchemas)
{
    const QString key = uniqueKey();
    QString path;
    {
        OpenIndex open(key);
        path = open.index.databasePath();
        ASSERT_TRUE(open.index.rebuild({note(u"a.md"_qs, u"alpha"_qs), note(u"b.md"_qs, u"beta"_qs)}).has_value());
    }
    // Leaves a row that no hash vouches for. A comparison of hashes alone would not notice it, and
    // b.md would be found for good.
    runSQL(path, "DELETE FROM note_hash WHERE note_id = 'b.md'");
    {
        OpenIndex open(key);
        ASSERT_TRUE(open.index.rebuild({note(u"a.md"_qs, u"alpha"_qs)}).has_value());
        EXPECT_EQ(open.index.lastRebuildStats(), (SearchIndex::RebuildStats{0, 1}));
        EXPECT_TRUE(open.index.search(u"beta").isEmpty());
    }

    // A table without the folded column is emptied and filled again.
    runSQL(path, "DROP TABLE fts_content; CREATE VIRTUAL TABLE fts_content USING fts5(note_id UNINDEXED, title, body);"
                 "INSERT INTO fts_content VALUES ('a.md', 'a', 'alpha');");
    OpenIndex open(key);
    // Opening alone has emptied the table, before any rebuild.
    EXPECT_TRUE(contentsOf(path).rows.isEmpty());
    ASSERT_TRUE(open.index.rebuild({note(u"a.md"_qs, u"alpha"_qs)}).has_value());
    // One row is written, so the stored hash of a.md was dropped along with the table. Had it
    // stayed, the note would count as unchanged and be missing from searches.
    EXPECT_EQ(open.index.lastRebuildStats(), (SearchIndex::RebuildStats{1, 0}));
    EXPECT_EQ(ids(open.index.search(u"alpha")), QStringList{u"a.md"_qs});
}

TEST(SearchIndex, RetriesOrphansAfterAFailedRebuild)
{
    const QString key = uniqueKey();
    QString path;
    {
        OpenIndex open(key);
        path = open.index.databasePath();
        ASSERT_TRUE(open.index.rebuild({note(u"a.md"_qs, u"alpha"_qs), note(u"x.md"_qs, u"orphan"_qs)}).has_value());
    }
    // x.md keeps its row without a hash, and writing "boom.md" fails.
    runSQL(path, "DELETE FROM note_hash WHERE note_id = 'x.md';"
                 "CREATE TRIGGER refuse BEFORE INSERT ON note_hash WHEN NEW.note_id = 'boom.md' "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    OpenIndex open(key);
    // This rebuild has an orphan to delete and a note to add, and the trigger refuses the note.
    // Both belong to one transaction, so the deletion is undone as well.
    const auto failed = open.index.rebuild({note(u"a.md"_qs, u"alpha"_qs), note(u"boom.md"_qs, u"bang"_qs)});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(ids(open.index.search(u"orphan")), QStringList{u"x.md"_qs}); // rolled back
    // A rebuild that was rolled back counts nothing as written or removed.
    EXPECT_EQ(open.index.lastRebuildStats(), SearchIndex::RebuildStats{});

    // The same object must try the orphan again. If it had noted x.md as removed before the
    // commit, the row would stay.
    ASSERT_TRUE(open.index.rebuild({note(u"a.md"_qs, u"alpha"_qs)}).has_value());
    EXPECT_EQ(open.index.lastRebuildStats(), (SearchIndex::RebuildStats{0, 1}));
    EXPECT_TRUE(open.index.search(u"orphan").isEmpty());
    EXPECT_TRUE(open.index.search(u"bang").isEmpty());
}

TEST(SearchIndex, SeesWhatAnotherWriterDid)
{
    const QString key = uniqueKey();
    OpenIndex first(key);
    OpenIndex second(key);
    const VarneNote a = note(u"a.md"_qs, u"alpha"_qs);
    const VarneNote b = note(u"b.md"_qs, u"beta"_qs);
    const VarneNote c = note(u"c.md"_qs, u"gamma"_qs);
    ASSERT_TRUE(first.index.rebuild({a, b}).has_value());
    // The second writer finds the hashes of the first and has nothing to write.
    ASSERT_TRUE(second.index.rebuild({a, b}).has_value());
    EXPECT_EQ(second.index.lastRebuildStats(), SearchIndex::RebuildStats{});

    // The first writer adds c; the second, whose vault no longer has it, must delete it.
    ASSERT_TRUE(first.index.rebuild({a, b, c}).has_value());
    ASSERT_TRUE(second.index.rebuild({a, b}).has_value());
    // It had not seen c.md before, so what it remembers must be brought up to date from the
    // database before it compares.
    EXPECT_EQ(second.index.lastRebuildStats(), (SearchIndex::RebuildStats{0, 1}));
    EXPECT_TRUE(first.index.search(u"gamma").isEmpty());

    // Both know a, b and c. The first writer drops b and c, then c comes back and takes b's old
    // row id; the second, still holding b's row id, is told that b is gone, and c must stay.
    ASSERT_TRUE(first.index.rebuild({a, b, c}).has_value());
    ASSERT_TRUE(second.index.rebuild({a, b, c}).has_value());
    ASSERT_TRUE(first.index.rebuild({a}).has_value());
    ASSERT_TRUE(first.index.rebuild({a, c}).has_value());
    ASSERT_TRUE(second.index.rebuild({a, c}).has_value());
    EXPECT_EQ(ids(second.index.search(u"gamma")), QStringList{u"c.md"_qs});
    const Contents contents = contentsOf(first.index.databasePath());
    EXPECT_EQ(contents.rows.keys(), (QStringList{u"a.md"_qs, u"c.md"_qs}));
    EXPECT_EQ(contents.hashed, (QStringList{u"a.md"_qs, u"c.md"_qs}));
}

TEST(SearchIndex, TwoWritersLoseNoRowAndKeepNoDeletedNote)
{
    // Two index objects (two connections, as two processes have) rebuild from a vault that keeps
    // changing under them, while searches run; at the end the database holds exactly the vault.
    const QString key = uniqueKey();
    // Guards the map and also the random generator, which both threads draw from inside change().
    std::mutex vaultMutex;
    QMap<QString, QString> vault;
    QRandomGenerator random(5);
    auto change = [&] {
        std::lock_guard lock(vaultMutex);
        // Just eight ids, so the two writers often meet on the same note.
        const QString id = u"n%1.md"_qs.arg(random.bounded(8));
        // A note that exists is removed about one time in three and otherwise given a new text.
        if (vault.contains(id) && random.bounded(3) == 0)
            vault.remove(id);
        else
            vault.insert(id, u"word%1 body %2"_qs.arg(id.mid(1, 1)).arg(random.bounded(1000)));
    };
    auto snapshot = [&] {
        // The lock covers the copying alone. The rebuild runs outside it, so a writer may well
        // store a state that the other has already moved past.
        std::lock_guard lock(vaultMutex);
        QList<VarneNote> notes;
        for (auto it = vault.cbegin(); it != vault.cend(); ++it)
            notes.append(note(it.key(), it.value()));
        return notes;
    };
    std::atomic<bool> failed{false};
    auto writer = [&](int rounds) {
        // Each thread makes an index of its own, and with it a connection of its own; what they
        // share is the database file.
        SearchIndex index(key);
        if (!index.open()) {
            failed = true;
            return;
        }
        for (int i = 0; i < rounds; ++i) {
            change();
            if (!index.rebuild(snapshot()))
                failed = true;
            index.search(u"word1");
        }
    };
    {
        // The threads are joined when the block ends, so the flag is read after both have
        // finished.
        std::jthread one(writer, 60);
        std::jthread two(writer, 60);
    }
    ASSERT_FALSE(failed.load());

    OpenIndex last(key);
    const QList<VarneNote> final = snapshot();
    // The last writer to finish may have worked from an older copy, so one more rebuild brings in
    // the final state. What it cannot mend, such as a second row for a note, shows in the
    // comparison.
    ASSERT_TRUE(last.index.rebuild(final).has_value());
    const Contents contents = contentsOf(last.index.databasePath());
    QMap<QString, QStringList> expected;
    for (const VarneNote &value : final)
        expected[value.id()] = QStringList{value.body};
    EXPECT_EQ(contents.rows, expected);
    EXPECT_EQ(contents.hashed, expected.keys());
}

TEST(SearchIndex, AnUpdateNeverWritesANoteWithoutItsText)
{
    // Two updates at once (two connections, as two processes have): A plans with x unchanged,
    // so without its text; before A writes, B removes or rewrites x's row. A must leave x as B
    // left it, and whatever A could not write is read again by the next update.
    QTemporaryDir dir;
    const QString root = dir.filePath(u"vault"_qs);
    auto put = [&](const QString &name, const QByteArray &text) {
        QDir().mkpath(root);
        QFile file(root + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(60); // every file has settled
    enum class Meanwhile { removed, rewritten };
    for (const Meanwhile meanwhile : {Meanwhile::removed, Meanwhile::rewritten}) {
        SCOPED_TRACE(meanwhile == Meanwhile::removed ? "removed" : "rewritten");
        // Each round starts from an empty folder and a new key, so nothing of the first round
        // helps the second.
        QDir(root).removeRecursively();
        const QString key = uniqueKey();
        OpenIndex a(key);
        OpenIndex b(key);
        put(u"y.md"_qs, "yword one");
        // B lists the vault before x is there.
        const SearchIndex::Listing withoutX = SearchIndex::listing(root);
        put(u"x.md"_qs, "xword alpha");
        ASSERT_TRUE(a.index.update(root, later).has_value());
        ASSERT_EQ(ids(a.index.search(u"xword")), QStringList{u"x.md"_qs});
        put(u"y.md"_qs, "yword two");
        bool once = false;
        // The hook runs in A between its plan and its write, which puts the other writer exactly
        // into that gap without any threads or waiting.
        a.index.setBeforeWrite([&] {
            // Acts the first time only, so a further call of the hook does not interfere again.
            if (std::exchange(once, true))
                return;
            if (meanwhile == Meanwhile::removed) {
                // B works from the listing made before x.md was there, takes the note for deleted
                // and removes its row, while the file stays in the folder.
                ASSERT_TRUE(b.index.update(root, withoutX, later).has_value());
            } else {
                put(u"x.md"_qs, "xword gamma");
                ASSERT_TRUE(b.index.update(root, later).has_value());
            }
        });
        ASSERT_TRUE(a.index.update(root, later).has_value());
        a.index.setBeforeWrite({});
        EXPECT_TRUE(once);
        // A's own change still gets through; the trouble with x.md must not cost it y.md.
        EXPECT_EQ(ids(a.index.search(u"two")), QStringList{u"y.md"_qs});
        const Contents contents = contentsOf(a.index.databasePath());
        // QString treats null and empty as equal, so this catches a row written either way.
        for (auto it = contents.rows.cbegin(); it != contents.rows.cend(); ++it)
            EXPECT_FALSE(it.value().contains(QString())) << it.key().toStdString() << " written without its text";
        if (meanwhile == Meanwhile::rewritten) {
            EXPECT_EQ(ids(a.index.search(u"gamma")), QStringList{u"x.md"_qs});
        }

        // The next update reads what A could not write.
        ASSERT_TRUE(a.index.update(root, later).has_value());
        // After a removal the file has no row and must be read once. After a rewrite B has left
        // both row and stamp in order, so there is nothing to read.
        EXPECT_EQ(a.index.lastUpdateReads(), meanwhile == Meanwhile::removed ? 1 : 0);
        EXPECT_EQ(ids(a.index.search(u"xword")), QStringList{u"x.md"_qs});
        ASSERT_TRUE(a.index.update(root, later).has_value());
        EXPECT_EQ(a.index.lastUpdateReads(), 0);
    }
}

TEST(SearchIndex, OpeningAgainWhileOthersSearchAndRebuild)
{
    OpenIndex open;
    SearchIndex &index = open.index;
    const QList<VarneNote> notes{note(u"a.md"_qs, u"alpha"_qs), note(u"b.md"_qs, u"beta"_qs)};
    ASSERT_TRUE(index.rebuild(notes).has_value());
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    // Searches run while the other thread opens the same object again. Each must see the old
    // connection or the new one, both with the full contents, so an answer without a.md counts as
    // wrong.
    std::jthread searcher([&] {
        while (!stop) {
            if (ids(index.search(u"alpha")) != QStringList{u"a.md"_qs})
                ++wrong;
        }
    });
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(index.open().has_value());
        ASSERT_TRUE(index.rebuild(notes).has_value());
    }
    stop = true;
    searcher.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(SearchIndex, SweepsAbandonedDatabasesWithTheirCompanions)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    // The sweep is told this moment, so the ages below are exact and do not depend on the day of
    // the run.
    const qint64 now = 2'000'000'000;
    const qint64 day = 86400;
    auto make = [&](const QString &name, qint64 modified) {
        VaultTest::write(folder, name, "x");
        VaultTest::setModified(folder + u'/' + name, modified);
    };
    make(u"kept.sqlite"_qs, now - 90 * day); // old, but the one just opened
    // 31 days is too old and 29 is not, so the limit lies between the two. The companion files
    // must go with their database.
    make(u"old.sqlite"_qs, now - 31 * day);
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        make(u"old.sqlite"_qs + QLatin1String(suffix), now - 31 * day);
    make(u"young.sqlite"_qs, now - 29 * day);
    make(u"old.SQLITE"_qs, now - 99 * day); // not a database of ours
    // Writing a file and deleting it again is a short way to leave an empty folder, which the
    // sweep should remove; the one holding a note stays.
    VaultTest::write(folder, u"snapshots/empty/.keep"_qs);
    QFile::remove(folder + u"/snapshots/empty/.keep"_qs);
    VaultTest::write(folder, u"snapshots/full/note.md"_qs, "x");

    SearchIndex::sweepAbandonedDatabases(folder, u"kept.sqlite"_qs, QDateTime::fromSecsSinceEpoch(now));
    QDir listing(folder);
    EXPECT_EQ(listing.entryList(QDir::Files, QDir::Name),
              (QStringList{u"kept.sqlite"_qs, u"old.SQLITE"_qs, u"young.sqlite"_qs}));
    EXPECT_EQ(QDir(folder + u"/snapshots"_qs).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{u"full"_qs});

    // Beyond the sixty newest: the oldest go, the kept one stays.
    for (int i = 0; i < 62; ++i)
        make(u"db%1.sqlite"_qs.arg(i, 2, 10, QChar(u'0')), now - i * 60);
    // The files are a minute apart, db00 being the newest, so the sixty newest are db00 to db59.
    // That drops db60, db61 and also young.sqlite, which the first sweep had kept.
    SearchIndex::sweepAbandonedDatabases(folder, u"kept.sqlite"_qs, QDateTime::fromSecsSinceEpoch(now));
    // The filter minds the case, which leaves old.SQLITE out of the count.
    const QStringList left = listing.entryList({u"*.sqlite"_qs}, QDir::Files | QDir::CaseSensitive, QDir::Name);
    EXPECT_TRUE(left.contains(u"kept.sqlite"_qs));
    EXPECT_TRUE(left.contains(u"db59.sqlite"_qs));
    EXPECT_FALSE(left.contains(u"db60.sqlite"_qs));
    EXPECT_FALSE(left.contains(u"young.sqlite"_qs));
    // The sixty newest and the kept one, which does not take up a place among them.
    EXPECT_EQ(left.size(), 61);
}

TEST(SearchIndex, AnIndexOpenedForSearchesIsNotAbandoned)
{
    // An index searched daily in an unchanged vault is written to by nothing: opening it marks
    // it as in use, so the sweep of another program keeps it.
    const QString key = uniqueKey();
    QString path;
    {
        OpenIndex open(key);
        path = open.index.databasePath();
        ASSERT_TRUE(open.index.rebuild({note(u"a.md"_qs, u"alpha"_qs)}).has_value());
    }
    // Far older than the sweep allows, so the file survives only if opening it renews its time.
    VaultTest::setModified(path, 1'000'000'000);
    OpenIndex again(key);
    EXPECT_EQ(ids(again.index.search(u"alpha")), QStringList{u"a.md"_qs});
    const QString folder = QFileInfo(path).path();
    // Names another database as the one to keep; otherwise this one would be spared for that
    // reason and the test would prove nothing.
    SearchIndex::sweepAbandonedDatabases(folder, u"other.sqlite"_qs);
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST(SearchIndex, HashesManyNotesSideBySideAsOneByOne)
{
    // The interleaved hashing against the plain one, and both against the UTF-8 bytes.
    const QString pieces[] = {u"a"_qs, u"Straße "_qs, u"😀"_qs, u"\n"_qs, u"é"_qs, u"plain text "_qs, u"\u4E00"_qs};
    QRandomGenerator random(3);
    auto text = [&] {
        QString value;
        for (int i = random.bounded(30); i > 0; --i)
            value += pieces[random.bounded(int(std::size(pieces)))];
        return value;
    };
    std::vector<QString> titles, bodies;
    // 41 is odd, so hashing in groups of any even width leaves a remainder to deal with. Each
    // seventh body is empty.
    for (int i = 0; i < 41; ++i) {
        titles.push_back(text());
        bodies.push_back(i % 7 == 0 ? QString() : text());
    }
    // One half of a surrogate pair inside a text, and one at the very end, where reading the
    // missing half would run past the string.
    bodies[5] = u"lone \xD800 surrogate"_qs;
    bodies[6] = u"end \xDBFF"_qs;
    // These are views, so the titles and bodies must not change while the pairs are in use.
    std::vector<std::pair<QStringView, QStringView>> pairs;
    for (std::size_t i = 0; i < titles.size(); ++i)
        pairs.emplace_back(titles[i], bodies[i]);
    // No note at all, a few, and the full set.
    for (std::size_t count : {std::size_t(0), std::size_t(3), pairs.size()}) {
        std::vector<qint64> hashes(count);
        SearchHashing::contentHashes(std::span(pairs).first(count), hashes);
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(hashes[i], SearchIndex::contentHash(titles[i], bodies[i])) << i;
            // Lone surrogates have no valid UTF-8 form, so those two bodies are compared with the
            // plain hashing alone.
            if (i != 5 && i != 6) {
                // The bytes hashed are the title, a zero byte and the body; the zero is what keeps
                // "ab" and "c" apart from "a" and "bc".
                const QByteArray bytes = titles[i].toUtf8() + QByteArray(1, '\0') + bodies[i].toUtf8();
                ASSERT_EQ(hashes[i], qint64(SearchHashing::bytes(SearchHashing::offsetBasis, bytes))) << i;
            }
        }
    }
}

TEST(SearchIndex, RefusesADatabasePathThatIsALink)
{
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(u"target"_qs);
    VaultTest::write(elsewhere.path(), u"target"_qs, "not a database");
    const QString key = uniqueKey();
    const QString path = *VarneSupportDirectory::varneFolder() + u'/' + SearchIndex::databaseFileName(key);
    // The link stands exactly where the index would put its database.
    ASSERT_TRUE(QFile::link(target, path));
    SearchIndex index(key);
    EXPECT_FALSE(index.open().has_value());
    EXPECT_FALSE(index.isOpen());
    // Opening must not have written through the link.
    EXPECT_EQ(VaultTest::contents(target), "not a database");
    // The link lies in the shared support folder, which the temporary directory does not clean up.
    QFile::remove(path);
}

namespace {
// The ids a query finds in the index and in the loaded notes, each sorted.
std::pair<QStringList, QStringList> bothAnswers(SearchIndex &index, const QString &root, const QString &query)
{
    // The limit lies far above the size of the vaults used here, so neither side is cut off.
    QStringList indexed = ids(index.search(query, 1000));
    QStringList loaded;
    // The notes are loaded from disk for each question, so this side shows the current files and
    // the index is measured against it.
    for (const VaultSearch::Hit &hit : VaultSearch::run(query, Vault::open(root).loadAllNotes(), {}, 1000))
        loaded.append(hit.id);
    indexed.sort();
    loaded.sort();
    return {indexed, loaded};
}
} // namespace

TEST(SearchIndex, AnEditOfAnyPartOfANoteReachesItsRows)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(u"vault"_qs);
    const QByteArray first = "---\ntags: [alpha]\nstatus: draft\n---\nBody words #gamma.\n";
    VaultTest::write(root, u"note.md"_qs, first);
    VaultTest::write(root, u"other.md"_qs, "---\ntags: [alpha]\n---\nOther words.\n");
    OpenIndex open;
    SearchIndex &index = open.index;
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(60);
    ASSERT_TRUE(index.update(root, later).has_value());

    // The queries ask for the state before and after the edits: the tags that come and go, the
    // changing body word, the new path, and an exclusion.
    const QStringList queries = {u"tag:alpha"_qs, u"tag:beta"_qs,   u"tag:gamma"_qs, u"tag:delta"_qs,
                                 u"words"_qs,     u"prose"_qs,      u"path:moved"_qs, u"tag:alpha -other"_qs};
    struct Edit {
        const char *name;
        QString file;
        QByteArray text;
    };
    // Each entry builds on the one before and changes a single part, so a failure names the part
    // that did not reach the index. Going back to the first text checks that earlier contents are
    // written again too.
    const Edit edits[] = {
        {"front-matter tags", u"note.md"_qs, "---\ntags: [beta]\nstatus: draft\n---\nBody words #gamma.\n"},
        {"inline tag", u"note.md"_qs, "---\ntags: [beta]\nstatus: draft\n---\nBody words #delta.\n"},
        {"property", u"note.md"_qs, "---\ntags: [beta]\nstatus: done\n---\nBody words #delta.\n"},
        {"body", u"note.md"_qs, "---\ntags: [beta]\nstatus: done\n---\nBody prose #delta.\n"},
        {"tags back", u"note.md"_qs, QByteArray(first)},
        {"rename", u"moved.md"_qs, QByteArray(first)},
    };
    for (const Edit &edit : edits) {
        // The rename keeps the text and changes the path alone, so the old row has to go and a new
        // one has to come.
        if (edit.file == u"moved.md")
            ASSERT_TRUE(QFile::rename(root + u"/note.md"_qs, root + u"/moved.md"_qs));
        else
            VaultTest::write(root, edit.file, edit.text);
        ASSERT_TRUE(index.update(root, later).has_value()) << edit.name;
        for (const QString &query : queries) {
            const auto [indexed, loaded] = bothAnswers(index, root, query);
            EXPECT_EQ(indexed, loaded) << edit.name << ": " << query.toStdString();
        }
    }
}

TEST(SearchIndex, ANoteLeftOutIsRecordedAndReadAgainOnlyWhenItChanges)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(u"vault"_qs);
    VaultTest::write(root, u"good.md"_qs, "fine words");
    // 0xE9 is "é" in Latin-1, but followed by a space it is not valid UTF-8.
    VaultTest::write(root, u"latin1.md"_qs, "caf\xE9 au lait words");
    OpenIndex open;
    SearchIndex &index = open.index;
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(60);

    ASSERT_TRUE(index.update(root, later).has_value());
    // The note that is left out was read as well, since its bytes had to be seen to be refused.
    EXPECT_EQ(index.lastUpdateReads(), 2);
    const QList<SearchIndex::LeftOutNote> leftOut = index.leftOutNotes();
    ASSERT_EQ(leftOut.size(), 1);
    EXPECT_EQ(leftOut[0].id, u"latin1.md"_qs);
    EXPECT_TRUE(leftOut[0].reason.startsWith(u"not text in a known encoding"_qs)) << leftOut[0].reason.toStdString();
    // The listing is recorded with the note left out in it: nothing is read again, also by
    // another index object, and a new note is the only file read.
    ASSERT_TRUE(index.update(root, later).has_value());
    EXPECT_EQ(index.lastUpdateReads(), 0);
    OpenIndex again(index.vaultKey());
    std::optional<qint64> recorded;
    // The third argument receives the digest of the folder listing that the last update recorded.
    ASSERT_TRUE(again.index.boundedSearch(u"words", 30, &recorded).has_value());
    // Equal digests mean that the index matches the folder as it stands now, which can be told
    // from the listing without reading any note.
    EXPECT_EQ(recorded, SearchIndex::listing(root).digest);
    VaultTest::write(root, u"new.md"_qs, "new words");
    ASSERT_TRUE(again.index.update(root, later).has_value());
    EXPECT_EQ(again.index.lastUpdateReads(), 1);
    // This object did not refuse the note itself; it knows of it from the record in the database.
    EXPECT_EQ(again.index.leftOutNotes(), leftOut);

    // Mended, it is read and indexed; removed while left out, its record goes.
    VaultTest::write(root, u"latin1.md"_qs, "caf\xC3\xA9 au lait words");
    ASSERT_TRUE(index.update(root, later).has_value());
    EXPECT_EQ(index.lastUpdateReads(), 1);
    EXPECT_TRUE(index.leftOutNotes().isEmpty());
    EXPECT_TRUE(ids(index.search(u"lait"_qs)).contains(u"latin1.md"_qs));
    VaultTest::write(root, u"bad.md"_qs, "\xFF\xFE\xFF");
    ASSERT_TRUE(index.update(root, later).has_value());
    EXPECT_EQ(index.leftOutNotes().size(), 1);
    ASSERT_TRUE(QFile::remove(root + u"/bad.md"_qs));
    ASSERT_TRUE(index.update(root, later).has_value());
    EXPECT_TRUE(index.leftOutNotes().isEmpty());

    // One changed just now is told but not recorded: it may change again within the clock's grain.
    VaultTest::write(root, u"fresh.md"_qs, "\xFF\xFE\xFF");
    ASSERT_TRUE(index.update(root, QDateTime::currentDateTimeUtc()).has_value());
    ASSERT_EQ(index.leftOutNotes().size(), 1);
    EXPECT_EQ(index.leftOutNotes()[0].id, u"fresh.md"_qs);
    // A new object on the same database knows nothing of the note, so the refusal was kept in
    // memory by the first object only.
    EXPECT_TRUE(OpenIndex(index.vaultKey()).index.leftOutNotes().isEmpty());
    ASSERT_TRUE(index.update(root, QDateTime::currentDateTimeUtc()).has_value());
    // Without a record the file is read again, as an unsettled note with valid text would be.
    EXPECT_EQ(index.lastUpdateReads(), 1);
}

TEST(SearchIndex, ExclusionsAfterFiltersAreAnsweredByTheIndex)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(u"vault"_qs);
    VaultTest::write(root, u"Projects/plan.md"_qs, "---\ntags: [project]\n---\nThe plan of the garden.");
    VaultTest::write(root, u"Projects/heap.md"_qs, "---\ntags: [project]\n---\nThe compost heap.");
    // Here "compost" is in the title alone and the tag is nested, so an exclusion has to look at
    // titles and tag:project has to take in "project/sub".
    VaultTest::write(root, u"Projects/Compost bins.md"_qs, "---\ntags: [project/sub]\n---\nWood and wire.");
    VaultTest::write(root, u"loose.md"_qs, "No tag, compost and a garden.");
    OpenIndex open;
    SearchIndex &index = open.index;
    ASSERT_TRUE(index.update(root, QDateTime::currentDateTimeUtc().addSecs(60)).has_value());
    // The expected ids are in sorted order because bothAnswers sorts. In the second case "garden"
    // rules out the plan and "wire" the bins, which leaves the heap. Exclusions without a filter
    // or a word give nothing.
    const std::pair<const char16_t *, QStringList> cases[] = {
        {u"tag:project -compost", {u"Projects/plan.md"_qs}},
        {u"tag:project -garden -wire", {u"Projects/heap.md"_qs}},
        {u"path:projects -\"compost heap\"", {u"Projects/Compost bins.md"_qs, u"Projects/plan.md"_qs}},
        {u"tag:project -nothing", {u"Projects/Compost bins.md"_qs, u"Projects/heap.md"_qs, u"Projects/plan.md"_qs}},
        {u"-compost", {}},
        {u"-compost -garden", {}},
    };
    for (const auto &[query, expected] : cases) {
        const auto [indexed, loaded] = bothAnswers(index, root, QString::fromUtf16(query));
        EXPECT_EQ(indexed, expected) << QString::fromUtf16(query).toStdString();
        EXPECT_EQ(loaded, expected) << QString::fromUtf16(query).toStdString();
    }
}

TEST(SearchIndex, ADamagedDatabaseIsSetAsideAndMadeAnew)
{
    QList<VarneNote> notes;
    // Enough notes that the file has many pages, so that cutting it in half or overwriting its
    // middle hits stored data.
    for (int i = 0; i < 300; ++i)
        notes.append(note(QStringLiteral("n%1.md").arg(i), u"alpha "_qs + u"filler words "_qs.repeated(40 + i % 7)));
    // What is done to the file: its header overwritten, its second half cut off, pages of its
    // middle overwritten.
    const std::pair<const char *, std::function<void(QFile &)>> damages[] = {
        {"header", [](QFile &file) { file.write(QByteArray(100, '\x5a')); }},
        {"truncated", [](QFile &file) { file.resize(file.size() / 2); }},
        {"middle", [](QFile &file) {
             // Leaves the first third alone, header included, so the file still looks like a
             // database when it is opened.
             file.seek(file.size() / 3);
             file.write(QByteArray(int(file.size() / 3), '\xff'));
         }},
    };
    for (const auto &[name, damage] : damages) {
        const QString key = uniqueKey();
        QString path;
        {
            OpenIndex open(key);
            ASSERT_TRUE(open.index.rebuild(notes).has_value()) << name;
            path = open.index.databasePath();
        }
        {
            // The file is closed at the end of this block, so the damage is on disk before the
            // index opens it.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << name;
            damage(file);
        }
        SearchIndex index(key);
        // Opening succeeds for all three kinds of damage: either the file was replaced at once, or
        // the damage has not been noticed yet.
        ASSERT_TRUE(index.open().has_value()) << name;
        // Found when it is opened, or when its check runs after a failure.
        if (index.setAsideDatabases().isEmpty()) {
            // A rebuild from unchanged notes may not touch the damaged pages, so a search for all
            // the rows follows if it succeeds. One failure of the two is enough.
            const bool failed = !index.rebuild(notes).has_value() || !index.boundedSearch(u"alpha", 1000).has_value();
            EXPECT_TRUE(failed) << name;
            // The result has two layers: the outer one tells whether the check could be done, the
            // inner one whether a database was set aside.
            const auto repaired = index.repairIfDamaged();
            ASSERT_TRUE(repaired.has_value()) << name;
            EXPECT_TRUE(repaired->has_value()) << name;
        }
        ASSERT_EQ(index.setAsideDatabases().size(), 1) << name;
        const SearchIndex::SetAside aside = index.setAsideDatabases().first();
        // path is the name the index goes on using, and asidePath is where the damaged file now
        // lies; it is moved, not deleted.
        EXPECT_EQ(aside.path, path) << name;
        EXPECT_TRUE(QFileInfo(aside.asidePath).isFile()) << name;
        EXPECT_TRUE(aside.asidePath.endsWith(u".damaged.sqlite")) << name;
        // The new database starts empty, so the notes have to be written again before a search can
        // find them all.
        ASSERT_TRUE(index.rebuild(notes).has_value()) << name;
        EXPECT_EQ(index.search(u"alpha", 1000).size(), notes.size()) << name;
        // A whole database is left as it is.
        const auto again = index.repairIfDamaged();
        ASSERT_TRUE(again.has_value()) << name;
        EXPECT_FALSE(again->has_value()) << name;
    }
}

TEST(SearchIndex, RowsTheSnippetsTimeDidNotReachAreMarked)
{
    OpenIndex open;
    SearchIndex &index = open.index;
    QList<VarneNote> notes;
    // Each note is longer than the one before.
    for (int i = 0; i < 40; ++i)
        notes.append(note(QStringLiteral("n%1.md").arg(i, 2, 10, QChar(u'0')), u"alpha beta "_qs.repeated(1 + i)));
    ASSERT_TRUE(index.rebuild(notes).has_value());
    // The query's own budget never runs out; the snippets' runs out after a few looks.
    int budgets = 0;
    // The first budget made belongs to the query and the later ones to the snippets, so the count
    // of calls tells them apart.
    index.setSearchBudget([&budgets]() -> std::function<bool()> {
        if (budgets++ == 0)
            return [] { return false; };
        // The counter lives inside the lambda, which is why it is mutable. Five questions are
        // answered with "go on" and the sixth ends it.
        return [looks = 0]() mutable { return ++looks > 5; };
    });
    const QList<SearchIndex::Result> results = index.search(u"alpha", 1000);
    ASSERT_EQ(results.size(), notes.size());
    qsizetype missing = 0;
    for (const SearchIndex::Result &result : results) {
        // Adds one for each row that is marked, as the flag counts as 0 or 1.
        missing += result.snippetMissing;
        // A snippet or marked as not reached, never both.
        EXPECT_NE(!result.snippet.isEmpty(), result.snippetMissing) << result.id.toStdString();
    }
    // Some rows but not all must be without a snippet. With none or all of them missing, the mark
    // would not have been tested beside finished rows.
    EXPECT_GT(missing, 0);
    EXPECT_LT(missing, results.size());
    // Without a budget every row has its snippet.
    index.setSearchBudget({});
    for (const SearchIndex::Result &result : index.search(u"alpha", 1000)) {
        EXPECT_FALSE(result.snippetMissing);
        EXPECT_FALSE(result.snippet.isEmpty()) << result.id.toStdString();
    }
}

TEST(SearchIndex, CompactsOnceFreePagesPassAShareOfTheFile)
{
    OpenIndex open;
    SearchIndex &index = open.index;
    QList<VarneNote> notes;
    for (int i = 0; i < 400; ++i)
        notes.append(note(QStringLiteral("n%1.md").arg(i), u"alpha "_qs + u"filler words here "_qs.repeated(60)));
    ASSERT_TRUE(index.rebuild(notes).has_value());
    // Reads one number through a connection of its own, so it sees what has been committed to the
    // file. Without a row it gives -1.
    auto pragma = [&](const char *sql) {
        auto database = SearchDatabase::open(index.databasePath());
        SearchDatabase::Statement statement(*(*database)->cached(sql));
        return statement.step().value_or(false) ? statement.integer(0) : -1;
    };
    // Taken while all 400 notes are stored, for comparison after nine in ten of them are gone.
    const qint64 full = pragma("PRAGMA page_count");
    // Most notes gone: their pages would stay free in the file.
    ASSERT_TRUE(index.rebuild(notes.first(40)).has_value());
    // Multiplied instead of divided, which avoids rounding: the free pages may make up at most one
    // part in compactionShare of the file.
    EXPECT_LE(pragma("PRAGMA freelist_count") * SearchIndex::compactionShare, pragma("PRAGMA page_count"));
    // SQLite normally keeps freed pages in the file for later use, so a smaller page count shows
    // that the file was really compacted.
    EXPECT_LT(pragma("PRAGMA page_count"), full / 2);
    EXPECT_EQ(index.search(u"alpha", 1000).size(), 40);
    // A few notes rewritten leave it be.
    notes[0].body = u"beta"_qs;
    // A small change after the compaction must still be written and found.
    ASSERT_TRUE(index.rebuild(notes.first(40)).has_value());
    EXPECT_EQ(ids(index.search(u"beta")), QStringList{u"n0.md"_qs});
}
