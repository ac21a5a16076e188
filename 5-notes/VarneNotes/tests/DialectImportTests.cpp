/*
 * Checks the conversion of house markup such as ::x::, ~x~, ++x++ and (fn)x(fn) into portable
 * Markdown, first on strings and then on a real folder tree. The string tests compare the
 * converted text together with a Report of counts, and the summaries turn those counts into
 * sentences. The importer test builds a source tree in a temporary folder, runs the import into a
 * vault that already holds one file, and reads the result back from disk.
 */
#include "QStringPrinting.h"
#include "VaultTestHelpers.h"

#include "VarneNotes/Vault/DialectImport.h"

#include <QDirIterator>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using DialectImport::Report;

TEST(DialectImport, InlineConversions)
{
    // The four numbers of a Report are footnotes, annotations, highlights and underlines, in that
    // order. Doubled or tripled markers (~~gone~~, :::b:::, +++x+++) stay as they are, as does a
    // pair that spans a line break. A ~~~ line ends a ``` fence here, so b is converted, while
    // text between double backticks is converted too.
    const struct {
        QString text;
        QString expected;
        Report report;
    } cases[] = {
        {"a ::b:: c", "a ==b== c", {0, 0, 1, 0}},
        {":::b:::", ":::b:::", {}},
        {"`::b::` and ::c::", "`::b::` and ==c==", {0, 0, 1, 0}},
        {"~~gone~~ ~under~", "~~gone~~ <u>under</u>", {0, 0, 0, 1}},
        {"++note++ +++x+++", "%%note%% +++x+++", {0, 1, 0, 0}},
        {"::a\nb::", "::a\nb::", {}},
        // As the pattern reads it: the space between two runs is inner text too.
        {"::a:b:: ::x::y::", "::a:b== ==x==y==", {0, 0, 2, 0}},
        {"```\n::a::\n~~~\n::b::", "```\n::a::\n~~~\n==b==", {0, 0, 1, 0}},
        {"    ::a::\n\t~u~\n- item\n    ::c::", "    ::a::\n\t~u~\n- item\n    ::c::", {}},
        {"``::a::`` ::b::\r", "``==a==`` ==b==\r", {0, 0, 2, 0}},
        {"plain text\n", "plain text\n", {}},
    };
    for (const auto &c : cases) {
        const auto [text, report] = DialectImport::convert(c.text);
        EXPECT_EQ(text, c.expected) << c.text.toStdString();
        EXPECT_EQ(report, c.report) << c.text.toStdString();
    }
}

TEST(DialectImport, InlineFootnotes)
{
    // New labels count up from the highest number already used: with [^3] in the text the first
    // new one is [^4]. Line breaks inside a note become one space and its ends are trimmed, since
    // a definition takes one line. An empty (fn)(fn) is left alone and not counted, and a fence
    // does not stop this conversion.
    const struct {
        QString text;
        QString expected;
        qint64 count;
    } cases[] = {
        {"A(fn)one(fn) B(fn)two(fn) [^3]", "A[^4] B[^5] [^3]\n\n[^4]: one\n[^5]: two\n", 2},
        {"x(fn) first\nsecond \n(fn)\n", "x[^1]\n\n[^1]: first second\n", 1},
        {"```\n(fn)x(fn)\n```", "```\n[^1]\n```\n\n[^1]: x\n", 1},
        {"(fn)(fn) alone", "(fn)(fn) alone", 0},
        // Labels past 64 bits neither overflow nor repeat.
        {"[^9223372036854775807] a(fn)b(fn)(fn)c(fn)",
         "[^9223372036854775807] a[^9223372036854775808][^9223372036854775809]\n\n"
         "[^9223372036854775808]: b\n[^9223372036854775809]: c\n",
         2},
        {"[^99] (fn)x(fn)", "[^99] [^100]\n\n[^100]: x\n", 1},
    };
    for (const auto &c : cases) {
        const auto [text, count] = DialectImport::ulyssesFootnotes(c.text);
        EXPECT_EQ(text, c.expected) << c.text.toStdString();
        EXPECT_EQ(count, c.count) << c.text.toStdString();
    }
}

TEST(DialectImport, Summaries)
{
    // Kinds with a count of zero are left out of the sentence, and the plural depends on each
    // count by itself.
    EXPECT_EQ(Report{}.summary(), "No house syntax found; the files were already portable.");
    EXPECT_EQ((Report{1, 0, 2, 0}.summary()), "Converted 1 inline footnote, 2 highlights.");
    EXPECT_EQ((Report{2, 1, 1, 3}.summary()), "Converted 2 inline footnotes, 1 annotation, 1 highlight, 3 underlines.");
    // The importer's report holds notes, attachments, the conversion counts and the skipped files;
    // only the number of skipped files reaches the summary, not their names.
    DialectImporter::Report report{3, 2, {}, {}};
    EXPECT_EQ(report.summary(),
              "Imported 3 notes. 2 attachments. No house syntax found; the files were already portable.");
    report = {1, 0, {0, 0, 1, 0}, {"a", "b"}};
    EXPECT_EQ(report.summary(), "Imported 1 note. Converted 1 highlight. 2 files could not be read.");
}

TEST(DialectImport, RandomInputIsBounded)
{
    // A fixed seed gives the same 300 texts on each run, so a failure can be repeated.
    QRandomGenerator random(11);
    const QString alphabet = ":~+`(fn)[^9]\n\t x";
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int length = random.bounded(120);
        for (int i = 0; i < length; ++i)
            text += alphabet[random.bounded(alphabet.size())];
        const auto [converted, report] = DialectImport::convert(text);
        // Growth is expected: ~x~ has 3 characters and <u>x</u> has 8. The bound allows 32 for
        // that input, and only runaway output breaks it.
        EXPECT_LE(converted.size(), 8 * text.size() + 8) << text.toStdString();
    }
}

TEST(DialectImporter, ImportsNotesAndFiles)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("notes"), destination = dir.filePath("vault/In");
    VaultTest::write(source, "a.md", "---\ntitle: ::keep::\n---\nSome ::mark::\n");
    VaultTest::write(source, "a.txt", "plain");
    VaultTest::write(source, "sub/b.markdown", "~u~");
    VaultTest::write(source, "sub/x", "data");
    // Occupies sub/x in the vault beforehand, so the import has to pick another name instead of
    // replacing it.
    VaultTest::write(destination, "sub/x", "mine");
    VaultTest::write(source, "bad.md", "\xc3\x28");
    VaultTest::write(source, ".hidden/c.md", "::h::");
    // Lies beside the source folder, not in it, so only the link made next could bring it into the
    // import.
    const QString secret = VaultTest::write(dir.path(), "secret.md", "secret");
    ASSERT_EQ(::symlink(QFile::encodeName(secret).constData(), QFile::encodeName(source + "/link.md").constData()), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, so an import that tried
    // to read this one as a note could hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(source + "/fifo.md").constData(), 0600), 0);

    const auto report = DialectImporter::run(source, destination);
    ASSERT_TRUE(report) << report.error().toStdString();
    // The three notes are a.md, a.txt and sub/b.markdown; sub/x is the one attachment.
    EXPECT_EQ(report->notes, 3);
    EXPECT_EQ(report->attachments, 1);
    EXPECT_EQ(report->conversions, (Report{0, 0, 1, 1}));
    // The hidden folder is missing from this list as well: it is passed over without being
    // reported.
    EXPECT_EQ(report->skipped, (QStringList{"bad.md", "fifo.md", "link.md"}));
    EXPECT_EQ(VaultTest::contents(destination + "/a.md"), "---\ntitle: ::keep::\n---\nSome ==mark==\n");
    // a.txt also becomes a .md note, and as a.md is taken it gets the next free name, counted from
    // 2.
    EXPECT_EQ(VaultTest::contents(destination + "/a 2.md"), "plain");
    EXPECT_EQ(VaultTest::contents(destination + "/sub/b.md"), "<u>u</u>");
    EXPECT_EQ(VaultTest::contents(destination + "/sub/x"), "mine");
    EXPECT_EQ(VaultTest::contents(destination + "/sub/x 2"), "data");
    EXPECT_FALSE(QFileInfo::exists(destination + "/.hidden"));
    EXPECT_FALSE(QFileInfo::exists(destination + "/link.md"));

    // A destination inside the source is refused before anything is created there.
    EXPECT_FALSE(DialectImporter::run(source, source + "/sub/out"));
    EXPECT_FALSE(QFileInfo::exists(source + "/sub/out"));
}
