// The page subcommand of varne: one note as a self-contained HTML page.

#include "VarneCommand.h"

#include "MarkdownReading/NoteHTMLDocument.h"
#include "Platform/Files.h"
#include "Platform/Paths.h"
#include "VarneNotes/Vault/VarneNote.h"

#include <QFileInfo>

using namespace VarneOutput;

namespace {

int pageCommand(const QStringList &arguments)
{
    const QString usage = u"page NOTE [--out FILE] [--vault FOLDER]"_qs;
    const auto args = parse(arguments, {}, {u"--out"_qs, u"--vault"_qs});
    if (!args || args->positional.size() != 1)
        return misuse(usage);
    const QString notePath = QFileInfo(args->positional[0]).absoluteFilePath();
    const QString folder = Paths::deletingLastPathComponent(notePath);
    // Pictures are embedded from inside the vault only: the one given, else the enclosing
    // indexed one, else the note's own folder.
    const auto root = vaultRootOf(notePath, args->option(u"--vault"_qs));
    if (!root)
        return fail(root.error());
    const std::optional<QString> vault = *root == folder ? std::nullopt : std::optional(*root);
    const auto note = VarneNote::load(notePath, *root);
    if (!note)
        return fail(note.error().message);
    const QString page = NoteHTMLDocument::html(note->title(), note->frontmatter, note->body, folder, vault);
    const std::optional<QString> out = args->option(u"--out"_qs);
    if (!out) {
        printLine(page);
        return 0;
    }
    if (const auto written = Files::writeAtomically(*out, page.toUtf8()); !written)
        return fail(written.error());
    return 0;
}

} // namespace

QList<VarneCommand> pageCommands()
{
    return {{u"page"_qs, u"NOTE [--out FILE] [--vault FOLDER]"_qs, pageCommand}};
}
