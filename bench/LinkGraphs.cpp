// The link graphs and their layout, with baselines measured in the same run: settling 2,000 nodes
// and 6,000 links and one tick of 500 nodes against one plain pass over every pair of points,
// the web graph over a 10,000-note index against building its note dictionary alone.
// Targets: settle 2,000 nodes at most 3 s; one tick of 500 nodes at most 2 ms; a web graph over
// 10,000 notes at most 20 ms.
#include "BenchSupport.h"

#include "VarneNotes/Links/ForceLayout.h"
#include "VarneNotes/Links/NoteWebGraph.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>

namespace {

using BenchSupport::reportAgainstBaseline;

using Layout = ForceLayout<QString>;

Layout graphOf(int nodes, int links)
{
    QStringList ids;
    for (int i = 0; i < nodes; ++i)
        ids.append(QString::number(i));
    QList<Layout::Link> edges;
    for (int i = 0; i < links; ++i)
        edges.append({ids[i % nodes], ids[(i * 7919 + 13) % nodes], 80});
    return Layout(ids, [](const QString &) { return 12.0; }, edges, ids[0]);
}

// One pass over every pair of the points: the floor under any exact pairwise simulation.
double pairPass(const QList<Layout::Body> &bodies)
{
    double sum = 0;
    for (qsizetype i = 0; i < bodies.size(); ++i) {
        for (qsizetype j = i + 1; j < bodies.size(); ++j)
            sum += 1 / std::sqrt((bodies[j].x - bodies[i].x) * (bodies[j].x - bodies[i].x)
                                 + (bodies[j].y - bodies[i].y) * (bodies[j].y - bodies[i].y) + 1);
    }
    return sum;
}

void settleTwoThousand(benchmark::State &state)
{
    const Layout fresh = graphOf(2000, 6000);
    const QList<Layout::Body> bodies = fresh.bodies();
    reportAgainstBaseline(state, [&] {
        Layout layout = fresh;
        benchmark::DoNotOptimize(layout.settle());
    }, [&] { benchmark::DoNotOptimize(pairPass(bodies)); });
}

void tickFiveHundred(benchmark::State &state)
{
    Layout layout = graphOf(500, 1500);
    const QList<Layout::Body> bodies = layout.bodies();
    reportAgainstBaseline(state, [&] {
        layout.reheat(1);
        layout.tick();
    }, [&] { benchmark::DoNotOptimize(pairPass(bodies)); });
}

struct Vault {
    QList<VarneNote> notes;
    NoteIndex index;
    Vault()
    {
        for (int i = 0; i < 10000; ++i) {
            QString text = u"Note body "_qs;
            for (int k = 1; k <= 6; ++k)
                text += QStringLiteral(" [[Note %1]]").arg((i * k * 131 + k) % 10000);
            const QString path = QStringLiteral("Folder %1/Note %2.md").arg(i % 40).arg(i);
            notes.append(VarneNote::parsing(text, path, u"/vault/"_qs + path));
        }
        // A hub that many notes link to and that links to many.
        QString hub;
        for (int i = 0; i < 400; ++i)
            hub += QStringLiteral(" [[Note %1]]").arg(i * 17 % 10000);
        notes.append(VarneNote::parsing(hub, u"Hub.md"_qs, u"/vault/Hub.md"_qs));
        for (int i = 0; i < 600; ++i)
            notes[i * 13 % 10000].body += u" [[Hub]]"_qs;
        index = NoteIndex(notes);
    }
};

void webGraphTenThousand(benchmark::State &state)
{
    static const Vault vault;
    QHash<QString, VarneNote> byID;
    for (const VarneNote &note : vault.notes)
        byID.insert(note.relativePath, note);
    reportAgainstBaseline(state, [&] {
        benchmark::DoNotOptimize(NoteWebGraph::build(u"Hub.md"_qs, byID, vault.index, {2, true, 2, std::nullopt, 30}));
    }, [&] {
        QHash<QString, VarneNote> copy;
        for (const VarneNote &note : vault.notes)
            copy.insert(note.relativePath, note);
        benchmark::DoNotOptimize(copy);
    });
}

} // namespace

BENCHMARK(settleTwoThousand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(tickFiveHundred)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);
BENCHMARK(webGraphTenThousand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

#include "BenchMain.inc"
