#include "VarneNotes/Vault/Vault.h"

#include "Platform/Files.h"
#include "Platform/Paths.h"
#include "Platform/TextCompare.h"
#include "VarneCore/Markdown/FrontmatterCodec.h"
#include "VarneNotes/Vault/VaultLimits.h"
#include "VarneNotes/Vault/VaultNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr qsizetype serialLimit = 64;
constexpr int maxLanes = 4;
// A walk waits on the system, not the processor: more lanes than for reading notes.
constexpr int walkLanes = 4;
constexpr int maxCanvasAttempts = 10000;

QString extensionOf(const QString &path)
{
    return TextCompare::lowercased(Paths::pathExtension(path));
}

bool isBoardOrDocument(const QString &path)
{
    const QString extension = extensionOf(path);
    return extension == u"canvas" || DocumentFileKind::pathExtensions().contains(extension);
}

// A board or document as a value without text.
VarneNote textlessNote(const QString &relativePath, const QString &path, std::optional<QDateTime> modified,
                       std::optional<FileIdentity> identity)
{
    VarneNote note;
    note.relativePath = relativePath;
    note.fileURL = path;
    note.loadedModificationDate = std::move(modified);
    note.fileIdentity = std::move(identity);
    if (extensionOf(path) == u"canvas")
        note.canvasDigest = CanvasDigest::makeAt(path);
    return note;
}

Vault::LeftOutReporter &leftOutReporter()
{
    static Vault::LeftOutReporter reporter;
    return reporter;
}

QString readFailureReason(const Files::ReadFailure &failure)
{
    switch (failure.kind) {
    case Files::ReadFailure::notRegularFile: return u"not a regular file"_qs;
    case Files::ReadFailure::tooLarge:
        return QStringLiteral("larger than %1 MB").arg(VaultLimits::maxFileBytes / (1024 * 1024));
    case Files::ReadFailure::unreadable: break;
    }
    return failure.message.isEmpty() ? u"cannot be read"_qs : failure.message;
}

const QString notText = u"not text in a known encoding (UTF-8 or UTF-16)"_qs;

// One listed file of a bulk load; none (reported) when a note does not read or decode.
std::optional<VarneNote> loadOne(const DirectoryWalk::Entry &entry)
{
    if (isBoardOrDocument(entry.path))
        return textlessNote(entry.relativePath, entry.path, entry.modified, FileIdentity::of(entry.path));
    const auto bytes = Files::readRegularFile(entry.path, VaultLimits::maxFileBytes);
    if (!bytes) {
        Vault::reportLeftOut(entry.relativePath, readFailureReason(bytes.error()));
        return std::nullopt;
    }
    auto decoded = TextFileEncoding::decode(*bytes);
    if (!decoded) {
        Vault::reportLeftOut(entry.relativePath, notText);
        return std::nullopt;
    }
    FrontmatterCodec::SplitResult split = FrontmatterCodec::split(decoded->text);
    VarneNote note;
    note.relativePath = entry.relativePath;
    note.fileURL = entry.path;
    note.frontmatter = std::move(split.frontmatter.values);
    note.body = std::move(split.body);
    note.frontmatterRaw = std::move(split.frontmatter.raw);
    note.loadedModificationDate = entry.modified;
    note.fileIdentity = FileIdentity::of(entry.path);
    note.encoding = decoded->encoding;
    return note;
}

TextFileError fileSystemError(const QString &path, const QString &message)
{
    return TextFileError{TextFileError::fileWriteUnknown, path, message};
}

// A title is one line: a file name with a line break in it breaks every list that shows it.
// The folder components and the file stem of a title placed in a subfolder; a title holding
// "/" places the note deeper, as the path it spells.
std::pair<QStringList, QString> placement(const QString &title, const QString &subfolder)
{
    QStringList components;
    if (!subfolder.isEmpty())
        components = subfolder.split(u'/');
    QStringList titleParts = title.split(u'/');
    QString stem = titleParts.takeLast();
    components += titleParts;
    // An empty stem names no file: "", "." and ".." are no titles.
    if (stem == u"." || stem == u"..")
        stem.clear();
    return {components, stem};
}

// The name check every command that names a note or folder makes, on the place as well.
std::optional<TextFileError> nameProblem(const QString &title, const QStringList &components, const QString &stem)
{
    if (auto problem = VaultNames::folderProblem(components.join(u'/')))
        return fileSystemError(title, *problem);
    if (auto problem = VaultNames::noteProblem(stem))
        return fileSystemError(title, *problem);
    return std::nullopt;
}

} // namespace

QString VaultError::errorDescription() const
{
    switch (kind) {
    case noteAlreadyExists:
        return u"A note called \u201C"_qs + title + u"\u201D already exists here."_qs;
    case bookmarkResolutionFailed:
        return u"Varne couldn\u2019t reopen this vault. Try opening the folder again."_qs;
    }
    return {};
}

void Vault::setLeftOutReporter(LeftOutReporter reporter)
{
    leftOutReporter() = std::move(reporter);
}

void Vault::reportLeftOut(const QString &relativePath, const QString &reason)
{
    if (const LeftOutReporter &reporter = leftOutReporter())
        reporter(relativePath, reason);
}

std::optional<QString> Vault::whyNotLoaded(const QString &path)
{
    const auto bytes = Files::readRegularFile(path, VaultLimits::maxFileBytes);
    if (!bytes)
        return readFailureReason(bytes.error());
    if (!TextFileEncoding::decode(*bytes))
        return notText;
    return std::nullopt;
}

bool Vault::listsFile(QStringView pathExtension)
{
    const auto listed = [](QStringView extension) {
        if (extension == u"md" || extension == u"canvas")
            return true;
        const QSet<QString> &documents = DocumentFileKind::pathExtensions();
        return std::any_of(documents.begin(), documents.end(),
                           [&](const QString &document) { return extension == document; });
    };
    // Every entry of a vault's walk is asked: a short ASCII extension (nearly all of them) is
    // lower-cased in place, without a string made for it.
    char16_t lowered[16];
    if (pathExtension.size() <= qsizetype(std::size(lowered))
        && std::all_of(pathExtension.begin(), pathExtension.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        for (qsizetype i = 0; i < pathExtension.size(); ++i) {
            const char16_t c = pathExtension[i].unicode();
            lowered[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        }
        return listed(QStringView(lowered, pathExtension.size()));
    }
    return listed(TextCompare::lowercased(pathExtension));
}

const QSet<QString> &Vault::orvelBundleExtensions()
{
    static const QSet<QString> set{u"dunmomanuscript"_qs};
    return set;
}

bool Vault::isOrvelBundle(const QString &path)
{
    return orvelBundleExtensions().contains(extensionOf(path));
}

bool Vault::isReadableWithoutWaiting(const QString &path, const DownloadStatusProvider &provider)
{
    const std::optional<DownloadStatus> status = provider ? provider(path) : std::nullopt;
    return !status || *status == DownloadStatus::current;
}

QString Vault::describe(const CreateError &error)
{
    if (const auto *vaultError = std::get_if<VaultError>(&error))
        return vaultError->errorDescription();
    return std::get<TextFileError>(error).message;
}

bool Vault::isListedName(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return false; // no extension: neither a note nor a bundle
    const QStringView extension = name.mid(dot + 1);
    return listsFile(extension) && !orvelBundleExtensions().contains(TextCompare::lowercased(extension));
}

QList<DirectoryWalk::Entry> Vault::walk(const QString &folder, bool folders) const
{
    // Hidden means hidden inside the vault: the walk skips names beginning with "." below the
    // root, while the vault's own path (~/.notes/Vault) may hold any.
    DirectoryWalk::Options options;
    options.descend = [](const DirectoryWalk::Entry &entry) { return !isOrvelBundle(entry.path); };
    // A name no path can spell again: a note (or a folder of notes) left out, and said so.
    if (!folders) {
        options.undecodable = [](const QString &shown, DirectoryWalk::Entry::Type type) {
            if (type == DirectoryWalk::Entry::Type::folder)
                reportLeftOut(shown + u'/', u"its name is not valid UTF-8, so nothing in it is listed"_qs);
            else if (listsFile(Paths::pathExtension(shown)))
                reportLeftOut(shown, u"its name is not valid UTF-8"_qs);
        };
    }
    // Which entries belong is told by name and type, so the others (attachments, folders) are
    // never looked at.
    using Type = DirectoryWalk::Entry::Type;
    if (folders)
        options.wanted = [](const QString &relativePath, Type type) {
            return type == Type::folder && !isOrvelBundle(relativePath);
        };
    else
        options.wanted = [](const QString &relativePath, Type) {
            return isListedName(QStringView(relativePath).mid(relativePath.lastIndexOf(u'/') + 1));
        };

    // Most of a walk is the system's work on each folder, and folders have nothing to do with
    // one another: they are listed side by side, each folder a task of its own, and the lists
    // joined in the walk's order. Names told of as undecodable are told afterwards, in that
    // order, on this thread.
    return DirectoryWalk::list(folder, options, walkLanes);
}

QList<DirectoryWalk::Entry> Vault::listNoteEntries() const
{
    return walk(m_root, false);
}

void Vault::scanNoteEntries(const std::function<void(const DirectoryWalk::Facts &)> &visit) const
{
    DirectoryWalk::ScanRules rules;
    rules.wanted = [](QByteArrayView name, DirectoryWalk::Entry::Type) {
        return isListedName(QString::fromUtf8(name));
    };
    rules.descend = [](QByteArrayView name) { return !isOrvelBundle(QString::fromUtf8(name)); };
    DirectoryWalk::scan(m_root, rules, visit);
}

QStringList Vault::listNoteURLs() const
{
    QStringList urls;
    for (const DirectoryWalk::Entry &entry : listNoteEntries())
        urls.append(entry.path);
    return urls;
}

QStringList Vault::listFolderPaths() const
{
    QStringList paths;
    for (const DirectoryWalk::Entry &entry : walk(m_root, true))
        paths.append(entry.relativePath);
    return paths;
}

QList<Vault::LinkedFolder> Vault::listLinkedFolders() const
{
    const QString rootReal = Files::realPath(m_root);
    if (rootReal.isEmpty())
        return {};
    DirectoryWalk::Options options;
    options.recursive = false;
    QList<LinkedFolder> links;
    // Entries come sorted by name already, which is the order of the result.
    for (const DirectoryWalk::Entry &entry : DirectoryWalk::list(m_root, options)) {
        if (entry.type != DirectoryWalk::Entry::Type::symbolicLink)
            continue;
        const QString target = Files::realPath(entry.path);
        if (target.isEmpty() || !QFileInfo(target).isDir())
            continue;
        if ((target + u'/').startsWith(rootReal == u"/" ? rootReal : rootReal + u'/'))
            continue;
        links.append({entry.path, target});
    }
    return links;
}

std::optional<VarneNote> Vault::loadNote(const QString &path, const QString &vaultRoot)
{
    if (isBoardOrDocument(path))
        return textlessNote(VarneNote::relativePathOf(path, vaultRoot), path, Files::modificationDate(path), std::nullopt);
    auto note = VarneNote::load(path, vaultRoot);
    if (!note)
        return std::nullopt;
    return std::move(*note);
}

QList<VarneNote> Vault::notesInLinkedFolder(const QString &target, const QString &name)
{
    QList<VarneNote> notes;
    for (const DirectoryWalk::Entry &entry : Vault::open(target).listNoteEntries()) {
        std::optional<VarneNote> note = loadNote(entry.path, target);
        if (!note)
            continue;
        note->relativePath = name + u'/' + entry.relativePath;
        notes.append(std::move(*note));
    }
    return notes;
}

QList<VarneNote> Vault::loadAllNotes() const
{
    const unsigned online = std::thread::hardware_concurrency();
    return loadAllNotes(std::clamp(int(online), 1, maxLanes));
}

QList<VarneNote> Vault::loadAllNotes(int lanes) const
{
    const QList<DirectoryWalk::Entry> entries = listNoteEntries();
    const qsizetype count = entries.size();
    std::vector<std::optional<VarneNote>> loaded(static_cast<size_t>(count));
    if (count <= serialLimit || lanes <= 1) {
        for (qsizetype i = 0; i < count; ++i)
            loaded[size_t(i)] = loadOne(entries[i]);
    } else {
        // Lane k loads positions k, k + lanes, …; each writes only its own loaded.
        std::vector<std::jthread> workers;
        for (int lane = 0; lane < lanes; ++lane) {
            workers.emplace_back([&, lane] {
                for (qsizetype i = lane; i < count; i += lanes)
                    loaded[size_t(i)] = loadOne(entries[i]);
            });
        }
    }
    QList<VarneNote> notes;
    notes.reserve(count);
    for (std::optional<VarneNote> &slot : loaded) {
        if (slot)
            notes.append(std::move(*slot));
    }
    return notes;
}

QList<VarneNote> Vault::loadAllNotesSerially() const
{
    QList<VarneNote> notes;
    for (const QString &path : listNoteURLs()) {
        if (std::optional<VarneNote> note = loadNote(path))
            notes.append(std::move(*note));
    }
    return notes;
}

std::expected<VarneNote, Vault::CreateError> Vault::createNote(const QString &title, const QString &subfolder) const
{
    const auto [components, stem] = placement(title, subfolder);
    if (const auto refused = nameProblem(title, components, stem))
        return std::unexpected(*refused);
    if (!QDir().mkpath(m_root))
        return std::unexpected(fileSystemError(m_root, QStringLiteral("Cannot create %1").arg(m_root)));
    const QString fileName = stem + u".md"_qs;
    auto created = Files::createFileBeneath(
        m_root, components, [&](int) { return stem.isEmpty() ? QString() : fileName; }, 1, QByteArray());
    if (!created) {
        if (created.error().kind == Files::CreateFailure::exists)
            return std::unexpected(VaultError{VaultError::noteAlreadyExists, title});
        return std::unexpected(fileSystemError(title, created.error().message));
    }
    auto note = VarneNote::load(*created, m_root);
    if (!note)
        return std::unexpected(note.error());
    return std::move(*note);
}

std::expected<VarneNote, Vault::CreateError> Vault::createCanvas(const QString &title, const QString &subfolder) const
{
    const auto [components, stem] = placement(title, subfolder);
    if (const auto refused = nameProblem(title, components, stem))
        return std::unexpected(*refused);
    if (!QDir().mkpath(m_root))
        return std::unexpected(fileSystemError(m_root, QStringLiteral("Cannot create %1").arg(m_root)));
    auto nameFor = [&](int attempt) {
        if (stem.isEmpty())
            return QString();
        return (attempt == 0 ? stem : stem + u' ' + QString::number(attempt + 1)) + u".canvas"_qs;
    };
    auto created = Files::createFileBeneath(m_root, components, nameFor, maxCanvasAttempts, QByteArrayLiteral("{}"));
    if (!created)
        return std::unexpected(fileSystemError(title, created.error().message));
    VarneNote note;
    note.relativePath = VarneNote::relativePathOf(*created, m_root);
    note.fileURL = *created;
    note.loadedModificationDate = Files::modificationDate(*created);
    return note;
}
