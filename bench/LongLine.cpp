// A file of one long line of prose (words, code spans, links and footnote references, no line
// break) opened in a shown editor, at 5 MB and 50 MB (LONG_LINE_MB="5,50" by default).
//   Styled/<MB>   styled_ms: process CPU from building the editor to the end of the styling done in
//                 slices after the first paint; ms_per_mb; then key_ms (median) and key_max_ms of
//                 letters typed in the middle of the styled line, each with the posted work it left,
//                 the paint of the viewport and the spell check of what is shown that follows it
//   Growth        styled_ratio: the largest size's styled_ms over the smallest's, divided by the
//                 ratio of their sizes (1 is linear); key_ratio the same for key_ms.
// Targets: styled_ratio <= 1.5; key_ms <= 100 at 50 MB.

#include "BenchSupport.h"

#include "Tolm/Editor/TolmEditor.h"
#include "Tolm/Editor/TolmEditorCoordinator.h"
#include "Tolm/Editor/TolmTextView.h"
#include "Tolm/Files/TolmDocumentObject.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTest>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

QString longLine(qsizetype bytes)
{
    // No emphasis: beside links in one paragraph it makes the Markdown parser's own work grow with
    // the square of the paragraph.
    return BenchSupport::proseParagraph(bytes, 7, [](const QString &word, int number, int draw) -> QString {
        if (draw < 10)
            return u'`' + word + u'`';
        if (draw < 15)
            return u'[' + word + QStringLiteral("](https://example.org/") + QString::number(number) + u')';
        if (draw < 17)
            return word + QStringLiteral("[^n") + QString::number(number % 50) + u']';
        return word;
    }) + u'\n';
}

QList<int> sizes()
{
    QList<int> megabytes;
    for (const QString &size : qEnvironmentVariable("LONG_LINE_MB", QStringLiteral("5,50")).split(u','))
        if (const int mb = size.toInt(); mb > 0)
            megabytes.append(mb);
    std::sort(megabytes.begin(), megabytes.end());
    return megabytes;
}

struct Figures {
    double styledMs = 0;
    double keyMs = 0;
};
std::map<int, Figures> &figures()
{
    static std::map<int, Figures> all;
    return all;
}

// Shows the editor and runs the event loop until its styling is done, for at most `limit` seconds.
void styleWhole(TolmEditor &editor, double limit)
{
    editor.resize(1000, 800);
    editor.show();
    editor.textView()->setFocus();
    QElapsedTimer wall;
    wall.start();
    // The styling waits for the first paint, then goes on in slices between events.
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    while ((wall.elapsed() < 2000 || editor.coordinator()->stylesInSlices()) && wall.elapsed() < limit * 1000);
}

void Line(benchmark::State &state)
{
    const int mb = int(state.range(0));
    const QString text = longLine(qsizetype(mb) << 20);
    TolmEditorInputs inputs;
    inputs.face = TolmFace::sans;
    inputs.fontSize = 15;
    for (auto _ : state) {
        malloc_trim(0);
        const double start = cpuSeconds();
        TolmDocumentObject document(TolmDocument{text}, QString(), QString(), nullptr);
        TolmEditorServices services;
        services.spelling = true;
        auto editor = std::make_unique<TolmEditor>(&document, inputs, nullptr, services);
        styleWhole(*editor, 1800);
        const double styled = cpuSeconds() - start;
        const bool finished = !editor->coordinator()->stylesInSlices();
        // Letters typed in the middle of the line.
        TolmTextView &view = *editor->textView();
        view.setSelectedRange({text.size() / 2, 0});
        QCoreApplication::processEvents();
        std::vector<double> keys;
        for (char c : std::string("abcdefgh")) {
            const double before = cpuSeconds();
            QTest::keyClick(&view, c);
            QCoreApplication::sendPostedEvents();
            view.viewport()->repaint();
            // The spell check of the shown lines comes a moment after the key.
            QEventLoop wait;
            QTimer::singleShot(250, &wait, &QEventLoop::quit);
            wait.exec();
            keys.push_back(cpuSeconds() - before);
        }
        std::sort(keys.begin(), keys.end());
        const double keyMs = keys[keys.size() / 2] * 1e3;
        figures()[mb] = {styled * 1e3, keyMs};
        state.counters["styled_ms"] = styled * 1e3;
        state.counters["ms_per_mb"] = styled * 1e3 / mb;
        state.counters["styled_to_end"] = finished ? 1 : 0;
        state.counters["key_ms"] = keyMs;
        state.counters["key_max_ms"] = keys.back() * 1e3;
        state.PauseTiming();
        editor.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void Growth(benchmark::State &state)
{
    for (auto _ : state) {
    }
    const auto &all = figures();
    if (all.size() < 2)
        return state.SkipWithError("needs two sizes");
    const auto &[small, first] = *all.begin();
    const auto &[large, last] = *all.rbegin();
    const double sizeRatio = double(large) / double(small);
    state.counters["styled_ratio"] = last.styledMs / first.styledMs / sizeRatio;
    state.counters["key_ratio"] = last.keyMs / first.keyMs / sizeRatio;
}

const bool registered = [] {
    for (const int mb : sizes())
        benchmark::RegisterBenchmark(("Styled/" + std::to_string(mb) + "MB").c_str(), Line)
            ->Arg(mb)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Growth", Growth)->Iterations(1);
    return true;
}();

} // namespace

#include "BenchMain.inc"
