// The notes library as a user meets it: `varne index`, `varne search` and `varne mentions` as
// whole processes on vaults built from the Markdown files under /usr/share/doc, beside the
// sqlite3 program on a plain fts5(path, body) table of the same files (same query, snippet(),
// ORDER BY rank LIMIT 30). One copy of the files and five copies; the machine's load is printed.
//
// The vault rule: every regular file named *.md below /usr/share/doc (links not followed), by
// path in byte order, copied to the same relative path; every third of them (0, 3, 6, …) starts
// with the front matter "tags: [work]". The five-copy vault holds the vault five times, in
// folders copy1 … copy5. The large vault holds the *.md, *.txt and *.rst files there (the
// others named *.md after their own name), in as many copies as make about 10,000 notes, and
// one note that is not text in a known encoding (a Latin-1 note), as vaults copied from older
// systems hold.
//
// Programs: varne beside this benchmark's build (../../bin/varne, which hands what it does not
// answer itself to varne-full beside it) or $VARNE_PROGRAM; sqlite3 on the path.

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

struct Run {
    double wallMs = 0;
    double cpuMs = 0; // user + system of the process
    int status = -1;
    int lines = 0; // lines of standard output
};

// Runs the program to its end with the text on its standard input; answers its times.
Run runProcess(const QStringList &arguments, const QByteArray &input = {}, const QStringList &environment = {})
{
    std::vector<QByteArray> owned;
    for (const QString &argument : arguments)
        owned.push_back(argument.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &a : owned)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // A setting given here replaces the inherited one: the first of two is the one a program sees.
    std::vector<QByteArray> envOwned;
    for (char **e = environ; *e; ++e) {
        const QByteArray inherited(*e);
        const QByteArray name = inherited.left(inherited.indexOf('=') + 1);
        if (std::none_of(environment.begin(), environment.end(),
                         [&](const QString &setting) { return setting.toUtf8().startsWith(name); }))
            envOwned.push_back(inherited);
    }
    for (const QString &setting : environment)
        envOwned.push_back(setting.toUtf8());
    std::vector<char *> envp;
    for (QByteArray &e : envOwned)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    Run run;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return run;
    }
    if (!input.isEmpty())
        (void)!::write(in[1], input.constData(), size_t(input.size()));
    ::close(in[1]);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        run.lines += int(std::count(buffer, buffer + n, '\n'));
    }
    ::close(out[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    run.wallMs = double(timer.nsecsElapsed()) / 1e6;
    run.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
                + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The median of several runs by wall time (a single run is at the mercy of the machine).
Run medianRun(int times, const std::function<Run()> &once)
{
    std::vector<Run> runs;
    for (int i = 0; i < times; ++i)
        runs.push_back(once());
    std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.wallMs < b.wallMs; });
    return runs[runs.size() / 2];
}

QString loadAverage()
{
    QFile file(u"/proc/loadavg"_qs);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : u"unknown"_qs;
}

QString varneProgram()
{
    const QString given = qEnvironmentVariable("VARNE_PROGRAM");
    if (!given.isEmpty())
        return given;
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(u"../../bin/varne"_qs);
}

// The vault rule above; answers the number of notes and bytes written. `copies` 0: the large
// vault.
std::pair<int, qint64> makeVault(const QString &root, int copies)
{
    const bool large = copies == 0;
    QStringList files;
    const QStringList patterns = large ? QStringList{u"*.md"_qs, u"*.txt"_qs, u"*.rst"_qs} : QStringList{u"*.md"_qs};
    QDirIterator it(u"/usr/share/doc"_qs, patterns, QDir::Files | QDir::NoSymLinks | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).isFile() && !QFileInfo(path).isSymLink())
            files.append(path);
    }
    std::sort(files.begin(), files.end(), [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
    int notes = 0;
    qint64 bytes = 0;
    if (large) {
        copies = int((10000 + files.size() - 1) / std::max<qsizetype>(files.size(), 1));
        QDir().mkpath(root);
        QFile latin1(root + u"/latin1.md"_qs);
        if (latin1.open(QIODevice::WriteOnly))
            latin1.write("caf\xE9 au lait, cr\xE8me br\xFBl\xE9" "e\n");
    }
    for (int copy = 1; copy <= copies; ++copy) {
        const QString base = copies == 1 ? root : root + u"/copy"_qs + QString::number(copy);
        for (qsizetype i = 0; i < files.size(); ++i) {
            QFile source(files[i]);
            if (!source.open(QIODevice::ReadOnly))
                continue;
            QByteArray text = source.readAll();
            if (i % 3 == 0)
                text.prepend("---\ntags: [work]\n---\n");
            QString target = base + u'/' + files[i].mid(QStringLiteral("/usr/share/doc/").size());
            if (!target.endsWith(u".md"_qs))
                target += u".md"_qs;
            QDir().mkpath(QFileInfo(target).path());
            QFile out(target);
            if (!out.open(QIODevice::WriteOnly))
                continue;
            out.write(text);
            ++notes;
            bytes += text.size();
        }
    }
    return {notes, bytes};
}

struct Query {
    const char *kind;
    QString varne;     // as typed to varne search
    QString match;     // the plain table's MATCH expression
    QString condition; // more of the plain table's WHERE, or empty
};

const Query queries[] = {
    {"word", u"buffer"_qs, u"buffer"_qs, {}},
    {"phrase", u"\"command line\""_qs, u"\"command line\""_qs, {}},
    {"OR", u"install OR configure"_qs, u"install OR configure"_qs, {}},
    {"NOT", u"file -directory"_qs, u"file NOT directory"_qs, {}},
    {"prefix", u"conf"_qs, u"conf*"_qs, {}},
    {"accented", u"José"_qs, u"José"_qs, {}},
    {"CJK", u"陈刚"_qs, u"陈刚"_qs, {}},
    {"tag: + word", u"tag:work buffer"_qs, u"buffer"_qs, {}},
    {"path: + word", u"path:api buffer"_qs, u"buffer"_qs, u"AND instr(lower(path), 'api') > 0"_qs},
    {"two words", u"error message"_qs, u"error message"_qs, {}},
    // Filters with exclusions, and exclusions alone (which find nothing); the plain table looks
    // for the tag's word in the text, where the front matter puts it.
    {"tag: -word", u"tag:work -buffer"_qs, u"work NOT buffer"_qs, {}},
    {"-word alone", u"-buffer"_qs, u"work NOT buffer"_qs, {}},
};

// A SQL string literal of a fixed benchmark text, for the sqlite3 program's parameter command.
QString sqlLiteral(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', u"''"_qs) + u'\'';
}

void vaultProcesses(benchmark::State &state, int copies)
{
    const QString varne = varneProgram();
    const QString sqlite3 = QStandardPaths::findExecutable(u"sqlite3"_qs);
    if (!QFileInfo(varne).isExecutable() || sqlite3.isEmpty()) {
        state.SkipWithError("needs varne (build it) and sqlite3 (apt install sqlite3)");
        return;
    }
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString vault = dir.filePath(u"vault"_qs);
        const auto [notes, bytes] = makeVault(vault, copies);
        const QStringList environment{u"XDG_DATA_HOME="_qs + dir.filePath(u"data"_qs),
                                      u"XDG_CONFIG_HOME="_qs + dir.filePath(u"config"_qs),
                                      u"HOME="_qs + dir.filePath(u"home"_qs)};
        const QString database = dir.filePath(u"plain.sqlite"_qs);
        std::printf("\n%s: %d notes, %.1f MB; load before: %s\n",
                    copies ? qPrintable(QString::number(copies) + u" copy(ies)"_qs) : "large vault", notes,
                    double(bytes) / 1e6, qPrintable(loadAverage()));

        // Index: varne's first build and its update of the unchanged vault; the plain table
        // built by the sqlite3 program from the same files.
        const Run first = runProcess({varne, u"index"_qs, vault}, {}, environment);
        const Run warm = medianRun(5, [&] { return runProcess({varne, u"index"_qs, vault}, {}, environment); });
        // The index's size on disk (database and log).
        qint64 indexBytes = 0;
        QDirIterator indexFiles(dir.filePath(u"data"_qs), QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                QDirIterator::Subdirectories);
        while (indexFiles.hasNext()) {
            const QFileInfo file(indexFiles.next());
            if (file.isFile())
                indexBytes += file.size();
        }
        std::printf("index size %.1f MB\n", double(indexBytes) / 1e6);
        const QByteArray build = "CREATE VIRTUAL TABLE t USING fts5(path, body);\n"
                                 "INSERT INTO t SELECT name, CAST(readfile(name) AS TEXT) FROM fsdir('.')"
                                 " WHERE name LIKE '%.md';\n";
        const QString previous = QDir::currentPath();
        QDir::setCurrent(vault);
        const Run plainBuild = runProcess({sqlite3, database}, build);
        QDir::setCurrent(previous);
        std::printf("%-14s %10s %10s %10s %10s %8s\n", "index", "varne ms", "cpu ms", "plain ms", "cpu ms", "ratio");
        std::printf("%-14s %10.1f %10.1f %10.1f %10.1f %8.2f\n", "first build", first.wallMs, first.cpuMs,
                    plainBuild.wallMs, plainBuild.cpuMs, first.wallMs / plainBuild.wallMs);
        std::printf("%-14s %10.1f %10.1f %10s %10s %8s\n", "warm (same)", warm.wallMs, warm.cpuMs, "-", "-", "-");
        state.counters["warmIndexMs"] = warm.wallMs;

        std::printf("%-14s %10s %10s %6s %10s %10s %6s %8s\n", "search", "varne ms", "cpu ms", "rows", "plain ms",
                    "cpu ms", "rows", "ratio");
        double worst = 0;
        int refused = 0;
        for (const Query &query : queries) {
            const Run ours = medianRun(5, [&] {
                return runProcess({varne, u"search"_qs, vault, query.varne, u"--limit"_qs, u"30"_qs}, {}, environment);
            });
            const QByteArray sql = ".parameter init\n.parameter set @q " + sqlLiteral(query.match).toUtf8()
                                   + "\nSELECT path, snippet(t, 1, '[', ']', '…', 12) FROM t WHERE t MATCH @q "
                                   + query.condition.toUtf8() + " ORDER BY rank LIMIT 30;\n";
            const Run plain = medianRun(5, [&] { return runProcess({sqlite3, database}, sql); });
            refused += ours.status != 0;
            const double ratio = ours.wallMs / plain.wallMs;
            worst = std::max(worst, ratio);
            std::printf("%-14s %10.1f %10.1f %6d %10.1f %10.1f %6d %8.2f%s\n", query.kind, ours.wallMs, ours.cpuMs,
                        ours.lines, plain.wallMs, plain.cpuMs, plain.lines, ratio, ours.status ? "  REFUSED" : "");
        }
        // What every search pays before its query: starting the program (a query parsed, no
        // vault) beside the sqlite3 program opening the plain table.
        {
            const Run ours = medianRun(5, [&] { return runProcess({varne, u"parse"_qs, u"word"_qs}, {}, environment); });
            const Run plain = medianRun(5, [&] { return runProcess({sqlite3, database}, ".tables\n"); });
            std::printf("%-14s %10.1f %10.1f %6s %10.1f %10.1f %6s %8.2f\n", "start-up", ours.wallMs, ours.cpuMs, "-",
                        plain.wallMs, plain.cpuMs, "-", ours.wallMs / plain.wallMs);
        }
        // The same word search right after one note was touched: the road where the recorded
        // listing no longer matches and the stored stamps are read (the note is read again).
        {
            QDirIterator notesIt(vault, {u"*.md"_qs}, QDir::Files, QDirIterator::Subdirectories);
            if (notesIt.hasNext()) {
                const QString touched = notesIt.next();
                const Run ours = medianRun(5, [&] {
                    QFile file(touched);
                    if (file.open(QIODevice::ReadWrite))
                        file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
                    return runProcess({varne, u"search"_qs, vault, queries[0].varne, u"--limit"_qs, u"30"_qs}, {},
                                      environment);
                });
                const QByteArray sql = ".parameter init\n.parameter set @q " + sqlLiteral(queries[0].match).toUtf8()
                                       + "\nSELECT path, snippet(t, 1, '[', ']', '…', 12) FROM t WHERE t MATCH @q"
                                         " ORDER BY rank LIMIT 30;\n";
                const Run plain = medianRun(5, [&] { return runProcess({sqlite3, database}, sql); });
                const double ratio = ours.wallMs / plain.wallMs;
                std::printf("%-14s %10.1f %10.1f %6d %10.1f %10.1f %6d %8.2f\n", "word, touched", ours.wallMs,
                            ours.cpuMs, ours.lines, plain.wallMs, plain.cpuMs, plain.lines, ratio);
            }
        }
        state.counters["worstSearchRatio"] = worst;
        state.counters["refused"] = refused;

        // Mentions: every note read and sought for one title.
        const Run mentions = medianRun(3, [&] {
            return runProcess({varne, u"mentions"_qs, vault, u"Node.js"_qs}, {}, environment);
        });
        std::printf("%-14s %10.1f %10.1f %6d\n", "mentions", mentions.wallMs, mentions.cpuMs, mentions.lines);
        state.counters["mentionsMs"] = mentions.wallMs;
        std::printf("load after: %s\n", qPrintable(loadAverage()));
    }
}

// Mentions in one note of growing size (accented text, so the whole text is folded): the time
// should double with the text.
void mentionsGrowth(benchmark::State &state)
{
    const QString varne = varneProgram();
    if (!QFileInfo(varne).isExecutable()) {
        state.SkipWithError("needs varne (build it)");
        return;
    }
    for (auto _ : state) {
        std::printf("\nmentions in one note (load %s)\n%-10s %10s %10s %8s\n", qPrintable(loadAverage()), "MB",
                    "wall ms", "cpu ms", "growth");
        double previous = 0;
        double worstGrowth = 0;
        for (int megabytes : {2, 4, 8, 16}) {
            QTemporaryDir dir;
            const QString vault = dir.filePath(u"vault"_qs);
            QDir().mkpath(vault);
            QFile note(vault + u"/big.md"_qs);
            note.open(QIODevice::WriteOnly);
            const QByteArray line = "Die Straße nach Ærø, før og efter, ß und ø, with no mention at all here.\n";
            for (qint64 written = 0; written < qint64(megabytes) << 20; written += line.size())
                note.write(line);
            note.close();
            QFile(vault + u"/Paris.md"_qs).open(QIODevice::WriteOnly);
            const QStringList environment{u"XDG_DATA_HOME="_qs + dir.filePath(u"data"_qs)};
            const Run run = medianRun(3, [&] { return runProcess({varne, u"mentions"_qs, vault, u"Paris"_qs}, {}, environment); });
            const double growth = previous > 0 ? run.cpuMs / previous : 0;
            worstGrowth = std::max(worstGrowth, growth);
            std::printf("%-10d %10.1f %10.1f %8.2f\n", megabytes, run.wallMs, run.cpuMs, growth);
            previous = run.cpuMs;
        }
        state.counters["worstGrowthPerDoubling"] = worstGrowth;
    }
}

} // namespace

BENCHMARK_CAPTURE(vaultProcesses, oneCopy, 1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(vaultProcesses, fiveCopies, 5)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(vaultProcesses, tenThousandNotes, 0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(mentionsGrowth)->Iterations(1)->Unit(benchmark::kMillisecond);

#include "BenchMain.inc"
