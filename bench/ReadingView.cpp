// The Read mode over a ~1 MB mixed document. FirstPaint: from the text to the first painted
// screen (placement with cold caches, the visible rows built and laid out, the viewport painted);
// target <= 500 ms, and its ratio to the placement alone shows what the page adds.
// ScrollPage: main-thread CPU to scroll one screen of a shown view down and paint it, averaged
// over the document; target <= 8 ms. Stages splits the first paint into its parts.
// LongParagraphs/<size>: a page of 267 KB paragraphs (pasted prose with emphasis, code, links and
// formulas) making 1 MB and 10 MB, its blocks placed beforehand: CPU from the view's construction
// to its first painted screen (shown_ms), then until every step of the paragraphs' layout is done
// (settled_ms), and of a resize to another width painted (resize_ms); each as a ratio to the
// placement of the same text (target: shown <= 0.2, settled <= 2).

#include "BenchSupport.h"

#include "Tolm/Reading/TolmReadingView.h"

#include "MarkdownReading/MarkdownRenderer.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include <QCoreApplication>
#include <QImage>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace {

const QString &document()
{
    static const QString text = BenchSupport::mixedMarkdown(1 << 20);
    return text;
}

TolmReadingView::Inputs inputs()
{
    TolmReadingView::Inputs in;
    in.text = document();
    in.face = TolmFace::serif;
    in.fontSize = 15;
    return in;
}

void clearCaches()
{
    VarneMarkdown::clearCacheForTesting();
    MarkdownRenderer::clearPlacedBlockCacheForTesting();
}

void paint(TolmReadingView &view)
{
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view.viewport()->render(&image);
    benchmark::DoNotOptimize(image);
}

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void FirstPaint(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    double bestPlace = 1e9;
    double bestPaint = 1e9;
    for (auto _ : state) {
        clearCaches();
        auto t0 = Clock::now();
        auto blocks = MarkdownRenderer::placedBlocks(document(), true);
        benchmark::DoNotOptimize(blocks);
        auto t1 = Clock::now();
        clearCaches();
        auto t2 = Clock::now();
        {
            TolmReadingView view(inputs(), nullptr);
            view.resize(900, 800);
            paint(view);
            auto t3 = Clock::now();
            bestPaint = std::min(bestPaint, std::chrono::duration<double>(t3 - t2).count());
            state.counters["built_rows"] = double(view.builtRows());
            state.counters["blocks"] = double(view.blocks().size());
        }
        bestPlace = std::min(bestPlace, std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["place_ms"] = bestPlace * 1e3;
    state.counters["first_paint_ms"] = bestPaint * 1e3;
    state.counters["ratio"] = bestPaint / bestPlace;
}
BENCHMARK(FirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3);

void Stages(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        clearCaches();
        auto t0 = Clock::now();
        auto blocks = TolmReadingView::pageBlocks(document());
        auto t1 = Clock::now();
        TolmReadingView view(inputs(), nullptr);
        auto t2 = Clock::now();
        view.resize(900, 800);
        auto t3 = Clock::now();
        paint(view);
        auto t4 = Clock::now();
        state.counters["pageBlocks"] = std::chrono::duration<double>(t1 - t0).count() * 1e3;
        state.counters["construct"] = std::chrono::duration<double>(t2 - t1).count() * 1e3;
        state.counters["resize"] = std::chrono::duration<double>(t3 - t2).count() * 1e3;
        state.counters["paint"] = std::chrono::duration<double>(t4 - t3).count() * 1e3;
    }
}
BENCHMARK(Stages)->Unit(benchmark::kMillisecond)->Iterations(1);

void ScrollPage(benchmark::State &state)
{
    TolmReadingView view(inputs(), nullptr);
    view.resize(900, 800);
    view.show();
    QCoreApplication::processEvents();
    QScrollBar *bar = view.verticalScrollBar();
    double worst = 0;
    double total = 0;
    int pages = 0;
    for (auto _ : state) {
        if (bar->value() >= bar->maximum())
            bar->setValue(0);
        const double t0 = threadSeconds();
        bar->setValue(bar->value() + view.viewport()->height());
        // The shown view paints on the update it posts; rows report their sizes through posted
        // events too: all of it belongs to the page's cost.
        QCoreApplication::sendPostedEvents();
        // Far rows given back are deleted by the event loop in the window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const double spent = threadSeconds() - t0;
        worst = std::max(worst, spent);
        total += spent;
        ++pages;
    }
    state.counters["cpu_ms_per_page"] = total / std::max(1, pages) * 1e3;
    state.counters["worst_page_ms"] = worst * 1e3;
}
BENCHMARK(ScrollPage)->Unit(benchmark::kMillisecond)->Iterations(400);

double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs the event loop until nothing is posted for the page (every step of a long text's layout
// queues the next on a zero timer).
void settle()
{
    for (int quiet = 0; quiet < 3;) {
        const double before = processSeconds();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quiet = processSeconds() - before < 0.0005 ? quiet + 1 : 0;
    }
}

void LongParagraphs(benchmark::State &state)
{
    const qsizetype bytes = state.range(0);
    QString text;
    for (quint32 seed = 1; text.size() < bytes; ++seed)
        text += BenchSupport::dressedParagraph(267 << 10, seed) + QStringLiteral("\n\n");
    TolmReadingView::Inputs in = inputs();
    in.text = text;
    double placeMs = 0, shownMs = 0, settledMs = 0, resizeMs = 0;
    for (auto _ : state) {
        clearCaches();
        const double t0 = processSeconds();
        benchmark::DoNotOptimize(TolmReadingView::pageBlocks(text));
        placeMs = (processSeconds() - t0) * 1e3;
        const double t1 = processSeconds();
        TolmReadingView view(in, nullptr);
        view.resize(900, 800);
        view.show();
        QCoreApplication::sendPostedEvents();
        paint(view);
        shownMs = (processSeconds() - t1) * 1e3;
        settle();
        settledMs = (processSeconds() - t1) * 1e3;
        const double t2 = processSeconds();
        view.resize(700, 800);
        QCoreApplication::sendPostedEvents();
        paint(view);
        resizeMs = (processSeconds() - t2) * 1e3;
        settle();
    }
    state.counters["place_ms"] = placeMs;
    state.counters["shown_ms"] = shownMs;
    state.counters["settled_ms"] = settledMs;
    state.counters["resize_ms"] = resizeMs;
    state.counters["shown_ratio"] = shownMs / std::max(placeMs, 1e-3);
    state.counters["settled_ratio"] = settledMs / std::max(placeMs, 1e-3);
}
BENCHMARK(LongParagraphs)->Name("LongParagraphs/1MB")->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(LongParagraphs)->Name("LongParagraphs/10MB")->Arg(10 << 20)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

#include "BenchMain.inc"
