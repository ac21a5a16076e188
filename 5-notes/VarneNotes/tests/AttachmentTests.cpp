/*
 * Checks how an attachment gets a free file name and a Markdown link on import, and how a
 * reference in a note is turned back into a file of the vault. The naming and candidate tables use
 * made-up paths, with a predicate standing in for the disk where names may be taken. The cases
 * about links, pipes and real files build a temporary folder instead, because there the kind of
 * file decides the result.
 */
#include "QStringPrinting.h"
#include "VaultTestHelpers.h"

#include "VarneNotes/Vault/AttachmentImport.h"
#include "VarneCore/Support/ImageFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(AttachmentImport, FreeNames)
{
    const auto taken = [](QSet<QString> names) {
        return [names](const QString &path) { return names.contains(path); };
    };
    struct Case {
        QString name;
        QSet<QString> existing;
        std::optional<QString> expected;
    };
    // Numbering starts at 2 and goes before the last extension, so "archive.tar.gz" becomes
    // "archive.tar 2.gz". A number already in the name is not counted up: "photo 2.png" becomes
    // "photo 2 2.png". A leading dot starts no extension, and of a path only the last component is
    // kept.
    const Case cases[] = {
        {"photo.png", {"/f/photo.png", "/f/photo 2.png"}, "/f/photo 3.png"},
        {"photo.png", {"/f/photo 2.png"}, "/f/photo.png"},
        {"photo 2.png", {"/f/photo 2.png"}, "/f/photo 2 2.png"},
        {"notes", {"/f/notes"}, "/f/notes 2"},
        {"archive.tar.gz", {"/f/archive.tar.gz"}, "/f/archive.tar 2.gz"},
        {".hidden", {"/f/.hidden"}, "/f/.hidden 2"},
        {"../../etc/passwd", {}, "/f/passwd"},
        {"", {}, std::nullopt},
        {".", {}, std::nullopt},
        {"..", {}, std::nullopt},
        {"a/..", {}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AttachmentImport::destination(c.name, "/f", taken(c.existing)), c.expected) << c.name.toStdString();
    // A test that always answers "taken" ends rather than looping for ever.
    EXPECT_EQ(AttachmentImport::destination("x.png", "/f", [](const QString &) { return true; }), std::nullopt);

    // The default test sees a dangling link as taken.
    QTemporaryDir dir;
    // The link's target does not exist, so a test that follows links would call the name free. The
    // expected "a 2.png" shows that the link itself counts.
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath("a.png")));
    EXPECT_EQ(AttachmentImport::destination("a.png", dir.path()), dir.filePath("a 2.png"));
}

TEST(AttachmentImport, NamesAndLinks)
{
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(1769850307, Qt::UTC); // 2026-01-31 09:05:07 UTC
    EXPECT_EQ(AttachmentImport::name("Pasted", moment, "png", "UTC"), "Pasted 2026-01-31 at 09.05.07.png");
    // The same moment in Tokyo, nine hours ahead, so 09.05.07 becomes 18.05.07.
    EXPECT_EQ(AttachmentImport::name("Pasted", moment, "png", "Asia/Tokyo"), "Pasted 2026-01-31 at 18.05.07.png");
    // Slashes around the folder are dropped and the space is encoded in the address but not in the
    // label. Without a given label, the file name without its extension serves.
    EXPECT_EQ(AttachmentImport::markdown("/attachments/", "a b.png", std::nullopt), "![a b](attachments/a%20b.png)");
    EXPECT_EQ(AttachmentImport::markdown("", "doc.pdf", std::nullopt), "[doc](doc.pdf)");
    // A null QString inside the optional is still a given label, so the brackets stay empty
    // instead of falling back to "doc".
    EXPECT_EQ(AttachmentImport::markdown("a/b/", "doc.pdf", QString()), "[](a/b/doc.pdf)");
    EXPECT_TRUE(ImageFiles::isImage("Photo.JPEG"));
    // A bare "png" and ".png" have no extension, and in "a.png/b" it belongs to the folder.
    for (const char *name : {"drawing.svg", "png", ".png", "a.png/b"})
        EXPECT_FALSE(ImageFiles::isImage(QString::fromLatin1(name))) << name;
}

TEST(AttachmentPath, CandidatesStayInsideTheVault)
{
    struct Case {
        QString reference;
        std::optional<QString> noteFolder;
        QString attachments;
        QStringList expected;
    };
    // Candidates come in the order vault root, attachments folder, note's folder, and places that
    // coincide give one entry. "../pic.png" survives only from "/v/notes", where it still lands in
    // "/v"; taken from the root it would leave the vault. "100%.png" does not decode and is used
    // as written.
    const Case cases[] = {
        {"pic.png", "/v/notes", "attachments", {"/v/pic.png", "/v/attachments/pic.png", "/v/notes/pic.png"}},
        {"img%20one.png", std::nullopt, "", {"/v/img one.png"}},
        {"100%.png", std::nullopt, "", {"/v/100%.png"}},
        {"pic.png", "/v", "/", {"/v/pic.png"}},
        {"../pic.png", "/v/notes", "", {"/v/notes/../pic.png"}},
        {"../../../.ssh/id_rsa", "/v/notes", "attachments", {}},
        {"HTTPS://x.org/a.png", std::nullopt, "", {}},
        {"data:image/png;base64,AAAA", std::nullopt, "", {}},
        {"   ", std::nullopt, "", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AttachmentPath::candidates(c.reference, "/v", c.noteFolder, c.attachments), c.expected)
            << c.reference.toStdString();
}

TEST(AttachmentPath, ResolvesRegularFilesInsideTheVaultOnly)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("v");
    VaultTest::write(root, "attachments/pic.png", "png");
    VaultTest::write(dir.path(), "outside.png", "secret");
    QDir().mkpath(root + "/notes");
    ASSERT_TRUE(QFile::link(dir.filePath("outside.png"), root + "/leak.png"));
    ASSERT_TRUE(QFile::link(root + "/attachments/pic.png", root + "/alias.png"));
    // A pipe has a name and an image extension but is no regular file, and opening one for reading
    // can block until a writer comes.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe.png").constData(), 0600), 0);
    const auto anything = [](const QString &) { return true; };
    const auto resolve = [&](const QString &reference) {
        return AttachmentPath::resolve(reference, root, root + "/notes", AttachmentPath::defaultFolder, anything);
    };
    EXPECT_EQ(resolve("pic.png"), root + "/attachments/pic.png");
    // The result is the link's own path, not that of its target.
    EXPECT_EQ(resolve("alias.png"), root + "/alias.png"); // a link that stays inside
    // The first two lead to the real file beside the vault, and "leak.png" reaches it through a
    // link. "notes" exists but is a folder.
    for (const char *refused : {"../../outside.png", "../outside.png", "leak.png", "pipe.png", "notes", "missing.png"})
        EXPECT_EQ(resolve(QString::fromLatin1(refused)), std::nullopt) << refused;
    // The file is there, yet a predicate that refuses it leaves no result.
    EXPECT_EQ(AttachmentPath::resolve("pic.png", root, std::nullopt, "attachments",
                                      [](const QString &) { return false; }),
              std::nullopt);
}
