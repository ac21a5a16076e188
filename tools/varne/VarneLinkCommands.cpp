// The links group of varne: "varne://" addresses and open requests, link rewriting after a
// rename, version history, and the items offered to the desktop's search.

#include "VarneCommand.h"
#include "VarneSearchProvider.h"

#include "Platform/Paths.h"
#include "Platform/TextTrim.h"
#include "VarneNotes/Search/NoteIndex.h"
#include "VarneNotes/Search/SearchIndex.h"
#include "VarneNotes/Vault/SnapshotStore.h"
#include "VarneNotes/Vault/SpotlightIndexer.h"
#include "VarneNotes/Vault/VarneLinkRefactorer.h"
#include "VarneCore/Support/VarneSupportDirectory.h"
#include "VarneNotes/Vault/VarneSupportMigration.h"
#include "VarneNotes/Vault/VarneURL.h"
#include "VarneNotes/Vault/Vault.h"
#include "VarneNotes/Vault/VaultNames.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace VarneOutput;

namespace {

std::optional<VarneURL> made(const QString &kind, const QString &value)
{
    const std::optional<VarneURL::Kind> k = VarneURL::kindNamed(kind);
    if (!k)
        return std::nullopt;
    const bool bare = *k == VarneURL::Kind::daily || *k == VarneURL::Kind::settings;
    return VarneURL{*k, bare ? QString() : value};
}

// A vault folder's absolute path, or a message.
std::expected<QString, QString> vaultRoot(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return std::unexpected(folder + u" is not a folder"_qs);
    return QDir::cleanPath(info.absoluteFilePath());
}

// The loaded note with this id; an id is never joined to the vault's path on its own.
std::optional<VarneNote> loadedNote(const QString &root, const QString &id)
{
    for (const VarneNote &note : Vault::open(root).loadAllNotes()) {
        if (note.relativePath == id)
            return note;
    }
    return std::nullopt;
}

SnapshotStore storeFor(const QString &root)
{
    return SnapshotStore(SearchIndex::key(root));
}

// ---- url

int urlCommand(const QStringList &arguments)
{
    const QString usage = u"url ADDRESS | url --make KIND [VALUE]"_qs;
    const auto args = parse(arguments, {}, {u"--make"_qs});
    if (!args)
        return misuse(usage);
    if (const auto kind = args->option(u"--make"_qs)) {
        if (args->positional.size() > 1)
            return misuse(usage);
        const auto request = made(*kind, args->positional.value(0));
        if (!request)
            return fail(u"unknown kind "_qs + *kind, misused);
        printLine(request->address());
        return 0;
    }
    if (args->positional.size() != 1)
        return misuse(usage);
    const auto request = VarneURL::from(QUrl(args->positional[0], QUrl::StrictMode));
    if (!request)
        return fail(args->positional[0] + u" is not a varne request"_qs);
    printRecord({VarneURL::word(request->kind), request->value});
    return 0;
}

// ---- route, open

QUrl itemURL(const QString &argument)
{
    if (argument.contains(u"://"_qs))
        return QUrl(argument, QUrl::StrictMode);
    return QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath());
}

int routeCommand(const QStringList &arguments)
{
    const auto args = parse(arguments, {}, {});
    if (!args || args->positional.isEmpty())
        return misuse(u"route PATH…"_qs);
    QList<QUrl> urls;
    for (const QString &argument : args->positional)
        urls.append(itemURL(argument));
    const auto actions = OpenRequestRouter::actions(urls, OpenRequestRouter::kind);
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const bool open = actions[i].type == OpenRequestRouter::Action::Type::openVault;
        printRecord({open ? u"open-vault"_qs : u"ignore"_qs, args->positional[i]});
    }
    return 0;
}

// The vault an address is meant for: the one given, else the one the desktop's search items
// were made from (its notes carry their file paths).
std::expected<QString, QString> addressedVault(const std::optional<QString> &given)
{
    if (given)
        return vaultRoot(*given);
    for (const SpotlightIndexer::Item &item : SpotlightIndexer::items()) {
        const auto request = VarneURL::from(QUrl(item.identifier, QUrl::StrictMode));
        if (!request || request->kind != VarneURL::Kind::noteID || !item.fileURL)
            continue;
        const QString suffix = u'/' + request->value;
        if (item.fileURL->endsWith(suffix))
            return vaultRoot(item.fileURL->chopped(suffix.size()));
    }
    return std::unexpected(u"no vault is known: give one with --vault, or index one with varne system-index"_qs);
}

// The program that shows Markdown notes: tolm beside this program (a build), else in the folder
// of the varne command (installed), else on the path.
QString tolmProgram()
{
    const QString folder = QCoreApplication::applicationDirPath();
    for (const QString &program : {folder + u"/tolm"_qs, folder + u"/" VARNE_BIN_FROM_FULL "/tolm"_qs}) {
        if (QFileInfo(program).isExecutable())
            return QDir::cleanPath(program);
    }
    return QStandardPaths::findExecutable(u"tolm"_qs);
}

// Whether a running tolm answers on its single-instance socket in the runtime folder; none
// when there is no runtime folder, where tolm keeps no socket.
std::optional<bool> tolmAnswers()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.startsWith('/'))
        return std::nullopt;
    const QByteArray path = runtime + "/tolm.socket";
    sockaddr_un address{};
    if (size_t(path.size()) >= sizeof address.sun_path)
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answered = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return answered;
}

// Starts tolm on the file and waits until it has taken it: it handed the file to the running
// tolm and ended well, or it is the running tolm now (its socket answers, or without a runtime
// folder it is still running after a while). Ending otherwise is a failure, with what tolm
// said on its standard error.
std::expected<void, QString> openInTolm(const QString &program, const QString &file)
{
    QTemporaryFile errors; // tolm's standard error: a file, which outlives this process
    if (!errors.open())
        return std::unexpected(u"tolm could not be started: no temporary file"_qs);
    const std::optional<bool> answeredBefore = tolmAnswers();
    const QByteArray programBytes = QFile::encodeName(program);
    const QByteArray fileBytes = QFile::encodeName(file);
    char *argv[] = {const_cast<char *>(programBytes.constData()), const_cast<char *>(fileBytes.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, int(errors.handle()), 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID); // not ended with this terminal's session
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return std::unexpected(u"tolm could not be started: "_qs + QString::fromLocal8Bit(std::strerror(spawned)));

    // A start that fails (no display, say) ends within moments; a tolm that keeps running
    // without a socket to answer on is taken to have the file after a few seconds.
    const int waitMilliseconds = answeredBefore ? 15000 : 3000;
    constexpr int stepMilliseconds = 20;
    for (int waited = 0; waited < waitMilliseconds; waited += stepMilliseconds) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                return {};
            errors.seek(0);
            const QString said = TextTrim::trimmed(QString::fromLocal8Bit(errors.read(4096)), TrimSet::whitespaceAndNewlines);
            const QString how = WIFEXITED(status) ? u"ended with status "_qs + QString::number(WEXITSTATUS(status))
                                                  : u"ended by signal "_qs + QString::number(WTERMSIG(status));
            return std::unexpected(u"tolm could not open "_qs + file + u": "_qs + (said.isEmpty() ? how : said));
        }
        // Another tolm answering already would take the file through this one, which then ends.
        if (answeredBefore && !*answeredBefore && tolmAnswers() == true)
            return {};
        QThread::msleep(stepMilliseconds);
    }
    return {};
}

// A note address opens its note in tolm: the id or title must name one of the vault's notes
// (an id is never joined to the vault's path on its own), and only a Markdown note opens.
int openAddress(const QString &address, const std::optional<QString> &vaultOption)
{
    const auto request = VarneURL::from(QUrl(address, QUrl::StrictMode));
    if (!request)
        return fail(address + u" is not a varne request"_qs);
    if (request->kind != VarneURL::Kind::note && request->kind != VarneURL::Kind::noteID)
        return fail(address + u" names no note: only note and noteid addresses open in tolm"_qs);
    const auto root = addressedVault(vaultOption);
    if (!root)
        return fail(root.error());
    const QList<VarneNote> notes = Vault::open(*root).loadAllNotes();
    QStringList ids;
    for (const VarneNote &note : notes)
        ids.append(note.relativePath);
    const std::optional<QString> id = request->kind == VarneURL::Kind::noteID
                                          ? VarneURL::loadedNoteID(request->value, ids)
                                          : NoteIndex(notes).noteID(request->value);
    if (!id)
        return fail(address + u" resolves to no note of the vault "_qs + *root);
    const auto note = std::find_if(notes.begin(), notes.end(), [&](const VarneNote &n) { return n.relativePath == *id; });
    if (note->isCanvas() || note->isDocument())
        return fail(*id + u" is not a Markdown note: tolm opens Markdown notes only"_qs);
    const QString program = tolmProgram();
    if (program.isEmpty())
        return fail(u"tolm is not installed"_qs);
    if (const auto opened = openInTolm(program, note->fileURL); !opened)
        return fail(opened.error());
    printRecord({u"opened"_qs, *id, note->fileURL});
    return 0;
}

// What the desktop hands over: a "varne://" address, which opens its note, or dropped items,
// routed to the vault they would open.
int openCommand(const QStringList &arguments)
{
    const QString usage = u"open ADDRESS [--vault VAULT] | open PATH…"_qs;
    const auto args = parse(arguments, {}, {u"--vault"_qs});
    if (!args || args->positional.isEmpty())
        return misuse(usage);
    if (args->positional.size() == 1 && args->positional[0].startsWith(u"varne:", Qt::CaseInsensitive))
        return openAddress(args->positional[0], args->option(u"--vault"_qs));
    if (args->option(u"--vault"_qs))
        return misuse(usage);
    return routeCommand(args->positional);
}

// ---- rewrite-links

int rewriteLinksCommand(const QStringList &arguments)
{
    const auto args = parse(arguments, {}, {});
    if (!args || args->positional.size() != 3)
        return misuse(u"rewrite-links VAULT OLD NEW"_qs);
    const auto root = vaultRoot(args->positional[0]);
    if (!root)
        return fail(root.error());
    // A note's file name names the note: "Reading List.md" is the note "Reading List".
    const auto titleOf = [](const QString &name) {
        const QString trimmed = TextTrim::trimmed(name);
        const QString extension = Paths::pathExtension(trimmed).toLower();
        if (extension == u"md" || extension == u"markdown" || extension == u"canvas")
            return Paths::deletingPathExtension(Paths::lastPathComponent(trimmed));
        return trimmed;
    };
    const QString oldTitle = titleOf(args->positional[1]);
    const QString newTitle = titleOf(args->positional[2]);
    if (const auto problem = VaultNames::noteProblem(newTitle))
        return fail(*problem);
    QStringList paths;
    QHash<QString, QString> ids;
    bool named = false;
    const auto sameTitle = [](const QString &a, const QString &b) {
        return a.normalized(QString::NormalizationForm_C).compare(b.normalized(QString::NormalizationForm_C),
                                                                  Qt::CaseInsensitive) == 0;
    };
    // Notes and boards: a board's card links to notes as a note does.
    for (const QString &path : Vault::open(*root).listNoteURLs()) {
        if (!path.endsWith(u".md", Qt::CaseInsensitive) && !path.endsWith(u".canvas", Qt::CaseInsensitive))
            continue;
        paths.append(path);
        ids.insert(path, VarneNote::relativePathOf(path, *root));
        const QString title = Paths::deletingPathExtension(Paths::lastPathComponent(path));
        named = named || sameTitle(title, oldTitle) || sameTitle(title, newTitle);
    }
    // Run before or after the rename, one of the two names is a note's; neither is a mistake.
    if (!named)
        return fail(u"no note is named \u201C"_qs + oldTitle + u"\u201D or \u201C"_qs + newTitle + u"\u201D in "_qs +
                    args->positional[0]);
    const auto outcome = VarneLinkRefactorer::rewriteLinks(oldTitle, newTitle, paths);
    if (!outcome)
        return fail(outcome.error().message);
    for (const QString &path : paths) {
        if (outcome->previousContents.contains(path))
            printRecord({u"rewritten"_qs, ids.value(path)});
    }
    for (const QString &path : outcome->unreachable)
        printRecord({u"unreachable"_qs, ids.value(path)});
    return 0;
}

// ---- history

int historyCommand(const QStringList &arguments)
{
    const QString usage = u"history snapshot VAULT NOTE | list VAULT NOTE | show VAULT NOTE SNAPSHOT | "
                          u"rekey VAULT OLD NEW | import-legacy [--home FOLDER]"_qs;
    const auto args = parse(arguments, {}, {u"--home"_qs});
    if (!args || args->positional.isEmpty())
        return misuse(usage);
    const QString action = args->positional[0];
    const QStringList rest = args->positional.mid(1);
    if (action == u"import-legacy" && rest.isEmpty()) {
        const auto support = VarneSupportDirectory::varneFolder();
        if (!support)
            return fail(u"there is no support folder"_qs);
        const QString home = args->option(u"--home"_qs).value_or(VarneSupportMigration::realHome());
        for (const QString &root : VarneSupportMigration::legacyRoots(home)) {
            const auto result = VarneSupportMigration::importSnapshots(root, *support);
            if (!result)
                return fail(result.error());
            for (const QString &name : result->imported)
                printRecord({u"imported"_qs, name});
            for (const QString &name : result->failed)
                printRecord({u"failed"_qs, name});
        }
        return 0;
    }
    const std::pair<const char16_t *, qsizetype> shapes[] = {
        {u"snapshot", 2}, {u"list", 2}, {u"show", 3}, {u"rekey", 3}};
    if (std::none_of(std::begin(shapes), std::end(shapes),
                     [&](const auto &shape) { return action == QStringView(shape.first) && rest.size() == shape.second; })
        || args->option(u"--home"_qs))
        return misuse(usage);
    const auto root = vaultRoot(rest[0]);
    if (!root)
        return fail(root.error());
    // Every note named here (and a new name for its history) is one a listing could show.
    for (const QString &id : action == u"rekey" ? rest.mid(1, 2) : rest.mid(1, 1)) {
        if (const auto problem = VaultNames::noteIDProblem(id))
            return fail(*problem);
    }
    const SnapshotStore store = storeFor(*root);
    if (action == u"snapshot") {
        const auto note = loadedNote(*root, rest[1]);
        if (!note || note->isDocument() || note->isCanvas())
            return fail(rest[1] + u" is not a note of the vault"_qs);
        store.snapshot(note->relativePath, note->fileContents());
        const auto newest = store.snapshots(note->relativePath);
        if (!newest.isEmpty())
            printRecord({newest.first().id});
        return 0;
    }
    // A name that is neither a note of the vault nor one with history is unknown: nothing is
    // made for it.
    if ((action == u"list" || action == u"show") && !store.hasFolder(rest[1]) && !loadedNote(*root, rest[1]))
        return fail(rest[1] + u" is not a note of the vault and has no history"_qs);
    if (action == u"list") {
        for (const auto &snapshot : store.snapshots(rest[1]))
            printRecord({snapshot.id, snapshot.date().toString(Qt::ISODateWithMs)});
        return 0;
    }
    if (action == u"show") {
        for (const auto &snapshot : store.snapshots(rest[1])) {
            if (snapshot.id != rest[2])
                continue;
            const auto text = SnapshotStore::contents(snapshot);
            if (!text)
                return fail(rest[2] + u" cannot be read"_qs);
            std::fputs(text->toUtf8().constData(), stdout);
            return 0;
        }
        return fail(u"no snapshot "_qs + rest[2]);
    }
    store.rekey(rest[1], rest[2]);
    return 0;
}

// ---- system-index, search-provider

int systemIndexCommand(const QStringList &arguments)
{
    const auto args = parse(arguments, {u"--clear"_qs}, {});
    if (!args || args->positional.size() > 1 || (args->positional.isEmpty() != args->has(u"--clear"_qs)))
        return misuse(u"system-index VAULT | system-index --clear"_qs);
    if (args->has(u"--clear"_qs)) {
        SpotlightIndexer::clear();
        return 0;
    }
    const auto root = vaultRoot(args->positional[0]);
    if (!root)
        return fail(root.error());
    const QList<VarneNote> notes = Vault::open(*root).loadAllNotes();
    SpotlightIndexer::index(notes, QFileInfo(*root).fileName());
    printRecord({u"indexed"_qs, QString::number(notes.size())});
    return 0;
}

int searchProviderCommand(const QStringList &arguments)
{
    const auto args = parse(arguments, {}, {u"--idle"_qs});
    if (!args || !args->positional.isEmpty())
        return misuse(u"search-provider [--idle SECONDS]"_qs);
    const auto idle = args->integer(u"--idle"_qs, 300);
    if (!idle || *idle <= 0)
        return misuse(u"search-provider [--idle SECONDS]"_qs);
    return VarneSearchProvider::serve(*idle);
}

} // namespace

QList<VarneCommand> linkCommands()
{
    return {
        {u"url"_qs, u"ADDRESS | --make KIND [VALUE]"_qs, urlCommand},
        {u"route"_qs, u"PATH…"_qs, routeCommand},
        {u"open"_qs, u"ADDRESS [--vault VAULT] | PATH…"_qs, openCommand},
        {u"rewrite-links"_qs, u"VAULT OLD NEW"_qs, rewriteLinksCommand},
        {u"history"_qs, u"snapshot|list|show|rekey|import-legacy …"_qs, historyCommand},
        {u"system-index"_qs, u"VAULT | --clear"_qs, systemIndexCommand},
        {u"search-provider"_qs, u"[--idle SECONDS]"_qs, searchProviderCommand},
    };
}
