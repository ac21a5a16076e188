// Typesetting formulas into pictures: a typical inline formula (budget 0.5 ms) and display
// formulas with a matrix or a fraction stack (budget 3 ms), layout and painting together. Each
// reports its share of the budget, and its ratio to painting the same LaTeX source as plain text
// with the same font size, measured in the same run.
#include "MathReading/MathTypesetter.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace {

struct Formula {
    const char *latex;
    bool display;
    double budgetMs;
};

const Formula formulas[] = {
    {"x^2 + y_i", false, 0.5},
    {"\\begin{pmatrix} a_{11} & a_{12} & a_{13} \\\\ a_{21} & a_{22} & a_{23} \\\\ a_{31} & a_{32} & a_{33} "
     "\\end{pmatrix} \\begin{bmatrix} x \\\\ y \\\\ z \\end{bmatrix}",
     true, 3},
    {"\\frac{1}{1 + \\frac{1}{1 + \\frac{1}{1 + \\frac{1}{x}}}} = \\sum_{k=0}^{\\infty} \\frac{(-1)^k}{\\sqrt{k+1}}",
     true, 3},
};

double plainTextNanoseconds(const QString &text, double size)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(size);
    std::vector<qint64> times;
    for (int i = 0; i < 51; ++i) {
        QElapsedTimer timer;
        timer.start();
        QImage image(int(text.size() * size * 2), int(size * 4), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setFont(font);
        painter.drawText(QPointF(0, size * 2), text);
        painter.end();
        times.push_back(timer.nsecsElapsed());
    }
    std::sort(times.begin(), times.end());
    return double(times[times.size() / 2]);
}

void typeset(benchmark::State &state)
{
    const Formula &formula = formulas[state.range(0)];
    const QString latex = QString::fromUtf8(formula.latex);
    MathTypesetter::Request request;
    request.fontSize = formula.display ? 17 * 1.15 : 17;
    request.display = formula.display;
    if (!MathTypesetter::typeset(latex, request)) {
        state.SkipWithError("the formula does not typeset");
        return;
    }
    const double plain = plainTextNanoseconds(latex, request.fontSize);
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state)
        benchmark::DoNotOptimize(MathTypesetter::typeset(latex, request));
    const double each = double(timer.nsecsElapsed()) / double(std::max<qint64>(state.iterations(), 1));
    state.counters["ms"] = each / 1e6;
    state.counters["shareOfBudget"] = each / 1e6 / formula.budgetMs;
    state.counters["ratioToPlainText"] = each / plain;
}

void layoutOnly(benchmark::State &state)
{
    const Formula &formula = formulas[state.range(0)];
    const QString latex = QString::fromUtf8(formula.latex);
    MathTypesetter::Request request;
    request.display = formula.display;
    for (auto _ : state)
        benchmark::DoNotOptimize(MathTypesetter::layout(latex, request));
}

} // namespace

BENCHMARK(typeset)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(layoutOnly)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

#include "BenchMain.inc"
