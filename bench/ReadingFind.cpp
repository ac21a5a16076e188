// Find in Read mode over a document of one long paragraph of prose (100, 200, 400 and 800 KB),
// in a shown reading view: the query typed (a letter found thousands of times), Return to the
// next match, and the page painted.
//   Find/<KB>    find_ms: process CPU from the query to the painted page; matches; boxes: the match
//                boxes that paint drew (what the screen shows, whatever the matches)
//   Growth       find_per_doubling: the largest ratio of find_ms between one size and the next
//                size up (each twice the one before)
// Targets: find_per_doubling <= 2.5; boxes no more at 800 KB than at 100 KB.

#include "BenchSupport.h"

#include "Tolm/Reading/TolmReadingView.h"
#include "Tolm/Reading/TolmReadingPage.h"

#include "MarkdownReading/ReadingText.h"
#include "VarneEditorKit/Find/FindReplaceSession.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <map>

namespace {

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

QString paragraph(qsizetype bytes)
{
    return BenchSupport::proseParagraph(bytes, 3, [](const QString &word, int, int draw) -> QString {
        if (draw < 25)
            return QStringLiteral("**") + word + QStringLiteral("**");
        return word;
    }) + u'\n';
}

std::map<int, double> &findMs()
{
    static std::map<int, double> all;
    return all;
}

void Find(benchmark::State &state)
{
    const int kb = int(state.range(0));
    TolmReadingView::Inputs inputs;
    inputs.text = paragraph(qsizetype(kb) << 10);
    TolmReadingView view(inputs, nullptr);
    view.resize(900, 800);
    view.show();
    QCoreApplication::processEvents();
    FindReplaceSession session;
    view.bindFind(&session);
    session.show();
    double best = 1e9;
    for (auto _ : state) {
        session.setQuery(QString());
        QCoreApplication::processEvents();
        const double start = cpuSeconds();
        session.setQuery(QStringLiteral("e"));
        session.next();
        QCoreApplication::sendPostedEvents();
        view.viewport()->repaint();
        best = std::min(best, cpuSeconds() - start);
    }
    qsizetype boxes = 0;
    for (ReadingText *text : view.page()->findChildren<ReadingText *>()) {
        const QRect shown = view.viewport()->rect().translated(-text->mapTo(view.viewport(), QPoint(0, 0)));
        boxes += text->foundBoxes(shown.intersected(text->rect())).size();
    }
    findMs()[kb] = best * 1e3;
    state.counters["find_ms"] = best * 1e3;
    state.counters["matches"] = double(session.matches().size());
    state.counters["boxes"] = double(boxes);
}
BENCHMARK(Find)->Arg(100)->Arg(200)->Arg(400)->Arg(800)->Iterations(3)->Unit(benchmark::kMillisecond);

void Growth(benchmark::State &state)
{
    for (auto _ : state) {
    }
    double worst = 0;
    for (auto it = findMs().begin(); std::next(it) != findMs().end(); ++it)
        worst = std::max(worst, std::next(it)->second / it->second);
    state.counters["find_per_doubling"] = worst;
}
BENCHMARK(Growth)->Iterations(1);

} // namespace

#include "BenchMain.inc"
