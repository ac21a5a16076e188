// The Markdown styling pass over a ~1 MB mixed document, against the uncached dialect parse of
// the same text measured in the same run, and the pass after one character typed inside a
// paragraph (scope, store update, reset, parse of the block group, pass) against the full pass.
// Targets: FullPassOverParse "ratio" <= 3; KeystrokeOverFullPass "ratio" <= 0.02.
//
// The mixed document holds footnote definitions, which make the restyle scope answer "whole
// text" for every edit; the keystroke is therefore measured on the same document without those
// lines, where the scope answers with the block group ("localAnswer" = 1).

#include "BenchSupport.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Styling/MarkdownHighlighter.h"

#include "VarneCore/Markdown/IncrementalHighlightScope.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include "Platform/FontPoints.h"

#include <QGuiApplication>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

const QString &mixedDocument()
{
    static const QString text = BenchSupport::mixedMarkdown(1 << 20);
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

// The options the editor passes, as far as they cost anything.
const MarkdownHighlighter::Options &editorOptions()
{
    static const MarkdownHighlighter::Options options = [] {
        MarkdownHighlighter::Options o;
        o.renderMarkdown = true;
        o.linkAttributesAreSafe = true;
        o.accent = QColor(0, 122, 255);
        o.heading = MarkdownHighlighter::HeadingStyle::proportional(15, {34, 28, 20}, 3, 6);
        o.bodyFont = FontPoints::make(QStringLiteral("DejaVu Sans"), 15);
        o.link = [](const QString &destination) -> std::optional<QUrl> {
            const QUrl url(destination);
            return url.isValid() ? std::optional<QUrl>(url) : std::nullopt;
        };
        o.tableWidthLimit = 640;
        o.highlightColour = HighlightColour::yellow;
        return o;
    }();
    return options;
}

TextAttributes baseAttributes()
{
    return {{AttributeKey::font, editorOptions().bodyFont}, {AttributeKey::foregroundColor, QColor(Qt::black)}};
}

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

double uncachedParse(const QString &text)
{
    VarneMarkdown::clearCacheForTesting();
    const auto start = Clock::now();
    MarkdownNode tree = VarneMarkdown::parse(text);
    const auto end = Clock::now();
    benchmark::DoNotOptimize(tree);
    return seconds(start, end);
}

// The whole text restyled as the host does it: reset to the base attributes, then the pass.
double fullPass(const QString &text, const MarkdownNode &tree, AttributeStore &store)
{
    const auto start = Clock::now();
    store.beginEditing();
    store.setAttributes(baseAttributes(), {0, text.size()});
    MarkdownHighlighter::apply(tree, store, text, editorOptions());
    store.endEditing();
    return seconds(start, Clock::now());
}

void FullPassOverParse(benchmark::State &state)
{
    const QString &text = mixedDocument();
    const MarkdownNode tree = VarneMarkdown::parse(text);
    AttributeStore store(text.size());
    double bestParse = 1e9;
    double bestPass = 1e9;
    for (auto _ : state) {
        bestParse = std::min(bestParse, uncachedParse(text));
        bestPass = std::min(bestPass, fullPass(text, tree, store));
    }
    state.counters["parse_ms"] = bestParse * 1e3;
    state.counters["pass_ms"] = bestPass * 1e3;
    state.counters["runs"] = double(store.runs().size());
    state.counters["ratio"] = bestPass / bestParse;
}
BENCHMARK(FullPassOverParse)->Unit(benchmark::kMillisecond)->Iterations(10);

// One character typed in the middle of a paragraph near the middle of the text, then deleted
// again, so every keystroke finds its old text in the scope's memo, as while someone types.
void KeystrokeOverFullPass(benchmark::State &state)
{
    const QString before = documentWithoutDefinitions();
    const qsizetype at = before.indexOf(u"A paragraph with", before.size() / 2) + 2;
    QString after = before;
    after.insert(at, u'x');

    AttributeStore store(before.size());
    double bestFull = 1e9;
    for (int i = 0; i < 3; ++i)
        bestFull = std::min(bestFull, fullPass(before, VarneMarkdown::parse(before), store));
    IncrementalHighlightScope::prime(before);

    bool typed = false;
    bool local = true;
    double total = 0;
    for (auto _ : state) {
        const QString &oldText = typed ? after : before;
        const QString &newText = typed ? before : after;
        VarneMarkdown::clearCacheForTesting(); // a typed text is always new to the parse cache
        const auto start = Clock::now();
        const std::optional<TextRange> scope = IncrementalHighlightScope::range(oldText, newText);
        store.beginEditing();
        if (typed)
            store.replaceCharacters({at, 1}, 0);
        else
            store.replaceCharacters({at, 0}, 1);
        const TextRange range = scope.value_or(TextRange{0, newText.size()});
        store.setAttributes(baseAttributes(), range);
        const MarkdownNode tree = VarneMarkdown::parse(newText.sliced(range.location, range.length)).shifted(range.location);
        MarkdownHighlighter::apply(tree, store, newText, editorOptions());
        store.endEditing();
        total += seconds(start, Clock::now());
        local = local && scope.has_value();
        typed = !typed;
    }
    const double perKeystroke = total / double(std::max<qint64>(state.iterations(), 1));
    state.counters["full_ms"] = bestFull * 1e3;
    state.counters["keystroke_us"] = perKeystroke * 1e6;
    state.counters["localAnswer"] = local ? 1 : 0;
    state.counters["ratio"] = perKeystroke / bestFull;
}
BENCHMARK(KeystrokeOverFullPass)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

#include "BenchMain.inc"
