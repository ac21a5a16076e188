// Rendering the dialect tree of a ~1 MB mixed document to HTML against
// cmark-gfm's own HTML renderer on its tree of the same UTF-8 bytes (same
// extensions, footnotes on). Both trees are built before timing; only the
// rendering is measured. Target: ours / cmark <= 2 (the "ratio" counters of
// RenderOverCmark, for the plain renderer and with the export's flags).

#include "BenchSupport.h"

#include "VarneCore/Markdown/CalloutPalette.h"
#include "VarneCore/Markdown/MarkdownHTMLRenderer.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

const QString &document()
{
    static const QString text = BenchSupport::mixedMarkdown(1 << 20);
    return text;
}

const MarkdownNode &tree()
{
    static const MarkdownNode root = VarneMarkdown::parse(document());
    return root;
}

// cmark-gfm's tree, kept with its parser: rendering needs the parser's extension list.
struct CmarkDocument {
    cmark_parser *parser = nullptr;
    cmark_node *root = nullptr;

    CmarkDocument()
    {
        const QByteArray bytes = document().toUtf8();
        cmark_gfm_core_extensions_ensure_registered();
        parser = cmark_parser_new(CMARK_OPT_SOURCEPOS | CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE);
        for (const char *name : {"table", "strikethrough", "tasklist", "autolink"})
            cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
        cmark_parser_feed(parser, bytes.constData(), size_t(bytes.size()));
        root = cmark_parser_finish(parser);
    }
    ~CmarkDocument()
    {
        cmark_node_free(root);
        cmark_parser_free(parser);
    }
};

const CmarkDocument &cmarkDocument()
{
    static const CmarkDocument document;
    return document;
}

void renderCmark()
{
    const CmarkDocument &doc = cmarkDocument();
    char *html = cmark_render_html(doc.root, CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES,
                                   cmark_parser_get_syntax_extensions(doc.parser));
    benchmark::DoNotOptimize(html);
    std::free(html);
}

MarkdownHTMLRenderer plainRenderer() { return MarkdownHTMLRenderer(); }

// As HTML export configures it: filtered raw HTML, coloured code, tinted callouts.
MarkdownHTMLRenderer exportRenderer()
{
    MarkdownHTMLRenderer::Options options{.filtersRawHTML = true, .highlightsCode = true};
    CalloutPalette::tint(options, std::nullopt);
    return MarkdownHTMLRenderer(std::move(options));
}

void renderOurs(const MarkdownHTMLRenderer &renderer)
{
    QString html = renderer.render(tree());
    benchmark::DoNotOptimize(html);
}

void CmarkRenderHTML(benchmark::State &state)
{
    cmarkDocument();
    for (auto _ : state)
        renderCmark();
}
BENCHMARK(CmarkRenderHTML)->Unit(benchmark::kMillisecond);

void RenderPlain(benchmark::State &state)
{
    const MarkdownHTMLRenderer renderer = plainRenderer();
    tree();
    for (auto _ : state)
        renderOurs(renderer);
}
BENCHMARK(RenderPlain)->Unit(benchmark::kMillisecond);

void RenderExport(benchmark::State &state)
{
    const MarkdownHTMLRenderer renderer = exportRenderer();
    tree();
    for (auto _ : state)
        renderOurs(renderer);
}
BENCHMARK(RenderExport)->Unit(benchmark::kMillisecond);

// Alternating runs in one benchmark; the counters are the ratios of the best times.
void RenderOverCmark(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const MarkdownHTMLRenderer plain = plainRenderer();
    const MarkdownHTMLRenderer exported = exportRenderer();
    tree();
    cmarkDocument();
    double bestCmark = 1e9;
    double bestPlain = 1e9;
    double bestExport = 1e9;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        renderCmark();
        const auto t1 = Clock::now();
        renderOurs(plain);
        const auto t2 = Clock::now();
        renderOurs(exported);
        const auto t3 = Clock::now();
        bestCmark = std::min(bestCmark, std::chrono::duration<double>(t1 - t0).count());
        bestPlain = std::min(bestPlain, std::chrono::duration<double>(t2 - t1).count());
        bestExport = std::min(bestExport, std::chrono::duration<double>(t3 - t2).count());
    }
    state.counters["cmark_ms"] = bestCmark * 1e3;
    state.counters["plain_ms"] = bestPlain * 1e3;
    state.counters["export_ms"] = bestExport * 1e3;
    state.counters["ratio"] = bestPlain / bestCmark;
    state.counters["export_ratio"] = bestExport / bestCmark;
}
BENCHMARK(RenderOverCmark)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

#include "BenchMain.inc"
