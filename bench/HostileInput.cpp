// Hostile shapes that once took time quadratic in their size (or blew their output up), timed at
// a size and at four times that size in one run. Target: the "growth" counter (time at 4x over
// time at 1x, best of the runs) stays at most 5 for every shape. For the dialect parse, raw
// cmark-gfm parsing of the same text is timed alongside ("cmark_growth"), since that part is
// not ours and grows a little faster than linearly at these sizes.

#include "VarneCore/Editing/BlockFormatCommand.h"
#include "VarneCore/Markdown/MarkdownHTMLRenderer.h"
#include "VarneCore/Markdown/MarkdownParser.h"
#include "VarneCore/Markdown/MarkdownTable.h"
#include "VarneCore/Markdown/VarneMarkdown.h"
#include "VarneEditorKit/RichText/MarkdownRichText.h"
#include "VarneEditorKit/RichText/RTFReader.h"
#include "MathReading/MathTypesetter.h"
#include "TolmQuickLook/TolmPreviewProvider.h"
#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Styling/MarkdownHighlighter.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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
                            QString filtered = MarkdownHTMLRenderer::filterUnsafeTags(html);
                            benchmark::DoNotOptimize(filtered);
                        }})
    ->Arg(base)->Unit(benchmark::kMillisecond)->Iterations(10);

// The raw-HTML filter over "<!" and "<!--" that never close.
BENCHMARK_CAPTURE(Growth, unclosedBogusComments,
                  Shape{[](qsizetype size) { return repeatedTo(u"<!<a b=\"<!-- "_s, size); },
                        [](const QString &html) {
                            QString filtered = MarkdownHTMLRenderer::filterUnsafeTags(html);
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
                            QString html = MarkdownHTMLRenderer(true, true, false).render(VarneMarkdown::parse(text));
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

} // namespace

#include "BenchMain.inc"
