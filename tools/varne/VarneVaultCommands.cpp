// The vault group of varne: listings, loading, new notes and boards, file kinds and
// identities, board digests, tasks, tags, folder appearances and folder notes.

#include "VarneCommand.h"

#include "Platform/DateFormat.h"
#include "Platform/Files.h"
#include "Platform/Paths.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"
#include "VarneNotes/Vault/CanvasDigest.h"
#include "VarneNotes/Vault/FolderAppearance.h"
#include "VarneNotes/Vault/MarkdownTask.h"
#include "VarneNotes/Vault/NoteSortOrder.h"
#include "VarneNotes/Vault/Vault.h"
#include "VarneNotes/Vault/VaultNames.h"
#include "VarneNotes/Vault/VarneTreeBuilder.h"
#include "VarneNotes/Vault/VaultLimits.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <sys/stat.h>

using namespace VarneOutput;

namespace {

// A missing date gives an empty string. The milliseconds are made a double before the division so
// that the fraction survives: 1500 becomes 1.5, not 1. Each thread builds the format once and
// keeps it.
QString isoDate(const std::optional<QDateTime> &date)
{
    if (!date)
        return {};
    static thread_local const std::optional<DateFormat> format = DateFormat::make(u"yyyy-MM-dd'T'HH:mm:ss.SSS'Z'");
    return format ? format->format(double(date->toMSecsSinceEpoch()) / 1000) : QString();
}

// Judges by the extension alone and never opens the file. Document kinds are asked first; then
// canvas gives board and md gives note, whatever the case, so Plan.MD is a note. Anything else,
// including a name without an extension, is other.
QString kindOf(const QString &path)
{
    if (const auto document = DocumentFileKind::fromPathExtension(Paths::pathExtension(path)))
        return document->rawValue();
    const QString extension = TextCompare::lowercased(Paths::pathExtension(path));
    if (extension == u"canvas")
        return u"board"_qs;
    if (extension == u"md")
        return u"note"_qs;
    return u"other"_qs;
}

// Joins volume and file with a colon, so volume 5 and file 12 give 5:12. The identity command
// prints the same two parts as separate fields instead.
QString identityText(const std::optional<FileIdentity> &identity)
{
    return identity ? QString::number(identity->volume) + u':' + identity->file : QString();
}

// Keeps a missing text apart from an empty one: the first becomes null, the second "".
QJsonValue jsonOrNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// The form of one note in the output of load --json. The modification date, identity and raw
// frontmatter are null when missing, so a reader can count on the keys being there.
QJsonObject noteJson(const VarneNote &note)
{
    QJsonObject frontmatter;
    for (auto it = note.frontmatter.begin(); it != note.frontmatter.end(); ++it)
        frontmatter.insert(it.key(), it.value());
    QJsonObject object{
        {u"path"_qs, note.relativePath},
        {u"file"_qs, note.fileURL},
        {u"kind"_qs, kindOf(note.fileURL)},
        {u"title"_qs, note.title()},
        {u"encoding"_qs, note.encoding.rawValue()},
        {u"modified"_qs, jsonOrNull(note.loadedModificationDate ? std::optional(isoDate(note.loadedModificationDate))
                                                                 : std::nullopt)},
        {u"identity"_qs, jsonOrNull(note.fileIdentity ? std::optional(identityText(note.fileIdentity)) : std::nullopt)},
        {u"frontmatter"_qs, frontmatter},
        {u"frontmatterRaw"_qs, jsonOrNull(note.frontmatterRaw)},
        {u"body"_qs, note.body},
    };
    // Unlike the keys above, this one is left out altogether when the note has no digest.
    if (note.canvasDigest)
        object.insert(u"digest"_qs, note.canvasDigest->text);
    return object;
}

// ---- ls

int listCommand(const QStringList &arguments)
{
    // Lists folders, linked folders or notes, in that order of precedence: --folders wins if
    // --links is given too. The order option is read only for the listing of notes.
    const QString usage = u"ls VAULT [--folders | --links] [--order ORDER] [--json]"_qs;
    const auto args = parse(arguments, {u"--folders"_qs, u"--links"_qs, u"--json"_qs}, {u"--order"_qs});
    if (!args || args->positional.size() != 1)
        return misuse(usage);
    const Vault vault = Vault::open(args->positional[0]);
    // Opening a vault reports no error here, so a path that is missing or is a file has to be
    // caught by this check.
    if (!QFileInfo(vault.rootURL()).isDir())
        return fail(vault.rootURL() + u" is not a folder"_qs);
    const bool json = args->has(u"--json"_qs);
    // Filled only with --json. Records are printed as the loop goes, but the array has to be
    // complete before it can be printed as one document.
    QJsonArray array;

    if (args->has(u"--folders"_qs)) {
        for (const QString &folder : vault.listFolderPaths())
            json ? array.append(folder) : printRecord({folder});
    } else if (args->has(u"--links"_qs)) {
        for (const Vault::LinkedFolder &link : vault.listLinkedFolders()) {
            if (json)
                array.append(QJsonObject{{u"link"_qs, link.link}, {u"target"_qs, link.target}});
            else
                printRecord({link.link, link.target});
        }
    } else {
        QList<DirectoryWalk::Entry> entries = vault.listNoteEntries();
        if (const auto raw = args->option(u"--order"_qs)) {
            const auto order = NoteSortOrder::fromRaw(*raw);
            if (!order)
                return fail(u"unknown order "_qs + *raw + u" (nameAscending, nameDescending, modifiedNewest, modifiedOldest)"_qs,
                            misused);
            // The sort works on light items made of the name without its extension, the date and
            // the relative path, and answers positions in the list. If it gives 2, 0, 1, the third
            // entry comes first. The items must therefore stay in step with entries.
            QList<NoteSortOrder::Item> items;
            for (const DirectoryWalk::Entry &entry : entries)
                items.append({Paths::deletingPathExtension(entry.name()), entry.modified, entry.relativePath});
            QList<DirectoryWalk::Entry> sorted;
            for (qsizetype i : order->sortedIndexes(items))
                sorted.append(entries[i]);
            entries = sorted;
        }
        // Without --order the entries keep the order the vault listed them in.
        for (const DirectoryWalk::Entry &entry : entries) {
            const QString kind = kindOf(entry.path);
            const QString modified = isoDate(entry.modified);
            if (json)
                array.append(QJsonObject{{u"path"_qs, entry.relativePath},
                                         {u"kind"_qs, kind},
                                         {u"size"_qs, double(entry.size)},
                                         {u"modified"_qs, modified}});
            else
                printRecord({entry.relativePath, kind, QString::number(entry.size), modified});
        }
    }
    if (json)
        printJson(array);
    return 0;
}

// ---- tree

void printTree(const std::vector<VarneTreeNode> &nodes, int depth)
{
    // Calls itself for the children of a folder, each level two spaces further in, so a note two
    // folders deep is indented by four. Only the first field is indented; the id in the second can
    // be used as it stands. A node that is no folder must carry a value, since its title is read
    // from there.
    for (const VarneTreeNode &node : nodes) {
        const QString indent(depth * 2, u' ');
        if (node.kind == VarneTreeNode::folder) {
            printRecord({indent + node.name + u'/', node.id()});
            printTree(node.children, depth + 1);
        } else {
            printRecord({indent + node.value->title(), node.id()});
        }
    }
}

int treeCommand(const QStringList &arguments)
{
    const QString usage = u"tree VAULT [--order ORDER]"_qs;
    const auto args = parse(arguments, {}, {u"--order"_qs});
    if (!args || args->positional.size() != 1)
        return misuse(usage);
    // An unknown order is refused before the vault is opened, so nothing is loaded for it.
    const auto order = NoteSortOrder::fromRaw(args->option(u"--order"_qs).value_or(u"nameAscending"_qs));
    if (!order)
        return fail(u"unknown order (nameAscending, nameDescending, modifiedNewest, modifiedOldest)"_qs, misused);
    const Vault vault = Vault::open(args->positional[0]);
    if (!QFileInfo(vault.rootURL()).isDir())
        return fail(vault.rootURL() + u" is not a folder"_qs);
    // The folder list is passed beside the notes because the notes alone cannot tell of a folder
    // that has none.
    printTree(VarneTreeBuilder::build(vault.loadAllNotes(), vault.listFolderPaths(), *order), 0);
    return 0;
}

// ---- load

int loadCommand(const QStringList &arguments)
{
    const QString usage = u"load VAULT [--serial] [--json]"_qs;
    const auto args = parse(arguments, {u"--serial"_qs, u"--json"_qs}, {});
    if (!args || args->positional.size() != 1)
        return misuse(usage);
    const Vault vault = Vault::open(args->positional[0]);
    if (!QFileInfo(vault.rootURL()).isDir())
        return fail(vault.rootURL() + u" is not a folder"_qs);
    // Two ways of loading the same vault. The output code below is shared, so the results of both
    // can be compared directly.
    const QList<VarneNote> notes = args->has(u"--serial"_qs) ? vault.loadAllNotesSerially() : vault.loadAllNotes();
    if (args->has(u"--json"_qs)) {
        QJsonArray array;
        for (const VarneNote &note : notes)
            array.append(noteJson(note));
        printJson(array);
        return 0;
    }
    // The last two fields are the number of frontmatter entries and the length of the indexed
    // text, not the texts themselves.
    for (const VarneNote &note : notes)
        printRecord({note.relativePath, kindOf(note.fileURL), note.encoding.rawValue(),
                     isoDate(note.loadedModificationDate), QString::number(note.frontmatter.size()),
                     QString::number(note.indexedText().size())});
    return 0;
}

// ---- new-note, new-board

int createCommand(const QStringList &arguments, bool board)
{
    // One function serves both commands, and the flag changes only the usage text and the kind of
    // file created. All checks come before the vault is opened, so a refused title or subfolder
    // leaves nothing behind.
    const QString usage = (board ? u"new-board"_qs : u"new-note"_qs) + u" VAULT TITLE [SUBFOLDER]"_qs;
    const auto args = parse(arguments, {}, {});
    if (!args || args->positional.size() < 2 || args->positional.size() > 3)
        return misuse(usage);
    // A note is made inside a vault that is there, under a name a link can reach, as a rename
    // of its links would have it.
    if (!QFileInfo(args->positional[0]).isDir())
        return fail(args->positional[0] + u" is not a folder"_qs);
    if (const auto problem = VaultNames::noteProblem(args->positional[1]))
        return fail(*problem);
    // Here value(2) gives an empty string when no SUBFOLDER was typed, where [2] would read past
    // the end of the list.
    if (const auto problem = VaultNames::folderProblem(args->positional.value(2)))
        return fail(*problem);
    const Vault vault = Vault::open(args->positional[0]);
    const QString title = TextTrim::trimmed(args->positional[1]);
    const QString subfolder = args->positional.value(2);
    const auto created = board ? vault.createCanvas(title, subfolder) : vault.createNote(title, subfolder);
    if (!created)
        return fail(Vault::describe(created.error()));
    printRecord({created->relativePath, created->fileURL});
    return 0;
}

// ---- digest, kind, identity

int digestCommand(const QStringList &arguments)
{
    const auto args = parse(arguments, {}, {});
    if (!args || args->positional.size() != 1)
        return misuse(u"digest FILE.canvas"_qs);
    const QString path = args->positional[0];
    // Gives nothing both for a file that cannot be read as a board and for a board without text,
    // so one message covers both.
    const auto digest = CanvasDigest::makeAt(path);
    if (!digest)
        return fail(path + u" is not a readable board with text"_qs);
    printLine(digest->text);
    return 0;
}

int kindCommand(const QStringList &arguments)
{
    const auto args = parse(arguments, {}, {});
    if (!args || args->positional.size() != 1)
        return misuse(u"kind FILE"_qs);
    const QString path = args->positional[0];
    // A document prints three fields, a note or board just one. Since documents return here,
    // kindOf below can only answer board, note or other.
    if (const auto document = DocumentFileKind::fromPathExtension(Paths::pathExtension(path))) {
        printRecord({document->rawValue(), document->label(), document->symbol()});
        return 0;
    }
    const QString kind = kindOf(path);
    // Other is a failure here, so a script can test a file by the exit status, while ls and load
    // print it as a kind like the rest.
    if (kind == u"other")
        return fail(path + u" is no note, board or document of a vault"_qs);
    printRecord({kind});
    return 0;
}

int identityCommand(const QStringList &arguments)
{
    const auto args = parse(arguments, {}, {});
    if (!args || args->positional.size() != 1)
        return misuse(u"identity FILE"_qs);
    const auto identity = FileIdentity::of(args->positional[0]);
    if (!identity)
        return fail(u"no file at "_qs + args->positional[0]);
    printRecord({QString::number(identity->volume), identity->file});
    return 0;
}

// ---- tasks, toggle

int tasksCommand(const QStringList &arguments)
{
    const auto args = parse(arguments, {u"--json"_qs}, {});
    if (!args || args->positional.size() != 1)
        return misuse(u"tasks FILE [--json]"_qs);
    const auto text = readText(args->positional[0]);
    if (!text)
        return fail(text.error());
    // Splitting at each newline keeps empty lines as elements, so the position in the list is the
    // line's place in the file.
    const QStringList lines = text->text.split(u'\n');
    QJsonArray tasks;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto marker = MarkdownTask::marker(lines[i]);
        if (!marker)
            continue;
        // Lines are counted from 1 here, as grep and editors count them.
        const qsizetype number = i + 1;
        if (args->has(u"--json"_qs))
            tasks.append(QJsonObject{{u"line"_qs, double(number)}, {u"done"_qs, marker->done}, {u"text"_qs, marker->text}});
        else
            printRecord({QString::number(number), marker->done ? u"done"_qs : u"open"_qs, marker->text});
    }
    // Taken from the whole text by MarkdownTask, not added up in the loop above. A file without
    // tasks still gives a JSON object, with an empty list, while the plain form prints nothing.
    const MarkdownTask::Progress progress = MarkdownTask::progress(text->text);
    if (args->has(u"--json"_qs))
        printJson(QJsonObject{{u"done"_qs, double(progress.done)}, {u"total"_qs, double(progress.total)},
                              {u"tasks"_qs, tasks}});
    return 0;
}

int toggleCommand(const QStringList &arguments)
{
    const QString usage = u"toggle FILE LINE   (lines counted from 1)"_qs;
    const auto args = parse(arguments, {}, {});
    if (!args || args->positional.size() != 2)
        return misuse(usage);
    // Zero, a negative number and text that is no number all end in the usage message, before the
    // file is touched.
    bool ok = false;
    const qsizetype number = args->positional[1].toLongLong(&ok);
    if (!ok || number < 1)
        return misuse(usage);
    const qsizetype line = number - 1;
    const QString path = args->positional[0];
    const auto text = readText(path);
    if (!text)
        return fail(text.error());
    const auto toggled = MarkdownTask::toggled(text->text, line);
    if (!toggled)
        return fail(u"line "_qs + args->positional[1] + u" of "_qs + path + u" is no task"_qs);
    // Written back through the encoding the text was read with, so toggling a task does not
    // convert the file.
    if (auto written = text->encoding.write(*toggled, path); !written)
        return fail(written.error().message);
    // The state is read from the changed text, so the record tells what the task is now, not what
    // it was. The index is within the list because toggled has already found a task on that line.
    const auto marker = MarkdownTask::marker(toggled->split(u'\n')[line]);
    printRecord({QString::number(number), marker && marker->done ? u"done"_qs : u"open"_qs});
    return 0;
}

// ---- remove-tag

int removeTagCommand(const QStringList &arguments)
{
    const auto args = parse(arguments, {}, {u"--vault"_qs});
    if (!args || args->positional.size() != 2)
        return misuse(u"remove-tag NOTE TAG [--vault VAULT]"_qs);
    const QString path = args->positional[0];
    // The root is needed before loading, since a note is loaded relative to its vault. Without
    // --vault it is the nearest indexed folder above the note, or else the note's own.
    const auto root = vaultRootOf(path, args->option(u"--vault"_qs));
    if (!root)
        return fail(root.error());
    const auto note = VarneNote::load(path, *root);
    if (!note)
        return fail(note.error().message);
    // The loaded note stays as it is and a changed copy comes back; the file changes only with the
    // save below.
    const VarneNote changed = note->removingTag(args->positional[1]);
    if (auto saved = changed.save(); !saved)
        return fail(VarneNote::describe(saved.error()));
    // Prints the tags that are left. If the frontmatter has no tags entry any more, value gives an
    // empty string and the record is an empty line.
    printRecord({changed.frontmatter.value(u"tags"_qs)});
    return 0;
}

// ---- folders, folder-note

void printAppearances(const FolderAppearances &appearances)
{
    // Writes folder, symbol and colour in fixed places, with an empty field for whichever is not
    // set.
    for (auto it = appearances.begin(); it != appearances.end(); ++it)
        printRecord({it.key(), it.value().symbol.value_or(QString()), it.value().colour.value_or(QString())});
}

int foldersCommand(const QStringList &arguments)
{
    const QString usage =
        u"folders get VAULT | folders set VAULT FOLDER [--symbol SYMBOL] [--colour COLOUR] | folders prune VAULT"_qs;
    // The action is an ordinary positional argument, so each branch below checks the exact number
    // of them as well. An unknown action or an extra argument falls through to the usage message,
    // before anything is saved.
    const auto args = parse(arguments, {}, {u"--symbol"_qs, u"--colour"_qs});
    if (!args || args->positional.size() < 2)
        return misuse(usage);
    const QString action = args->positional[0];
    const QString root = args->positional[1];
    if (!QFileInfo(root).isDir())
        return fail(root + u" is not a folder"_qs);
    FolderAppearances appearances = FolderAppearanceStore::load(root);
    if (action == u"get" && args->positional.size() == 2) {
        printAppearances(appearances);
        return 0;
    }
    if (action == u"set" && args->positional.size() == 3) {
        // The new appearance replaces the recorded one as a whole: giving only --symbol drops a
        // colour set before. With neither option it is empty, which means remove.
        const FolderAppearance appearance{args->option(u"--symbol"_qs), args->option(u"--colour"_qs)};
        // Only a folder a listing shows has an appearance; removing one recorded is always
        // allowed (it may have been recorded before its name was refused).
        const bool recorded = appearances.contains(args->positional[2]);
        // A refused name gets past only when it is recorded and the appearance is empty. Giving
        // such a folder a new symbol fails, and so does removing one that was never recorded.
        if (const auto problem = VaultNames::folderProblem(args->positional[2]); problem && !(recorded && appearance.isEmpty()))
            return fail(*problem);
        // There is nothing to remove, so the list is printed and the file is not written.
        if (appearance.isEmpty() && !recorded) {
            printAppearances(appearances);
            return 0;
        }
        if (appearance.isEmpty())
            appearances.remove(args->positional[2]);
        else
            appearances.insert(args->positional[2], appearance);
    } else if (action == u"prune" && args->positional.size() == 2) {
        // Compares the recorded appearances with the folders the vault lists now. The set is built
        // from the list because pruned looks folders up in one.
        const QStringList folders = Vault::open(root).listFolderPaths();
        appearances = FolderAppearanceStore::pruned(appearances, QSet<QString>(folders.begin(), folders.end()));
    } else {
        return misuse(usage);
    }
    // Both set and prune end here and save the whole collection, not just the entry that changed.
    if (!FolderAppearanceStore::save(appearances, root))
        return fail(u"cannot write "_qs + FolderAppearanceStore::fileURL(root));
    // Loaded again from the file, so the output shows what was stored and not what was held in
    // memory.
    printAppearances(FolderAppearanceStore::load(root));
    return 0;
}

int folderNoteCommand(const QStringList &arguments)
{
    const auto args = parse(arguments, {}, {});
    if (!args || args->positional.size() != 2)
        return misuse(u"folder-note VAULT FOLDER"_qs);
    const QString root = args->positional[0];
    const QString folder = args->positional[1];
    // The folder name is checked before it is used to build paths for lstat below.
    if (const auto problem = VaultNames::folderProblem(folder))
        return fail(*problem);
    // A note the vault's listing shows: a regular file reached through folders alone, since a
    // listing never follows a symbolic link.
    const auto id = FolderNote::id(folder, [&](const QString &noteId) {
        // The path grows by one part per round, starting from the vault's root. The root itself is
        // not tested, so the vault folder may be reached through a symbolic link.
        QByteArray path = QFile::encodeName(root);
        const QStringList parts = noteId.split(u'/');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            path += '/' + QFile::encodeName(parts[i]);
            // With lstat a symbolic link is reported as a link, not as what it points to, so it is
            // neither a folder nor a regular file and fails the test below.
            struct stat info {};
            if (::lstat(path.constData(), &info) != 0)
                return false;
            // All parts but the last must be folders and the last a regular file. For a/b/b.md, a
            // and a/b are tested as folders and b.md as a file; a folder named b.md is refused.
            if (i + 1 < parts.size() ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
                return false;
        }
        return true;
    });
    // An empty FOLDER stands for the vault itself, so the message names it in words instead of
    // ending in nothing.
    if (!id)
        return fail(u"no folder note for "_qs + (folder.isEmpty() ? u"the vault folder"_qs : folder));
    printRecord({*id});
    return 0;
}

} // namespace

// Ties each name to its function; the two commands that create files share one through small
// lambdas that fix the flag. The argument text is repeated in the usage text inside each function,
// so a changed option has to be changed in both places.
QList<VarneCommand> vaultCommands()
{
    return {
        {u"ls"_qs, u"VAULT [--folders | --links] [--order ORDER] [--json]"_qs, listCommand},
        {u"load"_qs, u"VAULT [--serial] [--json]"_qs, loadCommand},
        {u"tree"_qs, u"VAULT [--order ORDER]"_qs, treeCommand},
        {u"new-note"_qs, u"VAULT TITLE [SUBFOLDER]"_qs, [](const QStringList &a) { return createCommand(a, false); }},
        {u"new-board"_qs, u"VAULT TITLE [SUBFOLDER]"_qs, [](const QStringList &a) { return createCommand(a, true); }},
        {u"digest"_qs, u"FILE.canvas"_qs, digestCommand},
        {u"kind"_qs, u"FILE"_qs, kindCommand},
        {u"identity"_qs, u"FILE"_qs, identityCommand},
        {u"tasks"_qs, u"FILE [--json]"_qs, tasksCommand},
        {u"toggle"_qs, u"FILE LINE"_qs, toggleCommand},
        {u"remove-tag"_qs, u"NOTE TAG [--vault VAULT]"_qs, removeTagCommand},
        {u"folders"_qs, u"get VAULT | set VAULT FOLDER [--symbol S] [--colour C] | prune VAULT"_qs, foldersCommand},
        {u"folder-note"_qs, u"VAULT FOLDER"_qs, folderNoteCommand},
    };
}
