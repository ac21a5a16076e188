// A stress check, not a timing: several `varne search` processes at once on one vault (each
// brings the shared index up to date before it answers) while notes are appended to, saved
// atomically and renamed, as a writer's editor and file manager do. At the end one `varne index`
// and one search for the word every note holds must find every note on disk: a note missing
// there was written into the index without its text, or is never read again. Bounded by counts:
// six searches run at any moment, and each one that ends is followed by a change and a new
// search, 600 in all.
//
// The vault: the *.md, *.txt and *.rst files under /usr/share/doc (links not followed), by path
// in byte order, up to 1,000 notes, each starting with the word "commonword".
// Programs: varne beside this benchmark's build (../../bin/varne) or $VARNE_PROGRAM.
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>

namespace {

QString varneProgram()
{
    const QString given = qEnvironmentVariable("VARNE_PROGRAM");
    if (!given.isEmpty())
        return given;
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(u"../../bin/varne"_qs);
}

QStringList sourceFiles()
{
    QStringList files;
    QDirIterator it(u"/usr/share/doc"_qs, {u"*.md"_qs, u"*.txt"_qs, u"*.rst"_qs},
                    QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!QFileInfo(path).isSymLink())
            files.append(path);
    }
    std::sort(files.begin(), files.end(), [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
    return files;
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

void concurrentSearches(benchmark::State &state)
{
    const QString varne = varneProgram();
    if (!QFileInfo(varne).isExecutable()) {
        state.SkipWithError("needs varne (build it)");
        return;
    }
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString vault = dir.filePath(u"vault"_qs);
        QDir().mkpath(vault);
        QStringList names;
        const QStringList files = sourceFiles();
        for (qsizetype i = 0; i < files.size() && names.size() < 1000; ++i) {
            QFile source(files[i]);
            if (!source.open(QIODevice::ReadOnly))
                continue;
            names.append(QStringLiteral("n%1.md").arg(i));
            write(vault + u'/' + names.last(), "commonword " + source.readAll());
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_DATA_HOME"_qs, dir.filePath(u"data"_qs));
        auto start = [&](const QStringList &arguments) {
            auto *process = new QProcess;
            process->setProcessEnvironment(environment);
            process->start(varne, arguments);
            return process;
        };
        auto finish = [](QProcess *process) {
            std::unique_ptr<QProcess> owned(process);
            process->waitForFinished(-1);
            return std::pair{process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1,
                             process->readAllStandardOutput()};
        };
        finish(start({u"index"_qs, vault}));

        quint32 seed = 7;
        auto below = [&](quint32 bound) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % bound;
        };
        int renamed = 0;
        int failed = 0;
        auto change = [&] {
            const qsizetype i = below(quint32(names.size()));
            const QString path = vault + u'/' + names[i];
            switch (below(3)) {
            case 0: {
                QFile file(path);
                if (file.open(QIODevice::Append))
                    file.write("\nappended line\n");
                break;
            }
            case 1: {
                QFile file(path);
                QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("commonword");
                write(path + u".saving"_qs, text + "\nsaved again\n");
                QFile::remove(path);
                QFile::rename(path + u".saving"_qs, path);
                break;
            }
            default:
                names[i] = QStringLiteral("r%1.md").arg(++renamed);
                QFile::rename(path, vault + u'/' + names[i]);
            }
        };
        std::deque<QProcess *> running;
        for (int started = 0; started < 600; ++started) {
            if (running.size() == 6) {
                failed += finish(running.front()).first != 0;
                running.pop_front();
                change();
            }
            running.push_back(start({u"search"_qs, vault, u"commonword"_qs, u"--limit"_qs, u"3"_qs}));
        }
        for (QProcess *search : running)
            failed += finish(search).first != 0;

        finish(start({u"index"_qs, vault}));
        const QByteArray found = finish(start({u"search"_qs, vault, u"commonword"_qs, u"--limit"_qs, u"100000"_qs})).second;
        QSet<QString> ids;
        for (const QByteArray &line : found.split('\n')) {
            if (!line.isEmpty())
                ids.insert(QString::fromUtf8(line.left(line.indexOf('\t'))));
        }
        int lost = 0;
        for (const QString &name : names)
            lost += !ids.contains(name);
        std::printf("\n%d notes, 600 searches six at a time with a change after each: %d searches failed, "
                    "%d notes lost from the index (expected 0 and 0)\n",
                    int(names.size()), failed, lost);
        state.counters["failedSearches"] = failed;
        state.counters["notesLost"] = lost;
    }
}

} // namespace

BENCHMARK(concurrentSearches)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

#include "BenchMain.inc"
