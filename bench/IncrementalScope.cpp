// The per-keystroke cost of choosing the restyle range, against the full dialect parse of the
// same ~1 MB document measured in the same run. Target: the scope costs at most 1% of the parse.
//
// The mixed document holds footnote definitions, which look like reference definitions to the
// scope, so every edit there answers "restyle whole" (after the census update). The second
// document drops those lines so that the local answer (block group) is measured as well.
#include "BenchSupport.h"

#include "VarneCore/Markdown/IncrementalHighlightScope.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

constexpr qsizetype documentBytes = 1 << 20;

const QString &mixedDocument()
{
    static const QString text = BenchSupport::mixedMarkdown(documentBytes);
    return text;
}

const QString &documentWithoutDefinitions()
{
    static const QString text = [] {
        QStringList lines = mixedDocument().split(u'\n');
        lines.removeIf([](const QString &line) { return line.startsWith(u"[^"); });
        return lines.join(u'\n');
    }();
    return text;
}

// One character typed in the middle of a paragraph near the middle of the text.
struct Edit {
    QString before;
    QString after;
};

Edit oneCharacterEdit(const QString &text)
{
    const qsizetype paragraph = text.indexOf(u"A paragraph with", text.size() / 2);
    const qsizetype at = paragraph + 2;
    QString after = text;
    after.insert(at, u'x');
    return {text, after};
}

double fullParseNanoseconds(const QString &text)
{
    std::vector<qint64> samples;
    for (int i = 0; i < 5; ++i) {
        VarneMarkdown::clearCacheForTesting();
        QElapsedTimer timer;
        timer.start();
        const MarkdownNode tree = VarneMarkdown::parse(text);
        samples.push_back(timer.nsecsElapsed());
        benchmark::DoNotOptimize(tree);
    }
    std::sort(samples.begin(), samples.end());
    return double(samples[samples.size() / 2]);
}

void fullDialectParse(benchmark::State &state, const QString &text)
{
    for (auto _ : state) {
        VarneMarkdown::clearCacheForTesting();
        benchmark::DoNotOptimize(VarneMarkdown::parse(text));
    }
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}

// Alternately types and deletes the character, so every call finds its old text in the memo,
// as it does while someone types.
void scopeAfterOneCharacterEdit(benchmark::State &state, const QString &text)
{
    const Edit edit = oneCharacterEdit(text);
    const double baseline = fullParseNanoseconds(text);
    IncrementalHighlightScope::prime(edit.before);
    bool typed = false;
    bool local = false;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        const auto range = typed ? IncrementalHighlightScope::range(edit.after, edit.before)
                                 : IncrementalHighlightScope::range(edit.before, edit.after);
        local = range.has_value();
        benchmark::DoNotOptimize(range);
        typed = !typed;
    }
    const double perCall = double(timer.nsecsElapsed()) / double(std::max<qint64>(state.iterations(), 1));
    state.counters["fullParseMs"] = baseline / 1e6;
    state.counters["ratioToFullParse"] = perCall / baseline;
    state.counters["localAnswer"] = local ? 1 : 0;
}

} // namespace

BENCHMARK_CAPTURE(fullDialectParse, mixed, mixedDocument())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scopeAfterOneCharacterEdit, mixed, mixedDocument())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(fullDialectParse, withoutDefinitions, documentWithoutDefinitions())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scopeAfterOneCharacterEdit, withoutDefinitions, documentWithoutDefinitions())
    ->Unit(benchmark::kMicrosecond);

#include "BenchMain.inc"
