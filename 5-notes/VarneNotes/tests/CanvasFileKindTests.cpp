// Board file kinds: kinds by extension, card bodies, short paths and which files may be opened.
#include "QStringPrinting.h"
#include "VaultTestHelpers.h"

#include "VarneNotes/Links/CanvasFileKind.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The kind comes from the last extension without regard to case: "Plan.MD" is Markdown, and
// "backup.tar.gz" is judged by "gz". The match is on the whole extension, so "mdtext" does not
// pass for "md". A name without one falls to the general kind.
TEST(CanvasFileKind, KindsByExtension)
{
    const struct {
        QString path;
        CanvasFileKind::Case kind;
        QString symbol;
        QString label;
    } cases[] = {
        {u"Notes/Plan.MD"_qs, CanvasFileKind::markdown, u"doc.text"_qs, u"Markdown"_qs},
        {u"backup.tar.gz"_qs, CanvasFileKind::archive, u"archivebox"_qs, u"Archive"_qs},
        {u"README"_qs, CanvasFileKind::other, u"doc"_qs, u"File"_qs},
        {u"Board.canvas"_qs, CanvasFileKind::other, u"doc"_qs, u"File"_qs},
        {u"x.mdtext"_qs, CanvasFileKind::other, u"doc"_qs, u"File"_qs},
        {u"Report.pdf"_qs, CanvasFileKind::pdf, u"doc.richtext"_qs, u"PDF"_qs},
        {u"a.key"_qs, CanvasFileKind::presentation, u"rectangle.on.rectangle"_qs, u"Presentation"_qs},
        {u"main.cpp"_qs, CanvasFileKind::code, u"chevron.left.forwardslash.chevron.right"_qs, u"Code"_qs},
        {u"run.log"_qs, CanvasFileKind::plain, u"doc.text"_qs, u"Plain text"_qs},
    };
    for (const auto &c : cases) {
        const CanvasFileKind kind = CanvasFileKind::of(c.path);
        EXPECT_EQ(kind, c.kind) << c.path.toStdString();
        EXPECT_EQ(kind.symbol(), c.symbol);
        EXPECT_EQ(kind.label(), c.label);
    }
    // A relative Markdown path is taken as a note, not a file. The same name counts as a file once
    // it starts with "/" or "~/", and so does a relative path with another extension.
    EXPECT_FALSE(CanvasFileKind::isFilePath(u"Notes/Plan.md"_qs));
    EXPECT_TRUE(CanvasFileKind::isFilePath(u"/Notes/Plan.md"_qs));
    EXPECT_TRUE(CanvasFileKind::isFilePath(u"~/Plan.md"_qs));
    EXPECT_TRUE(CanvasFileKind::isFilePath(u"Notes/Plan.txt"_qs));
}

TEST(CanvasFileKind, BodiesAndShortPaths)
{
    // The second argument says whether the file is there, the third asks for the short text. The
    // long form adds a hint or a full sentence. Just the nearest folder is named, so One/Two gives
    // "Two", and a file directly in the vault gives "the vault".
    EXPECT_EQ(CanvasFileKind::cardBody(u"a.png"_qs, true, true), u"Image in the vault"_qs);
    EXPECT_EQ(CanvasFileKind::cardBody(u"One/Two/a.png"_qs, true, false), u"Image in Two\n\nDouble-click to open"_qs);
    EXPECT_EQ(CanvasFileKind::cardBody(u"/a.png"_qs, true, true), u"Image in /"_qs);
    EXPECT_EQ(CanvasFileKind::cardBody(u"a.png"_qs, false, true), u"Image\nNot where the board expects it"_qs);
    EXPECT_EQ(CanvasFileKind::cardBody(u"a.png"_qs, false, false), u"Image\n\nThis file is no longer where the board expects it."_qs);

    const std::optional<QString> home = u"/home/ann"_qs;
    // The home folder is matched by whole path components: "/home/anna" begins with "/home/ann"
    // but is another folder. A path under /Users and a name is shortened even when it is not the
    // given home, and also when home is "/" or empty. A relative path stays as it is.
    const struct {
        QString path;
        std::optional<QString> home;
        QString shown;
    } cases[] = {
        {u"/home/ann"_qs, home, u"~"_qs},
        {u"/home/ann/Docs/a.pdf"_qs, home, u"~/Docs/a.pdf"_qs},
        {u"/home/anna/a.pdf"_qs, home, u"/home/anna/a.pdf"_qs},
        {u"Docs/a.pdf"_qs, home, u"Docs/a.pdf"_qs},
        {u"/Users/bob/x/a.pdf"_qs, home, u"~/x/a.pdf"_qs},
        {u"/Users/bob"_qs, u"/"_qs, u"~"_qs},
        {u"/Users/bob/a"_qs, u""_qs, u"~/a"_qs},
        {u"/srv/a"_qs, std::nullopt, u"/srv/a"_qs},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CanvasFileKind::displayPath(c.path, c.home), c.shown) << c.path.toStdString();
}

TEST(CanvasFileKind, OnlyPlainFilesInsideTheVaultOpen)
{
    // The temporary folder doubles as the home folder here, with the vault one level below it, so
    // that a file can lie outside the vault yet under "~".
    QTemporaryDir dir;
    const QString vault = dir.path() + u"/vault"_qs;
    const QString doc = VaultTest::write(vault, u"Docs/a.pdf"_qs, "%PDF");
    VaultTest::write(vault, u"run.sh"_qs, "#!/bin/sh");
    // The executable bit marks the script as something that would run rather than open.
    QFile::setPermissions(vault + u"/run.sh"_qs, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    VaultTest::write(vault, u"app.desktop"_qs, "[Desktop Entry]");
    VaultTest::write(dir.path(), u"outside.txt"_qs, "x");
    // A symbolic link whose name is inside the vault and whose target is not. The refusal below
    // shows that the target decides.
    QFile::link(dir.path() + u"/outside.txt"_qs, vault + u"/inside.txt"_qs);

    // The answer is the canonical path, so the expected one must be resolved too; the temporary
    // folder may itself be reached through a link.
    EXPECT_EQ(CanvasFileKind::openableFile(u"Docs/a.pdf"_qs, vault, dir.path()), QFileInfo(doc).canonicalFilePath());
    // A path starting with "~/" is resolved against the home folder passed in and may open
    // although it is outside the vault. The same file is refused below through "../" and through
    // the link.
    EXPECT_TRUE(CanvasFileKind::openableFile(u"~/outside.txt"_qs, vault, dir.path()));
    // Besides the executable, the desktop entry and the two ways out of the vault, a folder, a
    // missing file, another user's home and an empty path are refused.
    for (const QString &path : {u"run.sh"_qs, u"app.desktop"_qs, u"../outside.txt"_qs, u"inside.txt"_qs, u"Docs"_qs,
                                u"missing.pdf"_qs, u"~root/x"_qs, u""_qs})
        EXPECT_FALSE(CanvasFileKind::openableFile(path, vault, dir.path())) << path.toStdString();
}
