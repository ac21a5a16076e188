// The uncached dialect parse of a ~1 MB mixed document against raw cmark-gfm
// parsing of the same UTF-8 bytes with the same extensions and options.
// Target: DialectParse / CmarkRaw <= 2.5 (the "ratio" counter of DialectOverCmark).

#include "BenchSupport.h"

#include "VarneCore/Markdown/MarkdownParser.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

// Built on the first call and kept for the process, so the benchmarks all parse the same text.
// Each one fetches it before its loop, which keeps generation out of the timings.
const QString &document()
{
    static const QString text = BenchSupport::mixedMarkdown(1 << 20);
    return text;
}

const QByteArray &documentBytes()
{
    static const QByteArray bytes = document().toUtf8();
    return bytes;
}

void rawCmarkParse(const QByteArray &bytes)
{
    // Must come before the lookups by name below, which only find registered extensions.
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser *parser = cmark_parser_new(CMARK_OPT_SOURCEPOS | CMARK_OPT_FOOTNOTES);
    for (const char *name : {"table", "strikethrough", "tasklist", "autolink"})
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    cmark_parser_feed(parser, bytes.constData(), size_t(bytes.size()));
    cmark_node *root = cmark_parser_finish(parser);
    // The finished tree does not belong to the parser, so it outlives this call and needs its own
    // free below.
    cmark_parser_free(parser);
    benchmark::DoNotOptimize(root);
    cmark_node_free(root);
}

void dialectParse(const QString &text)
{
    // Without this, later iterations over the same text could be answered from the cache instead
    // of parsed.
    VarneMarkdown::clearCacheForTesting();
    MarkdownNode tree = VarneMarkdown::parse(text);
    benchmark::DoNotOptimize(tree);
}

void CmarkRaw(benchmark::State &state)
{
    const QByteArray &bytes = documentBytes();
    for (auto _ : state)
        rawCmarkParse(bytes);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(CmarkRaw)->Unit(benchmark::kMillisecond);

// Calls MarkdownParser directly rather than through VarneMarkdown, for a figure to set beside the
// other two.
void GfmParse(benchmark::State &state)
{
    const QString &text = document();
    for (auto _ : state) {
        MarkdownNode tree = MarkdownParser::parse(text, MarkdownParser::gfmExtensions(), true);
        benchmark::DoNotOptimize(tree);
    }
    // Counts UTF-8 bytes, not QString's UTF-16 units, so throughput is comparable with CmarkRaw.
    state.SetBytesProcessed(state.iterations() * documentBytes().size());
}
BENCHMARK(GfmParse)->Unit(benchmark::kMillisecond);

void DialectParse(benchmark::State &state)
{
    const QString &text = document();
    for (auto _ : state)
        dialectParse(text);
    state.SetBytesProcessed(state.iterations() * documentBytes().size());
}
BENCHMARK(DialectParse)->Unit(benchmark::kMillisecond);

// Both measured alternately in one run; the counter is the ratio of the best times.
void DialectOverCmark(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const QString &text = document();
    const QByteArray &bytes = documentBytes();
    // Seconds, set far above any real parse so that the first sample replaces it.
    double bestRaw = 1e9;
    double bestDialect = 1e9;
    for (auto _ : state) {
        auto t0 = Clock::now();
        rawCmarkParse(bytes);
        // Ends the raw span and starts the dialect one. Both spans include freeing the tree, and
        // the dialect span also includes clearing the cache.
        auto t1 = Clock::now();
        dialectParse(text);
        auto t2 = Clock::now();
        bestRaw = std::min(bestRaw, std::chrono::duration<double>(t1 - t0).count());
        bestDialect = std::min(bestDialect, std::chrono::duration<double>(t2 - t1).count());
    }
    state.counters["raw_ms"] = bestRaw * 1e3;
    state.counters["dialect_ms"] = bestDialect * 1e3;
    // The two minimums may come from different iterations: 0.010 s raw and 0.022 s dialect give
    // 2.2.
    state.counters["ratio"] = bestDialect / bestRaw;
}
BENCHMARK(DialectOverCmark)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

#include "BenchMain.inc"
