/*
 * Builds small export folders in temporary directories, runs the importer on them and compares its
 * report with the files that turn up in the destination. Both sides are checked, since a right
 * count could hide a file written under a wrong name or outside the destination. One test needs no
 * folder and covers the wording of the report alone. The others go through renaming and clashes of
 * names, entries that must be left out and reported, and destinations that must be refused before
 * anything is created.
 */
#include "QStringPrinting.h"
#include "VaultTestHelpers.h"

#include "VarneNotes/Vault/NotionImporter.h"
#include "VarneNotes/Vault/VaultLimits.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The leading space belongs to the value: "Plan" + id + ".md" gives "Plan 0123456789abcdef.md",
// and the expected "Plan.md" shows that the space goes together with the digits.
const QString id = " 0123456789abcdef";

// Every file below the folder, relative, sorted.
QStringList filesBelow(const QString &root)
{
    QStringList found;
    // Hidden and System make dot files, pipes and dangling links show up too, so an entry that
    // should not have been imported cannot escape the comparison. Links to folders are not
    // followed.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(root).relativeFilePath(it.next()));
    // The iterator promises no order, so the list is sorted before it is compared with a literal
    // one.
    found.sort();
    return found;
}

} // namespace

TEST(NotionImporter, Summaries)
{
    NotionImporter::Report report;
    EXPECT_EQ(report.summary(), "Imported 0 notes.");
    report.notes = 1;
    EXPECT_EQ(report.summary(), "Imported 1 note.");
    // The fields are notes, tables, attachments and skipped paths, in that order. A count of zero
    // drops its part of the sentence, except for the notes, and of the skipped paths only their
    // number is told.
    report = {3, 1, 2, {"x.md"}};
    EXPECT_EQ(report.summary(), "Imported 3 notes, 1 database, 2 attachments. 1 file could not be read.");
    report = {2, 0, 1, {"a", "b"}};
    EXPECT_EQ(report.summary(), "Imported 2 notes, 1 attachment. 2 files could not be read.");
}

TEST(NotionImporter, ImportsPagesDatabasesAndAttachments)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("export"), destination = dir.filePath("vault/Imported");
    // The "Status" line below the heading is expected back as front matter, and the link as
    // [[Other]], although the export holds no page of that name.
    VaultTest::write(source, "Plan" + id + ".md", "# Plan\n\nStatus: Done\n\nSee [Other](Other%200123456789abcdef.md)\n");
    VaultTest::write(source, "Area" + id + "/Plan" + id + ".md", "# Plan\n\nOne");
    // Once the ids are gone, this table and the page beside it both want "Area/Plan.md"; the
    // second one handled has to take "Plan 2.md".
    VaultTest::write(source, "Area" + id + "/Plan" + id + ".csv", "Name,Size\nA,1\n");
    VaultTest::write(source, "Area" + id + "/Plan" + id + "/photo 1.png", "png");
    VaultTest::write(source, "Area" + id + "/Empty" + id + ".csv", "");
    VaultTest::write(source, "Bad.md", "\xff\xfe");
    // Hidden entries are neither imported nor listed as skipped, unlike the empty table and the
    // undecodable page above.
    VaultTest::write(source, ".hidden.md", "x");
    VaultTest::write(source, ".git/config", "x");
    // Already in the vault: kept, the import goes beside it.
    VaultTest::write(destination, "Plan.md", "mine");

    const auto report = NotionImporter::run(source, destination);
    ASSERT_TRUE(report) << report.error().toStdString();
    EXPECT_EQ(report->notes, 2);
    EXPECT_EQ(report->tables, 1);
    EXPECT_EQ(report->attachments, 1);
    // Skipped entries keep their path in the export, ids included, so they can be found there.
    EXPECT_EQ(report->skipped, (QStringList{"Area" + id + "/Empty" + id + ".csv", "Bad.md"}));
    EXPECT_EQ(filesBelow(destination),
              (QStringList{"Area/Plan 2.md", "Area/Plan.md", "Area/Plan/photo 1.png", "Plan 2.md", "Plan.md"}));
    EXPECT_EQ(VaultTest::contents(destination + "/Plan.md"), "mine");
    EXPECT_EQ(VaultTest::contents(destination + "/Plan 2.md"), "---\nStatus: Done\n---\nSee [[Other]]\n");
    // Listed in name order, so the database comes before the page of the same name.
    EXPECT_EQ(VaultTest::contents(destination + "/Area/Plan 2.md"), "One");
    const QByteArray table = VaultTest::contents(destination + "/Area/Plan.md");
    EXPECT_TRUE(table.startsWith("# Plan\n\n| Name | Size |\n")) << table.toStdString();
    EXPECT_TRUE(table.endsWith("| A    | 1    |\n")) << table.toStdString();
}

TEST(NotionImporter, CraftedExportStaysInsideTheDestination)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("export"), destination = dir.filePath("vault");
    const QString secret = VaultTest::write(dir.path(), "private/secret.txt", "secret");
    // Without its id this folder's name is "..", which joined to the destination would climb out
    // of it. It must become "Untitled", as must the "." of the next folder, and both files then
    // share that one folder.
    VaultTest::write(source, " .. 0123456789abcdef0123/Escape.md", "# Escape\n\ntext");
    VaultTest::write(source, " . 0123456789abcdef/Here.md", "x");
    ASSERT_EQ(::symlink(QFile::encodeName(secret).constData(), QFile::encodeName(source + "/Linked.md").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(dir.filePath("private")).constData(),
                        QFile::encodeName(source + "/Folder link").constData()),
              0);
    // Opening a pipe that has no writer blocks, so the importer has to look at the kind of entry
    // before it opens it; otherwise this test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(source + "/pipe.csv").constData(), 0600), 0);
    // Past the size limit (sparse, so it costs no disk).
    QFile big(VaultTest::write(source, "big.png"));
    ASSERT_TRUE(big.resize(VaultLimits::maxFileBytes + 1));

    const auto report = NotionImporter::run(source, destination);
    ASSERT_TRUE(report) << report.error().toStdString();
    EXPECT_EQ(report->notes, 2);
    EXPECT_EQ(report->skipped, (QStringList{"Folder link", "Linked.md", "big.png", "pipe.csv"}));
    EXPECT_EQ(filesBelow(destination), (QStringList{"Untitled/Escape.md", "Untitled/Here.md"}));
    // Searches the whole temporary directory, not just the destination, so a copy that landed
    // beside the vault would show up here.
    EXPECT_EQ(filesBelow(dir.path()).filter("Escape"), (QStringList{"export/ .. 0123456789abcdef0123/Escape.md",
                                                                     "vault/Untitled/Escape.md"}));
    EXPECT_EQ(report->summary(), "Imported 2 notes. 4 files could not be read.");
}

TEST(NotionImporter, RefusesADestinationInsideTheSource)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("export");
    VaultTest::write(source, "Page.md", "x");
    ASSERT_EQ(::symlink(QFile::encodeName(source).constData(), QFile::encodeName(dir.filePath("alias")).constData()), 0);
    // The third path reaches the source through a link and names folders that do not exist yet, so
    // comparing the path strings would not reveal that it lies inside.
    for (const QString &destination : {source, source + "/out", dir.filePath("alias/out/deeper")}) {
        EXPECT_FALSE(NotionImporter::run(source, destination)) << destination.toStdString();
        // A refusal must come before any folder is made.
        EXPECT_FALSE(QFileInfo::exists(source + "/out")) << destination.toStdString();
    }
    // A sibling whose name merely starts like the source is fine.
    const auto beside = NotionImporter::run(source, dir.filePath("exported"));
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->notes, 1);
    // A missing export gives the empty report.
    const auto missing = NotionImporter::run(dir.filePath("none"), dir.filePath("v2"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, NotionImporter::Report{});
}

TEST(NotionImporter, ANameThatCannotBeFoundIsSkipped)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("export"), destination = dir.filePath("vault");
    VaultTest::write(source, "Plan" + id + ".md", "# Plan\n\nnew");
    VaultTest::write(source, "Other.md", "other");
    QDir().mkpath(destination);
    // Takes "Plan.md" and "Plan 2.md" up to "Plan 10000.md" with empty files, so that the importer
    // runs out of names to try.
    for (int n = 1; n <= 10000; ++n) {
        QFile file(destination + (n == 1 ? QString("/Plan.md") : "/Plan " + QString::number(n) + ".md"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const auto report = NotionImporter::run(source, destination);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->notes, 1);
    EXPECT_EQ(report->skipped, QStringList{"Plan" + id + ".md"});
    // Still empty, so the last name tried was not overwritten; the next check shows that the
    // search did not go on to 10001.
    EXPECT_EQ(QFileInfo(destination + "/Plan 10000.md").size(), 0);
    EXPECT_FALSE(QFileInfo::exists(destination + "/Plan 10001.md"));
}
