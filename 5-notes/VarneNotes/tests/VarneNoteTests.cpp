/*
 * Checks how a note is read from disk, changed and written back, using real files in temporary
 * folders because the results depend on links, modification dates, file identity and exact bytes.
 * The loading tests go from a written file through VarneNote::load to the parsed fields or an
 * error code. The saving tests compare bytes, so a save that normalised line endings or dropped a
 * byte order mark would fail. Notes built in memory cover tag removal, keys from the raw front
 * matter and indexed text.
 */
#include "QStringPrinting.h"
#include "VaultTestHelpers.h"

#include "VarneNotes/Vault/FileIdentity.h"
#include "VarneNotes/Vault/VarneNote.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using VaultTest::contents;
using VaultTest::write;

TEST(VarneNote, RelativePaths)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("v");
    const QString file = write(root, "a/b.md");
    ASSERT_TRUE(QFile::link(root, dir.filePath("link")));
    write(dir.path(), "outside.md");
    struct Case {
        QString file;
        QString root;
        QString expected;
    };
    // Inside the root the result is the path below it, with links and dot segments resolved and
    // letter case kept; the file need not exist. The root itself and a file outside it give only
    // their last component, so the root "v" yields "v".
    const Case cases[] = {
        {file, root, "a/b.md"},
        {dir.filePath("link/a/b.md"), root, "a/b.md"},      // the file through a link to the root
        {file, dir.filePath("link"), "a/b.md"},             // the root through a link
        {root + "/./a/../a/b.md", root, "a/b.md"},
        {dir.filePath("outside.md"), root, "outside.md"},
        {root, root, "v"},
        {write(root, "Notes.MD"), root, "Notes.MD"},
        {root + "/missing/n.md", root, "missing/n.md"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VarneNote::relativePathOf(c.file, c.root), c.expected) << c.file.toStdString();
}

TEST(VarneNote, LoadsFrontMatterBodyAndFacts)
{
    QTemporaryDir dir;
    const QString path = write(dir.path(), "Projects/Plan.md", "---\ntitle: Plan\ntags: [a]\n---\nBody text\n");
    VaultTest::setModified(path, 1700000000);
    const auto note = VarneNote::load(path, dir.path());
    ASSERT_TRUE(note);
    EXPECT_EQ(note->relativePath, "Projects/Plan.md");
    EXPECT_EQ(note->id(), "Projects/Plan.md");
    EXPECT_EQ(note->fileURL, path);
    EXPECT_EQ(note->title(), "Plan");
    EXPECT_EQ(note->frontmatter, (QMap<QString, QString>{{"title", "Plan"}, {"tags", "[a]"}}));
    EXPECT_EQ(note->frontmatterRaw, "---\ntitle: Plan\ntags: [a]\n---");
    EXPECT_EQ(note->indexedText(), note->body);
    EXPECT_FALSE(note->body.contains("title"));
    EXPECT_EQ(note->loadedModificationDate, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    EXPECT_EQ(note->fileIdentity, FileIdentity::of(path));
    EXPECT_EQ(note->encoding, TextFileEncoding::utf8);
    EXPECT_FALSE(note->isCanvas());
    EXPECT_FALSE(note->isDocument());

    // Without a title property the title is the file name less its last suffix only, so x.tar.gz
    // gives x.tar.
    const auto plain = VarneNote::load(write(dir.path(), "x.tar.gz", "just text"), dir.path());
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->frontmatter.isEmpty());
    EXPECT_EQ(plain->frontmatterRaw, std::nullopt);
    EXPECT_EQ(plain->body, "just text");
    EXPECT_EQ(plain->fileContents(), "just text");
    EXPECT_EQ(plain->title(), "x.tar");

    // Equal while the file is unchanged; a new modification date makes the values differ.
    EXPECT_EQ(VarneNote::load(path, dir.path()), note);
    // The bytes stay the same and only the date moves, by 100 seconds, so the inequality comes
    // from the date alone.
    VaultTest::setModified(path, 1700000100);
    EXPECT_NE(VarneNote::load(path, dir.path()), note);
}

TEST(VarneNote, SavesByteForByteInItsOwnEncoding)
{
    QTemporaryDir dir;
    QByteArray utf16 = "\xFF\xFE";
    for (char c : QByteArray("---\r\ntags: [a, b]\r\n---\r\nLine one\r\nLine two\r\n")) {
        utf16.append(c);
        utf16.append('\0');
    }
    // The last entry mixes CRLF, LF and CR, so a save that picked one line ending for the whole
    // file would change its bytes.
    const QList<std::pair<QString, QByteArray>> files{
        {"utf16.md", utf16},
        {"crlf.md", "---\r\ntitle: X\r\n---\r\nfirst\r\nsecond\r\n"},
        {"bom.md", "\xEF\xBB\xBFplain \xC3\xA9\n"},
        {"mixed.md", "a\r\nb\nc\rd"},
    };
    for (const auto &[name, bytes] : files) {
        const QString path = write(dir.path(), name, bytes);
        const auto note = VarneNote::load(path, dir.path());
        ASSERT_TRUE(note) << name.toStdString();
        ASSERT_TRUE(note->save()) << name.toStdString();
        EXPECT_EQ(contents(path), bytes) << name.toStdString();
    }
    EXPECT_EQ(VarneNote::load(dir.filePath("utf16.md"), dir.path())->encoding, TextFileEncoding::utf16LittleEndian);

    // A changed value goes back in the same encoding and line endings.
    auto note = *VarneNote::load(dir.filePath("utf16.md"), dir.path());
    note = note.removingTag(u"a");
    ASSERT_TRUE(note.save());
    EXPECT_EQ(VarneNote::load(dir.filePath("utf16.md"), dir.path())->frontmatter.value("tags"), "[b]");
    EXPECT_TRUE(contents(dir.filePath("utf16.md")).startsWith("\xFF\xFE-\0-\0-\0\r\0\n\0"));
}

TEST(VarneNote, RefusesToLoadWhatIsNotAReadableTextFile)
{
    QTemporaryDir dir;
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte, so decoding fails.
    const auto undecodable = VarneNote::load(write(dir.path(), "bad.md", "\xC3\x28 broken"), dir.path());
    ASSERT_FALSE(undecodable);
    EXPECT_EQ(undecodable.error().code, TextFileError::fileReadInapplicableStringEncoding);
    EXPECT_EQ(undecodable.error().path, dir.filePath("bad.md"));
    EXPECT_TRUE(undecodable.error().message.contains("bad.md"));

    // Opening a pipe for reading normally blocks until a writer appears, and none does here, so
    // load has to refuse it without waiting.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.md")).constData(), 0600), 0);
    // The target is the undecodable file, so following the link would give the encoding error
    // instead of the one expected below.
    ASSERT_TRUE(QFile::link(dir.filePath("bad.md"), dir.filePath("link.md")));
    {
        QFile big(dir.filePath("big.md"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(64 * 1024 * 1024 + 1)); // sparse
    }
    for (const char *name : {"pipe.md", "link.md", "big.md", "missing.md"}) {
        const auto note = VarneNote::load(dir.filePath(name), dir.path());
        ASSERT_FALSE(note) << name;
        EXPECT_EQ(note.error().code, TextFileError::fileReadUnknown) << name;
    }
}

TEST(VarneNote, DocumentsAndBoardsAreNeverWritten)
{
    QTemporaryDir dir;
    const QByteArray board = R"({"nodes":[{"type":"text","text":"card"}]})";
    const QList<std::pair<QString, QByteArray>> files{{"Report.PDF", "%PDF-1.4"}, {"Deck.pptx", "PK"},
                                                       {"Board.Canvas", board}};
    for (const auto &[name, bytes] : files) {
        VarneNote note;
        note.relativePath = name;
        note.fileURL = write(dir.path(), name, bytes);
        note.body = "would replace the file";
        const auto saved = note.save();
        ASSERT_FALSE(saved) << name.toStdString();
        ASSERT_TRUE(std::holds_alternative<DocumentNotWritable>(saved.error()));
        EXPECT_EQ(std::get<DocumentNotWritable>(saved.error()).fileName, name);
        EXPECT_EQ(VarneNote::describe(saved.error()), name + " is shown in Varne but not edited here.");
        EXPECT_EQ(contents(note.fileURL), bytes);
    }

    // A board's indexed text comes from its digest and not from its body: empty until a digest is
    // set, then the digest's text.
    VarneNote boardNote;
    boardNote.fileURL = dir.filePath("Board.Canvas");
    boardNote.body = "ignored";
    EXPECT_TRUE(boardNote.isCanvas());
    EXPECT_EQ(boardNote.indexedText(), "");
    boardNote.canvasDigest = CanvasDigest{"card"};
    EXPECT_EQ(boardNote.indexedText(), "card");

    VarneNote deck;
    deck.fileURL = dir.filePath("Deck.pptx");
    EXPECT_EQ(deck.documentKind(), DocumentFileKind::powerpoint);
    EXPECT_TRUE(deck.isDocument());
}

TEST(VarneNote, RemovesOneTag)
{
    // No value for tags means the note has no such key; no value for expected means the key must
    // be absent afterwards.
    struct Case {
        std::optional<QString> tags;
        const char16_t *removed;
        std::optional<QString> expected;
    };
    // Tags compare without regard to case or quotes, but a leading # counts, so removing work
    // leaves #work. What remains is rewritten as a bracketed list without quotes or empty entries,
    // even when nothing matched: "[a, , b]" less zzz gives "[a, b]". Removing the last tag drops
    // the key rather than leaving an empty list.
    const Case cases[] = {
        {u"[Work, home, 'Urgent']"_qs, u"urgent", u"[Work, home]"_qs},
        {u"[work]"_qs, u"Work", std::nullopt},
        {u"work"_qs, u"work", std::nullopt},
        {u"work, play"_qs, u"play", u"[work]"_qs},
        {u"[a, , b]"_qs, u"zzz", u"[a, b]"_qs},
        {u"[#work, \"x\"]"_qs, u"work", u"[#work, x]"_qs},
        {std::nullopt, u"a", std::nullopt},
    };
    for (const Case &c : cases) {
        VarneNote note;
        note.body = "body";
        note.frontmatterRaw = "---\nkept: raw\n---";
        if (c.tags)
            note.frontmatter.insert("tags", *c.tags);
        note.frontmatter.insert("other", "1");
        const VarneNote changed = note.removingTag(c.removed);
        EXPECT_EQ(changed.frontmatter.contains("tags") ? std::optional(changed.frontmatter.value("tags")) : std::nullopt,
                  c.expected)
            << c.tags.value_or("none").toStdString();
        EXPECT_EQ(changed.frontmatter.value("other"), "1");
        EXPECT_EQ(changed.body, note.body);
        EXPECT_EQ(changed.frontmatterRaw, note.frontmatterRaw);
    }
}

TEST(VarneNote, UnrepresentableKeysComeFromTheRawBlock)
{
    VarneNote note;
    EXPECT_TRUE(note.unrepresentablePropertyKeys().isEmpty());
    // The property map stays empty here, so the key can only come from the raw block; nested
    // qualifies because its value is an indented mapping, while title has a plain value.
    note.frontmatterRaw = "---\ntitle: T\nnested:\n  a: 1\n---";
    EXPECT_EQ(note.unrepresentablePropertyKeys(), QSet<QString>{"nested"});
}

TEST(FileIdentity, SurvivesRenamesButNotOtherFiles)
{
    QTemporaryDir dir;
    const QString a = write(dir.path(), "a.md", "a");
    const QString b = write(dir.path(), "b.md", "b");
    const auto before = FileIdentity::of(a);
    ASSERT_TRUE(before);
    EXPECT_FALSE(before->file.isEmpty());
    EXPECT_NE(FileIdentity::of(b), before);

    QDir().mkpath(dir.filePath("sub"));
    // The new folder lies in the same temporary folder, so the rename keeps the file itself and
    // changes only its path; the old path then has no identity.
    ASSERT_TRUE(QFile::rename(a, dir.filePath("sub/moved.md")));
    EXPECT_EQ(FileIdentity::of(dir.filePath("sub/moved.md")), before);
    EXPECT_EQ(FileIdentity::of(a), std::nullopt);
    // Equal identities must hash alike, or lookups in hashed containers would miss a renamed file.
    EXPECT_EQ(qHash(*before), qHash(*FileIdentity::of(dir.filePath("sub/moved.md"))));
}
