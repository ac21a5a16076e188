// The heading outline of a large document: documents of 1,500, 3,000, 6,000 and 12,000 headings
// (each with a paragraph under it), the outline built from the text and shown over a window.
//   Outline/<headings>  open_ms: process CPU from the text to the painted panel; filter_ms: a
//                       letter typed into its field (the headings filtered) and the panel painted
//   Growth              open_per_doubling, filter_per_doubling: the largest ratio of a figure
//                       between one size and the next size up (each twice the one before)
// Targets: both per_doubling <= 2.5.

#include "BenchSupport.h"

#include "Tolm/Reading/TolmOutlinePanel.h"

#include "VarneCore/Markdown/MarkdownOutline.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

QString document(int headings)
{
    QString text;
    for (int i = 0; i < headings; ++i) {
        text += QString(1 + i % 3, u'#') + QStringLiteral(" Section %1 on the matter of part %2\n\n").arg(i).arg(i % 97);
        text += QStringLiteral("Some words of the section, and a few more to make a paragraph of it.\n\n");
    }
    return text;
}

struct Figures {
    double open = 0;
    double filter = 0;
};
std::map<int, Figures> &figures()
{
    static std::map<int, Figures> all;
    return all;
}

void Outline(benchmark::State &state)
{
    const int headings = int(state.range(0));
    const QString text = document(headings);
    // The fonts and styles a first panel loads are not the outline's cost.
    static const bool warm = [] {
        TolmOutlinePanel panel(MarkdownOutline::items(document(10)), TolmTheme(), nullptr, nullptr);
        panel.show();
        QTest::keyClick(panel.field(), Qt::Key_S);
        panel.repaint();
        return true;
    }();
    Q_UNUSED(warm);
    Figures best{1e9, 1e9};
    for (auto _ : state) {
        QWidget window;
        window.resize(900, 700);
        auto *layout = new QVBoxLayout(&window);
        window.show();
        QCoreApplication::processEvents();
        // Each opening parses the text afresh, as a window's first outline does.
        VarneMarkdown::clearCacheForTesting();
        double start = cpuSeconds();
        auto *panel = new TolmOutlinePanel(MarkdownOutline::items(text), TolmTheme(), nullptr, nullptr, &window);
        layout->addWidget(panel);
        panel->show();
        QCoreApplication::sendPostedEvents();
        window.repaint();
        best.open = std::min(best.open, cpuSeconds() - start);
        start = cpuSeconds();
        QTest::keyClick(panel->field(), Qt::Key_S);
        QCoreApplication::sendPostedEvents();
        window.repaint();
        best.filter = std::min(best.filter, cpuSeconds() - start);
    }
    figures()[headings] = {best.open * 1e3, best.filter * 1e3};
    state.counters["open_ms"] = best.open * 1e3;
    state.counters["filter_ms"] = best.filter * 1e3;
}
BENCHMARK(Outline)->Arg(1500)->Arg(3000)->Arg(6000)->Arg(12000)->Iterations(3)->Unit(benchmark::kMillisecond);

void Growth(benchmark::State &state)
{
    for (auto _ : state) {
    }
    double open = 0, filter = 0;
    for (auto it = figures().begin(); std::next(it) != figures().end(); ++it) {
        open = std::max(open, std::next(it)->second.open / it->second.open);
        filter = std::max(filter, std::next(it)->second.filter / it->second.filter);
    }
    state.counters["open_per_doubling"] = open;
    state.counters["filter_per_doubling"] = filter;
}
BENCHMARK(Growth)->Iterations(1);

} // namespace

#include "BenchMain.inc"
