// The import group of varne: the starter vault, Notion exports and other editors' syntax.

#include "VarneCommand.h"

#include "Platform/Files.h"
#include "VarneNotes/Vault/DialectImport.h"
#include "VarneNotes/Vault/NotionImport.h"
#include "VarneNotes/Vault/NotionImporter.h"
#include "VarneNotes/Vault/StarterVault.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

#include <cstdio>

using namespace VarneOutput;

namespace {

// Gathers the starter notes and the board into one list of name and text pairs, then creates them
// one by one in the folder. A file that cannot be created is reported and the rest are still
// tried, so a run can leave part of the set behind.
int starterCommand(const QStringList &arguments)
{
    const QString usage = u"starter DIR [--phone]"_qs;
    const auto args = parse(arguments, {u"--phone"_qs}, {});
    if (!args || args->positional.size() != 1)
        return misuse(usage);
    const QString folder = args->positional[0];
    // mkpath also makes missing parents and succeeds when the folder is already there, so an
    // existing folder is accepted.
    if (!QDir().mkpath(folder))
        return fail(u"Cannot create "_qs + folder);
    const auto device = args->has(u"--phone"_qs) ? StarterVault::Device::phone : StarterVault::Device::mac;
    QList<std::pair<QString, QString>> files;
    for (const StarterVault::Note &note : StarterVault::notes(device))
        files.append({note.filename(), note.body});
    // The board joins the same list so that it is created under the same no-overwrite rule as the
    // notes.
    files.append({StarterVault::boardFilename, StarterVault::board(device)});
    // Stays 0 only if every file is created. If the second of three fails, the third is still
    // written and printed, and the failure's status is returned because a success never resets it.
    int status = 0;
    for (const auto &[name, text] : files) {
        // Never over a note the user already has.
        const auto created = Files::createFileBeneath(
            folder, {}, [&](int) { return name; }, 1, text.toUtf8());
        if (created)
            printLine(*created);
        else
            status = fail(created.error().message);
    }
    return status;
}

// Both importers want an existing folder; a missing one is an error, not an empty import.
std::optional<int> checkSource(const QString &source)
{
    // isDir() is false for a plain file as well as for a missing path, so both are refused here.
    if (!QFileInfo(source).isDir())
        return fail(u"Cannot import "_qs + source + u": no such folder"_qs);
    // An empty optional means "go on". Callers test whether a value is present, not what the
    // number is.
    return std::nullopt;
}

// Works for any report type that has a summary() and a list of paths named skipped, which lets
// both importers share it.
template <typename Report>
int printReport(const std::expected<Report, QString> &report)
{
    if (!report)
        return fail(report.error());
    printLine(report->summary());
    for (const QString &path : report->skipped)
        printRecord({u"skipped"_qs, path});
    // Skipped paths are listed but do not make the import a failure.
    return 0;
}

int importNotionCommand(const QStringList &arguments)
{
    if (arguments.size() != 2)
        return misuse(u"import-notion SRC DEST"_qs);
    if (const auto failed = checkSource(arguments[0]))
        return *failed;
    return printReport(NotionImporter::run(arguments[0], arguments[1]));
}

int importSyntaxCommand(const QStringList &arguments)
{
    if (arguments.size() != 2)
        return misuse(u"import-syntax SRC DEST"_qs);
    if (const auto failed = checkSource(arguments[0]))
        return *failed;
    return printReport(DialectImporter::run(arguments[0], arguments[1]));
}

// The two clean actions work on the argument's own text and open no file; the other three take it
// as a file to read.
int notionCommand(const QStringList &arguments)
{
    const QString usage = u"notion clean-name NAME | clean-path PATH | properties FILE | links FILE | csv FILE"_qs;
    if (arguments.size() != 2)
        return misuse(usage);
    const QString &action = arguments[0];
    if (action == u"clean-name") {
        printLine(NotionImport::cleanName(arguments[1]));
        return 0;
    }
    if (action == u"clean-path") {
        printLine(NotionImport::cleanPath(arguments[1]));
        return 0;
    }
    // Refusing unknown actions before the read means a mistyped action gets the usage text, not a
    // file error. It also leaves csv as the only action that can reach the end of the function.
    if (action != u"properties" && action != u"links" && action != u"csv")
        return misuse(usage);
    const auto file = readText(arguments[1]);
    if (!file)
        return fail(file.error());
    if (action == u"properties") {
        const NotionImport::Page page = NotionImport::extractProperties(file->text);
        QJsonObject properties;
        // Explicit iterators are used because the loop needs both key and value.
        for (auto it = page.frontmatter.begin(); it != page.frontmatter.end(); ++it)
            properties.insert(it.key(), it.value());
        printJson(QJsonObject{{u"frontmatter"_qs, properties}, {u"body"_qs, page.body}});
        return 0;
    }
    if (action == u"links") {
        // fputs adds no newline, so the output ends just as the rewritten text does.
        std::fputs(NotionImport::rewriteLinks(file->text).toUtf8().constData(), stdout);
        return 0;
    }
    const auto table = NotionImport::tableFromCSV(file->text);
    if (!table)
        return fail(arguments[1] + u": no table (the CSV has no header)"_qs);
    for (const QString &line : table->rendered())
        printLine(line);
    return 0;
}

int convertCommand(const QStringList &arguments)
{
    if (arguments.size() != 1)
        return misuse(u"convert FILE"_qs);
    const auto file = readText(arguments[0]);
    if (!file)
        return fail(file.error());
    const auto [text, report] = DialectImport::convert(file->text);
    std::fputs(text.toUtf8().constData(), stdout);
    // The summary goes to standard error so that redirected standard output holds only the
    // converted text.
    std::fputs((report.summary() + u'\n').toUtf8().constData(), stderr);
    return 0;
}

} // namespace

// The argument text in each entry is repeated in its handler's usage string, so change the two
// together.
QList<VarneCommand> importCommands()
{
    return {
        {u"starter"_qs, u"DIR [--phone]"_qs, starterCommand},
        {u"import-notion"_qs, u"SRC DEST"_qs, importNotionCommand},
        {u"notion"_qs, u"clean-name NAME | clean-path PATH | properties FILE | links FILE | csv FILE"_qs, notionCommand},
        {u"import-syntax"_qs, u"SRC DEST"_qs, importSyntaxCommand},
        {u"convert"_qs, u"FILE"_qs, convertCommand},
    };
}
