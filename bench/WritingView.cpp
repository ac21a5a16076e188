// The rich writing view at scale: a note of about 100,000 words holding 100 rich objects (tables,
// equations, diagrams) shown as pictures, in a shown MarkdownWritingView. Each keystroke is a real
// key event into its text view followed by a forced repaint of the viewport.
//   Keystroke      key_ms (median), key_p95_ms; target key_p95_ms <= 8
//   Projection     on_ms, off_ms: switching the object view on or off; target <= 150 each
//   Backspace      backspace_ms (median), backspace_p95_ms, backspace_first_ms: Backspace in the middle of a paragraph
//                  with emphasis, its hidden markers deleted with it when reached; target p95 <= 30
//   PasteParagraph paste_ms (median), paste_p95_ms, paste_first_ms: Ctrl+V of a 100-word paragraph; target p95 <= 30
//   CopyAll        copy_all_ms: Ctrl+C of the whole note (readable text, RTF, Markdown source)
//   PasteMegabytes paste_1mb_ms, paste_2mb_ms: Ctrl+V of about 1 MB and 2 MB of real-shaped Markdown
//                  (tables, formulas, fences), or of 256 KB lines with a picture or formula every 12
//                  words, into its middle, to the end of the work it leaves, in process CPU;
//                  growth = 2 MB / 1 MB, target <= 2.3 (linear), LongLines within 1.5 x RealShaped
// Other figures are wall-clock milliseconds.

#include "BenchSupport.h"

#include "VarneEditorKit/WritingView/MarkdownWritingView.h"
#include "VarneEditorKit/WritingView/WritingTextView.h"

#include "Platform/FontPoints.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// Process CPU in milliseconds, which other work on a loaded machine does not inflate.
double cpuMs()
{
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) * 1e-6;
}

QString noteWithObjects()
{
    QString text;
    const QString words = QStringLiteral("The quiet *river* ran past the old mill and the **miller** watched it go. ");
    int object = 0;
    // 1,000 paragraphs of about 100 words; an object after every tenth.
    for (int p = 0; p < 1000; ++p) {
        for (int s = 0; s < 7; ++s)
            text += words;
        text += QStringLiteral("\n\n");
        if (p % 10 == 9) {
            switch (object++ % 3) {
            case 0:
                text += QStringLiteral("| Name | Size |\n|---|---|\n| row %1 | %1 |\n\n").arg(p);
                break;
            case 1:
                text += QStringLiteral("$$x_{%1} = \\frac{a}{b}$$\n\n").arg(p);
                break;
            default:
                text += QStringLiteral("```mermaid\ngraph TD\n  A%1 --> B\n```\n\n").arg(p);
            }
        }
    }
    return text;
}

MarkdownWritingStyle benchStyle()
{
    MarkdownWritingStyle style;
    style.pageColor = Qt::white;
    style.textColor = Qt::black;
    style.secondaryColor = Qt::gray;
    style.tertiaryColor = Qt::lightGray;
    style.quaternaryColor = Qt::lightGray;
    style.accentColor = Qt::blue;
    style.bodyFont = FontPoints::make(QStringLiteral("DejaVu Serif"), 15);
    style.lineSpacing = 5;
    style.measure = 680;
    style.horizontalMargin = 40;
    style.topInset = 40;
    style.bottomInset = 80;
    style.typesetsBlocks = true;
    return style;
}

// `distinct`: every object gets a picture of its own, as drawn formulas and diagrams do.
std::unique_ptr<MarkdownWritingView> makeView(bool distinct = false)
{
    auto view = std::make_unique<MarkdownWritingView>(benchStyle());
    QImage picture(200, 60, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::gray);
    view->setRichObjectAttachment([picture, distinct](const MarkdownRichProjection::Object &) {
        if (!distinct)
            return std::optional(picture);
        QImage own(200, 60, QImage::Format_ARGB32_Premultiplied);
        own.fill(Qt::gray);
        return std::optional(own);
    });
    view->resize(900, 700);
    view->show();
    view->setText(noteWithObjects());
    view->setRichProjectionEnabled(true);
    QCoreApplication::processEvents();
    return view;
}

void Keystroke(benchmark::State &state)
{
    const std::unique_ptr<MarkdownWritingView> view = makeView();
    WritingTextView *text = view->textView();
    text->setSelectedRange({text->text().size() / 2, 0});
    text->viewport()->repaint();
    std::vector<double> times;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        QTest::keyClick(text, Qt::Key_A);
        text->viewport()->repaint();
        times.push_back(ms(start));
    }
    std::sort(times.begin(), times.end());
    state.counters["key_ms"] = times[times.size() / 2];
    state.counters["key_p95_ms"] = times[std::min(times.size() - 1, times.size() * 95 / 100)];
}
BENCHMARK(Keystroke)->Iterations(200)->Unit(benchmark::kMillisecond);

// Median and 95th percentile of each iteration's key event and repaint.
void timedKeys(benchmark::State &state, WritingTextView *text, Qt::Key key, Qt::KeyboardModifiers modifiers,
               const std::string &name)
{
    std::vector<double> times;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        QTest::keyClick(text, key, modifiers);
        text->viewport()->repaint();
        times.push_back(ms(start));
    }
    // The first one may parse what was never parsed before.
    state.counters[name + "_first_ms"] = times.front();
    std::sort(times.begin(), times.end());
    state.counters[name + "_ms"] = times[times.size() / 2];
    state.counters[name + "_p95_ms"] = times[std::min(times.size() - 1, times.size() * 95 / 100)];
}

void Backspace(benchmark::State &state)
{
    const std::unique_ptr<MarkdownWritingView> view = makeView();
    WritingTextView *text = view->textView();
    // After "**miller**" in a paragraph half way down: the deletions reach its hidden markers.
    const qsizetype at = text->text().indexOf(QStringLiteral("watched"), text->text().size() / 2) - 1;
    text->setSelectedRange({at, 0});
    text->viewport()->repaint();
    timedKeys(state, text, Qt::Key_Backspace, Qt::NoModifier, "backspace");
}
BENCHMARK(Backspace)->Iterations(200)->Unit(benchmark::kMillisecond);

void PasteParagraph(benchmark::State &state)
{
    const std::unique_ptr<MarkdownWritingView> view = makeView();
    WritingTextView *text = view->textView();
    QString paragraph;
    for (int s = 0; s < 7; ++s)
        paragraph += QStringLiteral("A pasted *line* of words that goes on for a **while** and then stops. ");
    QGuiApplication::clipboard()->setText(paragraph + QStringLiteral("\n\n"));
    text->setSelectedRange({text->text().indexOf(QStringLiteral("\n\n"), text->text().size() / 2) + 2, 0});
    text->viewport()->repaint();
    timedKeys(state, text, Qt::Key_V, Qt::ControlModifier, "paste");
}
BENCHMARK(PasteParagraph)->Iterations(100)->Unit(benchmark::kMillisecond);

void CopyAll(benchmark::State &state)
{
    const std::unique_ptr<MarkdownWritingView> view = makeView();
    WritingTextView *text = view->textView();
    text->setSelectedRange({0, text->text().size()});
    double total = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
        total += ms(start);
    }
    state.counters["copy_all_ms"] = total / double(std::max<qint64>(state.iterations(), 1));
}
BENCHMARK(CopyAll)->Iterations(5)->Unit(benchmark::kMillisecond);

// Ctrl+V of `bytes` of Markdown into the middle of the note, until the posted work after it is done.
// Lines of about 256 KB of prose, each with a picture and a formula every few words.
QString longLinesWithObjects(qsizetype bytes)
{
    QString text;
    text.reserve(bytes + 1024);
    for (int line = 0; text.size() < bytes; ++line) {
        text += BenchSupport::proseParagraph(256 << 10, quint32(line + 1), [](const QString &word, int number, int) {
            if (number % 24 == 5)
                return word + QStringLiteral(" ![figure](figure%1.png)").arg(number);
            if (number % 24 == 17)
                return word + QStringLiteral(" $x_{%1}$").arg(number);
            return word;
        });
        text += QStringLiteral("\n\n");
    }
    return text;
}

double pasteOf(qsizetype bytes, bool longLines)
{
    const std::unique_ptr<MarkdownWritingView> view = makeView(true);
    WritingTextView *text = view->textView();
    QGuiApplication::clipboard()->setText(longLines ? longLinesWithObjects(bytes)
                                                    : BenchSupport::realShapedMarkdown(bytes, 3));
    text->setSelectedRange({text->text().indexOf(QStringLiteral("\n\n"), text->text().size() / 2) + 2, 0});
    text->viewport()->repaint();
    const double start = cpuMs();
    QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
    text->viewport()->repaint();
    QCoreApplication::processEvents();
    return cpuMs() - start;
}

void PasteMegabytes(benchmark::State &state, bool longLines)
{
    double one = 0;
    double two = 0;
    for (auto _ : state) {
        one = pasteOf(1 << 20, longLines);
        two = pasteOf(2 << 20, longLines);
    }
    state.counters["paste_1mb_ms"] = one;
    state.counters["paste_2mb_ms"] = two;
    state.counters["growth"] = two / std::max(one, 1e-3);
}
BENCHMARK_CAPTURE(PasteMegabytes, RealShaped, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PasteMegabytes, LongLines, true)->Iterations(1)->Unit(benchmark::kMillisecond);

void Projection(benchmark::State &state)
{
    const std::unique_ptr<MarkdownWritingView> view = makeView();
    double on = 0;
    double off = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        view->setRichProjectionEnabled(false);
        view->textView()->viewport()->repaint();
        off += ms(start);
        start = Clock::now();
        view->setRichProjectionEnabled(true);
        view->textView()->viewport()->repaint();
        on += ms(start);
    }
    const double n = double(std::max<qint64>(state.iterations(), 1));
    state.counters["on_ms"] = on / n;
    state.counters["off_ms"] = off / n;
}
BENCHMARK(Projection)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

#include "BenchMain.inc"
