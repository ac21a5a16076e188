// The PDF road (Export as PDF and Print, through TolmExport::pdf as the window's command makes it)
// against what the document holds.
//
// Doubling/<shape>: time at n, 2n, 4n and 8n (best of the runs each); "doubling" is the worst
// ratio of one doubling (target <= 2.5). Shapes: runs and formulas in one paragraph, one long
// word, a front matter with one long key, an <svg> of many <g>, one tall paragraph, a long table
// and many small diagrams.
//
// RealDocuments: cuts of the Markdown files under /usr/share/doc at 1, 2 and 4 MB; "ms_per_mb_N"
// for each and "per_mb_growth" = cost per MB at 4 MB over that at 1 MB (target <= 1), the best of
// two runs; "html_per_mb_growth" is the HTML export's over the same cuts, as a baseline.
//
// DiagramMemory: the many-diagrams input (128 KB) through the PDF road and the HTML road, each
// after the peak is reset: "pdf_peak_mb", "html_peak_mb" (above the resident memory before the
// road) and "ratio" (target <= 2).
//
// RepeatedPicture: one 2000 x 2000 PNG named 100, 200 and 400 times, through the PDF road and
// the HTML export; "pdf_ratio_4x" and "html_ratio_4x" = the time at 400 over that at 100 (target
// <= 4.5: linear in the references, as the picture is decoded once per export; decoded for each
// reference, the HTML export took eleven times as long for twice the references).
//
// PDF_ROAD_SAMPLES=FOLDER writes the PDFs of a few real documents there (to compare page images
// of two builds with pdftoppm) and exits.

#include "Tolm/App/TolmExport.h"

#include "VarneCore/Markdown/VarneMarkdown.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <malloc.h>

namespace {

using namespace Qt::StringLiterals;

QString repeatedTo(const QString &unit, qsizetype size)
{
    return unit.repeated(std::max<qsizetype>(size / unit.size(), 1));
}

void pdfRoad(const QString &text)
{
    QByteArray bytes = TolmExport::pdf(text, u"bench"_s, std::nullopt);
    benchmark::DoNotOptimize(bytes);
}

void htmlRoad(const QString &text)
{
    QString page = TolmExport::html(text, u"bench"_s, TolmTheme(), std::nullopt);
    benchmark::DoNotOptimize(page);
}

double seconds(const std::function<void()> &work)
{
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Doubling(benchmark::State &state, std::function<QString(qsizetype)> make)
{
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    const qsizetype size = state.range(0);
    QList<QString> inputs;
    for (int step = 0; step < 4; ++step)
        inputs.append(make(size << step));
    double best[4] = {1e9, 1e9, 1e9, 1e9};
    for (auto _ : state) {
        for (int step = 0; step < 4; ++step) {
            VarneMarkdown::clearCacheForTesting();
            best[step] = std::min(best[step], seconds([&] { pdfRoad(inputs[step]); }));
        }
    }
    double worst = 0;
    for (int step = 0; step < 4; ++step) {
        state.counters["ms_" + std::to_string(size << step)] = best[step] * 1e3;
        if (step > 0)
            worst = std::max(worst, best[step] / best[step - 1]);
    }
    state.counters["doubling"] = worst;
}

QString smallDiagrams(qsizetype size)
{
    return repeatedTo(u"Text.\n\n```mermaid\ngraph TD\nA-->B\n```\n\n"_s, size);
}

QString tallTable(qsizetype size)
{
    return u"| Key | Value | Note |\n|---|---|---|\n"_s + repeatedTo(u"| row | 12345 | a short note |\n"_s, size);
}

#define DOUBLING(name, size, make)                                                                                     \
    BENCHMARK_CAPTURE(Doubling, name, std::function<QString(qsizetype)>(make))                                         \
        ->Arg(size)->Unit(benchmark::kMillisecond)->Iterations(2)

DOUBLING(runsInOneParagraph, 6 << 10, [](qsizetype n) { return repeatedTo(u"*a* b "_s, n); });
DOUBLING(formulasInOneParagraph, 6 << 10, [](qsizetype n) { return repeatedTo(u"$x^2$ "_s, n); });
DOUBLING(oneLongWord, 25 << 10, [](qsizetype n) { return QString(n, u'k'); });
// Past 64 KB a front matter is no longer taken for one: its key is a heading's one long word.
DOUBLING(frontMatterKey, 128 << 10, [](qsizetype n) { return u"---\n"_s + QString(n, u'k') + u": v\n---\n\nText.\n"_s; });
DOUBLING(svgOfManyGroups, 16 << 10,
         [](qsizetype n) { return u"<svg>\n"_s + repeatedTo(u"<g>"_s, n) + u"\n</svg>\n"_s; });
DOUBLING(tallParagraph, 32 << 10, [](qsizetype n) { return BenchSupport::proseParagraph(n, 7); });
DOUBLING(longTable, 32 << 10, tallTable);
DOUBLING(smallDiagrams, 16 << 10, smallDiagrams);

void RealDocuments(benchmark::State &state)
{
    const qsizetype megabyte = 1 << 20;
    QList<QString> texts;
    for (int mb : {1, 2, 4})
        texts.append(BenchSupport::debianMarkdown(mb * megabyte));
    if (texts.last().toUtf8().size() < 3 * megabyte) {
        state.SkipWithError("fewer than 3 MB of Markdown under /usr/share/doc");
        return;
    }
    // A first run warms the fonts and the math up, so the 1 MB cut is not charged for them.
    pdfRoad(texts[0].left(20000));
    double perMB[3] = {1e9, 1e9, 1e9}, htmlPerMB[3] = {1e9, 1e9, 1e9};
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            const double mb = double(texts[i].toUtf8().size()) / megabyte;
            VarneMarkdown::clearCacheForTesting();
            perMB[i] = std::min(perMB[i], seconds([&] { pdfRoad(texts[i]); }) / mb);
            VarneMarkdown::clearCacheForTesting();
            htmlPerMB[i] = std::min(htmlPerMB[i], seconds([&] { htmlRoad(texts[i]); }) / mb);
        }
    }
    const char *names[] = {"ms_per_mb_1", "ms_per_mb_2", "ms_per_mb_4"};
    for (int i = 0; i < 3; ++i)
        state.counters[names[i]] = perMB[i] * 1e3;
    state.counters["per_mb_growth"] = perMB[2] / perMB[0];
    // The HTML road over the same cuts, as a baseline: the parse both share.
    state.counters["html_per_mb_growth"] = htmlPerMB[2] / htmlPerMB[0];
}
BENCHMARK(RealDocuments)->Unit(benchmark::kMillisecond)->Iterations(2);

double residentMegabytes(const QByteArray &field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

// The peak resident memory one road adds, the peak being reset first.
double peakOf(const std::function<void()> &road)
{
    malloc_trim(0);
    QFile reset(u"/proc/self/clear_refs"_s);
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
    reset.close();
    const double before = residentMegabytes("VmRSS:");
    road();
    return residentMegabytes("VmHWM:") - before;
}

void DiagramMemory(benchmark::State &state)
{
    // 2,836 diagrams in 128 KB.
    const QString text = smallDiagrams(128 << 10);
    double pdf = 0, html = 0;
    qsizetype bytes = 0;
    for (auto _ : state) {
        html = peakOf([&] { htmlRoad(text); });
        pdf = peakOf([&] { bytes = TolmExport::pdf(text, u"bench"_s, std::nullopt).size(); });
    }
    state.counters["pdf_file_mb"] = double(bytes) / (1 << 20);
    state.counters["html_peak_mb"] = html;
    state.counters["pdf_peak_mb"] = pdf;
    state.counters["ratio"] = pdf / std::max(html, 1.0);
}
BENCHMARK(DiagramMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void RepeatedPicture(benchmark::State &state)
{
    QTemporaryDir folder;
    QImage picture(2000, 2000, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int i = 0; i < 2000; i += 50)
        picture.setPixel(i, i, qRgb(20, 20, 20));
    picture.save(folder.filePath(u"same.png"_s));
    const QString document = folder.filePath(u"same.md"_s);
    const auto text = [](int references) { return u"![p](same.png)\n\n"_s.repeated(references); };
    double pdf[3] = {1e9, 1e9, 1e9};
    double html[3] = {1e9, 1e9, 1e9};
    for (auto _ : state) {
        for (int step = 0; step < 3; ++step) {
            const QString markdown = text(100 << step);
            pdf[step] = std::min(pdf[step], seconds([&] {
                QByteArray bytes = TolmExport::pdf(markdown, u"bench"_s, document);
                benchmark::DoNotOptimize(bytes);
            }));
            html[step] = std::min(html[step], seconds([&] {
                QString page = TolmExport::html(markdown, u"bench"_s, TolmTheme(), document);
                benchmark::DoNotOptimize(page);
            }));
        }
    }
    for (int step = 0; step < 3; ++step) {
        state.counters["pdf_ms_" + std::to_string(100 << step)] = pdf[step] * 1e3;
        state.counters["html_ms_" + std::to_string(100 << step)] = html[step] * 1e3;
    }
    state.counters["pdf_ratio_4x"] = pdf[2] / pdf[0];
    state.counters["html_ratio_4x"] = html[2] / html[0];
}
BENCHMARK(RepeatedPicture)->Unit(benchmark::kMillisecond)->Iterations(1);

// A few real documents as PDFs, for a person to compare two builds' pages.
bool writeSamples()
{
    const QString folder = qEnvironmentVariable("PDF_ROAD_SAMPLES");
    if (folder.isEmpty())
        return false;
    QDir().mkpath(folder);
    QStringList chosen;
    QDirIterator it(u"/usr/share/doc"_s, {u"*.md"_s}, QDir::Files, QDirIterator::Subdirectories);
    QStringList all;
    while (it.hasNext())
        all.append(it.next());
    all.sort();
    for (qsizetype i = 0; i < all.size() && chosen.size() < 6; i += std::max<qsizetype>(all.size() / 6, 1)) {
        if (QFileInfo(all[i]).size() > 2000 && QFileInfo(all[i]).size() < 60000)
            chosen.append(all[i]);
        else
            ++i;
    }
    chosen.append(u"@sample"_s);
    for (const QString &path : chosen) {
        QString text;
        QString name;
        if (path == u"@sample") {
            name = u"sample"_s;
            text = u"# Sample\n\nSome *emphasis*, **strong**, `code`, [a link](https://example.com) and $x^2$ here.\n\n"
                   "- a bullet item that is long enough to wrap onto a second line in the column of an A4 page, "
                   "and then some more words\n  1. nested\n\n> quoted text\n\n```mermaid\ngraph TD\nA-->B\n```\n\n"
                   "| a | b |\n|---|---|\n| 1 | 2 |\n\n$$\n\\int_0^1 x\\,dx\n$$\n"_s
                   + BenchSupport::realShapedMarkdown(20000, 3);
        } else {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            text = QString::fromUtf8(file.readAll());
            name = path.mid(15).replace(u'/', u'_');
        }
        QFile out(folder + u'/' + name + u".pdf"_s);
        if (out.open(QIODevice::WriteOnly))
            out.write(TolmExport::pdf(text, name, std::nullopt));
        std::printf("%s\n", qPrintable(out.fileName()));
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    QApplication app(argc, argv);
    if (writeSamples())
        return 0;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
