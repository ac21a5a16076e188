/*
 * Checks what becomes of a typed file name: it is trimmed and validated, then either moves an
 * existing file, with the open document following, or names and types an untitled document's first
 * save. A save then passes through the extension correction, which may turn a ".txt" name into
 * ".md" for Markdown text. The writing goals are tested beside this because they are keyed by path
 * and have to move with a renamed file. Some tests go through process-wide state, the shared
 * controller and the standard defaults, so they clear what they depend on or leave behind.
 */
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/Files/TolmRename.h"
#include "Tolm/Files/TolmSaveFormat.h"
#include "Tolm/Files/TolmSaveSheet.h"
#include "Tolm/Window/TolmWritingGoals.h"

#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"
#include "TestSupport.h"
#include "TolmTestWindows.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using Kind = TolmRename::Failure::Kind;

// Goals are keyed by standardized path; a bad entry costs only itself.
TEST(TolmWritingGoals, StoresMovesAndSkipsOnlyMalformedEntries)
{
    // Stored defaults may outlive a run that stopped half way, so the key is removed before the
    // test as well as after it.
    UserDefaults defaults(QStringLiteral("tolm-goals-test"));
    defaults.remove(TolmWritingGoals::defaultsKey);
    const QString path = QStringLiteral("/docs/book/Chapter.md");

    TolmWritingGoals::set(1500, path, defaults);
    // The path is looked up in another spelling: "/docs/./book/../book/Chapter.md" cleans to
    // "/docs/book/Chapter.md", the key the goal was set under.
    EXPECT_EQ(TolmWritingGoals::goal(QStringLiteral("/docs/./book/../book/Chapter.md"), defaults), 1500);
    TolmWritingGoals::set(1500, std::nullopt, defaults); // untitled: nothing stored
    EXPECT_EQ(TolmWritingGoals::goal(std::nullopt, defaults), std::nullopt);

    // Zero and negative goals both mean removal. The goal is set again in each round, so the
    // second round can't pass on what the first one removed.
    for (qint64 removing : {0, -3}) {
        TolmWritingGoals::set(1500, path, defaults);
        TolmWritingGoals::set(removing, path, defaults);
        EXPECT_EQ(TolmWritingGoals::goal(path, defaults), std::nullopt) << removing;
    }

    TolmWritingGoals::set(800, path, defaults);
    // The goal moves rather than being copied: the old path has to end up without one, or a new
    // file of that name would inherit it.
    TolmWritingGoals::move(path, QStringLiteral("/docs/book/Essay.md"), defaults);
    EXPECT_EQ(TolmWritingGoals::goal(path, defaults), std::nullopt);
    EXPECT_EQ(TolmWritingGoals::goal(QStringLiteral("/docs/book/Essay.md"), defaults), 800);

    // Another program (or an old version) left a bad value beside good ones.
    defaults.setValue(TolmWritingGoals::defaultsKey,
                      QVariantMap{{QStringLiteral("/a.md"), 300}, {QStringLiteral("/bad.md"), QStringLiteral("many")},
                                  {QStringLiteral("/half.md"), 2.5}, {QStringLiteral("/b.md"), 1200}});
    EXPECT_EQ(TolmWritingGoals::goal(QStringLiteral("/a.md"), defaults), 300);
    EXPECT_EQ(TolmWritingGoals::goal(QStringLiteral("/b.md"), defaults), 1200);
    EXPECT_EQ(TolmWritingGoals::goal(QStringLiteral("/bad.md"), defaults), std::nullopt);
    // Setting one goal writes the whole dictionary back, and the malformed entries are dropped on
    // the way. The key list below is where "/half.md" is checked: 2.5 is a number, but no whole
    // one.
    TolmWritingGoals::set(50, QStringLiteral("/c.md"), defaults);
    const QVariantMap stored = defaults.dictionaryValue(TolmWritingGoals::defaultsKey).value();
    // QVariantMap keeps its keys sorted, so the order of this list is fixed whatever the order of
    // insertion.
    EXPECT_EQ(stored.keys(), (QStringList{QStringLiteral("/a.md"), QStringLiteral("/b.md"), QStringLiteral("/c.md")}));
    defaults.remove(TolmWritingGoals::defaultsKey);
}

TEST(TolmRename, ValidatesNames)
{
    // Trimming comes first, so " .. " is refused just as ".." would be, and a name of blanks
    // counts as empty. Only the exact names "." and ".." are refused for their dots: "...md"
    // passes. The dot names and the null character share the separator's failure kind.
    const struct { QString name; std::optional<Kind> failure; QString result; } cases[] = {
        {QStringLiteral("  Essay \n"), std::nullopt, QStringLiteral("Essay")},
        {QStringLiteral(" \t "), Kind::emptyName, {}},
        {QString(), Kind::emptyName, {}},
        {QStringLiteral("a/b"), Kind::separatorInName, {}},
        {QStringLiteral("a:b"), Kind::separatorInName, {}},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), Kind::separatorInName, {}},
        {QStringLiteral("."), Kind::separatorInName, {}},
        {QStringLiteral(" .. "), Kind::separatorInName, {}},
        {QStringLiteral("...md"), std::nullopt, QStringLiteral("...md")},
    };
    for (const auto &c : cases) {
        const auto result = TolmRename::validated(c.name);
        if (c.failure) {
            ASSERT_FALSE(result) << c.name.toStdString();
            EXPECT_EQ(result.error().kind, *c.failure) << c.name.toStdString();
        } else {
            ASSERT_TRUE(result) << c.name.toStdString();
            EXPECT_EQ(*result, c.result);
        }
    }
}

// Gives each test a fresh folder holding one file, "Chapter.md", whose known contents show
// afterwards whether it was moved whole or left alone.
class TolmRenameFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        chapter = dir.filePath(QStringLiteral("Chapter.md"));
        ASSERT_TRUE(TestSupport::writeFile(chapter, "chapter text"));
    }
    // The shared controller outlives a test, while the folder goes with the fixture right after
    // this, so what was opened on its files is discarded first.
    void TearDown() override { discardTolmWindows(); }

    QTemporaryDir dir;
    QString chapter;
};

TEST_F(TolmRenameFiles, RenamesInItsFolderAndTheOpenDocumentFollows)
{
    TolmDocumentController &controller = TolmDocumentController::shared();
    // A rename is handed only a path and a name, no document, so the document is opened in the
    // shared controller, where it can be found by its path.
    TolmDocumentObject *document = *controller.openDocument(chapter, false);
    const QString type = document->fileType();

    // The name is trimmed and has no extension, so it takes the old one: " Essay " becomes
    // "Essay.md".
    const auto renamed = TolmRename::rename(chapter, QStringLiteral(" Essay "));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(*renamed, dir.filePath(QStringLiteral("Essay.md")));
    EXPECT_FALSE(QFile::exists(chapter));
    EXPECT_EQ(TestSupport::readFile(*renamed), "chapter text");
    EXPECT_EQ(document->filePath(), *renamed);

    // A typed extension is kept; the type stays what it was.
    const auto asText = TolmRename::rename(*renamed, QStringLiteral("Essay.txt"));
    ASSERT_TRUE(asText);
    EXPECT_EQ(Paths::lastPathComponent(*asText), QStringLiteral("Essay.txt"));
    EXPECT_EQ(document->fileType(), type);

    // The same name (a decomposed accent from the disk matches a typed composed one).
    EXPECT_EQ(TolmRename::rename(*asText, QStringLiteral("Essay")).value_or(QString()), *asText);
    const QString decomposed = dir.filePath(QStringLiteral("Cafe\u0301.md"));
    ASSERT_TRUE(TestSupport::writeFile(decomposed, "x"));
    // The typed name differs from the disk's only in how the accent is encoded, so this is no
    // rename and no clash: the path comes back in the disk's own spelling. A failure would turn
    // into an empty string here and fail the comparison.
    EXPECT_EQ(TolmRename::rename(decomposed, QStringLiteral("Caf\u00E9")).value_or(QString()), decomposed);
}

TEST_F(TolmRenameFiles, NeverReplacesAnExistingFile)
{
    const QString notes = dir.filePath(QStringLiteral("Notes.md"));
    ASSERT_TRUE(TestSupport::writeFile(notes, "notes text"));
    // A folder blocks a name as a file does: "Folder" becomes "Folder.md" before the check, just
    // as "Notes" becomes "Notes.md".
    QDir(dir.path()).mkdir(QStringLiteral("Folder.md"));
    for (const QString &name : {QStringLiteral("Notes"), QStringLiteral("Notes.md"), QStringLiteral("Folder")}) {
        const auto result = TolmRename::rename(chapter, name);
        ASSERT_FALSE(result) << name.toStdString();
        EXPECT_EQ(result.error().kind, Kind::alreadyExists);
    }
    // A dangling link is something at that name too.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("Link.md"))));
    // QFile::exists follows links and answers false for a dangling one, so that test alone would
    // call the name free, and a plain rename would then replace the link.
    EXPECT_EQ(TolmRename::rename(chapter, QStringLiteral("Link")).error().kind, Kind::alreadyExists);
    EXPECT_EQ(TestSupport::readFile(chapter), "chapter text");
    EXPECT_EQ(TestSupport::readFile(notes), "notes text");

    // "Back.md" is free and the name is valid, so the failure can only come from the move itself,
    // and it has to bring a message to show.
    const auto missing = TolmRename::rename(dir.filePath(QStringLiteral("Gone.md")), QStringLiteral("Back"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, Kind::moveFailed);
    EXPECT_FALSE(missing.error().message.isEmpty());
}

TEST(TolmRenameUntitled, NamesAndTypesTheFirstSave)
{
    // Without a stored format the fallback is Markdown, which the rows with no known extension
    // expect. A value left by another test would change them.
    UserDefaults::standard().remove(TolmSaveFormat::defaultsKey);
    TolmDocumentController controller;
    int saves = 0;
    // Answers like a cancelled panel: the attempt is counted, no location is given and no file is
    // written.
    controller.prompts().saveLocation = [&](TolmDocumentObject &, QWidget *) -> std::optional<QString> {
        ++saves;
        return std::nullopt;
    };
    // An extension that is known, in any of the cases tried, picks the type and marks it as
    // chosen. In "v1.2 plan" the part after the dot names no type, so the default applies, yet the
    // displayed name still ends at the dot.
    const struct { QString name; QString displayName; QString type; bool kept; } cases[] = {
        {QStringLiteral("Notes.TXT"), QStringLiteral("Notes"), TolmSaveFormat::plainTextType, true},
        {QStringLiteral("Notes.text"), QStringLiteral("Notes"), TolmSaveFormat::plainTextType, true},
        {QStringLiteral("Notes.markdown"), QStringLiteral("Notes"), TolmSaveFormat::markdownType, true},
        {QStringLiteral(" Notes "), QStringLiteral("Notes"), TolmSaveFormat::markdownType, false},
        {QStringLiteral("v1.2 plan"), QStringLiteral("v1"), TolmSaveFormat::markdownType, false},
    };
    for (const auto &c : cases) {
        TolmDocumentObject *document = controller.newDocument(false);
        // Starts each document with the opposite type, so the expected one can't be there merely
        // because nothing changed it.
        document->setFileType(TolmSaveFormat::plainTextType == c.type ? TolmSaveFormat::markdownType : TolmSaveFormat::plainTextType);
        ASSERT_TRUE(TolmRename::saveUntitled(c.name, document)) << c.name.toStdString();
        EXPECT_EQ(document->displayName(), c.displayName);
        EXPECT_EQ(document->fileType(), c.type);
        EXPECT_EQ(document->property(TolmSaveSheet::keepsChosenTypeKey).toBool(), c.kept);
        // The save starts on the next turn, and its panel keeps (and spends) the chosen type.
        const int before = saves;
        EXPECT_TRUE(TestSupport::waitUntil([&] { return saves == before + 1; }));
        EXPECT_EQ(document->fileType(), c.kept ? c.type : TolmSaveFormat::markdownType);
        // The mark is used up even though no location was given, so it can't decide the type of a
        // later save.
        EXPECT_FALSE(document->property(TolmSaveSheet::keepsChosenTypeKey).toBool());
    }
    EXPECT_EQ(TolmRename::saveUntitled(QStringLiteral("Fine"), nullptr).error(),
              (TolmRename::Failure{Kind::moveFailed, QStringLiteral("no document")}));
    // Both the name and the document are wrong here, and the name's failure is the one reported:
    // validation comes before the document is looked at.
    EXPECT_EQ(TolmRename::saveUntitled(QStringLiteral("  "), nullptr).error().kind, Kind::emptyName);
}

TEST(TolmSaveSheet, CorrectsOnlyTextNamesSavedAsMarkdown)
{
    const std::optional<QString> md = TolmSaveFormat::markdownType, txt = TolmSaveFormat::plainTextType;
    // Only ".txt" with Markdown chosen is corrected, in either case. A bare ".txt" has no name
    // before the extension and stays, as do ".text" and any name without a chosen type.
    const struct { QString name; std::optional<QString> type; QString expected; } cases[] = {
        {QStringLiteral("notes.txt"), md, QStringLiteral("notes.md")},
        {QStringLiteral("NOTES.TXT"), md, QStringLiteral("NOTES.md")},
        {QStringLiteral(".txt"), md, QStringLiteral(".txt")},
        {QStringLiteral("notes.md"), txt, QStringLiteral("notes.md")},
        {QStringLiteral("notes.txt"), txt, QStringLiteral("notes.txt")},
        {QStringLiteral("notes.txt"), std::nullopt, QStringLiteral("notes.txt")},
        {QStringLiteral("notes.text"), md, QStringLiteral("notes.text")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TolmSaveSheet::correctedFilename(c.name, c.type), c.expected) << c.name.toStdString();
    EXPECT_EQ(TolmSaveSheet::fileExtension(TolmSaveFormat::markdownType), QStringLiteral("md"));
    EXPECT_EQ(TolmSaveSheet::fileExtension(TolmSaveFormat::plainTextType), QStringLiteral("txt"));
    EXPECT_EQ(TolmSaveSheet::fileExtension(QStringLiteral("text/html")), std::nullopt);
}

TEST(TolmSaveSheet, SaveAsTakesTheCorrectedNameOnlyWhenItIsFree)
{
    QTemporaryDir dir;
    TolmDocumentController controller;
    TolmDocumentObject *document = controller.newDocument(false);
    document->setText(QStringLiteral("body"));
    document->setFileType(TolmSaveFormat::markdownType);
    // "a.md" is free, so the text goes there and nothing may appear under the typed "a.txt".
    ASSERT_EQ(document->saveAs(dir.filePath(QStringLiteral("a.txt"))), TolmDocumentObject::SaveResult::saved);
    EXPECT_EQ(Paths::lastPathComponent(document->filePath()), QStringLiteral("a.md"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.txt"))));

    // Taken: the typed name stands, the other file is untouched.
    ASSERT_TRUE(TestSupport::writeFile(dir.filePath(QStringLiteral("b.md")), "other"));
    TolmDocumentObject *second = controller.newDocument(false);
    second->setText(QStringLiteral("second"));
    second->setFileType(TolmSaveFormat::markdownType);
    // The correction would lead to "b.md", which belongs to another file, so the Markdown text is
    // saved under ".txt" rather than over it.
    ASSERT_EQ(second->saveAs(dir.filePath(QStringLiteral("b.txt"))), TolmDocumentObject::SaveResult::saved);
    EXPECT_EQ(Paths::lastPathComponent(second->filePath()), QStringLiteral("b.txt"));
    EXPECT_EQ(TestSupport::readFile(dir.filePath(QStringLiteral("b.md"))), "other");
    // Saving over its own ".txt" file keeps that name.
    EXPECT_EQ(TolmSaveSheet::destination(*second, second->filePath(), TolmSaveFormat::markdownType), second->filePath());
}

} // namespace
