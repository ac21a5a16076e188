/*
 * Runs a whole import in one pass over the source and tallies the outcome in a Report. An entry's
 * extension picks its path: Markdown pages and CSV files are read as text, converted and written
 * as new notes, and anything else is copied unchanged. An entry that can't be read, converted or
 * given a free name is listed as skipped and the pass goes on, but an error from preparing the
 * destination or writing a note ends it.
 */
#include "VarneNotes/Vault/NotionImporter.h"

#include "Platform/Paths.h"
#include "VarneCore/Markdown/VarneParser.h"
#include "VarneNotes/Vault/FolderImport.h"
#include "VarneNotes/Vault/NotionImport.h"

namespace NotionImporter {

namespace {

QString counted(qint64 count, const QString &one, const QString &many)
{
    return count == 1 ? u"1 "_qs + one : QString::number(count) + u' ' + many;
}

} // namespace

QString Report::summary() const
{
    // Notes are named even when there are none, the other kinds only when present. One note, three
    // attachments and two skipped files give "Imported 1 note, 3 attachments. 2 files could not be
    // read."
    QStringList parts = {counted(notes, u"note"_qs, u"notes"_qs)};
    if (tables > 0)
        parts.append(counted(tables, u"database"_qs, u"databases"_qs));
    if (attachments > 0)
        parts.append(counted(attachments, u"attachment"_qs, u"attachments"_qs));
    return u"Imported "_qs + parts.join(u", "_qs) + u'.' + FolderImport::skippedSentence(skipped.size());
}

std::expected<Report, QString> run(const QString &source, const QString &destination)
{
    // Has to come before the listing, so that a destination inside the source is refused before
    // anything is read or written.
    if (auto prepared = FolderImport::prepareDestination(source, destination); !prepared)
        return std::unexpected(prepared.error());
    Report report;
    for (const DirectoryWalk::Entry &entry : FolderImport::files(source)) {
        // Notes and attachments alike go under the cleaned folder names, so files that shared a
        // folder in the export still share one.
        const QString cleanedFolder = NotionImport::cleanPath(Paths::deletingLastPathComponent(entry.relativePath));
        const QStringList folders = cleanedFolder.split(u'/', Qt::SkipEmptyParts);
        const QString extension = Paths::pathExtension(entry.name()).toLower();
        const bool page = extension == u"md" || extension == u"markdown";
        const bool database = extension == u"csv";
        QString noteText;
        if (page || database) {
            const std::optional<QString> text = FolderImport::readText(entry);
            if (!text) {
                report.skipped.append(entry.relativePath);
                continue;
            }
            const QString name = NotionImport::cleanName(entry.name());
            if (page) {
                const NotionImport::Page split = NotionImport::extractProperties(*text);
                // Properties come off before links are rewritten, so their values keep any links
                // as written.
                noteText = VarneParser::combineFrontmatter(split.frontmatter, NotionImport::rewriteLinks(split.body));
            } else {
                // A CSV file that is empty or holds only blank lines has no header and is skipped.
                const auto table = NotionImport::tableFromCSV(*text);
                if (!table) {
                    report.skipped.append(entry.relativePath);
                    continue;
                }
                noteText = u"# "_qs + name + u"\n\n"_qs + table->rendered().join(u'\n') + u'\n';
            }
            // Names that differed only in their ids become equal once cleaned; create numbers the
            // later ones instead of replacing the first.
            const auto written = FolderImport::create(destination, folders, name + u".md"_qs, noteText.toUtf8());
            // Stops at once and returns the error in place of the report. Files written so far
            // stay in the destination.
            if (!written)
                return std::unexpected(written.error());
            if (!*written) {
                report.skipped.append(entry.relativePath);
                continue;
            }
            // The conditional picks which counter to increase; a database counts as a table
            // although it was written as a note.
            ++(page ? report.notes : report.tables);
            continue;
        }
        // A failed copy is only listed, even when writing was what failed, so one attachment can't
        // end the import.
        if (FolderImport::copyUnchanged(destination, folders, entry))
            ++report.attachments;
        else
            report.skipped.append(entry.relativePath);
    }
    return report;
}

} // namespace NotionImporter
