// Diagram pictures for the screen: a flowchart of one hub with n edges, a state diagram of n
// transitions from one state, and a timeline of n periods, each drawn as the editor's block
// picture (a 700-point column at 2 pixels per point) and as the reading view's picture (shown
// whole, at most 8 megapixels). Such diagrams are tens of thousands of points wide; drawn at
// twice their size on the main thread they took seconds and over 100 MB.
//
// Each size reports its growth over a quarter as many edges measured in the same run (the target:
// linear, at most about 5 for 4 times the input), the picture's megapixels, and its time over
// writing the same scene as SVG.
//
// The PNG export of the hub flowchart (text to PNG bytes on the calling thread, as tolm-mermaid and
// the export's diagram pictures do it) at 2 pixels per point, and at the scale that fills the
// export's bound (MermaidScene::maxPicturePixels): its growth over a quarter as many edges, its
// time over text to SVG, and over painting the same scene the way it used to be painted (on the
// calling thread, where Qt hands the fills of long antialiased lines to other threads span by
// span: 10 s for 500 edges).
#include "BenchSupport.h"
#include "MermaidReading/Mermaid.h"
#include "MermaidReading/MermaidScene.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QPainter>
#include <QStringList>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <future>

namespace {

enum Kind { hub, state, timeline };

QString diagram(Kind kind, int n)
{
    QStringList lines;
    switch (kind) {
    case hub:
        lines.append(u"flowchart TD"_qs);
        for (int i = 0; i < n; ++i)
            lines.append(u"H --> N%1"_qs.arg(i));
        break;
    case state:
        lines = {u"stateDiagram-v2"_qs, u"[*] --> S"_qs};
        for (int i = 0; i < n; ++i)
            lines.append(u"S --> T%1"_qs.arg(i));
        break;
    case timeline:
        lines = {u"timeline"_qs, u"title History"_qs};
        for (int i = 0; i < n; ++i)
            lines.append(u"%1 : Event %2"_qs.arg(1500 + i).arg(i));
        break;
    }
    return lines.join(u'\n');
}

// Text to picture, as the editor's drawing job does it: on a thread of the global pool (where
// Qt's raster engine fills on that one thread, not in parallel).
MermaidScene::Picture picture(const QString &text, double shownWidth)
{
    std::promise<MermaidScene::Picture> made;
    std::future<MermaidScene::Picture> result = made.get_future();
    QThreadPool::globalInstance()->start([&] {
        const MermaidStyle &style = MermaidStyle::print();
        const std::optional<MermaidScene> scene = Mermaid::scene(text, style);
        made.set_value(scene ? scene->shownImage(style, shownWidth, 2) : MermaidScene::Picture{});
    });
    return result.get();
}

void drawing(benchmark::State &state, Kind kind, double shownWidth)
{
    const int n = int(state.range(0));
    const QString text = diagram(kind, n);
    const QString quarter = diagram(kind, std::max(n / 4, 1));
    const double quarterTime =
        BenchSupport::medianNanoseconds(5, [&] { benchmark::DoNotOptimize(picture(quarter, shownWidth)); });
    const MermaidStyle &style = MermaidStyle::print();
    const std::optional<MermaidScene> scene = Mermaid::scene(text, style);
    const double svgTime =
        BenchSupport::medianNanoseconds(5, [&] { benchmark::DoNotOptimize(scene ? scene->svg(style) : QString()); });

    QElapsedTimer timer;
    timer.start();
    MermaidScene::Picture last;
    for (auto _ : state) {
        last = picture(text, shownWidth);
        benchmark::DoNotOptimize(last);
    }
    const double perPicture = double(timer.nsecsElapsed()) / double(std::max<qint64>(state.iterations(), 1));
    state.counters["sceneWidthPt"] = scene ? scene->size.width() : 0;
    state.counters["megapixels"] = double(last.bitmap.width()) * last.bitmap.height() / 1e6;
    state.counters["growthOverQuarter"] = perPicture / quarterTime;
    state.counters["ratioToSvg"] = perPicture / svgTime;
}

std::optional<QByteArray> png(const QString &text, double scale)
{
    const MermaidStyle &style = MermaidStyle::print();
    const std::optional<MermaidScene> scene = Mermaid::scene(text, style);
    return scene ? scene->png(style, scale) : std::nullopt;
}

// The scale at which the scene's picture holds as many pixels as the export allows (2 if none).
double scaleAtCap(const QString &text, bool atCap)
{
    const std::optional<MermaidScene> scene = Mermaid::scene(text, MermaidStyle::print());
    if (!atCap || !scene)
        return 2;
    return std::sqrt(MermaidScene::maxPicturePixels / (scene->size.width() * scene->size.height())) * 0.999;
}

// The picture as it was painted before: on the calling thread.
QImage paintedOnCallingThread(const QString &text, double scale)
{
    const MermaidStyle &style = MermaidStyle::print();
    const std::optional<MermaidScene> scene = Mermaid::scene(text, style);
    if (!scene)
        return {};
    QImage bitmap(int(std::ceil(scene->size.width() * scale)), int(std::ceil(scene->size.height() * scale)),
                  QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    painter.scale(scale, scale);
    scene->draw(painter, style);
    return bitmap;
}

void pngExport(benchmark::State &state, bool atCap)
{
    const int n = int(state.range(0));
    const QString text = diagram(hub, n);
    const QString quarter = diagram(hub, std::max(n / 4, 1));
    const double scale = scaleAtCap(text, atCap);
    const double quarterScale = scaleAtCap(quarter, atCap);
    const double quarterTime = BenchSupport::medianNanoseconds(3, [&] { benchmark::DoNotOptimize(png(quarter, quarterScale)); });
    const double svgTime = BenchSupport::medianNanoseconds(3, [&] {
        const std::optional<MermaidScene> scene = Mermaid::scene(text, MermaidStyle::print());
        benchmark::DoNotOptimize(scene ? scene->svg(MermaidStyle::print()) : QString());
    });
    // Once: the old road takes seconds at these sizes.
    const double oldPaint = BenchSupport::milliseconds([&] { benchmark::DoNotOptimize(paintedOnCallingThread(text, scale)); });

    QElapsedTimer timer;
    timer.start();
    std::optional<QByteArray> last;
    for (auto _ : state) {
        last = png(text, scale);
        benchmark::DoNotOptimize(last);
    }
    const double perPng = double(timer.nsecsElapsed()) / double(std::max<qint64>(state.iterations(), 1));
    const std::optional<MermaidScene> scene = Mermaid::scene(text, MermaidStyle::print());
    state.counters["megapixels"] = scene ? std::ceil(scene->size.width() * scale) * std::ceil(scene->size.height() * scale) / 1e6 : 0;
    state.counters["made"] = last ? 1 : 0;
    state.counters["growthOverQuarter"] = perPng / quarterTime;
    state.counters["ratioToSvg"] = perPng / svgTime;
    state.counters["oldPaintMs"] = oldPaint;
    state.counters["ratioToOldPaint"] = perPng / (oldPaint * 1e6);
}

} // namespace

BENCHMARK_CAPTURE(pngExport, hubFlowchart, false)->Arg(125)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(pngExport, hubFlowchartAtCap, true)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(drawing, hubFlowchartBlock, hub, 700)->Arg(125)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(drawing, hubFlowchartRead, hub, 0)->Arg(125)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(drawing, stateDiagramBlock, state, 700)->Arg(125)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(drawing, stateDiagramRead, state, 0)->Arg(125)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(drawing, timelineBlock, timeline, 700)->Arg(125)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(drawing, timelineRead, timeline, 0)->Arg(125)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

#include "BenchMain.inc"
