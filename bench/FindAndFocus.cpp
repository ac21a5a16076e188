// Find and replace, focus dimming and typewriter scrolling through the real editor over a ~1 MB
// mixed document. Targets: counting every match of a literal <= 30 ms ("count_literal_ms"), of
// a simple regular expression <= 60 ms ("count_regex_ms"), with the visible matches painted;
// Replace All of 10,000+ matches as one undo step <= 200 ms ("replace_all_ms"); the session's
// own work per typed key with those matches shown ("follow_us"); focus dimming
// and typewriter scrolling <= 1 ms CPU per caret move ("added_us" <= 1000: the painter, the
// typewriter and the paints they cause, over the same caret moves without them).
#include "BenchSupport.h"

#include "Tolm/Editor/TolmEditor.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/Editor/TolmEditorCoordinator.h"
#include "Tolm/Editor/TolmTextView.h"
#include "Tolm/Editor/TolmWritingModes.h"

#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/Find/FindReplaceSession.h"

#include "VarneCore/Editing/FindEngine.h"
#include "VarneCore/Editing/MinimalEdit.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// An editor window with the window's find session beside it, as the content view holds it.
struct Window {
    TolmDocumentObject document;
    QWidget root;
    FindReplaceSession *session = nullptr;
    TolmEditor *editor = nullptr;

    explicit Window(const QString &text, bool focus = false)
        : document(TolmDocument{text}, QString(), QString(), nullptr)
    {
        session = new FindReplaceSession(&root);
        TolmEditorInputs inputs;
        inputs.focusMode = focus;
        inputs.typewriterMode = focus;
        editor = new TolmEditor(&document, inputs, &root, {.writingModes = true});
        TolmWritingModes::bindFind(*session, *editor->textView());
        root.resize(1000, 800);
        editor->resize(1000, 800);
        root.show();
        QCoreApplication::processEvents();
    }
    TolmTextView &view() { return *editor->textView(); }
};

const QString &document()
{
    static const QString text = BenchSupport::mixedMarkdown(1 << 20);
    return text;
}

void countWith(benchmark::State &state, const QString &a, const QString &b, bool regex, const char *counter)
{
    Window window(document());
    window.session->show();
    window.session->setOptions({.regex = regex});
    double total = 0;
    qsizetype count = 0;
    bool flip = false;
    for (auto _ : state) {
        const auto start = Clock::now();
        window.session->setQuery(flip ? a : b);
        window.view().viewport()->repaint();
        total += seconds(start, Clock::now());
        count = window.session->matches().size();
        flip = !flip;
    }
    state.counters[counter] = total / double(std::max<qint64>(state.iterations(), 1)) * 1e3;
    state.counters["matches"] = double(count);
}

void CountLiteral(benchmark::State &state)
{
    countWith(state, QStringLiteral("the"), QStringLiteral("and"), false, "count_literal_ms");
}
BENCHMARK(CountLiteral)->Unit(benchmark::kMillisecond)->Iterations(20);

void CountRegex(benchmark::State &state)
{
    countWith(state, QStringLiteral("th\\w+"), QStringLiteral("\\d+"), true, "count_regex_ms");
}
BENCHMARK(CountRegex)->Unit(benchmark::kMillisecond)->Iterations(20);

void ReplaceAll(benchmark::State &state)
{
    Window window(document());
    window.session->show(true);
    window.session->setQuery(QStringLiteral("in"));
    const qsizetype count = window.session->matches().size();
    window.session->setReplacement(QStringLiteral("IN"));
    double total = 0;
    bool oneStep = true;
    for (auto _ : state) {
        const auto start = Clock::now();
        window.session->replaceAll();
        window.view().viewport()->repaint();
        total += seconds(start, Clock::now());
        state.PauseTiming();
        window.view().performUndo();
        oneStep = oneStep && window.view().text() == document();
        state.ResumeTiming();
    }
    state.counters["replace_all_ms"] = total / double(std::max<qint64>(state.iterations(), 1)) * 1e3;
    // Of which the search and the one minimal edit, without the editor taking the edit in.
    state.counters["engine_ms"] = BenchSupport::medianNanoseconds(5, [&] {
        const auto result = FindEngine::replacingAll(QStringLiteral("in"), QStringLiteral("IN"), document(), {});
        benchmark::DoNotOptimize(MinimalEdit::change(document(), result->text));
    }) * 1e-6;
    state.counters["matches"] = double(count);
    state.counters["oneUndoStep"] = oneStep ? 1 : 0;
}
BENCHMARK(ReplaceAll)->Unit(benchmark::kMillisecond)->Iterations(10);

// The find session's own work per edit while the bar shows 10,000+ matches: the key typed near
// the start (every match after it moves) or near the end ("follow_us" each, CPU microseconds).
void FollowEdits(benchmark::State &state)
{
    Window window(document());
    // Stamps on either side of the session's handling of each edit.
    double started = 0;
    double spent = 0;
    qint64 edits = 0;
    QObject::connect(&window.view(), &EditorTextEdit::textDidChange, &window.root, [&] { started = cpuSeconds(); });
    window.session->setTextView(nullptr);
    window.session->setTextView(&window.view());
    QObject::connect(&window.view(), &EditorTextEdit::textDidChange, &window.root, [&] {
        spent += cpuSeconds() - started;
        ++edits;
    });
    window.session->show();
    window.session->setQuery(QStringLiteral("in"));
    const qsizetype at = state.range(0) ? 10 : window.view().text().size() - 10;
    for (auto _ : state) {
        window.view().replace({at, 0}, QStringLiteral("x"));
        window.view().replace({at, 1}, QString());
    }
    state.counters["follow_us"] = spent / double(std::max<qint64>(edits, 1)) * 1e6;
    state.counters["matches"] = double(window.session->matches().size());
}
BENCHMARK(FollowEdits)->ArgName("nearStart")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->Iterations(500);

// The caret moves a sentence at a time through the middle of the text, as the coordinator
// answers a keystroke: the focus painter and the typewriter, then the paint of what they marked.
// Measured against the same caret moves and paints without them.
void FocusAndTypewriter(benchmark::State &state)
{
    Window window(document(), true);
    TolmTextView &view = window.view();
    TolmEditorCoordinator &coordinator = *window.editor->coordinator();
    const qsizetype middle = view.text().indexOf(u"A paragraph with", view.text().size() / 2);
    auto step = [&](qsizetype &at, bool focus) {
        at = view.text().indexOf(u". ", at + 2);
        if (at < 0 || at > middle + 20000)
            at = middle;
        view.setSelectedRange({at + 2, 0});
        const double start = cpuSeconds();
        if (focus) {
            coordinator.applyFocus(false);
            coordinator.centreCaretLine(false);
        }
        QCoreApplication::processEvents();
        return cpuSeconds() - start;
    };
    // The styling and layout slices of opening run first, so they are not counted.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        view.layoutManager()->ensureLayout();
    }
    // Settle the first centring and the full repaint of switching dimming on.
    qsizetype at = middle;
    step(at, true);
    double focusAndPaint = 0;
    for (auto _ : state)
        focusAndPaint += step(at, true);
    double plain = 0;
    at = middle;
    for (qint64 i = 0; i < state.iterations(); ++i)
        plain += step(at, false);
    const double n = double(std::max<qint64>(state.iterations(), 1));
    state.counters["keystroke_focus_us"] = focusAndPaint / n * 1e6;
    state.counters["keystroke_plain_us"] = plain / n * 1e6;
    state.counters["added_us"] = (focusAndPaint - plain) / n * 1e6;
}
BENCHMARK(FocusAndTypewriter)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

#include "BenchMain.inc"
