// The in-memory note lookups over a vault of 10,000 notes of about 2 KB, with baselines measured
// in the same run: building the note index against reading every note's links and tags alone,
// title ranking against lower-casing every title, unlinked mentions and the in-memory search
// against lower-casing every body, occurrences in a 1 MB note against one plain substring
// count, a query block against copying the notes.
// Targets: note index build at most 400 ms; rank over 10,000 titles at most 30 ms; unlinked
// mentions over 10,000 notes at most 1 s; in-memory search at most 250 ms; occurrences in a
// 1 MB note at most 40 ms; a query block over 10,000 notes at most 100 ms.
#include "BenchSupport.h"

#include "Platform/TextCompare.h"
#include "VarneNotes/Search/NoteIndex.h"
#include "VarneNotes/Search/NoteQueryEngine.h"
#include "VarneNotes/Search/SearchOccurrences.h"
#include "VarneNotes/Search/SearchRanking.h"
#include "VarneNotes/Search/VaultSearch.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace {

constexpr int noteCount = 10000;

struct Fixture {
    QList<VarneNote> notes;
    QList<QueryNote> queryNotes;
    QString megabyte;

    Fixture()
    {
        const QString base = BenchSupport::mixedMarkdown(1800);
        for (int i = 0; i < noteCount; ++i) {
            const QString path = QStringLiteral("Folder %1/Note %2 topic%3.md").arg(i % 100).arg(i).arg(i % 37);
            QString text = QStringLiteral("---\ntags: [bench, area/%1]\nrating: %2\nstatus: %3\n---\n")
                               .arg(i % 7).arg(i % 11).arg(i % 3 ? u"open"_qs : u"done"_qs) +
                           base + QStringLiteral(" [[Note %1 topic%2]] #t%3").arg((i * 7) % noteCount).arg(((i * 7) % noteCount) % 37).arg(i % 13);
            if (i % 97 == 0)
                text += u" Paris in spring"_qs;
            VarneNote note = VarneNote::parsing(text, path, u"/vault/"_qs + path);
            note.loadedModificationDate = QDateTime::fromSecsSinceEpoch(1700000000 + i * 60, Qt::UTC);
            notes.append(note);
        }
        const NoteIndex index(notes);
        for (const VarneNote &note : notes)
            queryNotes.append(QueryNote::from(note, index.tagsByNoteID().value(note.relativePath)));
        while (megabyte.size() < 500000)
            megabyte += base + u" the note about Straße and notes\n"_qs;
    }
};

const Fixture &fixture()
{
    static const Fixture f;
    return f;
}

using BenchSupport::reportAgainstBaseline;

void noteIndexBuild(benchmark::State &state)
{
    const Fixture &f = fixture();
    reportAgainstBaseline(state, [&] { benchmark::DoNotOptimize(NoteIndex(f.notes).titles().size()); },
           [&] {
               qsizetype total = 0;
               for (const VarneNote &note : f.notes)
                   total += VarneParser::findLinks(note.body).size() + NoteIndex::tags(note).size();
               benchmark::DoNotOptimize(total);
           });
}

void rankTitles(benchmark::State &state)
{
    const Fixture &f = fixture();
    const NoteIndex index(f.notes);
    reportAgainstBaseline(state, [&] { benchmark::DoNotOptimize(SearchRanking::rank(u"ntpc", index.entries(), 50).size()); },
           [&] {
               qsizetype total = 0;
               for (const NoteSearchEntry &entry : index.entries())
                   total += TextCompare::lowercased(entry.title).size();
               benchmark::DoNotOptimize(total);
           });
}

void lowercaseBodies(const Fixture &f)
{
    qsizetype total = 0;
    for (const VarneNote &note : f.notes)
        total += TextCompare::lowercased(note.body).size();
    benchmark::DoNotOptimize(total);
}

void unlinkedMentions(benchmark::State &state)
{
    const Fixture &f = fixture();
    const NoteIndex index(f.notes);
    reportAgainstBaseline(state, [&] { benchmark::DoNotOptimize(index.unlinkedMentionIDs(u"Paris"_qs, {}, f.notes).size()); },
           [&] { lowercaseBodies(f); });
}

void inMemorySearch(benchmark::State &state)
{
    const Fixture &f = fixture();
    const NoteIndex index(f.notes);
    reportAgainstBaseline(state, [&] { benchmark::DoNotOptimize(VaultSearch::run(u"paris spring", f.notes, index.tagsByNoteID()).size()); },
           [&] { lowercaseBodies(f); });
}

void occurrencesInOneMegabyte(benchmark::State &state)
{
    const Fixture &f = fixture();
    reportAgainstBaseline(state, [&] { benchmark::DoNotOptimize(SearchOccurrences::scan(u"note strasse", f.megabyte).size()); },
           [&] { benchmark::DoNotOptimize(f.megabyte.count(u"note"_qs)); });
}

void queryBlock(benchmark::State &state)
{
    const Fixture &f = fixture();
    const NoteQuery query = NoteQuery::parse(u"from: Folder 1\ntag: bench\nwhere: rating > 3 and status = open\nsort: rating desc");
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    reportAgainstBaseline(state, [&] { benchmark::DoNotOptimize(NoteQueryEngine::run(query, f.queryNotes, now).size()); },
           [&] {
               QList<QueryNote> copy;
               for (const QueryNote &note : f.queryNotes)
                   copy.append(note);
               benchmark::DoNotOptimize(copy.size());
           });
}

} // namespace

BENCHMARK(noteIndexBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(rankTitles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(unlinkedMentions)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(inMemorySearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(occurrencesInOneMegabyte)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(queryBlock)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

#include "BenchMain.inc"
