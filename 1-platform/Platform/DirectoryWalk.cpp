/*
 * Walks folder trees through raw system calls, either building a list of entries or calling a
 * visitor for each one. Lists are ordered by name bytes within each folder, with a folder's
 * contents right after its own entry; scans keep the order the system gives. With several lanes,
 * worker threads take folders from a shared queue and each fills its own Folder node, and collect
 * then flattens the tree into the order plain recursion would give. A descriptor passes to the
 * function that walks the folder, which closes it.
 */
#include "Platform/DirectoryWalk.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <string>
#include <string_view>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace DirectoryWalk {

QString Entry::name() const
{
    const qsizetype slash = relativePath.lastIndexOf(u'/');
    return slash < 0 ? relativePath : relativePath.mid(slash + 1);
}

namespace {

Entry::Type typeOf(mode_t mode)
{
    // The mode comes from a stat that does not follow links, so a link is seen as itself and not
    // as its target.
    if (S_ISREG(mode))
        return Entry::Type::regularFile;
    if (S_ISDIR(mode))
        return Entry::Type::folder;
    if (S_ISLNK(mode))
        return Entry::Type::symbolicLink;
    return Entry::Type::other;
}

} // namespace

std::optional<QDateTime> modificationDate(const struct stat &info)
{
    // Nanoseconds are cut to whole milliseconds here; the entry's modifiedNs keeps the full
    // precision.
    return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000,
                                          Qt::UTC);
}

namespace {

std::optional<QString> decodedName(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end of the name an error, where a stateful decoder
    // would wait for more bytes.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString name = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return name;
}

// A name that is not UTF-8, shown: ASCII as it is, every other byte as "\xNN".
QString shownName(const QByteArray &bytes)
{
    // The bytes "caf" followed by 0xE9 are shown as "caf\xe9".
    QString shown;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            shown += QChar(char16_t(byte));
        else
            shown += QStringLiteral("\\x%1").arg(byte, 2, 16, QChar(u'0'));
    }
    return shown;
}

// The type a folder's listing gives; none where the file system does not say.
std::optional<Entry::Type> listedType(unsigned char type)
{
    switch (type) {
    case DT_REG: return Entry::Type::regularFile;
    case DT_DIR: return Entry::Type::folder;
    case DT_LNK: return Entry::Type::symbolicLink;
    // Callers must then stat the name to learn its type.
    case DT_UNKNOWN: return std::nullopt;
    default: return Entry::Type::other;
    }
}

// Every name the folder holds (but "." and ".." and, when asked, hidden ones) with its listed
// type, straight from the system, in the order it gives them.
template <typename Take>
void readNames(int fd, std::vector<char> &buffer, bool skipHidden, Take take)
{
    for (;;) {
        const ssize_t read = ::getdents64(fd, buffer.data(), buffer.size());
        // Zero marks the end of the folder and a negative value a failure; both stop the reading
        // and keep the names already taken.
        if (read <= 0)
            return;
        for (ssize_t at = 0; at < read;) {
            const auto *d = reinterpret_cast<const dirent64 *>(buffer.data() + at);
            // Records differ in length, so each one gives the step to the next. The step is made
            // before the filter, or a skipped name would be read again forever.
            at += d->d_reclen;
            const char *n = d->d_name;
            if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0 || (skipHidden && n[0] == '.'))
                continue;
            // The name points into the buffer, which the next system call overwrites, so the
            // callee has to copy what it keeps.
            take(n, d->d_type);
        }
    }
}

// What one folder holds, in the walk's order: its entries, the folders below it (listed by
// tasks of their own) and the names told of as undecodable.
struct Folder {
    // A name held back during a walk in lanes, so that collect can report it in its place in the
    // order.
    struct Untold {
        QString shown;
        Entry::Type type;
    };
    // Subfolders sit behind pointers because a task holds the address of its Folder while this
    // vector may still grow and move its items.
    std::vector<std::variant<Entry, std::unique_ptr<Folder>, Untold>> items;
};

// The working state of one walking thread. With a null into, entries go to result and subfolders
// are walked by recursion; otherwise entries go to that Folder and subfolders are handed to
// enqueue.
struct Walker {
    const Options &options;
    QString root;
    QList<Entry> result;
    // In lanes: each folder entered becomes a task that lists it into its Folder.
    std::function<void(int fd, const QString &prefix, int depth, Folder *into)> enqueue;
    Folder *into = nullptr;
    std::vector<char> buffer = std::vector<char>(32768); // on the heap: walks nest deep

    // The names in the folder (but "." and ".." and, when asked, hidden ones) with their listed
    // types, in byte order. Read straight from the system: the names are all a walk needs. They
    // are kept one after another, each ended by a NUL, in one block of the folder's own.
    struct Name {
        // An offset and not a pointer, because the text block can move while names are still being
        // added.
        std::uint32_t offset;
        std::uint32_t size;
        unsigned char type;
    };
    struct Names {
        std::vector<char> text;
        std::vector<Name> names;
        QByteArrayView bytes(const Name &name) const { return {text.data() + name.offset, qsizetype(name.size)}; }
        const char *c_str(const Name &name) const { return text.data() + name.offset; }
    };
    Names namesIn(int dirfd)
    {
        Names listed;
        readNames(dirfd, buffer, options.skipHidden, [&](const char *n, unsigned char type) {
            const std::size_t size = std::strlen(n);
            listed.names.push_back({std::uint32_t(listed.text.size()), std::uint32_t(size), type});
            // The extra byte copies the NUL, so the stored name can go straight to fstatat and
            // openat.
            listed.text.insert(listed.text.end(), n, n + size + 1);
        });
        // string_view compares characters as unsigned bytes, so "B" comes before "a", and ASCII
        // comes before any multi-byte UTF-8 character.
        std::sort(listed.names.begin(), listed.names.end(), [&](const Name &a, const Name &b) {
            return std::string_view(listed.c_str(a), a.size) < std::string_view(listed.c_str(b), b.size);
        });
        return listed;
    }

    // The relative path of a name below the prefix; none when the name is not valid UTF-8.
    // ASCII names, nearly all of them, are written straight into the path.
    static std::optional<QString> relativePathOf(const QString &prefix, QByteArrayView bytes)
    {
        if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            // With prefix "docs" and name "a.txt", start is 5, the slash lands at index 4 and the
            // path has 10 units.
            const qsizetype start = prefix.isEmpty() ? 0 : prefix.size() + 1;
            QString path(start + bytes.size(), Qt::Uninitialized);
            QChar *out = path.data();
            std::copy(prefix.begin(), prefix.end(), out);
            if (start > 0)
                out[prefix.size()] = u'/';
            for (qsizetype i = 0; i < bytes.size(); ++i)
                out[start + i] = QChar(char16_t(static_cast<unsigned char>(bytes[i])));
            return path;
        }
        const auto name = decodedName(bytes.toByteArray());
        if (!name)
            return std::nullopt;
        return prefix.isEmpty() ? *name : prefix + u'/' + *name;
    }

    // Takes ownership of fd.
    void walk(int fd, const QString &prefix, int depth)
    {
        // All names are copied out before any subfolder is entered, which lets the whole recursion
        // share one read buffer.
        const Names listedNames = namesIn(fd);
        for (const Name &listedName : listedNames.names) {
            const QByteArrayView bytes = listedNames.bytes(listedName);
            const char *const cName = listedNames.c_str(listedName);
            std::optional<QString> relativePath = relativePathOf(prefix, bytes);
            std::optional<Entry::Type> type = listedType(listedName.type);
            struct stat info;
            bool looked = false;
            // Stats the name on demand and replaces the listed type with what it finds. A stat per
            // name is costly, so it is made only when the type is unknown or the entry is wanted.
            auto look = [&] {
                looked = ::fstatat(fd, cName, &info, AT_SYMLINK_NOFOLLOW) == 0;
                if (looked)
                    type = typeOf(info.st_mode);
                return looked;
            };
            if (!type && !look())
                continue;
            // An undecodable name is never entered, even if it is a folder; without a callback it
            // is passed over silently.
            if (!relativePath) {
                if (options.undecodable) {
                    const QString name = shownName(bytes.toByteArray());
                    const QString shown = prefix.isEmpty() ? name : prefix + u'/' + name;
                    if (into)
                        into->items.emplace_back(Folder::Untold{shown, *type});
                    else
                        options.undecodable(shown, *type);
                }
                continue;
            }
            Entry entry;
            entry.relativePath = std::move(*relativePath);
            entry.type = *type;
            const bool wanted = !options.wanted || options.wanted(entry.relativePath, entry.type);
            const bool folder = entry.isFolder();
            // An unwanted folder goes on when recursing, since wanted entries may lie below it.
            // Anything else unwanted stops here without the cost of a stat.
            if (!wanted && !(folder && options.recursive))
                continue;
            entry.path = root + u'/' + entry.relativePath;
            entry.depth = depth;
            if (wanted) {
                if (!looked && !look())
                    continue;
                // The name may have been replaced since it was listed, so the type from the stat
                // wins.
                entry.type = *type;
                entry.size = info.st_size;
                entry.modified = modificationDate(info);
                entry.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
                entry.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
                entry.device = info.st_dev;
                entry.inode = info.st_ino;
            }
            // For a folder that was not wanted, descend sees an entry with only its paths, type
            // and depth filled in.
            const bool enter = options.recursive && entry.isFolder() && (!options.descend || options.descend(entry));
            // Copied now because the entry may be moved away before the path is needed.
            const QString below = enter ? entry.relativePath : QString();
            if (wanted && (!options.keep || options.keep(entry))) {
                if (into)
                    into->items.emplace_back(std::move(entry));
                else
                    result.append(std::move(entry));
            }
            if (enter) {
                // O_NOFOLLOW makes the open fail if the folder has been swapped for a link since
                // it was looked at. A folder that cannot be opened keeps its entry but adds
                // nothing below it.
                const int child = ::openat(fd, cName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0 && into) {
                    auto folder = std::make_unique<Folder>();
                    Folder *listed = folder.get();
                    // The node goes right behind the folder's own entry, which fixes where its
                    // contents appear however late its task runs.
                    into->items.emplace_back(std::move(folder));
                    enqueue(child, below, depth + 1, listed);
                } else if (child >= 0) {
                    walk(child, below, depth + 1);
                }
            }
        }
        ::close(fd);
    }
};

// Flattens the tree depth first, moving the entries out of it. It runs on the calling thread once
// the workers have ended, so it needs no lock. Held-back names exist only when the undecodable
// callback is set, so that call needs no check.
void collect(Folder &folder, QList<Entry> &result, const Options &options)
{
    for (auto &item : folder.items) {
        if (auto *entry = std::get_if<Entry>(&item))
            result.append(std::move(*entry));
        else if (auto *below = std::get_if<std::unique_ptr<Folder>>(&item))
            collect(**below, result, options);
        else if (const auto *untold = std::get_if<Folder::Untold>(&item))
            options.undecodable(untold->shown, untold->type);
    }
}

} // namespace

QList<Entry> list(const QString &root, const Options &options, int lanes)
{
    // With more than one lane, the wanted, descend and keep callbacks run on several threads at
    // once and must allow for that.
    if (lanes <= 1 || !options.recursive)
        return list(root, options);
    const QString base = root.endsWith(u'/') && root.size() > 1 ? root.chopped(1) : root;
    const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct Task {
        int fd;
        QString prefix;
        int depth;
        Folder *into;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Task> tasks;
    // Counts the tasks being walked right now; like the queue, it is touched only under the mutex.
    int running = 0;
    auto enqueue = [&](int child, const QString &prefix, int depth, Folder *into) {
        {
            std::lock_guard lock(mutex);
            tasks.push_back({child, prefix, depth, into});
        }
        changed.notify_one();
    };
    Folder top;
    enqueue(fd, QString(), 0, &top);
    auto work = [&] {
        // A root of "/" becomes empty so that paths read "/name" and not "//name".
        Walker walker{options, base == u"/" ? QString() : base, {}, enqueue, nullptr};
        std::unique_lock lock(mutex);
        for (;;) {
            // An empty queue alone does not end the work, since a folder still being walked may
            // add more tasks.
            changed.wait(lock, [&] { return !tasks.empty() || running == 0; });
            if (tasks.empty())
                return; // nothing queued and nothing running: the walk is done
            Task task = std::move(tasks.front());
            tasks.pop_front();
            ++running;
            // The walk must run unlocked: enqueue takes the same mutex from inside it and would
            // deadlock.
            lock.unlock();
            walker.into = task.into;
            walker.walk(task.fd, task.prefix, task.depth);
            lock.lock();
            // The last task to finish wakes the waiting workers, which would otherwise sleep on
            // with nothing left to arrive.
            if (--running == 0 && tasks.empty())
                changed.notify_all();
        }
    };
    {
        // The threads join when this block ends, so the tree is complete before collect reads it.
        // The calling thread is a lane as well: four lanes start three threads.
        std::vector<std::jthread> workers;
        for (int lane = 1; lane < lanes; ++lane)
            workers.emplace_back(work);
        work();
    }
    QList<Entry> result;
    collect(top, result, options);
    return result;
}

namespace {

bool isUtf8(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })
           || decodedName(bytes).has_value();
}

void scanFolder(int fd, std::string &path, const ScanRules &rules, const std::function<void(const Facts &)> &visit,
                std::vector<char> &buffer)
{
    // The folder's names first, then what is below: one folder open at a time per depth.
    std::vector<std::pair<std::string, unsigned char>> names;
    readNames(fd, buffer, rules.skipHidden, [&](const char *n, unsigned char type) { names.emplace_back(n, type); });
    const std::size_t prefix = path.size();
    for (const auto &[name, listed] : names) {
        const QByteArrayView bytes(name.data(), qsizetype(name.size()));
        if (!isUtf8(bytes))
            continue;
        std::optional<Entry::Type> type = listedType(listed);
        struct stat info;
        bool looked = false;
        auto look = [&] {
            looked = ::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
            if (looked)
                type = typeOf(info.st_mode);
            return looked;
        };
        if (!type && !look())
            continue;
        // Unlike the list's filter, this one is given the bare name and not the relative path.
        const bool wanted = !rules.wanted || rules.wanted(bytes, *type);
        if (!wanted && *type != Entry::Type::folder)
            continue;
        // One path string serves the whole recursion, so it is cut back to this folder's part
        // before each name is added; otherwise siblings would pile up as "docs/a/b".
        path.resize(prefix);
        if (prefix > 0)
            path += '/';
        path += name;
        if (wanted) {
            if (!looked && !look())
                continue;
            // The path in the facts is a view into the shared string and holds only during the
            // call; a visitor that keeps it must copy it.
            visit({QByteArrayView(path.data(), qsizetype(path.size())), *type, qint64(info.st_size),
                   qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                   qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec, quint64(info.st_ino)});
        }
        if (*type == Entry::Type::folder && (!rules.descend || rules.descend(bytes))) {
            const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                scanFolder(child, path, rules, visit, buffer);
        }
    }
    path.resize(prefix);
    ::close(fd);
}

} // namespace

void scan(const QString &root, const ScanRules &rules, const std::function<void(const Facts &)> &visit)
{
    const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Starting empty makes the visited paths relative to the root.
    std::string path;
    std::vector<char> buffer(32768);
    scanFolder(fd, path, rules, visit, buffer);
}

QList<Entry> list(const QString &root, const Options &options)
{
    Walker walker{options, root.endsWith(u'/') && root.size() > 1 ? root.chopped(1) : root, {}, {}, nullptr};
    if (walker.root == u"/")
        walker.root.clear(); // entries become "/name"
    // The root is opened without O_NOFOLLOW, so it may itself be a link to a folder, unlike those
    // found below it.
    const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    walker.walk(fd, QString(), 0);
    // The explicit move avoids a copy, since a member of a local is not moved from automatically
    // on return.
    return std::move(walker.result);
}

} // namespace DirectoryWalk
