// Each kind of query as `varne search` answers it on an unchanged vault (open the index, bring it
// up to date from the folder, search, snippets), beside raw SQLite FTS5 over the same notes with
// the same weights (bm25 0, 10, 1 over id, title, body; ORDER BY rank LIMIT 30; snippet() of the
// body for the rows kept) plus the listing floor.
//
// The listing floor is what any search that answers for the folder as it is now must pay before
// its query: one walk of the vault's folders with a stat of every entry, as `find VAULT -printf
// '%s %T@ %C@ %i %p\n'` does it (opendir, readdir, fstatat). It is measured here in the same run.
// Targets: every query at most 1.5 times (raw FTS5 + floor); the phrase and the rare word no
// slower than the word. Beside them: the listing a search of an unchanged vault makes against
// the floor, and whole programs (varne's start-up against an empty program, a search against
// the sqlite3 program's query plus find's walk).
//
// The vaults: the *.md, *.txt and *.rst files under /usr/share/doc (links not followed), by path
// in byte order, copied in as many folders ("copy1", …) as make 1,000 notes, then 10,000; every
// third starts with the front matter "tags: [work]". The rare word is the first word (by the
// plain table's vocabulary) of at least eight letters found in exactly two notes.
#include "BenchSupport.h"

#include "VarneNotes/Search/SearchIndex.h"
#include "VarneNotes/Search/SearchQueryParser.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <vector>

namespace {

using BenchSupport::milliseconds;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

QStringList sourceFiles()
{
    QStringList files;
    QDirIterator it(u"/usr/share/doc"_qs, {u"*.md"_qs, u"*.txt"_qs, u"*.rst"_qs},
                    QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!QFileInfo(path).isSymLink())
            files.append(path);
    }
    std::sort(files.begin(), files.end(), [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
    return files;
}

struct Note {
    QString id;
    QByteArray text;
};

// The vault rule above; answers the notes written.
QList<Note> makeVault(const QString &root, int wanted)
{
    const QStringList files = sourceFiles();
    QList<Note> notes;
    for (int copy = 1; !files.isEmpty() && notes.size() < wanted; ++copy) {
        for (qsizetype i = 0; i < files.size() && notes.size() < wanted; ++i) {
            QFile source(files[i]);
            if (!source.open(QIODevice::ReadOnly))
                continue;
            QByteArray text = source.readAll();
            if (notes.size() % 3 == 0)
                text.prepend("---\ntags: [work]\n---\n");
            QString id = u"copy"_qs + QString::number(copy) + u'/' + files[i].mid(15);
            if (!id.endsWith(u".md"_qs))
                id += u".md"_qs;
            QDir().mkpath(QFileInfo(root + u'/' + id).path());
            QFile out(root + u'/' + id);
            if (!out.open(QIODevice::WriteOnly))
                continue;
            out.write(text);
            notes.append({id, text});
        }
    }
    return notes;
}

// The listing floor: every folder read and every entry stat'ed, as find -printf does.
qint64 walk(int parent, const char *name)
{
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    qint64 entries = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' && (!entry->d_name[1] || (entry->d_name[1] == '.' && !entry->d_name[2])))
            continue;
        struct stat info {};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        ++entries;
        if (S_ISDIR(info.st_mode))
            entries += walk(fd, entry->d_name);
    }
    ::closedir(dir);
    return entries;
}

struct Plain {
    sqlite3 *db = nullptr;
    ~Plain() { sqlite3_close(db); }
};

// The raw table: the same notes (id, title, body as the index holds them) in one transaction.
void plainBuild(const QString &database, const QList<Note> &notes)
{
    QFile::remove(database);
    Plain plain;
    sqlite3_open(QFile::encodeName(database).constData(), &plain.db);
    sqlite3_exec(plain.db,
                 "CREATE VIRTUAL TABLE fts_content USING fts5(note_id UNINDEXED, title, body, "
                 "tokenize = 'porter unicode61', prefix = '1 2');"
                 "CREATE VIRTUAL TABLE words USING fts5vocab(fts_content, 'row');BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(plain.db, "INSERT INTO fts_content (note_id, title, body) VALUES (?, ?, ?)", -1, &insert,
                       nullptr);
    for (const Note &note : notes) {
        const QByteArray id = note.id.toUtf8();
        const QByteArray title = QFileInfo(note.id).completeBaseName().toUtf8();
        sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, title.constData(), int(title.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, note.text.constData(), int(note.text.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(plain.db, "COMMIT", nullptr, nullptr, nullptr);
}

QString rareWord(const QString &database)
{
    Plain plain;
    sqlite3_open_v2(QFile::encodeName(database).constData(), &plain.db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(plain.db,
                       "SELECT term FROM words WHERE length(term) >= 8 "
                       "AND term NOT GLOB '*[^a-z]*' ORDER BY doc, term LIMIT 1",
                       -1, &statement, nullptr);
    QString word;
    if (sqlite3_step(statement) == SQLITE_ROW)
        word = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return word;
}

// The raw query: open, rank (ORDER BY rank LIMIT 30, reading no text), note id, title and
// snippet() for the rows kept (in one more
// statement over those rows, since snippet() in the ranking query is made for every match before
// the limit), close.
int plainSearch(const QString &database, const QString &match)
{
    Plain plain;
    sqlite3_open_v2(QFile::encodeName(database).constData(), &plain.db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray expression = match.toUtf8();
    sqlite3_stmt *ranked = nullptr;
    sqlite3_prepare_v2(plain.db,
                       "SELECT rowid, bm25(fts_content, 0.0, 10.0, 1.0) AS rank FROM fts_content "
                       "WHERE fts_content MATCH ? ORDER BY rank LIMIT 30",
                       -1, &ranked, nullptr);
    sqlite3_bind_text(ranked, 1, expression.constData(), int(expression.size()), SQLITE_TRANSIENT);
    QByteArray rows = "[";
    qint64 lowest = 0, highest = 0;
    int count = 0;
    while (sqlite3_step(ranked) == SQLITE_ROW) {
        const qint64 row = sqlite3_column_int64(ranked, 0);
        lowest = count ? std::min(lowest, row) : row;
        highest = count ? std::max(highest, row) : row;
        rows += (count++ ? "," : "") + QByteArray::number(row);
    }
    rows += ']';
    sqlite3_finalize(ranked);
    if (count == 0)
        return 0;
    sqlite3_stmt *snippets = nullptr;
    sqlite3_prepare_v2(plain.db,
                       "SELECT rowid, note_id, title, snippet(fts_content, 2, '[', ']', '...', 12) FROM fts_content "
                       "WHERE fts_content MATCH ?1 AND rowid BETWEEN ?2 AND ?3 "
                       "AND +rowid IN (SELECT value FROM json_each(?4))",
                       -1, &snippets, nullptr);
    sqlite3_bind_text(snippets, 1, expression.constData(), int(expression.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(snippets, 2, lowest);
    sqlite3_bind_int64(snippets, 3, highest);
    sqlite3_bind_text(snippets, 4, rows.constData(), int(rows.size()), SQLITE_TRANSIENT);
    int made = 0;
    while (sqlite3_step(snippets) == SQLITE_ROW)
        ++made;
    sqlite3_finalize(snippets);
    return made;
}

// What `varne search` does: the folder listed while the index is opened and searched; the
// results stand when the listing is the one recorded with the rows (else the index is brought up
// to it and searched again).
int indexSearch(const QString &root, const QString &query)
{
    auto digest = std::async(std::launch::async, [&] { return SearchIndex::listingDigest(root); });
    SearchIndex index(SearchIndex::key(root));
    if (!index.open())
        return -1;
    std::optional<qint64> recorded;
    auto found = index.boundedSearch(query, 30, &recorded);
    if (const qint64 now = digest.get(); !recorded || *recorded != now) {
        if (!index.update(root, SearchIndex::listing(root)))
            return -1;
        found = index.boundedSearch(query, 30);
    }
    return int(found.value_or(QList<SearchIndex::Result>()).size());
}

// A whole program run to its end, its output thrown away: wall milliseconds, the median of nine.
double processMs(const QString &program, const QStringList &arguments)
{
    std::vector<double> runs;
    for (int i = 0; i < 9; ++i) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        runs.push_back(milliseconds([&] {
            process.start(program, arguments);
            process.waitForFinished(-1);
        }));
    }
    return median(runs);
}

// The search as people run it, beside the programs it is measured against: start-up against an
// empty program, the listing against find's, a search against sqlite3's query plus find's.
void wholePrograms(const QString &root, const QString &database, const QString &match)
{
#ifdef VARNE_PROGRAM
    const QString varne = QStringLiteral(VARNE_PROGRAM);
    const QString find = QStandardPaths::findExecutable(u"find"_qs);
    const QString sqlite = QStandardPaths::findExecutable(u"sqlite3"_qs);
    const double empty = processMs(u"/bin/true"_qs, {});
    const double startUp = processMs(varne, {u"parse"_qs, u"x"_qs});
    const double found = find.isEmpty() ? 0 : processMs(find, {root, u"-printf"_qs, u"%s %T@ %C@ %i %p\n"_qs});
    const double search = processMs(varne, {u"search"_qs, root, u"buffer"_qs});
    std::printf("programs: empty %.2f ms, varne start-up %.2f ms (%.2f x empty); find %.2f ms; varne search %.2f ms\n",
                empty, startUp, startUp / empty, found, search);
    if (!sqlite.isEmpty() && !find.isEmpty()) {
        const double raw = processMs(
            sqlite, {database, u"SELECT rowid, bm25(fts_content, 0.0, 10.0, 1.0) AS rank, snippet(fts_content, 2, "
                               u"'[', ']', '...', 12) FROM fts_content WHERE fts_content MATCH '"_qs
                                   + match + u"' ORDER BY rank LIMIT 30"_qs});
        std::printf("programs: sqlite3 %.2f ms; varne search / (sqlite3 + find) %.2f (target 1.5)\n", raw,
                    search / (raw + found));
    }
#else
    Q_UNUSED(root);
    Q_UNUSED(database);
    Q_UNUSED(match);
#endif
}

struct Query {
    const char *kind;
    QString typed; // as typed to varne search
    // The raw table's MATCH expression: the one varne's parser makes, or, for a tag, the tag's
    // word (it stands in the front matter) with the rest.
    QString match;
};

void queryKinds(benchmark::State &state)
{
    const int wanted = int(state.range(0));
    for (auto _ : state) {
        QTemporaryDir dir;
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(u"data"_qs)));
        const QString root = dir.filePath(u"vault"_qs);
        const QList<Note> notes = makeVault(root, wanted);
        const QString database = dir.filePath(u"plain.sqlite"_qs);
        plainBuild(database, notes);
        const QString rare = rareWord(database);
        const Query queries[] = {
            {"word", u"buffer"_qs, {}},
            {"prefix", u"conf"_qs, {}},
            {"two words", u"error message"_qs, {}},
            {"tag: + word", u"tag:work buffer"_qs, u"work \"buffer\"*"_qs},
            {"tag: -word", u"tag:work -buffer"_qs, u"work NOT \"buffer\""_qs},
            {"OR", u"install OR configure"_qs, {}},
            {"exclusion", u"file -directory"_qs, {}},
            {"phrase", u"\"command line\""_qs, {}},
            {"accented", u"José"_qs, {}},
            {"rare word", rare, {}},
        };
        // Settled files are stamped: the index is built once, then every search finds it current.
        const QDateTime settled = QDateTime::currentDateTimeUtc().addSecs(60);
        {
            SearchIndex index(SearchIndex::key(root));
            if (!index.open() || !index.update(root, settled) || !index.update(root, settled)) {
                state.SkipWithError("the index could not be built");
                return;
            }
        }
        const QByteArray encodedRoot = QFile::encodeName(root);
        std::vector<double> floors;
        for (int i = 0; i < 9; ++i)
            floors.push_back(milliseconds([&] { benchmark::DoNotOptimize(walk(AT_FDCWD, encodedRoot.constData())); }));
        const double floor = median(floors);
        std::printf("\n%d notes; listing floor (a stat of each of %lld entries, as find -printf): %.2f ms\n",
                    int(notes.size()), walk(AT_FDCWD, encodedRoot.constData()), floor);
        std::vector<double> listings;
        for (int i = 0; i < 9; ++i)
            listings.push_back(
                milliseconds([&] { benchmark::DoNotOptimize(SearchIndex::listingDigest(root)); }));
        const double listing = median(listings);
        std::printf("listing (the digest a search of an unchanged vault takes): %.2f ms, %.2f x the floor\n", listing,
                    listing / floor);
        wholePrograms(root, database, SearchQueryParser::parse(u"buffer"_qs).ftsQuery);
        std::printf("%-12s %-24s %9s %9s %9s %11s\n", "query", "typed", "varne ms", "raw ms", "raw+floor", "ratio");
        double worst = 0;
        double wordMs = 0;
        double slowestOfPhraseAndRare = 0;
        for (const Query &query : queries) {
            std::vector<double> ours, raw;
            for (int i = 0; i < 9; ++i) {
                const QString match =
                    query.match.isEmpty() ? SearchQueryParser::parse(query.typed).ftsQuery : query.match;
                raw.push_back(milliseconds([&] { benchmark::DoNotOptimize(plainSearch(database, match)); }));
                ours.push_back(milliseconds([&] { benchmark::DoNotOptimize(indexSearch(root, query.typed)); }));
            }
            const double oursMs = median(ours);
            const double rawMs = median(raw);
            const double ratio = oursMs / (rawMs + floor);
            worst = std::max(worst, ratio);
            if (QByteArrayView(query.kind) == "word")
                wordMs = oursMs;
            if (QByteArrayView(query.kind) == "phrase" || QByteArrayView(query.kind) == "rare word")
                slowestOfPhraseAndRare = std::max(slowestOfPhraseAndRare, oursMs);
            std::printf("%-12s %-24s %9.2f %9.2f %9.2f %11.2f\n", query.kind, qPrintable(query.typed), oursMs, rawMs,
                        rawMs + floor, ratio);
        }
        std::printf("worst ratio to raw+floor %.2f (target 1.5); phrase and rare word / word %.2f (target 1)\n", worst,
                    slowestOfPhraseAndRare / wordMs);
        state.counters["notes"] = double(notes.size());
        state.counters["floorMs"] = floor;
        state.counters["listingToFloor"] = listing / floor;
        state.counters["worstRatioToRawPlusFloor"] = worst;
        state.counters["phraseAndRareToWord"] = slowestOfPhraseAndRare / wordMs;
    }
}

} // namespace

BENCHMARK(queryKinds)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

#include "BenchMain.inc"
