// The writing aids over a ~1 MB mixed document without definition lines.
// - WholeDocument: the background analysis of the whole text from an empty cache (exclusions,
//   blocks, every block through the engine), in thread CPU time, beside the exclusions of the
//   same text alone (a full Markdown parse). Target: "cpu_ms" <= 1500.
// - AfterKeystroke: the analysis after one character typed in a middle paragraph: every other
//   block comes from the cache. Target: "cpu_ms" <= 20.
// - Keystroke: the main thread's cost of one keystroke for the aids: the controller's
//   text-change call plus the shift of its painted marks, as the difference between the same
//   edit with and without an active controller. Target: "aids_us" <= 200.

#include "BenchSupport.h"

#include "VarneEditorKit/TextView/EditorTextEdit.h"
#include "VarneEditorKit/WritingAids/WritingAidsController.h"

#include "VarneCore/Editing/ProseExclusions.h"

#include <QApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Without reference and footnote definitions, which make every edit parse the whole text (as
// they make the styling pass restyle it whole).
const QString &document()
{
    static const QString text = [] {
        QStringList lines = BenchSupport::mixedMarkdown(1 << 20).split(u'\n');
        lines.removeIf([](const QString &line) { return line.startsWith(u"[^"); });
        return lines.join(u'\n');
    }();
    return text;
}

struct Aids {
    UserDefaults defaults{QStringLiteral("tolm-bench-writing-aids")};
    std::unique_ptr<EditorTextEdit> edit = std::make_unique<EditorTextEdit>();
    std::unique_ptr<WritingAidsController> controller;
    int round = 0;

    explicit Aids(bool active)
    {
        WritingAidsController::analysisDelay = 3600; // analyses run only when asked
        defaults.setValue(WritingAidsSettings::tolm().enabledKey(), active);
        for (WritingAidCategory c : WritingAidCategories::settings())
            WritingAidsSettings::tolm().set(c, true, defaults);
        edit->resize(800, 600);
        edit->setText(document());
        controller = std::make_unique<WritingAidsController>(WritingAidsSettings::tolm());
        controller->setDefaults(&defaults);
        controller->attach(edit.get());
    }
    ~Aids()
    {
        controller.reset();
        QFile::remove(defaults.filePath());
    }
    // New options empty the block cache.
    void forgetCache() { defaults.setValue(WritingAidsSettings::tolm().ignoredKey(), QStringList{QString::number(++round)}); }
    qsizetype middleParagraph() const { return edit->text().indexOf(u". ", edit->text().size() / 2) + 1; }
};

void WholeDocument(benchmark::State &state)
{
    Aids aids(true);
    // Baseline: the exclusions of the whole text (a full Markdown parse and walk).
    const double parse = BenchSupport::medianNanoseconds(3, [] {
        benchmark::DoNotOptimize(ProseExclusions::ranges(document(), ProseExclusions::Options{true}));
    });
    double cpu = 0;
    for (auto _ : state) {
        aids.forgetCache();
        const double from = threadCpuSeconds();
        aids.controller->analyseNow();
        cpu = threadCpuSeconds() - from;
    }
    state.counters["cpu_ms"] = cpu * 1000;
    state.counters["exclusions_ms"] = parse / 1e6;
    state.counters["ratio_to_exclusions"] = cpu * 1e9 / parse;
    state.counters["marks"] = double(aids.controller->marks().size());
    state.counters["blocks"] = aids.controller->blocksAnalysedLastRun();
}
BENCHMARK(WholeDocument)->Unit(benchmark::kMillisecond)->Iterations(3);

void AfterKeystroke(benchmark::State &state)
{
    Aids aids(true);
    aids.controller->analyseNow();
    const qsizetype at = aids.middleParagraph();
    double cpu = 0;
    bool typed = false;
    for (auto _ : state) {
        // Type, then delete again, so each run changes one block.
        if (!typed)
            aids.edit->replace({at, 0}, QStringLiteral("x"));
        else
            aids.edit->replace({at, 1}, QString());
        typed = !typed;
        aids.controller->textDidChange();
        const double from = threadCpuSeconds();
        aids.controller->analyseNow();
        cpu = threadCpuSeconds() - from;
    }
    state.counters["cpu_ms"] = cpu * 1000;
    state.counters["blocks_analysed"] = aids.controller->blocksAnalysedLastRun();
}
BENCHMARK(AfterKeystroke)->Unit(benchmark::kMillisecond)->Iterations(20);

void Keystroke(benchmark::State &state)
{
    Aids with(true), without(false);
    with.controller->analyseNow();
    const qsizetype at = with.middleParagraph();
    const auto keystroke = [at](Aids &aids, bool type) {
        const double from = threadCpuSeconds();
        aids.edit->replace(type ? TextRange{at, 0} : TextRange{at, 1}, type ? QStringLiteral("x") : QString());
        aids.controller->textDidChange();
        return threadCpuSeconds() - from;
    };
    double withTotal = 0, withoutTotal = 0;
    int n = 0;
    bool type = true;
    for (auto _ : state) {
        withTotal += keystroke(with, type);
        withoutTotal += keystroke(without, type);
        type = !type;
        ++n;
    }
    state.counters["with_us"] = withTotal / n * 1e6;
    state.counters["without_us"] = withoutTotal / n * 1e6;
    state.counters["aids_us"] = (withTotal - withoutTotal) / n * 1e6;
    state.counters["painted_marks"] = double(with.controller->marks().size());
}
BENCHMARK(Keystroke)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
