// Placing the reading blocks of a ~1 MB mixed document, both caches cleared, against the
// uncached dialect parse of the same text. Target: Placement / DialectParse <= 2 (the "ratio"
// counter of PlacementOverParse). A repeated request is answered by the two-entry cache.

#include "BenchSupport.h"

#include "MarkdownReading/MarkdownRenderer.h"

#include "VarneCore/Markdown/VarneMarkdown.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

const QString &document()
{
    static const QString text = BenchSupport::mixedMarkdown(1 << 20);
    return text;
}

void dialectParse(const QString &text)
{
    VarneMarkdown::clearCacheForTesting();
    MarkdownNode tree = VarneMarkdown::parse(text);
    benchmark::DoNotOptimize(tree);
}

void place(const QString &text)
{
    VarneMarkdown::clearCacheForTesting();
    MarkdownRenderer::clearPlacedBlockCacheForTesting();
    auto blocks = MarkdownRenderer::placedBlocks(text, true);
    benchmark::DoNotOptimize(blocks);
}

void Placement(benchmark::State &state)
{
    for (auto _ : state)
        place(document());
}
BENCHMARK(Placement)->Unit(benchmark::kMillisecond);

void PlacementCached(benchmark::State &state)
{
    MarkdownRenderer::placedBlocks(document(), true);
    for (auto _ : state) {
        auto blocks = MarkdownRenderer::placedBlocks(document(), true);
        benchmark::DoNotOptimize(blocks);
    }
}
BENCHMARK(PlacementCached)->Unit(benchmark::kMicrosecond);

// Both measured alternately in one run; the counter is the ratio of the best times.
void PlacementOverParse(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const QString &text = document();
    double bestParse = 1e9;
    double bestPlace = 1e9;
    for (auto _ : state) {
        auto t0 = Clock::now();
        dialectParse(text);
        auto t1 = Clock::now();
        place(text);
        auto t2 = Clock::now();
        bestParse = std::min(bestParse, std::chrono::duration<double>(t1 - t0).count());
        bestPlace = std::min(bestPlace, std::chrono::duration<double>(t2 - t1).count());
    }
    state.counters["parse_ms"] = bestParse * 1e3;
    state.counters["place_ms"] = bestPlace * 1e3;
    state.counters["ratio"] = bestPlace / bestParse;
}
BENCHMARK(PlacementOverParse)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

#include "BenchMain.inc"
