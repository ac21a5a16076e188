// The layered layout of generated flowcharts of 50, 200 and 800 nodes. Each size reports its
// growth over the layout of a quarter as many nodes measured in the same run, and the exponent
// that growth means (log base 4): the target is no worse than quadratic, an exponent of at most 2.
// The flowchart reading of the same text is the baseline for scale.
//
// The text measurer is a fixed one, so the numbers are about the layout and not about fonts.
#include "BenchSupport.h"
#include "MermaidReading/Mermaid.h"
#include "MermaidReading/MermaidFlowchart.h"
#include "MermaidReading/MermaidFont.h"
#include "MermaidReading/MermaidLayout.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

class FixedMeasurer final : public MermaidMeasurer
{
public:
    MermaidFontMetrics metrics(const MermaidFont &font) const override
    {
        return {0.8 * font.pointSize, -0.2 * font.pointSize, 0};
    }
    double width(QStringView line, const MermaidFont &font) const override
    {
        return double(line.size()) * (font.semibold ? 0.65 : 0.6) * font.pointSize;
    }
};

// A random tree (every node linked from one of the twelve before it) with half as many extra
// edges again between nodes up to twelve apart, which make cycles, parallel edges and
// rank-spanning edges, as hand-written flowcharts have; every tenth node is a diamond and every
// twentieth edge carries a label. The same text every run.
QString generatedFlowchart(int nodes)
{
    std::mt19937 random(4242);
    QStringList lines{u"flowchart TD"_qs};
    for (int i = 1; i < nodes; ++i) {
        std::uniform_int_distribution<int> earlier(std::max(i - 12, 0), i - 1);
        const QString target = i % 10 == 0 ? u"N%1{Choice %1}"_qs.arg(i) : u"N%1[Node %1]"_qs.arg(i);
        lines.append(u"N%1 --> "_qs.arg(earlier(random)) + target);
    }
    std::uniform_int_distribution<int> any(0, nodes - 1);
    std::uniform_int_distribution<int> offset(-12, 12);
    for (int i = 0; i < nodes / 2; ++i) {
        const int from = any(random);
        const int to = std::clamp(from + offset(random), 0, nodes - 1);
        const QString link = i % 20 == 0 ? u" -->|label %1| "_qs.arg(i) : u" -.-> "_qs;
        lines.append(u"N%1"_qs.arg(from) + link + u"N%1"_qs.arg(to));
    }
    return lines.join(u'\n');
}

MermaidGraph graphOf(const QString &text)
{
    return *MermaidFlowchart::parse(Mermaid::recognise(text)->lines);
}

void layout(benchmark::State &state)
{
    FixedMeasurer measurer;
    const MermaidMeasurer::Scope scope(measurer);
    const int nodes = int(state.range(0));
    const QString text = generatedFlowchart(nodes);
    const MermaidGraph graph = graphOf(text);
    const MermaidGraph quarter = graphOf(generatedFlowchart(std::max(nodes / 4, 2)));
    const MermaidStyle &style = MermaidStyle::print();

    const double quarterTime =
        BenchSupport::medianNanoseconds(9, [&] { benchmark::DoNotOptimize(MermaidLayout::scene(quarter, style)); });
    const double parseTime = BenchSupport::medianNanoseconds(9, [&] { benchmark::DoNotOptimize(graphOf(text)); });

    QElapsedTimer timer;
    timer.start();
    for (auto _ : state)
        benchmark::DoNotOptimize(MermaidLayout::scene(graph, style));
    const double perLayout = double(timer.nsecsElapsed()) / double(std::max<qint64>(state.iterations(), 1));

    // Every inner point of a line is a dummy (or the midpoint a pair of parallel edges adds).
    double inner = 0;
    if (const auto scene = MermaidLayout::scene(graph, style)) {
        for (const MermaidScene::Line &line : scene->lines)
            inner += double(std::max<qsizetype>(line.points.size() - 2, 0));
    }
    const double growth = perLayout / quarterTime;
    state.counters["nodes"] = double(graph.nodes.size());
    state.counters["edges"] = double(graph.edges.size());
    state.counters["innerPoints"] = inner;
    state.counters["growthOverQuarter"] = growth;
    state.counters["exponent"] = std::log(growth) / std::log(4.0);
    state.counters["ratioToParse"] = perLayout / parseTime;
    state.counters["usPerItem"] = perLayout / 1000 / (double(graph.nodes.size()) + inner);
}

} // namespace

BENCHMARK(layout)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond);

#include "BenchMain.inc"
