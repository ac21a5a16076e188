// Find over a 10 MB document against the primitives it stands on, measured in the same run:
// literal match-case search against a loop of QStringView::indexOf, folded literal search
// against QStringView::indexOf with Qt::CaseInsensitive, and regular-expression search against
// raw ICU matching (uregex over the same buffer, same flags). Targets: literal at most 2x its
// baseline, regex at most 1.3x raw ICU. Also the word count of a 1 MB document.
#include "BenchSupport.h"

#include "VarneCore/Editing/FindEngine.h"
#include "VarneCore/Editing/WordCount.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <unicode/uregex.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Built on the first call and shared by the benchmarks after it; the returned reference stays
// valid until the program ends, so views into the text can be kept across a whole run.
const QString &document10MB()
{
    static const QString text = BenchSupport::mixedMarkdown(10 << 20);
    return text;
}

const QString &document1MB()
{
    static const QString text = BenchSupport::mixedMarkdown(1 << 20);
    return text;
}

// Collects matches that do not overlap, because each search resumes just past the last match: "aa"
// in "aaaa" gives {0, 2} and {2, 2}, not the one at 1. The query must not be empty, or `from`
// would never move on.
std::vector<TextRange> indexOfLoop(QStringView text, QStringView query, Qt::CaseSensitivity cs)
{
    std::vector<TextRange> found;
    for (qsizetype from = 0;;) {
        const qsizetype at = text.indexOf(query, from, cs);
        if (at < 0)
            return found;
        found.push_back(TextRange{at, query.size()});
        from = at + query.size();
    }
}

// ICU reports offsets in UTF-16 code units, the unit of QStringView positions, so start and end go
// into a TextRange unconverted. ICU calls do nothing once `status` holds a failure, which is why
// one check in the loop covers the open and setText calls too: a pattern that does not compile
// gives an empty result.
std::vector<TextRange> rawIcu(QStringView text, QStringView pattern, bool caseInsensitive)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    // UREGEX_MULTILINE lets ^ match after every line break; without it the lineStarts pattern
    // could match only at the very start of the text.
    const uint32_t flags = UREGEX_MULTILINE | (caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0);
    URegularExpression *regex = uregex_open(reinterpret_cast<const UChar *>(pattern.utf16()),
                                            int32_t(pattern.size()), flags, &parseError, &status);
    // ICU keeps a pointer to this text instead of copying it, so the buffer has to outlive the
    // regex, up to uregex_close.
    uregex_setText(regex, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &status);
    std::vector<TextRange> found;
    while (uregex_findNext(regex, &status) && U_SUCCESS(status)) {
        const int32_t start = uregex_start(regex, 0, &status);
        const int32_t end = uregex_end(regex, 0, &status);
        // Empty matches are dropped; a pattern such as "x*" would otherwise add one at nearly
        // every position.
        if (end > start)
            found.push_back(TextRange{start, end - start});
    }
    uregex_close(regex);
    return found;
}

// The engine and its baseline are timed in alternation, so that a busy machine slows both
// alike; the ratio is the quotient of their medians.
void findInDocument(benchmark::State &state, QStringView query, FindOptions options,
                    const std::function<std::size_t()> &baseline)
{
    // Fetched before any timer starts. The baselines call document10MB() themselves, and the first
    // of them would otherwise be charged for building the text.
    const QString &text = document10MB();
    qsizetype count = 0;
    bool failed = false;
    auto engine = [&] {
        const auto found = FindEngine::matches(query, text, options);
        // Stays set once any round fails, so a later success cannot hide an earlier failure.
        failed = failed || !found;
        count = found ? found->size() : 0;
    };
    std::size_t baselineCount = 0;
    std::vector<qint64> engineTimes;
    std::vector<qint64> baselineTimes;
    // Both sides build and free their list of ranges inside the timed span, so that cost falls on
    // each of them. An odd number of rounds leaves a single middle value at index 3 after sorting.
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer timer;
        timer.start();
        baselineCount = baseline();
        baselineTimes.push_back(timer.nsecsElapsed());
        timer.restart();
        engine();
        engineTimes.push_back(timer.nsecsElapsed());
    }
    if (failed) {
        state.SkipWithError("the search failed (over its time budget?)");
        return;
    }
    std::sort(engineTimes.begin(), engineTimes.end());
    std::sort(baselineTimes.begin(), baselineTimes.end());
    // Gives the time the framework reports, for the engine alone; the ratio below comes from the
    // seven rounds already finished. Medians of 30 ms for the engine and 20 ms for the baseline
    // would give 1.5.
    for (auto _ : state)
        engine();
    state.counters["matches"] = double(count);
    state.counters["baselineMatches"] = double(baselineCount);
    state.counters["baselineMs"] = double(baselineTimes[3]) / 1e6;
    state.counters["ratioToBaseline"] = double(engineTimes[3]) / double(baselineTimes[3]);
    // Counts two bytes per UTF-16 unit, the size of the buffer searched. The word count below uses
    // the UTF-8 size instead, so the two throughputs are not on the same scale.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void literalMatchCase(benchmark::State &state, const QString &query)
{
    findInDocument(state, query, FindOptions{.matchCase = true},
                   [&] { return indexOfLoop(document10MB(), query, Qt::CaseSensitive).size(); });
}

void literalFolded(benchmark::State &state, const QString &query)
{
    findInDocument(state, query, FindOptions{},
                   [&] { return indexOfLoop(document10MB(), query, Qt::CaseInsensitive).size(); });
}

void regularExpression(benchmark::State &state, const QString &pattern, bool matchCase)
{
    // The engine option says when case matters and ICU's flag says when it does not, hence the
    // negation; passing `matchCase` straight on would make the two sides search differently.
    findInDocument(state, pattern, FindOptions{.matchCase = matchCase, .regex = true},
                   [&] { return rawIcu(document10MB(), pattern, !matchCase).size(); });
}

void wordCount(benchmark::State &state)
{
    const QString &text = document1MB();
    // Baseline: one pass counting runs of units other than space, tab and line feed.
    auto baseline = [&] {
        qsizetype runs = 0;
        bool inRun = false;
        for (const QChar c : text) {
            const bool space = c == u' ' || c == u'\n' || c == u'\t';
            // A run is counted at its first unit, when `inRun` is still false from the space
            // before it or from the start: "ab  c" adds 1 at 'a' and 1 at 'c', giving 2.
            runs += (!space && !inRun) ? 1 : 0;
            inRun = !space;
        }
        // Keeps the compiler from discarding the loop, whose result nothing else reads.
        benchmark::DoNotOptimize(runs);
    };
    qsizetype words = 0;
    std::vector<qint64> countTimes;
    std::vector<qint64> baselineTimes;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer timer;
        timer.start();
        baseline();
        baselineTimes.push_back(timer.nsecsElapsed());
        timer.restart();
        words = WordCount::count(text);
        countTimes.push_back(timer.nsecsElapsed());
    }
    std::sort(countTimes.begin(), countTimes.end());
    std::sort(baselineTimes.begin(), baselineTimes.end());
    for (auto _ : state) {
        words = WordCount::count(text);
        benchmark::DoNotOptimize(words);
    }
    state.counters["words"] = double(words);
    state.counters["baselineMs"] = double(baselineTimes[3]) / 1e6;
    state.counters["ratioToBaseline"] = double(countTimes[3]) / double(baselineTimes[3]);
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}

} // namespace

BENCHMARK_CAPTURE(literalMatchCase, common, QStringLiteral("paragraph"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(literalMatchCase, absent, QStringLiteral("zebra"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(literalFolded, common, QStringLiteral("Paragraph"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(literalFolded, absent, QStringLiteral("Zebra"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(regularExpression, footnotes, QStringLiteral("\\[\\^\\d+\\]"), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(regularExpression, links, QStringLiteral("https?://[^)\\s]+"), false)->Unit(benchmark::kMillisecond);
// Matches "## " only at a line start; "### " does not match, since its third character is not a
// space.
BENCHMARK_CAPTURE(regularExpression, lineStarts, QStringLiteral("^## "), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(regularExpression, absent, QStringLiteral("zebra\\d+"), true)->Unit(benchmark::kMillisecond);
BENCHMARK(wordCount)->Unit(benchmark::kMicrosecond);

#include "BenchMain.inc"
