// One keystroke in the editor over a ~1 MB mixed document, against a full restyle of the same
// document measured in the same run. The keystroke is the whole road: the text view's guarded
// replacement, the coordinator's push and incremental styling pass, and the layout catching up.
// A character is typed inside a paragraph near the middle, then deleted again with Backspace
// (timed apart as "backspace_us"), so every keystroke finds its old text in the scope's memo, as
// while someone types.
// Target: KeystrokeOverFullRestyle "ratio" <= 0.01.
//
// The mixed document holds footnote definitions, and any link-reference definition line makes
// every edit restyle the whole text (the incremental scope's rule); the keystroke is therefore
// measured on the same document without those lines, where the scope answers with the block
// group ("localAnswer" = 1). "full_ms" is the styling pass over the whole text alone;
// "full_layout_ms" adds the layout of the whole text, for reference.

#include "BenchSupport.h"

#include "Tolm/TolmEditor.h"
#include "Tolm/TolmEditorCoordinator.h"
#include "Tolm/TolmTextView.h"

#include "VarneEditorKit/EditorLayoutManager.h"

#include "VarneCore/Markdown/IncrementalHighlightScope.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include <QApplication>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

const QString &documentWithoutDefinitions()
{
    static const QString text = [] {
        QStringList lines = BenchSupport::mixedMarkdown(1 << 20).split(u'\n');
        lines.removeIf([](const QString &line) { return line.startsWith(u"[^"); });
        return lines.join(u'\n');
    }();
    return text;
}

struct Editor {
    QString document;
    std::unique_ptr<TolmEditor> editor;

    explicit Editor(const QString &text) : document(text)
    {
        TolmEditorInputs inputs;
        inputs.face = TolmFace::sans;
        editor = std::make_unique<TolmEditor>(
            TolmTextBinding{[this] { return document; }, [this](const QString &pushed) { document = pushed; }},
            inputs);
        editor->resize(1000, 800);
        editor->show();
        QCoreApplication::processEvents();
        view().layoutManager()->ensureLayout();
    }

    TolmTextView &view() { return *editor->textView(); }
    TolmEditorCoordinator &coordinator() { return *editor->coordinator(); }
};

// The whole text restyled as when the theme or size changes.
double fullRestyle(Editor &editor, bool withLayout)
{
    VarneMarkdown::clearCacheForTesting();
    editor.coordinator().lastHighlightedText.reset();
    const auto start = Clock::now();
    editor.coordinator().highlight();
    if (withLayout)
        editor.view().layoutManager()->ensureLayout();
    const auto end = Clock::now();
    return seconds(start, end);
}

void KeystrokeOverFullRestyle(benchmark::State &state)
{
    Editor editor(documentWithoutDefinitions());
    double bestFull = 1e9;
    double bestFullLayout = 1e9;
    for (int i = 0; i < 3; ++i) {
        bestFull = std::min(bestFull, fullRestyle(editor, false));
        bestFullLayout = std::min(bestFullLayout, fullRestyle(editor, true));
    }

    const QString &text = editor.view().text();
    const qsizetype at = text.indexOf(u"A paragraph with", text.size() / 2) + 2;
    bool local = true;
    double typing = 0;
    double deleting = 0;
    for (auto _ : state) {
        VarneMarkdown::clearCacheForTesting(); // a typed text is always new to the parse cache
        editor.view().setSelectedRange({at, 0});
        const QString before = editor.view().text();
        auto start = Clock::now();
        editor.view().insertText(QStringLiteral("x"));
        editor.view().layoutManager()->ensureLayout();
        typing += seconds(start, Clock::now());
        state.PauseTiming();
        local = local && IncrementalHighlightScope::rangeByFullScan(before, editor.view().text()).has_value();
        // Backspace takes the typed character away again, measured apart: the list rule looks at
        // the text first.
        VarneMarkdown::clearCacheForTesting();
        start = Clock::now();
        editor.view().deleteBackward();
        editor.view().layoutManager()->ensureLayout();
        deleting += seconds(start, Clock::now());
        state.ResumeTiming();
    }
    const double iterations = double(std::max<qint64>(state.iterations(), 1));
    const double perKeystroke = typing / iterations;
    state.counters["full_ms"] = bestFull * 1e3;
    state.counters["full_layout_ms"] = bestFullLayout * 1e3;
    state.counters["keystroke_us"] = perKeystroke * 1e6;
    state.counters["backspace_us"] = deleting / iterations * 1e6;
    state.counters["localAnswer"] = local ? 1 : 0;
    state.counters["ratio"] = perKeystroke / bestFull;
}
BENCHMARK(KeystrokeOverFullRestyle)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

#include "BenchMain.inc"
