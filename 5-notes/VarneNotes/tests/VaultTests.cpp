/*
 * Runs the vault code against real files and compares what it returns, and what it leaves on disk,
 * with expected values. A disk test makes its own temporary folder, fills it through the write
 * helper, opens a Vault or calls a store on it, then reads the result back, so tests share no
 * state and can run in any order. The name checks and the folder note lookup work on strings
 * alone. ASSERT guards steps that later lines depend on, such as making a link or finding a value
 * before it is dereferenced; EXPECT lets the remaining checks run.
 */
#include "QStringPrinting.h"
#include "VaultTestHelpers.h"

#include "VarneNotes/Vault/FolderAppearance.h"
#include "VarneNotes/Vault/Vault.h"
#include "VarneNotes/Vault/VaultNames.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using VaultTest::contents;
using VaultTest::write;

namespace {
// Keeps the order of the notes, so a comparison with a list checks the order as well as the
// contents.
QStringList relativePaths(const QList<VarneNote> &notes)
{
    QStringList out;
    for (const VarneNote &note : notes)
        out.append(note.relativePath);
    return out;
}

QStringList relativeURLs(const Vault &vault)
{
    QStringList out;
    // The listing gives full paths. Cutting the root's length plus one also drops the slash: for
    // root /t/v, /t/v/a.md becomes a.md.
    for (const QString &url : vault.listNoteURLs())
        out.append(url.mid(vault.rootURL().size() + 1));
    return out;
}
} // namespace

TEST(Vault, ListsNotesBoardsAndDocumentsInNameOrder)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("v");
    // The names are written out of order and mix upper and lower case. Among them are extensions
    // the vault does not list, hidden files and folders, and a bundle folder whose chapter.md must
    // not appear as a note.
    for (const char *name : {"f.txt", "e.pdf", "d.canvas", "c.markdown", "b.MD", "a.md", "Z.docx", "z/inner.md",
                             ".cache/hidden.md", ".hidden.md", "Book.dunmomanuscript/chapter.md", "Deep/er/x.ppt"})
        write(root, name);
    const Vault vault = Vault::open(root);
    // Whole relative paths are compared with capitals before small letters, so Deep and Z.docx
    // come before a.md. c.markdown and f.txt are left out, while b.MD shows that the case of an
    // extension does not matter.
    EXPECT_EQ(relativeURLs(vault), (QStringList{"Deep/er/x.ppt", "Z.docx", "a.md", "b.MD", "d.canvas", "e.pdf",
                                                "z/inner.md"}));
    // Deep is listed although it holds just another folder. The hidden folder and the bundle are
    // missing here too.
    EXPECT_EQ(vault.listFolderPaths(), (QStringList{"Deep", "Deep/er", "z"}));
    EXPECT_EQ(vault.listNoteURLs().first(), root + "/Deep/er/x.ppt");

    // Hidden means hidden inside the vault: a vault kept in a hidden folder lists its notes.
    write(dir.path(), ".vaults/inner/a.md");
    write(dir.path(), ".vaults/inner/.trash/b.md");
    write(dir.path(), ".vaults/inner/Sub/c.md");
    const Vault tucked = Vault::open(dir.filePath(".vaults/inner"));
    // .trash lies below the root and is skipped, whereas the hidden .vaults above the root has no
    // effect. Capital S sorts before small a, so the subfolder's note comes first.
    EXPECT_EQ(relativeURLs(tucked), (QStringList{"Sub/c.md", "a.md"}));
    EXPECT_EQ(tucked.listFolderPaths(), QStringList{"Sub"});
    EXPECT_EQ(tucked.loadAllNotes().size(), 2);
    // A root that does not exist gives an empty list rather than a failure.
    EXPECT_TRUE(Vault::open(dir.filePath("missing")).listNoteURLs().isEmpty());

    // The extension is passed without its dot, and its case is ignored.
    for (const char *extension : {"md", "MD", "canvas", "pdf", "Docx", "ppt"})
        EXPECT_TRUE(Vault::listsFile(QString::fromLatin1(extension))) << extension;
    for (const char *extension : {"markdown", "txt", "", "dunmomanuscript"})
        EXPECT_FALSE(Vault::listsFile(QString::fromLatin1(extension))) << extension;
    // The bundle is recognised by its extension in any case, here on a path this test never
    // creates.
    EXPECT_TRUE(Vault::isOrvelBundle("/x/Book.DunmoManuscript"));
}

TEST(Vault, LoadsEveryReadableFileInListingOrderOnAnyNumberOfLanes)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // Three padded digits make name order equal number order: n009 comes before n010, where n9
    // would come after n10.
    for (int i = 0; i < 70; ++i)
        write(root, QStringLiteral("n%1.md").arg(i, 3, 10, QLatin1Char('0')), "---\nk: v\n---\nnote " + QByteArray::number(i));
    // Not valid UTF-8: 0xC3 opens a two-byte sequence, but 0x28 cannot continue one. The file must
    // be dropped from the load.
    write(root, "bad.md", "\xC3\x28");
    // A board that cannot be parsed still loads, with no text to index, unlike a note that cannot
    // be decoded.
    write(root, "board.canvas", "{ broken");
    write(root, "good.canvas", R"({"nodes":[{"type":"text","text":"card"}]})");
    write(root, "doc.pdf", "%PDF");
    // Opening a FIFO for reading normally blocks until something opens it for writing, so a loader
    // that opened this one plainly would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/fifo.md").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(root + "/n000.md", root + "/link.md"));
    const Vault vault = Vault::open(root);

    const QList<VarneNote> serial = vault.loadAllNotesSerially();
    // bad.md, fifo.md and link.md are missing on purpose. The link is left out although its target
    // is a readable note in the same vault.
    QStringList expected{"board.canvas", "doc.pdf", "good.canvas"};
    for (int i = 0; i < 70; ++i)
        expected.append(QStringLiteral("n%1.md").arg(i, 3, 10, QLatin1Char('0')));
    EXPECT_EQ(relativePaths(serial), expected);
    // The lanes share the files between them, but the joined result must keep the serial order.
    // The 73 loaded files do not divide evenly by 2, 3, 4 or 7, so uneven shares are covered.
    for (int lanes : {1, 2, 3, 4, 7}) {
        const QList<VarneNote> loaded = vault.loadAllNotes(lanes);
        EXPECT_EQ(relativePaths(loaded), expected) << lanes << " lanes";
    }
    EXPECT_EQ(relativePaths(vault.loadAllNotes()), expected);

    const QList<VarneNote> loaded = vault.loadAllNotes(4);
    // Dereferences the search result without a check, so pass it just the ids that the expected
    // list holds.
    const auto find = [&](const QString &id) {
        return *std::find_if(loaded.begin(), loaded.end(), [&](const VarneNote &n) { return n.id() == id; });
    };
    EXPECT_EQ(find("board.canvas").indexedText(), "");
    EXPECT_EQ(find("good.canvas").indexedText(), "card");
    // A document is listed with an empty body and no frontmatter, so its bytes are not taken for
    // note text, yet it still carries a file identity.
    EXPECT_EQ(find("doc.pdf").body, "");
    EXPECT_TRUE(find("doc.pdf").frontmatter.isEmpty());
    EXPECT_TRUE(find("doc.pdf").fileIdentity);
    EXPECT_EQ(find("n005.md").frontmatter.value("k"), "v");
    EXPECT_EQ(find("n005.md").body, "note 5");
    // The bulk load and the single load agree on notes.
    EXPECT_EQ(find("n005.md"), *vault.loadNote(root + "/n005.md"));

    // The single load turns down the same undecodable file and FIFO as the bulk load, and reports
    // both as no note.
    EXPECT_EQ(vault.loadNote(root + "/bad.md"), std::nullopt);
    EXPECT_EQ(vault.loadNote(root + "/fifo.md"), std::nullopt);
    // Loaded singly, a board has no file identity, and its card texts arrive in canvasDigest.
    const auto board = Vault::loadNote(root + "/good.canvas", root);
    ASSERT_TRUE(board);
    EXPECT_EQ(board->fileIdentity, std::nullopt);
    EXPECT_EQ(board->canvasDigest, CanvasDigest{"card"});
}

TEST(VaultNames, ChecksNoteAndFolderNames)
{
    const QString empty = u"A note needs a name."_qs;
    const QString forbidden = u"Note names can't contain / \\ : # | [ or ]."_qs;
    const QString dot = u"Note names can't start with a dot."_qs;
    const QString lineBreak = u"A title cannot hold a line break."_qs;
    const QString control = u"Note names can't hold control characters."_qs;
    const QString tooLong = u"Note names can be at most 248 bytes long (in UTF-8)."_qs;
    // The expected message also fixes which check wins. Outer blanks are trimmed first, so a lone
    // tab counts as empty and " .x" as starting with a dot, while a tab between letters is a
    // control character. Line breaks are tested before control characters. The limit counts UTF-8
    // bytes: 124 letters of two bytes make 248 and pass, 125 make 250 and fail. With .canvas,
    // seven bytes, a name of 248 comes to 255.
    const std::pair<QString, std::optional<QString>> notes[] = {
        {u""_qs, empty},          {u" \t "_qs, empty},         {u"a/b"_qs, forbidden},     {u"Q&A: notes"_qs, forbidden},
        {u"#tag"_qs, forbidden},  {u"x|y"_qs, forbidden},      {u"[ideas]"_qs, forbidden}, {u"back\\slash"_qs, forbidden},
        {u"  Plan  "_qs, std::nullopt}, {u"Q&A notes"_qs, std::nullopt}, {u".hidden"_qs, dot}, {u" .x"_qs, dot},
        {u"v1.2"_qs, std::nullopt}, {u"new\nline"_qs, lineBreak}, {u"x\ry"_qs, lineBreak}, {u"p\u2029q"_qs, lineBreak},
        {u"x\u0001y"_qs, control}, {u"x\ty"_qs, control},   {u"x\u007Fy"_qs, control}, {u"x\u009By"_qs, control},
        {u"Caf\u00E9"_qs, std::nullopt}, {QString(248, u'a'), std::nullopt}, {QString(249, u'a'), tooLong},
        {QString(124, QChar(0xE9)), std::nullopt}, {QString(125, QChar(0xE9)), tooLong},
    };
    for (const auto &[name, message] : notes)
        EXPECT_EQ(VaultNames::noteProblem(name), message) << name.toStdString();

    // True means allowed. The empty path stands for the vault's root. The parts between slashes
    // are checked one by one, so a hidden, dotted or empty part spoils the path wherever it
    // stands, and a part may be 255 bytes long.
    const std::pair<QString, bool> folders[] = {
        {u""_qs, true},          {u"Projects"_qs, true},      {u"a/b c/d"_qs, true},   {u"v1.2/x"_qs, true},
        {u".archive"_qs, false}, {u"a/.b"_qs, false},         {u"../../x"_qs, false},  {u"a/../b"_qs, false},
        {u"./a"_qs, false},      {u"/tmp"_qs, false},         {u"a//b"_qs, false},     {u"a/"_qs, false},
        {u"x\u0001y"_qs, false}, {u"a\nb"_qs, false},        {QString(256, u'a'), false}, {QString(255, u'a'), true},
    };
    for (const auto &[folder, allowed] : folders)
        EXPECT_EQ(!VaultNames::folderProblem(folder), allowed) << folder.toStdString();

    // A note's id: its folder and its name without the extension.
    const std::pair<QString, bool> ids[] = {
        {u"a.md"_qs, true},       {u"Sub/b c.canvas"_qs, true}, {QString(248, u'a') + u".md"_qs, true},
        {u"v1.2"_qs, true},       {u"/etc/x.md"_qs, false},     {u"/x.md"_qs, false},  {u"../x.md"_qs, false},
        {u".x.md"_qs, false},     {u".git/a.md"_qs, false},     {u"a\nb.md"_qs, false}, {u"a:b.md"_qs, false},
        {u".md"_qs, false},       {u""_qs, false},              {QString(249, u'a') + u".md"_qs, false},
    };
    // The byte limit leaves out the extension: 248 letters plus .md pass and 249 fail. v1.2
    // passes, so an id need not end in a note extension.
    for (const auto &[id, allowed] : ids)
        EXPECT_EQ(!VaultNames::noteIDProblem(id), allowed) << id.toStdString();
}

TEST(Vault, CreatesNotesInsideTheVaultOnly)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("v");
    // The root does not exist yet. Creating the first note makes it, along with the Projects
    // folder.
    const Vault vault = Vault::open(root);

    const auto note = vault.createNote("Plan", "Projects");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->relativePath, "Projects/Plan.md");
    EXPECT_EQ(contents(root + "/Projects/Plan.md"), "");
    EXPECT_EQ(note->body, "");

    // A taken name is refused instead of being numbered or overwritten, and it comes back as a
    // VaultError, while the bad names and places below give a TextFileError.
    const auto again = vault.createNote("Plan", "Projects");
    ASSERT_FALSE(again);
    EXPECT_EQ(Vault::describe(again.error()), "A note called \u201CPlan\u201D already exists here.");
    ASSERT_TRUE(std::holds_alternative<VaultError>(again.error()));

    const auto atRoot = vault.createNote("Inbox", "");
    ASSERT_TRUE(atRoot);
    EXPECT_EQ(atRoot->relativePath, "Inbox.md");

    QDir().mkpath(dir.filePath("elsewhere"));
    // A link inside the vault that leads out of it. Creating a note in out, or in a folder below
    // it, must not reach elsewhere.
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), root + "/out"));
    // Pairs of title and subfolder. Either one can try to climb out, so both are covered,
    // including paths that step into a folder before stepping back.
    const std::pair<QString, QString> refused[] = {
        {"../x", ""}, {"x", ".."}, {"x", "Projects/../.."}, {"", ""}, {".", ""}, {"..", "Projects"},
        {"x", "/tmp"}, {"x", "a//b"}, {"x", "out"}, {"x", "out/deeper"}, {"a/../../x", ""},
        {"b/..", ""}, {"two\nlines", ""}, {"carriage\rreturn", "Projects"}, {"para\u2029graph", ""},
        // Hidden folders no listing shows, and control characters.
        {"Plan", ".archive"}, {"Plan", "a/.b"}, {".git/x", ""}, {"x\x01y", ""}, {"tab\there", "a"},
    };
    for (const auto &[title, subfolder] : refused) {
        const auto made = vault.createNote(title, subfolder);
        ASSERT_FALSE(made) << title.toStdString() << " in " << subfolder.toStdString();
        EXPECT_TRUE(std::holds_alternative<TextFileError>(made.error()));
    }
    // Shows that nothing was written through the link before the refusal came.
    EXPECT_TRUE(QDir(dir.filePath("elsewhere")).isEmpty());
    // Hidden entries are included, so a stray dot file beside the vault would show up as well.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"elsewhere", "v"}));
    // A refusal leaves no folder behind, not even the ones named before the bad part.
    EXPECT_FALSE(QFileInfo::exists(root + "/a"));
    EXPECT_FALSE(QFileInfo::exists(root + "/b"));
}

TEST(Vault, CreatesBoardsUnderTheNextFreeName)
{
    QTemporaryDir dir;
    const Vault vault = Vault::open(dir.path());
    // With Board and Board 2 taken, the next free name is Board 3. Boards count upwards where
    // createNote reports an error.
    write(dir.path(), "Board.canvas", "mine");
    write(dir.path(), "Board 2.canvas", "mine too");
    const auto board = vault.createCanvas("Board", "");
    ASSERT_TRUE(board);
    EXPECT_EQ(board->relativePath, "Board 3.canvas");
    // A new board starts as an empty JSON object, not as an empty file.
    EXPECT_EQ(contents(dir.filePath("Board 3.canvas")), "{}");
    EXPECT_EQ(contents(dir.filePath("Board.canvas")), "mine");
    EXPECT_TRUE(board->isCanvas());
    EXPECT_TRUE(board->loadedModificationDate);
    // Numbering solves clashes only; a title that leads out of the vault is still refused.
    EXPECT_FALSE(vault.createCanvas("../Board", ""));
}

TEST(Vault, LinkedFoldersLeadOutside)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("v");
    write(root, "inside/x.md");
    write(dir.path(), "shared/notes/x.md", "shared note");
    write(dir.path(), "another/y.md");
    write(dir.path(), "file.md");
    // Pairs of link name and target. Two of them qualify: toInside stays within the vault, toFile
    // is no folder, dangling has no target and .hiddenLink is hidden.
    const std::pair<QString, QString> links[] = {
        {"Shared", "shared"}, {"Another", "another"}, {"toInside", "v/inside"}, {"toFile", "file.md"},
        {"dangling", "nothing"}, {".hiddenLink", "shared"},
    };
    for (const auto &[name, target] : links)
        ASSERT_TRUE(QFile::link(dir.filePath(target), root + "/" + name));
    const Vault vault = Vault::open(root);
    const auto found = vault.listLinkedFolders();
    // Stops the test on a wrong count, since the lines below index into the list. The links come
    // in name order, not in the order they were made.
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].link, root + "/Another");
    EXPECT_EQ(found[1].link, root + "/Shared");
    // Canonical paths are compared because the temporary folder may itself be reached through a
    // link.
    EXPECT_EQ(QFileInfo(found[1].target).canonicalFilePath(), QFileInfo(dir.filePath("shared")).canonicalFilePath());

    // A walk of the vault does not enter them.
    EXPECT_EQ(relativeURLs(vault), QStringList{"inside/x.md"});
    // The second argument becomes the first part of the notes' paths, so notes/x.md under the
    // target is known as Shared/notes/x.md.
    const QList<VarneNote> shared = Vault::notesInLinkedFolder(found[1].target, "Shared");
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(shared[0].relativePath, "Shared/notes/x.md");
    EXPECT_EQ(shared[0].body, "shared note");
}

TEST(Vault, ReadableWithoutWaitingUnlessAProviderSaysOtherwise)
{
    using Status = Vault::DownloadStatus;
    EXPECT_TRUE(Vault::isReadableWithoutWaiting("/any/file.md"));
    // No status means no provider looks after the file, so it can be read at once. Of the three
    // statuses just current counts as readable; downloaded does not.
    const std::pair<std::optional<Status>, bool> cases[] = {
        {std::nullopt, true}, {Status::current, true}, {Status::downloaded, false}, {Status::notDownloaded, false}};
    // The lambda stands in for the provider's answer. The init-capture is needed because C++17
    // does not let a lambda capture a structured binding by name.
    for (const auto &[status, readable] : cases)
        EXPECT_EQ(Vault::isReadableWithoutWaiting("/f.md", [status = status](const QString &) { return status; }),
                  readable);
}

TEST(FolderAppearanceStore, SavesAndLoadsAppearances)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // Plain has neither symbol nor colour, and Inbox has no colour, which covers entries that are
    // empty or half filled.
    const FolderAppearances appearances{
        {"Projects", {"flag", "red"}},
        {"Inbox", {"tray.full", std::nullopt}},
        {"Plain", {}},
    };
    ASSERT_TRUE(FolderAppearanceStore::save(appearances, root));
    // Pins the exact bytes: sorted keys, four spaces of indent, a final line break, and unset
    // fields left out instead of written as null.
    EXPECT_EQ(contents(FolderAppearanceStore::fileURL(root)),
              "{\n    \"Inbox\": {\n        \"symbol\": \"tray.full\"\n    },\n"
              "    \"Projects\": {\n        \"colour\": \"red\",\n        \"symbol\": \"flag\"\n    }\n}\n");
    FolderAppearances expected = appearances;
    // An empty entry is not stored, so it cannot come back from a load.
    expected.remove("Plain");
    EXPECT_EQ(FolderAppearanceStore::load(root), expected);

    // When no entry is worth storing, the file made above is removed. The empty save further down
    // finds no file to remove and still succeeds.
    ASSERT_TRUE(FolderAppearanceStore::save({{"Plain", {}}}, root));
    EXPECT_FALSE(QFileInfo::exists(FolderAppearanceStore::fileURL(root)));
    EXPECT_TRUE(FolderAppearanceStore::load(root).isEmpty());
    EXPECT_TRUE(FolderAppearanceStore::save({}, root));

    EXPECT_TRUE(FolderAppearanceStore::pruned(expected, {}).isEmpty());
    // Pruning keeps the entries whose folder is in the given set. Gone has no entry, and none is
    // made for it.
    EXPECT_EQ(FolderAppearanceStore::pruned(expected, {"Inbox", "Gone"}).keys(), QStringList{"Inbox"});
    EXPECT_EQ(FolderIcon::choices().size(), 18);
    EXPECT_EQ(FolderIcon::choices().last(), (FolderIcon::Choice{"lock", "Private"}));
}

TEST(FolderAppearanceStore, OneBadEntryDoesNotCostTheOthers)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    struct Case {
        const char *json;
        QStringList kept;
    };
    // A keeps its symbol despite the unknown key, and D needs no symbol. B has a number for a
    // symbol and C is no object, so these two are dropped. A top level that is not an object gives
    // nothing.
    const Case cases[] = {
        {R"({"A": {"symbol": "star", "extra": 1}, "B": {"symbol": 5}, "C": "text", "D": {"colour": "blue"}})",
         {"A", "D"}},
        {R"(["A"])", {}},
        {"not json", {}},
    };
    for (const Case &c : cases) {
        write(root, ".varne/folders.json", c.json);
        const FolderAppearances loaded = FolderAppearanceStore::load(root);
        EXPECT_EQ(loaded.keys(), c.kept) << c.json;
    }
    // The loop ended with the unparsable text in the file, so the first case has to be written
    // again.
    write(root, ".varne/folders.json", cases[0].json);
    EXPECT_EQ(FolderAppearanceStore::load(root).value("A"), (FolderAppearance{"star", std::nullopt}));

    // Saving what was loaded keeps every good entry.
    ASSERT_TRUE(FolderAppearanceStore::save(FolderAppearanceStore::load(root), root));
    EXPECT_EQ(FolderAppearanceStore::load(root).keys(), (QStringList{"A", "D"}));
}

TEST(FolderAppearanceStore, NeverWritesThroughLinks)
{
    QTemporaryDir dir;
    const QString victim = write(dir.path(), "victim.txt", "precious");
    const QString linkedFile = dir.filePath("a");
    // Writing a note here serves to make the folder that acts as the vault.
    write(linkedFile, "x.md");
    QDir().mkpath(linkedFile + "/.varne");
    // First case: the file itself is a link, so a plain write would replace the victim's contents.
    ASSERT_TRUE(QFile::link(victim, linkedFile + "/.varne/folders.json"));
    EXPECT_FALSE(FolderAppearanceStore::save({{"x", {"star", std::nullopt}}}, linkedFile));

    const QString linkedFolder = dir.filePath("b");
    QDir().mkpath(linkedFolder);
    QDir().mkpath(dir.filePath("elsewhere"));
    // Second case: the .varne folder is the link, so even a new file would land elsewhere.
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), linkedFolder + "/.varne"));
    EXPECT_FALSE(FolderAppearanceStore::save({{"x", {"star", std::nullopt}}}, linkedFolder));
    // Saving nothing normally succeeds and removes the file, but it too is refused behind a linked
    // folder.
    EXPECT_FALSE(FolderAppearanceStore::save({}, linkedFolder));

    EXPECT_EQ(contents(victim), "precious");
    EXPECT_TRUE(QDir(dir.filePath("elsewhere")).isEmpty());

    // A FIFO in the file's place reads as nothing, without waiting.
    const QString piped = dir.filePath("c");
    QDir().mkpath(piped + "/.varne");
    ASSERT_EQ(::mkfifo(QFile::encodeName(piped + "/.varne/folders.json").constData(), 0600), 0);
    EXPECT_TRUE(FolderAppearanceStore::load(piped).isEmpty());
}

TEST(FolderNote, FindsTheNoteInsideThenBeside)
{
    // Makes a lookup from a fixed set of ids. The set is captured by copy, so the lookup does not
    // depend on the argument staying alive.
    const auto existing = [](QSet<QString> ids) { return [ids](const QString &id) { return ids.contains(id); }; };
    // Both candidates exist, and the note inside the folder wins over the one beside it.
    EXPECT_EQ(FolderNote::id("Projects/Alpha", existing({"Projects/Alpha/Alpha.md", "Projects/Alpha.md"})),
              "Projects/Alpha/Alpha.md");
    EXPECT_EQ(FolderNote::id("Projects/Alpha", existing({"Projects/Alpha.md"})), "Projects/Alpha.md");
    EXPECT_EQ(FolderNote::id("Alpha", existing({"Alpha.md"})), "Alpha.md");
    EXPECT_EQ(FolderNote::id("Alpha", existing({"Alpha/Alpha.md"})), "Alpha/Alpha.md");
    EXPECT_EQ(FolderNote::id("Alpha", existing({})), std::nullopt);
    // An empty folder path has no name to build an id from. The ids .md and /.md are what joining
    // an empty name would give, and they must not match.
    EXPECT_EQ(FolderNote::id("", existing({".md", "/.md"})), std::nullopt);
    EXPECT_EQ(FolderNote::newNoteTitle("Projects/Alpha"), "Alpha");
}
