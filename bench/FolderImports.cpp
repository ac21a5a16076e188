// Importing folders from other editors: `convert` throughput (target >= 20 MB/s) and an import
// of 10,000 notes of 2 KB (target <= 30 s) beside a plain copy of the same files.

#include "BenchSupport.h"

#include "Platform/DirectoryWalk.h"
#include "VarneNotes/Vault/DialectImport.h"
#include "VarneNotes/Vault/NotionImporter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

const QString &document()
{
    static const QString text = [] {
        // Each blank-line break gains a marked-up line after it: "a\n\nb" becomes "a\n\n::mark::
        // ~under~ ++note++ \nb". The inserted text starts with the same two line feeds, but
        // replace does not search what it has just inserted.
        QString base = BenchSupport::mixedMarkdown(4 << 20);
        // Some house syntax on every few lines.
        return base.replace(u"\n\n"_qs, u"\n\n::mark:: ~under~ ++note++ \n"_qs);
    }();
    return text;
}

void Convert(benchmark::State &state)
{
    const QString &text = document();
    for (auto _ : state) {
        auto result = DialectImport::convert(text);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}
BENCHMARK(Convert)->Unit(benchmark::kMillisecond);

// The tree is written once, on the first call. The temporary folder is static too, so it outlasts
// the benchmark and is removed at program exit.
const QString &sourceFolder()
{
    static QTemporaryDir dir;
    static const QString source = [] {
        const QString root = dir.filePath(u"source"_qs);
        const QString note = BenchSupport::mixedMarkdown(2048).left(2000) + u"\n::done:: (fn)a note(fn)\n"_qs;
        for (int i = 0; i < 10000; ++i) {
            // Puts 500 notes in each folder, 20 folders in all: note 1234 goes to folder 2, as
            // 1234 / 500 is 2.
            const QString folder = root + u"/Folder "_qs + QString::number(i / 500) + u" 0123456789abcdef"_qs;
            QDir().mkpath(folder);
            QFile file(folder + u"/Note "_qs + QString::number(i) + u" 0123456789abcdef.md"_qs);
            file.open(QIODevice::WriteOnly);
            file.write(note.toUtf8());
        }
        return root;
    }();
    return source;
}

void plainCopy(const QString &source, const QString &destination)
{
    // Relies on a folder being listed before its contents, because QFile::copy does not create
    // missing folders.
    for (const DirectoryWalk::Entry &entry : DirectoryWalk::list(source)) {
        const QString target = destination + u'/' + entry.relativePath;
        if (entry.isFolder()) {
            QDir().mkpath(target);
            continue;
        }
        QFile::copy(entry.path, target);
    }
}

// Both measured in one run; the counters are the times and the ratio of import to copy.
void ImportOverCopy(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    // Taken before the loop, so writing the 10,000 notes is in none of the times.
    const QString &source = sourceFolder();
    double copy = 0, syntax = 0, notion = 0;
    for (auto _ : state) {
        // Each pass writes into a new, empty folder, deleted when the pass ends; the copy and both
        // imports get separate subfolders, so none meets another's output.
        QTemporaryDir out;
        auto t0 = Clock::now();
        plainCopy(source, out.filePath(u"copy"_qs));
        auto t1 = Clock::now();
        const auto a = DialectImporter::run(source, out.filePath(u"syntax"_qs));
        auto t2 = Clock::now();
        const auto b = NotionImporter::run(source, out.filePath(u"notion"_qs));
        auto t3 = Clock::now();
        // A time counts only if the importer took in all 10,000 notes; a partial import would look
        // fast.
        if (!a || a->notes != 10000 || !b || b->notes != 10000)
            state.SkipWithError("import failed");
        // Assigned, not summed, so the counters describe the last pass, which is the only one with
        // Iterations(1). A copy of 2 s and an import of 5 s give a ratio of 2.5.
        copy = std::chrono::duration<double>(t1 - t0).count();
        syntax = std::chrono::duration<double>(t2 - t1).count();
        notion = std::chrono::duration<double>(t3 - t2).count();
    }
    state.counters["copy_s"] = copy;
    state.counters["syntax_s"] = syntax;
    state.counters["notion_s"] = notion;
    state.counters["syntax_ratio"] = syntax / copy;
    state.counters["notion_ratio"] = notion / copy;
}
BENCHMARK(ImportOverCopy)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

#include "BenchMain.inc"
