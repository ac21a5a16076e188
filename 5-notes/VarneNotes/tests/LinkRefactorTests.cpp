/*
 * Follows a note's rename through the vault: links that name the old title are rewritten in plain
 * text, in the cards of a JSON board and in files on disk. The file tests pass a list of paths,
 * optionally with their own writer or download status, then compare the bytes on disk with the
 * returned outcome, which holds the earlier texts and the paths that were not handled.
 * RenameDetection covers the step before that, pairing vanished paths with new ones by recorded
 * file identity.
 */
#include "QStringPrinting.h"
#include "VaultTestHelpers.h"

#include "VarneNotes/Vault/VarneLinkRefactorer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using VaultTest::contents;

TEST(VarneLinkRefactorer, RewritesLinksToTheTitleOnly)
{
    // Each row holds the old title, the new title, the text and the expected text. Titles match
    // whole, without regard to case or outer spaces, and anything from # or | onwards is kept. A
    // link with a folder or an .md ending is a different target and stays. Characters special to
    // patterns are plain text on both sides: C++ (v1.0) must not match Cxx (v1x0), and $1 in a new
    // title is inserted as written.
    const std::tuple<const char *, const char *, const char *, const char *> cases[] = {
        {"Old Title", "New Title", "see [[Old Title]].", "see [[New Title]]."},
        {"Old Title", "New Title", "[[ old title |shown]]", "[[New Title|shown]]"},
        {"Old Title", "New Title", "[[Old Title#Heading]] [[Old Title#^block]]", "[[New Title#Heading]] [[New Title#^block]]"},
        {"Old Title", "New Title", "![[Old Title]]", "![[New Title]]"},
        {"Old Title", "New Title", "[[Old Title 2]] [[Old Title.md]] [[Folder/Old Title]]",
         "[[Old Title 2]] [[Old Title.md]] [[Folder/Old Title]]"},
        {"plan", "Plan", "[[plan]] and [[PLAN]]", "[[Plan]] and [[Plan]]"},
        {"C++ (v1.0)", "C", "[[C++ (v1.0)]] [[Cxx (v1x0)]]", "[[C]] [[Cxx (v1x0)]]"},
        {"Cost", "Cost $1 \\o", "[[Cost]]", "[[Cost $1 \\o]]"},
        // Code holds text, not links.
        {"Plan", "Road", "`[[Plan]]` [[Plan]]\n\n```\n[[Plan]]\n```\n\n    [[Plan]]\n",
         "`[[Plan]]` [[Road]]\n\n```\n[[Plan]]\n```\n\n    [[Plan]]\n"},
        {"Plan", "Road", "``a `[[Plan]]` b`` [[Plan]]", "``a `[[Plan]]` b`` [[Road]]"},
    };
    for (const auto &[from, to, text, expected] : cases)
        EXPECT_EQ(VarneLinkRefactorer::rewrittenText(QString::fromUtf8(text), QString::fromUtf8(from), QString::fromUtf8(to)),
                  QString::fromUtf8(expected))
            << text;
}

TEST(VarneLinkRefactorer, RewritesTheCardsOfABoard)
{
    const QString board = uR"({"nodes":[{"id":"a","type":"text","text":"see [[Project Alpha]]\n`[[Project Alpha]]`"},)"
                          uR"({"id":"b", "type" : "text", "text":"other \u00e9"}]})"_qs;
    // The new title holds quotes and a backslash, which must be escaped again inside the JSON
    // string, or the board would no longer parse. The link in backticks stays, as in a note.
    const QString rewritten = VarneLinkRefactorer::rewrittenBoard(board, u"project alpha"_qs, u"Say \"hi\" \\o"_qs);
    EXPECT_EQ(rewritten, uR"({"nodes":[{"id":"a","type":"text","text":"see [[Say \"hi\" \\o]]\n`[[Project Alpha]]`"},)"
                         uR"({"id":"b", "type" : "text", "text":"other \u00e9"}]})"_qs);
    EXPECT_EQ(VarneLinkRefactorer::rewrittenBoard(board, u"Nothing"_qs, u"X"_qs), board);
    // The string is never closed, so this is not valid JSON; the text comes back unchanged
    // although it contains a matching link.
    EXPECT_EQ(VarneLinkRefactorer::rewrittenBoard(u"{\"text\":\"[[A]]"_qs, u"A"_qs, u"B"_qs), u"{\"text\":\"[[A]]"_qs);
}

TEST(VarneLinkRefactorer, RewritesFilesKeepingTheirEncoding)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // The bytes are made by the same encoder that checks the result below, so a rewrite that saved
    // the file as UTF-8 would fail.
    const QString utf16 = VaultTest::write(root, u"a.md"_qs, TextFileEncoding(TextFileEncoding::utf16BigEndian).encode(u"x [[Plan]] é\r\n"));
    const QString bom = VaultTest::write(root, u"b.md"_qs, "\xEF\xBB\xBF[[plan|p]]\r\n");
    const QString untouched = VaultTest::write(root, u"c.md"_qs, "no links\n");
    // \xC3 must be followed by a continuation byte in UTF-8, and \xFD and \xFE do not occur in it
    // at all.
    const QString undecodable = VaultTest::write(root, u"d.md"_qs, "\xC3(x\xFD\xFE");
    const QString gone = root + u"/gone.md"_qs;
    const auto outcome = VarneLinkRefactorer::rewriteLinks(u"Plan"_qs, u"Road map"_qs, {utf16, bom, untouched, undecodable, gone});
    ASSERT_TRUE(outcome);
    EXPECT_EQ(contents(utf16), TextFileEncoding(TextFileEncoding::utf16BigEndian).encode(u"x [[Road map]] é\r\n"));
    EXPECT_EQ(contents(bom), QByteArray("\xEF\xBB\xBF[[Road map|p]]\r\n"));
    // Holds the decoded text from before the rewrite, without the byte order mark, and only for
    // files that were changed: c.md appears neither here nor among the unreachable ones.
    EXPECT_EQ(outcome->previousContents, (QMap<QString, QString>{{utf16, u"x [[Plan]] é\r\n"_qs}, {bom, u"[[plan|p]]\r\n"_qs}}));
    // A file that cannot be decoded and one that does not exist are both listed, and neither makes
    // the whole rewrite fail.
    EXPECT_EQ(outcome->unreachable, (QStringList{undecodable, gone}));

    // Files not on the disk yet are left for later.
    const QString evicted = VaultTest::write(root, u"e.md"_qs, "[[Plan]]");
    // Reports e.md as not downloaded although it is on the disk, so the outcome depends on the
    // status and not on whether reading would work. No status at all counts as present.
    const auto notHere = [&](const QString &path) {
        return path == evicted ? std::optional(Vault::DownloadStatus::notDownloaded) : std::nullopt;
    };
    // The empty fourth argument keeps the default writer; only the status function is replaced.
    const auto later = VarneLinkRefactorer::rewriteLinks(u"Plan"_qs, u"X"_qs, {evicted}, {}, notHere);
    EXPECT_EQ(later->unreachable, QStringList{evicted});
    EXPECT_EQ(contents(evicted), QByteArray("[[Plan]]"));
    EXPECT_EQ(VarneLinkRefactorer::evictedNotes({untouched, evicted}, notHere), QStringList{evicted});
    EXPECT_FALSE(VarneLinkRefactorer::allArrived({untouched, evicted}, notHere));
    EXPECT_TRUE(VarneLinkRefactorer::allArrived({untouched, evicted}));
}

TEST(VarneLinkRefactorer, NeverOverwritesAnEditMadeMeanwhile)
{
    QTemporaryDir dir;
    const QString first = VaultTest::write(dir.path(), u"a.md"_qs, "[[Plan]]");
    const QString second = VaultTest::write(dir.path(), u"b.md"_qs, "[[Plan]] too");
    const QString third = VaultTest::write(dir.path(), u"c.md"_qs, "[[Plan]] three");
    // The user saves b.md while the rename is busy with a.md.
    const auto writer = [&](const QString &text, const QString &path) -> std::expected<void, TextFileError> {
        if (path == first)
            VaultTest::write(dir.path(), u"b.md"_qs, "[[Plan]] edited");
        return TextFileEncoding::writeKeepingEncoding(text, path);
    };
    const auto outcome = VarneLinkRefactorer::rewriteLinks(u"Plan"_qs, u"Goal"_qs, {first, second, third}, writer);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(contents(first), QByteArray("[[Goal]]"));
    EXPECT_EQ(contents(second), QByteArray("[[Plan]] edited"));
    EXPECT_EQ(contents(third), QByteArray("[[Goal]] three"));
    // The edited file is reported and the run goes on to c.md. Only files really written have an
    // earlier text to restore.
    EXPECT_EQ(outcome->unreachable, QStringList{second});
    EXPECT_EQ(outcome->previousContents.keys(), (QStringList{first, third}));

    // A writer error stops the rewrite; files written before it stay written.
    const QString fourth = VaultTest::write(dir.path(), u"d.md"_qs, "[[Goal]]");
    // Unlike a changed file, a failed write ends the run, and its error is handed to the caller as
    // it is.
    const auto failing = [&](const QString &text, const QString &path) -> std::expected<void, TextFileError> {
        if (path == fourth)
            return std::unexpected(TextFileError{TextFileError::fileWriteUnknown, path, u"disk full"_qs});
        return TextFileEncoding::writeKeepingEncoding(text, path);
    };
    // The files hold [[Goal]] by now, so this renames onwards from there. The order matters: a.md
    // comes before the failing d.md and is written, c.md comes after it and is never reached.
    const auto error = VarneLinkRefactorer::rewriteLinks(u"Goal"_qs, u"Aim"_qs, {first, fourth, third}, failing);
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().message, u"disk full"_qs);
    EXPECT_EQ(contents(first), QByteArray("[[Aim]]"));
    EXPECT_EQ(contents(third), QByteArray("[[Goal]] three"));
}

TEST(RenameDetection, PairsByIdentityOnly)
{
    using RenameDetection::Rename;
    // Two vanished paths share identity two and one new path has it; identity three is found at
    // two new paths.
    const FileIdentity one{1, u"i1"_qs}, two{1, u"i2"_qs}, three{1, u"i3"_qs};
    const QHash<QString, FileIdentity> recorded = {
        {u"Notes/Plan.md"_qs, one}, {u"b.md"_qs, two}, {u"a.md"_qs, two}, {u"x.md"_qs, three}, {u"y.md"_qs, three}};
    const QHash<QString, FileIdentity> now = {
        {u"Archive/Plan.md"_qs, one}, {u"c.md"_qs, two}, {u"p.md"_qs, three}, {u"q.md"_qs, three}};
    const auto identityNow = [&](const QString &id) {
        return now.contains(id) ? std::optional(now.value(id)) : std::nullopt;
    };
    // For identity two, a.md is chosen over b.md although b.md is listed first. Identity three
    // gives no pair, as p.md and q.md both carry it. lost.md has no recorded identity and new.md
    // no present one, so they stay unpaired. The last field is true when the filename is the same
    // and only the folder differs.
    EXPECT_EQ(RenameDetection::pair({u"x.md"_qs, u"b.md"_qs, u"Notes/Plan.md"_qs, u"a.md"_qs, u"lost.md"_qs},
                                    {u"Archive/Plan.md"_qs, u"c.md"_qs, u"p.md"_qs, u"q.md"_qs, u"new.md"_qs}, recorded,
                                    identityNow),
              (QList<Rename>{{u"Notes/Plan.md"_qs, u"Archive/Plan.md"_qs, true}, {u"a.md"_qs, u"c.md"_qs, false}}));
    const QHash<QString, FileIdentity> renamed = {{u"Notes/Roadmap.md"_qs, one}};
    // Same folder but another filename, so the flag is false.
    EXPECT_EQ(RenameDetection::pair({u"Notes/Plan.md"_qs}, {u"Notes/Roadmap.md"_qs}, recorded,
                                    [&](const QString &id) { return std::optional(renamed.value(id)); }),
              (QList<Rename>{{u"Notes/Plan.md"_qs, u"Notes/Roadmap.md"_qs, false}}));
    EXPECT_TRUE(RenameDetection::pair({}, {u"c.md"_qs}, recorded, identityNow).isEmpty());
    EXPECT_EQ(RenameDetection::title(u"Notes/Plan.md"_qs), u"Plan"_qs);
    EXPECT_EQ(RenameDetection::filename(u"Notes/Plan.md"_qs), u"Plan.md"_qs);
}
