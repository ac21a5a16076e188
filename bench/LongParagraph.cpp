// One paragraph mixing emphasis and links, parsed as the application parses
// (MarkdownParser::parse, which reads a very long paragraph in pieces) at 100 KB and each doubling
// to 6.4 MB, in four shapes: one line, many short lines, in a list item, in a block quote.
// Counters: "ms_<size>" the best time at each size, "doubling" the worst ratio of one doubling
// (target about 2: linear), and "cmark_doubling" the same for raw cmark-gfm on the same text
// from 25 KB to 100 KB, the road that is bounded (it grows far faster: beyond 200 KB it takes
// minutes).

#include "VarneCore/Markdown/MarkdownParser.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

enum class Shape { oneLine, manyLines, listItem, quote };

QString mixedParagraph(qsizetype size, Shape shape)
{
    static const QString pieces[] = {
        QStringLiteral("*see* "), QStringLiteral("[the note](notes/a.md) "), QStringLiteral("_and_ "),
        QStringLiteral("**more [of *it*](b)** "), QStringLiteral("words "), QStringLiteral("*[x](y) z* "),
        QStringLiteral("plain "), QStringLiteral("[*a*](c \"t\") "),
    };
    // Each later line of a list item or a quote repeats what holds it.
    const QString lineStart = shape == Shape::listItem ? QStringLiteral("  ")
                              : shape == Shape::quote  ? QStringLiteral("> ")
                                                       : QString();
    QString text = shape == Shape::listItem ? QStringLiteral("- ") : lineStart;
    text.reserve(size + 64);
    for (qsizetype i = 0; text.size() < size; ++i) {
        text += pieces[i % std::size(pieces)];
        if (shape != Shape::oneLine && i % 11 == 10)
            text += u'\n' + lineStart;
    }
    return text;
}

double seconds(const std::function<void()> &work)
{
    const auto t0 = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void parseApplication(const QString &text)
{
    benchmark::DoNotOptimize(MarkdownParser::parse(text, MarkdownParser::gfmExtensions(), true));
}

void parseRaw(const QByteArray &bytes)
{
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser *parser = cmark_parser_new(CMARK_OPT_SOURCEPOS | CMARK_OPT_FOOTNOTES);
    cmark_parser_feed(parser, bytes.constData(), size_t(bytes.size()));
    cmark_node *document = cmark_parser_finish(parser);
    cmark_parser_free(parser);
    cmark_node_free(document);
}

void Doubling(benchmark::State &state, Shape shape)
{
    constexpr qsizetype first = 100'000;
    constexpr int steps = 7; // 100 KB … 6.4 MB
    double best[steps];
    std::fill(std::begin(best), std::end(best), 1e9);
    double raw[3] = {1e9, 1e9, 1e9};
    for (auto _ : state) {
        for (int step = 0; step < steps; ++step) {
            const QString text = mixedParagraph(first << step, shape);
            best[step] = std::min(best[step], seconds([&] { parseApplication(text); }));
            if (step < 3) {
                const QByteArray bytes = mixedParagraph(first / 4 << step, shape).toUtf8();
                raw[step] = std::min(raw[step], seconds([&] { parseRaw(bytes); }));
            }
        }
    }
    double worst = 0;
    for (int step = 0; step < steps; ++step) {
        state.counters["ms_" + std::to_string(first << step)] = best[step] * 1e3;
        if (step > 0)
            worst = std::max(worst, best[step] / best[step - 1]);
    }
    state.counters["doubling"] = worst;
    state.counters["cmark_doubling"] = std::max(raw[1] / raw[0], raw[2] / raw[1]);
}

} // namespace

BENCHMARK_CAPTURE(Doubling, oneLine, Shape::oneLine)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(Doubling, manyLines, Shape::manyLines)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(Doubling, listItem, Shape::listItem)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(Doubling, quote, Shape::quote)->Unit(benchmark::kMillisecond)->Iterations(2);

#include "BenchMain.inc"
