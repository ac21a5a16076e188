// Hostile shapes that once took time quadratic in their size (or blew their output up), timed at
// a size and at four times that size in one run. Target: the "growth" counter (time at 4x over
// time at 1x, best of the runs) stays at most 5 for every shape. For the dialect parse, raw
// cmark-gfm parsing of the same text is timed alongside ("cmark_growth"), since that part is
// not ours and grows a little faster than linearly at these sizes.
//
// Doubling/<shape>: the pages of whole documents (the note page, the preview, the export) and a
// diagram's picture at n, 2n, 4n and 8n; "doubling" is the worst ratio of one doubling (target
// <= 2.5).
//
// The window road (Window/<shape>): a file of one long line opened in a whole document window,
// timed (wall clock) to its first painted page (open_ms) and for a letter typed into the line
// and painted (first_key_ms for the first letter, key_ms the best of three more), at a size and
// at twice it; "open_growth" and "key_growth" are the
// ratios per doubling (target <= 2.5). Window/star1MB gives the figures for a 1 MB line of "*"
// (targets: open_ms <= 2000, key_ms <= 100), WindowLine1MB the same for the other shapes; with HOSTILE_INPUT_LARGE=1, Window/oneLine50MB
// opens 50 MB of one line of words (targets: open_ms <= 5000, rss_mb and peak_mb <= 1024),
// checks the text is the file's and gives the share of the line's pieces laid out for the first
// page (laid_out_share, a few thousandths when only what shows is laid out) (HOSTILE_INPUT_MB=n
// opens n MB instead).

#include "VarneCore/Editing/BlockFormatCommand.h"
#include "VarneCore/Markdown/MarkdownHTMLRenderer.h"
#include "VarneCore/Markdown/MarkdownParser.h"
#include "VarneCore/Markdown/MarkdownTable.h"
#include "VarneCore/Markdown/RawHTMLFilter.h"
#include "VarneCore/Markdown/VarneMarkdown.h"
#include "VarneEditorKit/RichText/MarkdownRichText.h"
#include "VarneEditorKit/RichText/RTFReader.h"
#include "MathReading/MathTypesetter.h"
#include "tolm-preview/TolmPreviewProvider.h"
#include "MarkdownReading/NoteHTMLDocument.h"
#include "MermaidReading/Mermaid.h"
#include "MermaidReading/MermaidStyle.h"
#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Styling/MarkdownHighlighter.h"
#include "VarneEditorKit/Styling/BlockTypography.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "Platform/FontPoints.h"

#include "Tolm/App/TolmDocumentWindow.h"
#include "Tolm/App/TolmExport.h"
#include "Tolm/Editor/TolmEditor.h"
#include "Tolm/Editor/TolmEditorServices.h"
#include "Tolm/Editor/TolmEditorCoordinator.h"
#include "Tolm/Editor/TolmTextView.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/Window/TolmContentView.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTest>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <malloc.h>
#include <functional>

namespace {

using namespace Qt::StringLiterals;

struct Shape {
    // The input of about `size` characters.
    std::function<QString(qsizetype size)> make;
    std::function<void(const QString &input)> run;
    // Timed alongside on the same input when present.
    std::function<void(const QString &input)> baseline = {};
};

QString repeatedTo(const QString &unit, qsizetype size)
{
    return unit.repeated(std::max<qsizetype>(size / unit.size(), 1));
}

void dialectParse(const QString &text)
{
    VarneMarkdown::clearCacheForTesting();
    MarkdownNode tree = VarneMarkdown::parse(text);
    benchmark::DoNotOptimize(tree);
}

void rawCmarkParse(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser *parser = cmark_parser_new(CMARK_OPT_SOURCEPOS | CMARK_OPT_FOOTNOTES);
    for (const char *name : {"table", "strikethrough", "tasklist", "autolink"})
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    cmark_parser_feed(parser, bytes.constData(), size_t(bytes.size()));
    cmark_node *root = cmark_parser_finish(parser);
    cmark_parser_free(parser);
    benchmark::DoNotOptimize(root);
    cmark_node_free(root);
}

void gfmParse(const QString &text)
{
    MarkdownNode tree = MarkdownParser::parse(text, MarkdownParser::gfmExtensions(), true);
    benchmark::DoNotOptimize(tree);
}

// A column with one long cell over many short rows: padded, every row would take its width.
QString tallTable(qsizetype size)
{
    QString text = u"| h |\n| --- |\n"_s;
    const qsizetype rows = size / 12;
    for (qsizetype row = 0; row < rows; ++row)
        text += row == rows / 2 ? u"| "_s + QString(size / 2, u'y') + u" |\n"_s : u"| x |\n"_s;
    return text;
}

void renderTable(const QString &text)
{
    const std::optional<MarkdownTable> table = MarkdownTable::parse(text.split(u'\n', Qt::SkipEmptyParts));
    QStringList lines = table->rendered();
    benchmark::DoNotOptimize(lines);
}

void Growth(benchmark::State &state, Shape shape)
{
    using Clock = std::chrono::steady_clock;
    // Memory a run frees stays with the process, so the large input does not pay the page
    // faults of growing the heap again on every run, which says nothing of the code timed.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    const qsizetype size = state.range(0);
    const QString small = shape.make(size);
    const QString large = shape.make(4 * size);
    double best[4] = {1e9, 1e9, 1e9, 1e9}; // ours small, large; baseline small, large
    const auto time = [&](double &slot, const std::function<void(const QString &)> &run, const QString &input) {
        const auto t0 = Clock::now();
        run(input);
        slot = std::min(slot, std::chrono::duration<double>(Clock::now() - t0).count());
    };
    for (auto _ : state) {
        time(best[0], shape.run, small);
        time(best[1], shape.run, large);
        if (shape.baseline) {
            time(best[2], shape.baseline, small);
            time(best[3], shape.baseline, large);
        }
    }
    state.counters["small_ms"] = best[0] * 1e3;
    state.counters["large_ms"] = best[1] * 1e3;
    state.counters["growth"] = best[1] / best[0];
    if (shape.baseline)
        state.counters["cmark_growth"] = best[3] / best[2];
}

constexpr qsizetype base = 64 << 10;

// Turning a setext heading above many thematic breaks into body text.
BENCHMARK_CAPTURE(Growth, setextOverBreaks,
                  Shape{[](qsizetype size) { return u"x\n"_s + repeatedTo(u"---\n"_s, size); },
                        [](const QString &text) {
                            auto result = BlockFormatCommand::apply(BlockFormat::paragraph, text, {0, 0});
                            benchmark::DoNotOptimize(result);
                        }})
    ->Arg(base / 4)->Unit(benchmark::kMillisecond)->Iterations(10);

// The dialect's inline pass: wiki-link openers without a close, brackets, highlight openers
// across emphasis.
BENCHMARK_CAPTURE(Growth, wikiOpeners,
                  Shape{[](qsizetype size) { return repeatedTo(u"[[a"_s, size); }, dialectParse, rawCmarkParse})
    ->Arg(base)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(Growth, brackets,
                  Shape{[](qsizetype size) { return QString(size, u'[') + u'a'; }, dialectParse, rawCmarkParse})
    ->Arg(base)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(Growth, highlightOpeners,
                  Shape{[](qsizetype size) { return repeatedTo(u" ==a*b*"_s, size); }, dialectParse, rawCmarkParse})
    ->Arg(base)->Unit(benchmark::kMillisecond)->Iterations(10);

// The raw-HTML filter over tags that never close.
BENCHMARK_CAPTURE(Growth, unclosedTags,
                  Shape{[](qsizetype size) { return u"<p>"_s + repeatedTo(u"<a href=\""_s, size); },
                        [](const QString &html) {
                            QString filtered = RawHTMLFilter::filtered(html);
                            benchmark::DoNotOptimize(filtered);
                        }})
    ->Arg(base)->Unit(benchmark::kMillisecond)->Iterations(10);

// The raw-HTML filter over "<!" and "<!--" that never close.
BENCHMARK_CAPTURE(Growth, unclosedBogusComments,
                  Shape{[](qsizetype size) { return repeatedTo(u"<!<a b=\"<!-- "_s, size); },
                        [](const QString &html) {
                            QString filtered = RawHTMLFilter::filtered(html);
                            benchmark::DoNotOptimize(filtered);
                        }})
    ->Arg(base)->Unit(benchmark::kMillisecond)->Iterations(10);

// The HTML paste over text full of characters that would be Markdown, and code with backticks.
BENCHMARK_CAPTURE(Growth, pastedMarkdownCharacters,
                  Shape{[](qsizetype size) { return u"<p>"_s + repeatedTo(u"&lt;a &amp;b ==c $ # `d`<code>``e`</code> "_s, size); },
                        [](const QString &html) {
                            auto markdown = MarkdownRichText::markdownFromHTML(html);
                            benchmark::DoNotOptimize(markdown);
                        }})
    ->Arg(base)->Unit(benchmark::kMillisecond)->Iterations(10);

// An RTF field whose long instruction is followed by many results.
BENCHMARK_CAPTURE(Growth, rtfFieldResults,
                  Shape{[](qsizetype size) {
                            return u"{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"https://a.org/"_s + QString(size / 2, u'x')
                                + u"\"}"_s + repeatedTo(u"{\\fldrslt w}"_s, size / 2) + u"}}"_s;
                        },
                        [](const QString &rtf) {
                            auto document = RTFReader::read(rtf.toLatin1());
                            benchmark::DoNotOptimize(document);
                        }})
    ->Arg(base)->Unit(benchmark::kMillisecond)->Iterations(10);

// A matrix with many cells, within the reader's length bound.
BENCHMARK_CAPTURE(Growth, matrixCells,
                  Shape{[](qsizetype size) {
                            const qsizetype side = qsizetype(std::sqrt(double(size) / 2));
                            QString rows;
                            for (qsizetype r = 0; r < side; ++r)
                                rows += u"a&"_s.repeated(side - 1) + u"a\\\\"_s;
                            return u"\\begin{matrix}"_s + rows + u"\\end{matrix}"_s;
                        },
                        [](const QString &latex) {
                            MathTypesetter::Request request;
                            request.pixelRatio = 0.25; // large enough a picture for every size here
                            auto box = MathTypesetter::layout(latex, request);
                            benchmark::DoNotOptimize(box);
                        }})
    ->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(10);

// Writing a table with one long cell over many rows.
BENCHMARK_CAPTURE(Growth, tallTable, Shape{tallTable, renderTable})
    ->Arg(base)->Unit(benchmark::kMillisecond)->Iterations(10);

// cmark-gfm's quadratic shapes, parsed without the extension they would slow down.
BENCHMARK_CAPTURE(Growth, autolinkOpeners,
                  Shape{[](qsizetype size) { return repeatedTo(u"<http://a"_s, size); }, gfmParse})
    ->Arg(base)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(Growth, wwwRun, Shape{[](qsizetype size) { return repeatedTo(u"_www.a"_s, size); }, gfmParse})
    ->Arg(base)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(Growth, wideTable,
                  Shape{[](qsizetype size) {
                            return u"|"_s + repeatedTo(u"a|"_s, size / 2) + u"\n|"_s + repeatedTo(u"-|"_s, size / 2) + u'\n';
                        },
                        gfmParse})
    ->Arg(base)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(Growth, barRows,
                  Shape{[](qsizetype size) {
                            return QString(size / 2, u'|') + u'\n' + repeatedTo(u"|-"_s, size / 2) + u'\n';
                        },
                        gfmParse})
    ->Arg(base)->Unit(benchmark::kMillisecond)->Iterations(10);

// One long link reference definition used over and over: each use used to copy the address.
QString referenceBomb(qsizetype size)
{
    return u"[a]: /"_s + QString(size / 2, u'x') + u"\n\n"_s + repeatedTo(u"[a] "_s, size / 2) + u'\n';
}

// tolm-md's page: the parse and the filtered HTML.
BENCHMARK_CAPTURE(Growth, referenceBombHTML,
                  Shape{referenceBomb,
                        [](const QString &text) {
                            VarneMarkdown::clearCacheForTesting();
                            QString html = MarkdownHTMLRenderer({.filtersRawHTML = true, .highlightsCode = true}).render(VarneMarkdown::parse(text));
                            benchmark::DoNotOptimize(html);
                        }})
    ->Arg(base)->Unit(benchmark::kMillisecond)->Iterations(3);

// tolm-preview's page (math and diagrams included).
BENCHMARK_CAPTURE(Growth, referenceBombPreview,
                  Shape{referenceBomb,
                        [](const QString &text) {
                            VarneMarkdown::clearCacheForTesting();
                            QString html = TolmPreviewProvider::html(text, u"bomb"_s);
                            benchmark::DoNotOptimize(html);
                        }})
    ->Arg(base)->Unit(benchmark::kMillisecond)->Iterations(3);

// tolm-render's and the window's styling pass.
BENCHMARK_CAPTURE(Growth, referenceBombStyling,
                  Shape{referenceBomb,
                        [](const QString &text) {
                            VarneMarkdown::clearCacheForTesting();
                            AttributeStore store(text.size(), {});
                            MarkdownHighlighter::Options options;
                            options.renderMarkdown = true;
                            options.linkAttributesAreSafe = true;
                            store.beginEditing();
                            MarkdownHighlighter::apply(VarneMarkdown::parse(text), store, text, options);
                            store.endEditing();
                            benchmark::DoNotOptimize(store);
                        }})
    ->Arg(base)->Unit(benchmark::kMillisecond)->Iterations(3);

// tolm-render's road: the styling passes and the whole layout of the styled text.
BENCHMARK_CAPTURE(Growth, referenceBombRender,
                  Shape{referenceBomb,
                        [](const QString &text) {
                            VarneMarkdown::clearCacheForTesting();
                            const QFont body = FontPoints::make(u"DejaVu Sans"_s, 15);
                            QTextDocument document;
                            document.setDefaultFont(body);
                            document.setPlainText(text);
                            AttributeStore store(text.size(), {{AttributeKey::font, body}});
                            auto *layout = new EditorLayoutManager(&document, &store);
                            layout->setHidesMarkers(true);
                            document.setDocumentLayout(layout);
                            MarkdownHighlighter::Options options;
                            options.renderMarkdown = true;
                            options.linkAttributesAreSafe = true;
                            options.bodyFont = body;
                            store.beginEditing();
                            MarkdownHighlighter::apply(VarneMarkdown::parse(text), store, text, options);
                            BlockTypography::apply(store, text, {0, text.size()}, body, Qt::gray, Qt::blue, Qt::gray,
                                                   Qt::black, false, BlockTypography::Profile::markdownEditor);
                            store.endEditing();
                            layout->invalidateAll();
                            layout->ensureLayout();
                            benchmark::DoNotOptimize(layout->documentSize());
                        }})
    ->Arg(base / 2)->Unit(benchmark::kMillisecond)->Iterations(3);

// MARK: - Pages that used to grow without bound

// Time at n, 2n, 4n and 8n (best of the runs each), and the worst ratio of one doubling
// ("doubling", target <= 2.5).
void Doubling(benchmark::State &state, Shape shape)
{
    using Clock = std::chrono::steady_clock;
    // Memory a run frees stays with the process, pages of 32 MB and more too (else only they
    // would be faulted in afresh on every run, which says nothing of the page's work).
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    const qsizetype size = state.range(0);
    QList<QString> inputs;
    for (int step = 0; step < 4; ++step)
        inputs.append(shape.make(size << step));
    double best[4] = {1e9, 1e9, 1e9, 1e9};
    for (auto _ : state) {
        for (int step = 0; step < 4; ++step) {
            // Each run parses afresh: a text short enough for the parse cache would else be
            // parsed once, and only its first run timed the whole page.
            VarneMarkdown::clearCacheForTesting();
            const auto t0 = Clock::now();
            shape.run(inputs[step]);
            best[step] = std::min(best[step], std::chrono::duration<double>(Clock::now() - t0).count());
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

// Many small diagrams: each used to be swapped into the whole page on its own.
QString smallDiagrams(qsizetype size)
{
    return repeatedTo(u"Text.\n\n```mermaid\ngraph TD\nA-->B\n```\n\n"_s, size);
}

// One formula written over and over: each used to embed pictures of its own, without bound.
QString repeatedFormula(qsizetype size)
{
    return repeatedTo(u"$x^2$ "_s, size);
}

// A run of "Q" after the formulas' placeholder stem: each "Q" used to cost a search of the text.
QString placeholderStemRun(qsizetype size)
{
    return u"$x$ TOLMMATH"_s + QString(size, u'Q');
}

void notePage(const QString &text)
{
    QString html = NoteHTMLDocument::html(u"bench"_s, {}, text, QDir::tempPath(), std::nullopt);
    benchmark::DoNotOptimize(html);
}

void previewPage(const QString &text)
{
    QString html = TolmPreviewProvider::html(text, u"bench.md"_s);
    benchmark::DoNotOptimize(html);
}

void exportPage(const QString &text)
{
    QString html = TolmExport::html(text, u"bench"_s, TolmTheme(), std::nullopt);
    benchmark::DoNotOptimize(html);
}

BENCHMARK_CAPTURE(Doubling, smallDiagramsNotePage, Shape{smallDiagrams, notePage})
    ->Arg(16 << 10)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Doubling, smallDiagramsPreview, Shape{smallDiagrams, previewPage})
    ->Arg(16 << 10)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Doubling, smallDiagramsExport, Shape{smallDiagrams, exportPage})
    ->Arg(16 << 10)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Doubling, repeatedFormulaPreview, Shape{repeatedFormula, previewPage})
    ->Arg(64 << 10)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Doubling, repeatedFormulaNotePage, Shape{repeatedFormula, notePage})
    ->Arg(64 << 10)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Doubling, placeholderStemRun, Shape{placeholderStemRun, notePage})
    ->Arg(64 << 10)->Unit(benchmark::kMillisecond)->Iterations(3);

// One flowchart with many parallel edges between the same two boxes, drawn.
BENCHMARK_CAPTURE(Doubling, parallelEdgesPicture,
                  Shape{[](qsizetype edges) { return u"graph TD\n"_s + u"A --> B\n"_s.repeated(edges); },
                        [](const QString &text) {
                            const auto scene = Mermaid::scene(text, MermaidStyle::print());
                            auto png = scene ? scene->png(MermaidStyle::print(), 2) : std::nullopt;
                            benchmark::DoNotOptimize(png);
                        }})
    ->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(3);

// MARK: - The window road

double secondsSince(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The process's resident memory now ("VmRSS:") or at its peak ("VmHWM:").
double residentMegabytes(const QByteArray &field = "VmRSS:")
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

// Notes when the watched viewport has painted.
class PaintWatch : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// A file holding `text` opened in a document window, shown to its first painted page.
struct OpenWindow {
    QTemporaryDir folder;
    TolmDocumentController controller;
    QPointer<TolmDocumentWindow> window;
    double openSeconds = 0;
    bool opened = false;

    explicit OpenWindow(const QString &text)
    {
        controller.prompts().closeUnsaved = [](TolmDocumentObject &, QWidget *) {
            return TolmDocumentController::CloseAnswer::dontSave;
        };
        const QString path = folder.filePath(u"Line.md"_s);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
            return;
        file.close();
        const auto start = std::chrono::steady_clock::now();
        TolmDocumentObject *document = controller.openDocument(path, false).value_or(nullptr);
        if (!document)
            return;
        window = new TolmDocumentWindow(document, controller, TolmEditorServices::documentWindow());
        PaintWatch watch;
        view().viewport()->installEventFilter(&watch);
        window->resize(1100, 850);
        window->show();
        QApplication::setActiveWindow(window);
        view().setFocus();
        while (!watch.painted && secondsSince(start) < 600)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        view().viewport()->removeEventFilter(&watch);
        openSeconds = secondsSince(start);
        opened = watch.painted;
    }
    ~OpenWindow()
    {
        delete window.data();
        controller.closeAll();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TolmTextView &view() { return *window->contentView()->editor()->textView(); }

    // A letter typed at `location`, to the paint of what it changed.
    double keySeconds(qsizetype location, char letter)
    {
        view().setSelectedRange({location, 0});
        QCoreApplication::processEvents();
        PaintWatch watch;
        view().viewport()->installEventFilter(&watch);
        const auto start = std::chrono::steady_clock::now();
        QTest::keyClick(&view(), letter);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (!watch.painted)
            view().viewport()->repaint();
        const double seconds = secondsSince(start);
        view().viewport()->removeEventFilter(&watch);
        // HOSTILE_INPUT_VERBOSE=1 prints every key's time (how steady the keys are).
        if (qEnvironmentVariableIntValue("HOSTILE_INPUT_VERBOSE") == 1)
            fprintf(stderr, "key at %lld: %.1f ms\n", (long long)location, seconds * 1e3);
        return seconds;
    }
};

struct WindowFigures {
    double open = 0, key = 0, firstKey = 0;
};

WindowFigures windowRoad(const QString &line)
{
    OpenWindow w(line);
    if (!w.opened)
        return {};
    // Letters in the middle of the line: the first (which may change what the whole line is),
    // then the best of a few more.
    const double first = w.keySeconds(line.size() / 2, 'k');
    double key = 1e9;
    // HOSTILE_INPUT_KEYS=n types n letters instead (to profile the keystroke road).
    const int keys = std::max(3, qEnvironmentVariableIntValue("HOSTILE_INPUT_KEYS"));
    for (int i = 0; i < keys; ++i)
        key = std::min(key, w.keySeconds(line.size() / 2, 'k'));
    return {w.openSeconds, key, first};
}

void WindowGrowth(benchmark::State &state, std::function<QString(qsizetype)> make)
{
    const qsizetype size = state.range(0);
    const QString small = make(size);
    const QString large = make(2 * size);
    WindowFigures best[2] = {{1e9, 1e9}, {1e9, 1e9}};
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            const WindowFigures f = windowRoad(i == 0 ? small : large);
            if (f.open == 0)
                return state.SkipWithError("the window did not open");
            best[i].open = std::min(best[i].open, f.open);
            best[i].key = std::min(best[i].key, f.key);
        }
    }
    state.counters["open_ms"] = best[0].open * 1e3;
    state.counters["open_2x_ms"] = best[1].open * 1e3;
    state.counters["key_ms"] = best[0].key * 1e3;
    state.counters["key_2x_ms"] = best[1].key * 1e3;
    state.counters["open_growth"] = best[1].open / best[0].open;
    state.counters["key_growth"] = best[1].key / best[0].key;
}

BENCHMARK_CAPTURE(WindowGrowth, star, [](qsizetype size) { return QString(size, u'*'); })
    ->Arg(256 << 10)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(WindowGrowth, highlightRun, [](qsizetype size) { return repeatedTo(u"==a"_s, size); })
    ->Arg(256 << 10)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(WindowGrowth, emphasisRun, [](qsizetype size) { return repeatedTo(u"*a**b***"_s, size); })
    ->Arg(256 << 10)->Unit(benchmark::kMillisecond)->Iterations(1);

void WindowStar1MB(benchmark::State &state)
{
    WindowFigures figures;
    for (auto _ : state)
        figures = windowRoad(QString(1 << 20, u'*'));
    state.counters["open_ms"] = figures.open * 1e3;
    state.counters["key_ms"] = figures.key * 1e3;
    state.counters["first_key_ms"] = figures.firstKey * 1e3;
}

// The same line once its whole styling is done (a line of "*" alone is a rule): a letter typed at
// its end makes it a paragraph of text (end_first_key_ms), then the letters after it (end_key_ms,
// the best of three) and one in the middle (middle_key_ms).
void WindowStar1MBStyled(benchmark::State &state)
{
    const QString line(1 << 20, u'*');
    for (auto _ : state) {
        OpenWindow w(line);
        if (!w.opened)
            return state.SkipWithError("the window did not open");
        const auto start = std::chrono::steady_clock::now();
        while (w.window->contentView()->editor()->coordinator()->stylesInSlices() && secondsSince(start) < 120) {
            QThreadPool::globalInstance()->waitForDone(5);
            QCoreApplication::processEvents();
        }
        state.counters["styled_ms"] = secondsSince(start) * 1e3;
        state.counters["end_first_key_ms"] = w.keySeconds(line.size(), 'k') * 1e3;
        const int keys = std::max(3, qEnvironmentVariableIntValue("HOSTILE_INPUT_KEYS"));
        double key = 1e9;
        for (int i = 0; i < keys; ++i)
            key = std::min(key, w.keySeconds(line.size() + 1 + i, 'k'));
        state.counters["end_key_ms"] = key * 1e3;
        key = 1e9;
        for (int i = 0; i < keys; ++i)
            key = std::min(key, w.keySeconds(line.size() / 2, 'k'));
        state.counters["middle_key_ms"] = key * 1e3;
    }
}
BENCHMARK(WindowStar1MBStyled)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(WindowStar1MB)->Unit(benchmark::kMillisecond)->Iterations(1);

// The other long-line shapes at 1 MB (targets as for the line of "*").
void WindowLine1MB(benchmark::State &state, QString unit)
{
    WindowFigures figures;
    for (auto _ : state)
        figures = windowRoad(repeatedTo(unit, 1 << 20));
    state.counters["open_ms"] = figures.open * 1e3;
    state.counters["key_ms"] = figures.key * 1e3;
    state.counters["first_key_ms"] = figures.firstKey * 1e3;
}
BENCHMARK_CAPTURE(WindowLine1MB, highlightRun, u"==a"_s)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(WindowLine1MB, emphasisRun, u"*a**b***"_s)->Unit(benchmark::kMillisecond)->Iterations(1);

// 50 MB of words on one line: the window, the memory it takes, and the text it holds.
void WindowOneLine50MB(benchmark::State &state)
{
    if (qEnvironmentVariableIntValue("HOSTILE_INPUT_LARGE") != 1)
        return state.SkipWithError("set HOSTILE_INPUT_LARGE=1 to run");
    const qsizetype megabytes = std::max(1, qEnvironmentVariableIntValue("HOSTILE_INPUT_MB"));
    const QString line = repeatedTo(u"lorem ipsum dolor sit amet "_s, (qEnvironmentVariableIsSet("HOSTILE_INPUT_MB") ? megabytes : 50) << 20);
    for (auto _ : state) {
        OpenWindow w(line);
        if (!w.opened)
            return state.SkipWithError("the window did not open");
        state.counters["open_ms"] = w.openSeconds * 1e3;
        state.counters["rss_mb"] = residentMegabytes();
        state.counters["peak_mb"] = residentMegabytes("VmHWM:");
        // The share of the line's pieces laid out for the first page (the rest keep a height).
        const auto [laid, pieces] = w.view().layoutManager()->laidOutPieces(0);
        state.counters["laid_out_share"] = pieces > 0 ? double(laid) / pieces : 1;
        state.counters["text_exact"] = w.view().text() == line;
        state.counters["key_ms"] = w.keySeconds(line.size() / 2, 'k') * 1e3;
    }
}
BENCHMARK(WindowOneLine50MB)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

#include "BenchMain.inc"
