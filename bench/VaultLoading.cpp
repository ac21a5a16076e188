// Loading and listing a vault of 10,000 notes of 2 KB (in 100 folders), warm, against the file
// system primitives they stand on, measured in the same run: loading against a plain open /
// read / close of every file on one thread (and on the same lanes), listing against a bare
// readdir walk. Targets: a load of at most 1.5 s on four cores, a listing of at most 100 ms.
#include "BenchSupport.h"

#include "VarneNotes/Vault/Vault.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int noteCount = 10000;
constexpr int folderCount = 100;

struct Fixture {
    QTemporaryDir dir;
    QStringList files;

    Fixture()
    {
        const QString body = BenchSupport::mixedMarkdown(2000);
        for (int f = 0; f < folderCount; ++f)
            QDir(dir.path()).mkpath(QStringLiteral("Folder %1").arg(f));
        for (int i = 0; i < noteCount; ++i) {
            const QString path =
                dir.path() + QStringLiteral("/Folder %1/Note %2.md").arg(i % folderCount).arg(i);
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write((QStringLiteral("---\ntags: [bench]\n---\n") + body).toUtf8());
            files.append(path);
        }
    }
};

const Fixture &fixture()
{
    static const Fixture f;
    return f;
}

std::size_t readAllFiles(const QStringList &files, int lanes)
{
    std::vector<std::size_t> sizes(std::size_t(lanes), 0);
    auto lane = [&](int k) {
        std::vector<char> buffer(1 << 16);
        for (qsizetype i = k; i < files.size(); i += lanes) {
            const int fd = ::open(QFile::encodeName(files[i]).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            ssize_t n;
            while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
                sizes[std::size_t(k)] += std::size_t(n);
            ::close(fd);
        }
    };
    if (lanes == 1) {
        lane(0);
    } else {
        std::vector<std::jthread> workers;
        for (int k = 0; k < lanes; ++k)
            workers.emplace_back(lane, k);
    }
    std::size_t total = 0;
    for (std::size_t s : sizes)
        total += s;
    return total;
}

std::size_t readdirWalk(const QByteArray &folder)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return 0;
    std::size_t count = 0;
    while (dirent *d = ::readdir(dir)) {
        if (d->d_name[0] == '.')
            continue;
        ++count;
        if (d->d_type == DT_DIR)
            count += readdirWalk(folder + '/' + d->d_name);
    }
    ::closedir(dir);
    return count;
}

// The work and its baseline are timed in alternation, so that a busy machine slows both alike;
// the ratio is the quotient of their medians.
void compared(benchmark::State &state, const std::function<std::size_t()> &work,
              const std::function<std::size_t()> &baseline)
{
    std::vector<qint64> workTimes;
    std::vector<qint64> baselineTimes;
    std::size_t items = 0;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        baseline();
        baselineTimes.push_back(timer.nsecsElapsed());
        timer.restart();
        items = work();
        workTimes.push_back(timer.nsecsElapsed());
    }
    std::sort(workTimes.begin(), workTimes.end());
    std::sort(baselineTimes.begin(), baselineTimes.end());
    for (auto _ : state)
        benchmark::DoNotOptimize(work());
    state.counters["items"] = double(items);
    state.counters["medianMs"] = double(workTimes[2]) / 1e6;
    state.counters["baselineMs"] = double(baselineTimes[2]) / 1e6;
    state.counters["ratioToBaseline"] = double(workTimes[2]) / double(baselineTimes[2]);
}

int lanes()
{
    return std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
}

void loadAllNotes(benchmark::State &state)
{
    const Fixture &f = fixture();
    const Vault vault = Vault::open(f.dir.path());
    state.counters["lanes"] = lanes();
    compared(state, [&] { return std::size_t(vault.loadAllNotes().size()); },
             [&] { return readAllFiles(f.files, lanes()); });
}

void loadAllNotesOneLane(benchmark::State &state)
{
    const Fixture &f = fixture();
    const Vault vault = Vault::open(f.dir.path());
    compared(state, [&] { return std::size_t(vault.loadAllNotes(1).size()); },
             [&] { return readAllFiles(f.files, 1); });
}

void listNotes(benchmark::State &state)
{
    const Fixture &f = fixture();
    const Vault vault = Vault::open(f.dir.path());
    const QByteArray root = QFile::encodeName(f.dir.path());
    compared(state, [&] { return std::size_t(vault.listNoteURLs().size()); }, [&] { return readdirWalk(root); });
}

} // namespace

BENCHMARK(loadAllNotes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(loadAllNotesOneLane)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(listNotes)->Unit(benchmark::kMillisecond)->UseRealTime();

#include "BenchMain.inc"
