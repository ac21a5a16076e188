// The full-text index over a real vault on disk: every Markdown file under /usr/share/doc, and
// five copies of it, measured in the same run beside a plain SQLite FTS5 table over the same files.
// Targets: a search on an unchanged vault (bring the index up to date from the folder, then search)
// at most 1.5 times the plain FTS5 query with snippets; a cold build at most 1.5 times filling the
// plain table from the files; a re-index after editing 5 files at most 0.25 s at five copies; a
// query of 5,000 terms answered (results or a refusal) in at most 1 s.
#include "BenchSupport.h"

#include "VarneNotes/Search/SearchIndex.h"
#include "VarneNotes/Search/SearchQueryParser.h"

#include <benchmark/benchmark.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace {

using BenchSupport::milliseconds;

// The six strings go unchanged to both the plain table and the index. Five iterations over six
// queries give 30 timings a side, and the reported median is taken over all of them together, not
// per query.
const QStringList queries{u"install"_qs, u"license"_qs, u"configuration file"_qs, u"debian package"_qs,
                          u"error message"_qs, u"version"_qs};

// One instance serves all the benchmarks, so what one of them changes under the folders stays
// changed for those that run after it. The temporary directory is removed when the instance is
// destroyed at exit.
struct Vaults {
    QTemporaryDir dir;
    QString one;  // the files once
    QString five; // five copies
    // Files in a single copy, counting those that could be opened; callers multiply by 5 for the
    // larger vault.
    int files = 0;

    Vaults()
    {
        // Qt's data locations follow XDG_DATA_HOME on Linux, so this has to be set before an index
        // is opened for files stored there to land in the temporary directory.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
        one = dir.filePath(u"one"_qs);
        five = dir.filePath(u"five"_qs);
        QDirIterator it(u"/usr/share/doc"_qs, {u"*.md"_qs}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            QFile file(source);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            // "/usr/share/doc" has 14 characters and the slash makes 15, so
            // /usr/share/doc/foo/README.md gives foo/README.md. The number must change with the
            // root above.
            const QString relative = source.mid(15); // below /usr/share/doc/
            put(one + u'/' + relative, bytes);
            // foo/README.md lands in "five/copy 1/foo/README.md" up to "five/copy
            // 5/foo/README.md": equal contents under different paths.
            for (int copy = 1; copy <= 5; ++copy)
                put(five + u"/copy "_qs + QString::number(copy) + u'/' + relative, bytes);
            ++files;
        }
        // Files changed in the last two seconds are read again by every update until they settle.
        QThread::msleep(2100);
    }

    static void put(const QString &path, const QByteArray &bytes)
    {
        // QFile does not create missing folders, so the parent path has to exist before the open.
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write(bytes);
    }
};

Vaults &vaults()
{
    // Built on the first call. The benchmarks call this before their timed loops, so neither the
    // copying nor the two-second wait enters a figure.
    static Vaults v;
    return v;
}

// Takes a copy because it sorts. An even count gives the upper of the two middle values: 30
// samples give values[15]. No samples give 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

QStringList markdownFiles(const QString &root)
{
    QStringList paths;
    QDirIterator it(root, {u"*.md"_qs}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    // Directory iteration has no promised order; sorting fixes the insertion order, the files
    // picked for editing and the file that supplies the query terms.
    paths.sort();
    return paths;
}

// The plain table: the same files read and inserted in one transaction.
void plainBuild(const QString &database, const QString &root)
{
    // A leftover database would make the CREATE fail, and the inserts would then add a second set
    // of rows to the old table.
    QFile::remove(database);
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(database).constData(), &db);
    sqlite3_exec(db, "CREATE VIRTUAL TABLE fts_content USING fts5(note_id UNINDEXED, title, body, "
                     "tokenize = 'porter unicode61')", nullptr, nullptr, nullptr);
    // Outside a transaction each INSERT would commit by itself, which would slow the baseline and
    // make the index look better beside it.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO fts_content (note_id, title, body) VALUES (?, ?, ?)", -1, &insert, nullptr);
    for (const QString &path : markdownFiles(root)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray body = file.readAll();
        // Skips the root and its slash, leaving an id such as "copy 2/foo/README.md".
        const QByteArray id = path.mid(root.size() + 1).toUtf8();
        const QByteArray title = QFileInfo(path).completeBaseName().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the buffers may go at the end of the
        // loop body.
        sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, title.constData(), int(title.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, body.constData(), int(body.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        // A stepped statement must be reset before it takes new bindings for the next file.
        sqlite3_reset(insert);
    }
    // sqlite3_close refuses to close a connection that still has an unfinalized statement, so this
    // comes first.
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The plain query with snippets, as one would run it with sqlite3: open, query, close.
int plainSearch(const QString &database, const QString &query)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    // Snippets come from column 2, the body. The bm25 weights follow column order: 0 for note_id,
    // 10 for title, 1 for body. Better matches get lower values, so ascending order puts the best
    // first, and note_id settles ties.
    sqlite3_prepare_v2(db,
                       "SELECT note_id, title, snippet(fts_content, 2, '[', ']', '...', 12), "
                       "bm25(fts_content, 0.0, 10.0, 1.0) AS rank FROM fts_content "
                       "WHERE fts_content MATCH ? ORDER BY rank, note_id LIMIT 30",
                       -1, &statement, nullptr);
    // The parser turns the typed words into a MATCH expression; its time counts towards the
    // baseline.
    const QByteArray expression = SearchQueryParser::parse(query).ftsQuery.toUtf8();
    sqlite3_bind_text(statement, 1, expression.constData(), int(expression.size()), SQLITE_TRANSIENT);
    int rows = 0;
    // Stepping to the end makes SQLite produce the snippets of all returned rows, at most 30.
    while (sqlite3_step(statement) == SQLITE_ROW)
        ++rows;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// What `varne search` does on each call: open the index, bring it up to date, search.
int indexSearch(const QString &root, const QString &query)
{
    SearchIndex index(SearchIndex::key(root));
    // The update has to precede the search for edits in the folder to be seen. Failure of either
    // call gives -1, while a refused query gives 0, like one without results.
    if (!index.open() || !index.update(root))
        return -1;
    return int(index.boundedSearch(query).value_or(QList<SearchIndex::Result>()).size());
}

void searchUnchangedVault(benchmark::State &state, bool fiveCopies)
{
    Vaults &v = vaults();
    const QString root = fiveCopies ? v.five : v.one;
    const QString plain = v.dir.filePath(fiveCopies ? u"plain-five.sqlite"_qs : u"plain-one.sqlite"_qs);
    plainBuild(plain, root);
    indexSearch(root, u"warm"_qs); // the index exists and is up to date
    std::vector<double> work, baseline;
    for (auto _ : state) {
        for (const QString &query : queries) {
            // The two sides alternate query by query, so a slow spell of the machine falls on both
            // and disturbs the ratio less.
            baseline.push_back(milliseconds([&] { benchmark::DoNotOptimize(plainSearch(plain, query)); }));
            work.push_back(milliseconds([&] { benchmark::DoNotOptimize(indexSearch(root, query)); }));
        }
    }
    state.counters["notes"] = v.files * (fiveCopies ? 5 : 1);
    state.counters["medianMs"] = median(work);
    state.counters["plainMedianMs"] = median(baseline);
    state.counters["ratioToPlain"] = median(work) / median(baseline);
}

void coldBuild(benchmark::State &state, bool fiveCopies)
{
    Vaults &v = vaults();
    const QString root = fiveCopies ? v.five : v.one;
    std::vector<double> work, baseline;
    int round = 0;
    for (auto _ : state) {
        const QString plain = v.dir.filePath(u"cold-plain.sqlite"_qs);
        baseline.push_back(milliseconds([&] { plainBuild(plain, root); }));
        // A new key per round, Cold-0, Cold-1 and so on, makes each update start from an empty
        // index. Opening it stays outside the timer.
        SearchIndex index(u"Cold-"_qs + QString::number(round++));
        if (!index.open())
            state.SkipWithError("open failed");
        work.push_back(milliseconds([&] { benchmark::DoNotOptimize(index.update(root)); }));
        QFile::remove(index.databasePath());
        QFile::remove(plain);
    }
    state.counters["notes"] = v.files * (fiveCopies ? 5 : 1);
    state.counters["medianMs"] = median(work);
    state.counters["plainMedianMs"] = median(baseline);
    state.counters["ratioToPlain"] = median(work) / median(baseline);
}

void reindexAfterEditingFiveFiles(benchmark::State &state)
{
    Vaults &v = vaults();
    // Listed once: the edits append to files and never rename them, so the paths stay valid
    // through all rounds.
    const QStringList files = markdownFiles(v.five);
    SearchIndex index(SearchIndex::key(v.five));
    if (!index.open() || !index.update(v.five))
        state.SkipWithError("the index could not be built");
    std::vector<double> work;
    int round = 0;
    for (auto _ : state) {
        for (int k = 0; k < 5; ++k) {
            // Steps of 97 spread the edits over the vault. With 1,000 files round 0 edits 0, 97,
            // 194, 291 and 388, round 1 starts at 485, and in round 2 the index wraps from 970 to
            // 67. The five picks of a round must differ, or the count checked below would fall
            // short of 5.
            QFile file(files[(round * 5 + k) * 97 % files.size()]);
            if (file.open(QIODevice::Append))
                file.write("\nedited " + QByteArray::number(round) + '\n');
        }
        ++round;
        work.push_back(milliseconds([&] { benchmark::DoNotOptimize(index.update(v.five)); }));
        // Guards the figure: an update that missed an edit would look fast without having done the
        // work.
        if (index.lastRebuildStats().inserted != 5)
            state.SkipWithError("the edits were not all indexed");
    }
    state.counters["medianMs"] = median(work);
    // From the last update alone. It can exceed 5, because files edited in the rounds just before
    // may not have settled yet.
    state.counters["reads"] = double(index.lastUpdateReads());
}

void queryOfManyTerms(benchmark::State &state)
{
    Vaults &v = vaults();
    SearchIndex index(SearchIndex::key(v.five));
    if (!index.open() || !index.update(v.five))
        state.SkipWithError("the index could not be built");
    // Words of the files themselves, so that every term matches somewhere.
    QStringList words;
    QFile file(markdownFiles(v.one).value(0));
    file.open(QIODevice::ReadOnly);
    // simplified() turns runs of whitespace and line breaks into single spaces, so the split
    // yields no empty words between them.
    for (const QByteArray &word : file.readAll().simplified().split(' ')) {
        if (words.size() == int(state.range(0)))
            break;
        if (word.size() <= 10)
            words.append(QString::fromUtf8(word));
    }
    // Fills up when the file has too few words of at most 10 bytes: after 1,200 of them the rest
    // are word1200 to word4999, all different.
    while (words.size() < state.range(0))
        words.append(u"word"_qs + QString::number(words.size()));
    const QString query = words.join(u' ');
    std::vector<double> work;
    bool refused = false;
    for (auto _ : state)
        work.push_back(milliseconds([&] { refused = !index.boundedSearch(query).has_value(); }));
    state.counters["terms"] = double(words.size());
    state.counters["medianMs"] = median(work);
    state.counters["refused"] = refused ? 1 : 0;
}

void searchOne(benchmark::State &state) { searchUnchangedVault(state, false); }
void searchFive(benchmark::State &state) { searchUnchangedVault(state, true); }
void coldBuildOne(benchmark::State &state) { coldBuild(state, false); }
void coldBuildFive(benchmark::State &state) { coldBuild(state, true); }

} // namespace

// The fixed iteration count stops the library from choosing its own. Its reported time covers
// index and baseline together, so the counters hold the figures to compare.
BENCHMARK(searchOne)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(searchFive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(coldBuildOne)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(coldBuildFive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Runs after the search and build benchmarks by default, so its appended lines do not alter the
// files they measure.
BENCHMARK(reindexAfterEditingFiveFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(queryOfManyTerms)->Arg(60)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

#include "BenchMain.inc"
