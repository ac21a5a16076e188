// The editor's layout over a styled ~1 MB mixed document: the first full layout, and the
// relayout after one character typed inside a paragraph near the middle (the edit reaches the
// document and the attribute store, the paragraph is reported restyled, then the layout catches
// up), measured in the same run. Target: KeystrokeOverFullLayout "ratio" <= 0.01.
//
// "edit_us" is the document edit and store update alone, for reference; the ratio compares the
// layout work only.

#include "BenchSupport.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Styling/BlockTypography.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/Styling/MarkdownHighlighter.h"

#include "VarneCore/Markdown/VarneMarkdown.h"

#include "Platform/FontPoints.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

QFont body()
{
    return FontPoints::make(QStringLiteral("DejaVu Sans"), 15);
}

// A document, its attributes styled as the editor styles them, and the layout over both.
struct Editor {
    QTextDocument document;
    AttributeStore store;
    EditorLayoutManager *layout = nullptr;

    explicit Editor(const QString &text)
    {
        document.setDefaultFont(body());
        document.setPlainText(text);
        store.replaceCharacters({0, 0}, text.size());
        layout = new EditorLayoutManager(&document, &store);
        layout->setPaintsCodeBackgrounds(true);
        document.setDocumentLayout(layout);
        document.setPageSize(QSizeF(800, -1));
        style(text);
    }

    void style(const QString &text)
    {
        MarkdownHighlighter::Options options;
        options.renderMarkdown = true;
        options.linkAttributesAreSafe = true;
        options.accent = QColor(0, 122, 255);
        options.bodyFont = body();
        options.followsBodyFamily = true;
        options.heading = MarkdownHighlighter::HeadingStyle::proportional(15, {34, 28, 20}, 3, 6);
        options.tableWidthLimit = 512;
        const QColor ink(20, 20, 20);
        store.beginEditing();
        store.setAttributes({{AttributeKey::font, body()}, {AttributeKey::foregroundColor, ink}}, {0, text.size()});
        MarkdownHighlighter::apply(VarneMarkdown::parse(text), store, text, options);
        BlockTypography::apply(store, text, {0, text.size()}, body(), options.tiers.tertiary, options.accent,
                               options.tiers.secondary, ink, false, BlockTypography::Profile::markdownEditor);
        store.endEditing();
    }
};

const QString &mixedDocument()
{
    static const QString text = BenchSupport::mixedMarkdown(1 << 20);
    return text;
}

double fullLayout(Editor &editor)
{
    editor.layout->invalidateAll();
    const auto start = Clock::now();
    editor.layout->ensureLayout();
    const auto end = Clock::now();
    benchmark::DoNotOptimize(editor.layout->documentSize());
    return seconds(start, end);
}

void FullLayout(benchmark::State &state)
{
    Editor editor(mixedDocument());
    double best = 1e9;
    for (auto _ : state)
        best = std::min(best, fullLayout(editor));
    state.counters["full_ms"] = best * 1e3;
    state.counters["blocks"] = editor.document.blockCount();
    state.counters["height"] = editor.layout->documentSize().height();
}
BENCHMARK(FullLayout)->Unit(benchmark::kMillisecond)->Iterations(3);

// One character typed in the middle of a paragraph, then deleted again, as while someone types.
void KeystrokeOverFullLayout(benchmark::State &state)
{
    const QString &text = mixedDocument();
    Editor editor(text);
    double bestFull = 1e9;
    for (int i = 0; i < 3; ++i)
        bestFull = std::min(bestFull, fullLayout(editor));

    const qsizetype at = text.indexOf(u"A paragraph with", text.size() / 2) + 2;
    bool typed = false;
    double layoutTotal = 0;
    double editTotal = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        QTextCursor cursor(&editor.document);
        cursor.setPosition(int(at));
        if (typed) {
            cursor.setPosition(int(at + 1), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            editor.store.replaceCharacters({at, 1}, 0);
        } else {
            cursor.insertText(QStringLiteral("x"));
            editor.store.replaceCharacters({at, 0}, 1);
        }
        const auto edited = Clock::now();
        // The styling pass restyles the paragraph; the host reports it to the layout.
        const QTextBlock paragraph = editor.document.findBlock(int(at));
        editor.layout->invalidateCharacters({paragraph.position(), paragraph.length()});
        editor.layout->ensureLayout();
        const auto end = Clock::now();
        editTotal += seconds(start, edited);
        layoutTotal += seconds(edited, end);
        typed = !typed;
    }
    const double iterations = double(std::max<qint64>(state.iterations(), 1));
    const double perKeystroke = layoutTotal / iterations;
    state.counters["full_ms"] = bestFull * 1e3;
    state.counters["keystroke_us"] = perKeystroke * 1e6;
    state.counters["edit_us"] = editTotal / iterations * 1e6;
    state.counters["ratio"] = perKeystroke / bestFull;
}
BENCHMARK(KeystrokeOverFullLayout)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

#include "BenchMain.inc"
