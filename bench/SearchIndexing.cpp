// The full-text index of a vault of 10,000 notes of about 2 KB, measured against raw SQLite FTS5
// work on the same text in the same run: the first rebuild against plain prepared inserts into
// the same table in one transaction, searches against the same statement run directly.
// Targets: first rebuild at most 5 s and at most twice the raw inserts; a rebuild with nothing
// changed at most 30 ms; after one edit at most 20 ms; search p95 at most 25 ms at limit 30 and
// at most 80 ms with a tag filter.
#include "BenchSupport.h"

#include "VarneNotes/Search/SearchFolding.h"
#include "VarneNotes/Search/SearchIndex.h"
#include "VarneNotes/Search/SearchQueryParser.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Builds one generated vault in memory and times the work of SearchIndex on it, with the same rows
// or queries sent straight to SQLite as a yardstick. The vault, its queries and the temporary
// folder live in one fixture made on first use, which also points the data folder there, so
// fixture() has to run before an index is opened. The two rebuild benchmarks and the searches
// share one kept index, so a benchmark that changes it has to put the fixture's notes back. The
// figures go out as counters, taken from per-call times.
constexpr int noteCount = 10000;

// Writes n in base ten with a syllable for each digit, lowest digit first: 3748 gives "vi", "mu",
// "no", "ro", so "vimunoro". n must not be negative, as the remainder is used as an array index.
QString word(int n)
{
    // Pronounceable, distinct words: "ka", "kabe", ….
    static const char16_t *syllables[] = {u"ka", u"be", u"ti", u"ro", u"mu", u"sa", u"le", u"no", u"vi", u"da"};
    QString text;
    // The body runs once even for 0, which gives "ka" and not an empty word.
    do {
        text += QString::fromUtf16(syllables[n % 10]);
        n /= 10;
    } while (n > 0);
    return text;
}

struct Fixture {
    QTemporaryDir dir;
    QList<VarneNote> notes;
    QStringList queries;

    Fixture()
    {
        // The support folder, and so every database, lies in this run's own folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
        const QString base = BenchSupport::mixedMarkdown(1700);
        quint32 seed = 1;
        // A linear congruential generator that wraps at 32 bits. With the fixed seed, every run
        // gets the same notes; the queries draw from the same sequence later, so changing the
        // number of notes or words changes the queries too.
        auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        for (int i = 0; i < noteCount; ++i) {
            QString body = base;
            for (int k = 0; k < 40; ++k)
                body += u' ' + word(int(next() % 5000));
            if (i % 50 == 0)
                body += u" Straße Øre"_qs;
            const QString path = QStringLiteral("Folder %1/Note %2.md").arg(i % 100).arg(i);
            // Notes 0, 3, 6 and so on to 9999 get the work tag, 3,334 in all; the other 6,666 get
            // home.
            const QString tags = i % 3 == 0 ? u"work/q3"_qs : u"home"_qs;
            notes.append(VarneNote::parsing(u"---\ntags: ["_qs + tags + u"]\n---\n"_qs + body, path, u"/vault/"_qs + path));
        }
        // Even queries are one whole word. Odd ones add the first three letters of a second word,
        // such as "vim" from "vimunoro", so the last term is a cut word.
        for (int q = 0; q < 200; ++q)
            queries.append(word(int(next() % 5000)) + (q % 2 ? u' ' + word(int(next() % 5000)).left(3) : QString()));
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// The same rows written by hand: the schema, one transaction, one prepared insert.
double rawInserts(const QString &path, const QList<VarneNote> &notes)
{
    QFile::remove(path);
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    // The table is made before the timer starts, so only the inserts and their transaction are
    // measured.
    sqlite3_exec(db, "CREATE VIRTUAL TABLE fts_content USING fts5(note_id UNINDEXED, title, body, folded, "
                     "tokenize = 'porter unicode61')", nullptr, nullptr, nullptr);
    QElapsedTimer timer;
    timer.start();
    // Without an open transaction SQLite would commit after each insert, and the commits would
    // swamp the figure.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO fts_content (note_id, title, body, folded) VALUES (?, ?, ?, ?)", -1, &insert,
                       nullptr);
    for (const VarneNote &note : notes) {
        const QString id = note.id(), title = note.title(), body = note.body;
        // The length is in bytes, two for each UTF-16 unit. SQLITE_TRANSIENT makes SQLite take its
        // own copy of the text.
        sqlite3_bind_text16(insert, 1, id.utf16(), int(id.size() * 2), SQLITE_TRANSIENT);
        sqlite3_bind_text16(insert, 2, title.utf16(), int(title.size() * 2), SQLITE_TRANSIENT);
        sqlite3_bind_text16(insert, 3, body.utf16(), int(body.size() * 2), SQLITE_TRANSIENT);
        // The folded column is bound with length 0, so the raw figure holds no folding work.
        sqlite3_bind_text16(insert, 4, u"", 0, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Read after COMMIT, so the cost of writing the transaction out is counted; closing and
    // deleting the file are not.
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    sqlite3_close(db);
    QFile::remove(path);
    return ms;
}

using BenchSupport::milliseconds;

// Takes the value at index p times the count, rounded down: 1 of 3 values at 0.5, 190 of 200 at
// 0.95. The vector is a copy, so sorting leaves the caller's order alone. It must hold at least
// one value.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

// An index built once and kept for the incremental and search benchmarks.
SearchIndex &builtIndex()
{
    // The index is never deleted, so it stays open for each later benchmark until the process
    // ends.
    static SearchIndex *index = [] {
        auto *built = new SearchIndex(u"Bench-built"_qs);
        if (!built->open() || !built->rebuild(fixture().notes))
            qFatal("the benchmark index could not be built");
        return built;
    }();
    return *index;
}

void firstRebuild(benchmark::State &state)
{
    Fixture &f = fixture();
    std::vector<double> work, raw;
    int round = 0;
    for (auto _ : state) {
        raw.push_back(rawInserts(f.dir.filePath(u"raw.sqlite"_qs), f.notes));
        // A new name each round, so no round starts from an index that an earlier one filled.
        SearchIndex index(u"Bench-first-%1"_qs.arg(round++));
        if (!index.open())
            state.SkipWithError("open failed");
        work.push_back(milliseconds([&] { benchmark::DoNotOptimize(index.rebuild(f.notes)); }));
        QFile::remove(index.databasePath());
    }
    state.counters["medianMs"] = percentile(work, 0.5);
    state.counters["rawInsertsMs"] = percentile(raw, 0.5);
    state.counters["ratioToRawInserts"] = percentile(work, 0.5) / percentile(raw, 0.5);
}

void rebuildUnchanged(benchmark::State &state)
{
    Fixture &f = fixture();
    SearchIndex &index = builtIndex();
    std::vector<double> work;
    for (auto _ : state) {
        // The owner loads the vault again: equal notes in new strings.
        QList<VarneNote> loaded = f.notes;
        // Copying the list alone would leave each body sharing its characters with the fixture's.
        // Building the string from its raw characters gives it a buffer of its own, outside the
        // timed call.
        for (VarneNote &note : loaded)
            note.body = QString(note.body.constData(), note.body.size());
        work.push_back(milliseconds([&] { benchmark::DoNotOptimize(index.rebuild(loaded)); }));
        if (index.lastRebuildStats() != SearchIndex::RebuildStats{})
            state.SkipWithError("an unchanged vault was written");
    }
    state.counters["medianMs"] = percentile(work, 0.5);
    state.counters["steps"] = double(index.lastRebuildSQLiteSteps());
}

void rebuildAfterOneEdit(benchmark::State &state)
{
    Fixture &f = fixture();
    SearchIndex &index = builtIndex();
    QList<VarneNote> notes = f.notes;
    std::vector<double> work;
    int round = 0;
    for (auto _ : state) {
        // Earlier edits stay in the list, so each rebuild differs from the one before by a single
        // note. The list is a copy, and the fixture's notes are untouched.
        notes[round % noteCount].body += u" edited"_qs;
        ++round;
        work.push_back(milliseconds([&] { benchmark::DoNotOptimize(index.rebuild(notes)); }));
    }
    // Puts the kept index back to the fixture's notes, which the searches registered after this
    // benchmark expect.
    index.rebuild(f.notes);
    state.counters["medianMs"] = percentile(work, 0.5);
    state.counters["steps"] = double(index.lastRebuildSQLiteSteps());
}

// The index's search against the same statement run directly on the same database.
void searchQueries(benchmark::State &state, bool tagFilter)
{
    Fixture &f = fixture();
    SearchIndex &index = builtIndex();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(index.databasePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *raw = nullptr;
    // Snippets come from column 2, the body. The weights follow the column order, so a title match
    // counts ten times a body match; better matches have lower bm25 values, hence the ascending
    // order.
    sqlite3_prepare_v2(db,
                       "SELECT note_id, title, snippet(fts_content, 2, '[', ']', '...', 12), "
                       "bm25(fts_content, 0.0, 10.0, 1.0, 1.0) AS rank FROM fts_content "
                       "WHERE fts_content MATCH ? ORDER BY rank, note_id LIMIT ?",
                       -1, &raw, nullptr);
    std::vector<double> work, baseline;
    std::size_t found = 0;
    for (auto _ : state) {
        for (const QString &words : f.queries) {
            const QString query = tagFilter ? words + u" tag:work"_qs : words;
            // This parse is outside both timers, but search() gets the unparsed query, so its own
            // handling of the query is in its time.
            const SearchQueryParser::Parsed parsed = SearchQueryParser::parse(query);
            const int limit = 30;
            baseline.push_back(milliseconds([&] {
                sqlite3_bind_text16(raw, 1, parsed.ftsQuery.utf16(), int(parsed.ftsQuery.size() * 2), SQLITE_TRANSIENT);
                sqlite3_bind_int(raw, 2, limit);
                // Stepping to the end and reading each snippet makes the raw run fetch the whole
                // result.
                while (sqlite3_step(raw) == SQLITE_ROW)
                    benchmark::DoNotOptimize(sqlite3_column_text16(raw, 2));
                sqlite3_reset(raw);
            }));
            work.push_back(milliseconds([&] {
                found += std::size_t(index.search(query, limit).size());
            }));
        }
    }
    sqlite3_finalize(raw);
    sqlite3_close(db);
    state.counters["p95Ms"] = percentile(work, 0.95);
    state.counters["medianMs"] = percentile(work, 0.5);
    state.counters["rawP95Ms"] = percentile(baseline, 0.95);
    state.counters["ratioToRaw"] = percentile(work, 0.95) / percentile(baseline, 0.95);
    // One time is recorded per query, so this is the mean number of results per query.
    state.counters["results"] = double(found) / double(work.size());
}

void search(benchmark::State &state) { searchQueries(state, false); }
void searchWithTagFilter(benchmark::State &state) { searchQueries(state, true); }

// Folding the text of every note, as the index does for the folded words.
void foldedWords(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        std::size_t total = 0;
        for (const VarneNote &note : f.notes)
            total += std::size_t(SearchFolding::foldedWords(note.body).size());
        // Using the sum keeps the compiler from dropping the folding as unused work.
        benchmark::DoNotOptimize(total);
    }
}

} // namespace

// The reported time covers the whole loop body, here the raw inserts too; the counters hold the
// separate figures.
BENCHMARK(firstRebuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(rebuildUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(rebuildAfterOneEdit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
// One iteration already runs all 200 queries, which gives the percentiles 200 samples.
BENCHMARK(search)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(searchWithTagFilter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(foldedWords)->Unit(benchmark::kMillisecond)->UseRealTime();

#include "BenchMain.inc"
