/*
 * Checks the steps that turn a Notion export into vault notes: cleaning the ids out of names and
 * paths, moving the property lines under a page's heading into front matter, rewriting Markdown
 * links as wiki links, and reading CSV databases as tables. The fixed cases run through tables of
 * input and expected output. The last test feeds random text to the same functions and checks only
 * limits on their results, so it needs no expected values.
 */
#include "QStringPrinting.h"

#include "VarneNotes/Vault/NotionImport.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {
// The two id lengths used in the name and path cases; the longer one mixes upper and lower case,
// and both must be recognised.
const QString id16 = "0123456789abcdef";
const QString id32 = "0123456789abcdef0123456789ABCDEF";
} // namespace

TEST(NotionImport, CleanNamesAndPaths)
{
    // An id is removed only when it follows a name and a blank. Eight hex digits are too few, and
    // an id standing alone is kept, since it is all the name there is.
    const struct {
        QString name;
        QString expected;
    } names[] = {
        {"Meeting notes " + id32 + ".md", "Meeting notes"},
        {"Outline 0123abcd.md", "Outline 0123abcd"},
        {id16 + ".md", id16},
        {"  " + id16, "  " + id16},
        {"Plan\t" + id16 + ".csv", "Plan"},
        // Names that would clean to nothing or climb a folder.
        {" .md", NotionImport::untitled},
        {".. " + id16, NotionImport::untitled},
        {". " + id16, NotionImport::untitled},
    };
    for (const auto &c : names)
        EXPECT_EQ(NotionImport::cleanName(c.name), c.expected) << c.name.toStdString();

    // Empty components disappear, so leading, doubled and trailing slashes do no harm. A component
    // that cleans to two dots becomes Untitled, while three dots are an ordinary name and stay.
    const struct {
        QString path;
        QString expected;
    } paths[] = {
        {"Area " + id16 + "/Page " + id16 + ".md", "Area/Page"},
        {"/a//b " + id16 + "/", "a/b"},
        // Only the last component loses an extension.
        {"v1.2 " + id16 + "/Notes.md", "v1.2/Notes"},
        {" .. " + id16 + "0123/x.md", "Untitled/x"},
        {" ... " + id16 + "0123/x.md", ".../x"},
        {"", ""},
    };
    for (const auto &c : paths)
        EXPECT_EQ(NotionImport::cleanPath(c.path), c.expected) << c.path.toStdString();
}

TEST(NotionImport, Properties)
{
    // Properties are read only below a heading that starts the page, and the first line that does
    // not fit ends them and begins the body. A key may have 39 characters but not 40, a line
    // without a value does not count, and a repeated key keeps its last value. Only the first
    // colon splits a line, so a web address survives as a value.
    const struct {
        QString page;
        QMap<QString, QString> properties;
        QString body;
    } cases[] = {
        {"# Plan\n\nStatus: Done\nOwner: Ann\n\nText", {{"Status", "Done"}, {"Owner", "Ann"}}, "Text"},
        // Line ends of a CR LF page leave no "\r" in values or body.
        {"# Plan\r\n\r\nStatus: Done\r\n\r\nText\r\nMore\r\n", {{"Status", "Done"}}, "Text\nMore\n"},
        {"Intro\nStatus: Done", {}, "Intro\nStatus: Done"},
        {"  # Indented\nA: b", {}, "  # Indented\nA: b"},
        {"# Title\nBody text", {}, "Body text"},
        {"# T\nLink: https://example.org\nhttp://x: y\nAfter", {{"Link", "https://example.org"}}, "http://x: y\nAfter"},
        {"# T\n" + QString(39, 'k') + ": v\n" + QString(40, 'k') + ": v", {{QString(39, 'k'), "v"}},
         QString(40, 'k') + ": v"},
        {"# T\n- item: x\n", {}, "- item: x\n"},
        {"# T\nA: 1\nA: 2\nB:\n", {{"A", "2"}}, "B:\n"},
        // The export's tags become the vault's own tags list.
        {"# T\nTags: work, Project X\n\nText", {{"tags", "[work, Project X]"}}, "Text"},
        {"# T\nTAGS: [a]\n", {{"tags", "[a]"}}, ""},
    };
    for (const auto &c : cases) {
        const NotionImport::Page page = NotionImport::extractProperties(c.page);
        EXPECT_EQ(page.frontmatter, c.properties) << c.page.toStdString();
        EXPECT_EQ(page.body, c.body) << c.page.toStdString();
    }
}

TEST(NotionImport, Links)
{
    // The target is decoded, cut to its last component and cleaned of its id; the label is kept
    // only if it differs from the result. %2520 needs decoding twice, to %20 and then to a space.
    // Addresses with a scheme and unfinished brackets pass through unchanged.
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {"[Plan](Plan%20abc0123456789abcdef.md)", "[[Plan]]"},
        {"see [the plan](Plan%20aaaa1111bbbb2222.md).", "see [[Plan|the plan]]."},
        {"![](Page%20aaaa1111bbbb2222/image.png)", "![[image.png]]"},
        {"[file](Page%20aaaa1111bbbb2222/report%2520final.pdf)", "[[report final.pdf]]"},
        {"[site](https://example.org/a.md) [me](mailto:a@b.c)", "[site](https://example.org/a.md) [me](mailto:a@b.c)"},
        {"[a [b](B.md)", "[[B|a [b]]"},
        {"[x]() [y] (z.md) [open", "[x]() [y] (z.md) [open"},
        {"[broken](100%.md)", "[[100%|broken]]"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NotionImport::rewriteLinks(c.text), c.expected) << c.text.toStdString();
}

TEST(NotionImport, CsvAndTables)
{
    using Rows = QList<QStringList>;
    // Inside quotes a doubled quote stands for one, and commas and line breaks are plain text.
    // Blank lines give no row, but a trailing comma gives an empty last cell.
    const struct {
        QString csv;
        Rows rows;
    } cases[] = {
        {"a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
        {"a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
        {"\"say \"\"hi\"\" \"\"x\"\"\",\"1,\n2\"", {{"say \"hi\" \"x\"", "1,\n2"}}},
        {"a\n\n\nb", {{"a"}, {"b"}}},
        {"a,\n", {{"a", ""}}},
        {"x\"q\"y,\"end\"", {{"xqy", "end"}}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NotionImport::parseCSV(c.csv), c.rows) << c.csv.toStdString();

    // Rows are fitted to the header's width: the extra cell is cut and the short row padded. The
    // bar in A|B is escaped, or it would split the cell in a Markdown table.
    const auto table = NotionImport::tableFromCSV(u"Name,Tags\nA|B,x,extra\nC\n");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->header, (QStringList{"Name", "Tags"}));
    EXPECT_EQ(table->rows, (Rows{{"A\\|B", "x"}, {"C", ""}}));
    EXPECT_EQ(table->alignments.size(), 2);
    // Without a header row there is no table.
    EXPECT_FALSE(NotionImport::tableFromCSV(u"\n\n"));
}

TEST(NotionImport, RandomInputStaysBounded)
{
    // The fixed seed gives the same 300 texts on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    // Mostly characters with a meaning to these parsers, so that short random texts often form
    // broken links, quotes and escapes.
    const QString alphabet = "[]()!#:,\"\r\n %2a.md/ 0123456789abcdef";
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int length = random.bounded(200);
        for (int i = 0; i < length; ++i)
            text += alphabet[random.bounded(alphabet.size())];
        EXPECT_LE(NotionImport::rewriteLinks(text).size(), 3 * text.size() + 8);
        EXPECT_LE(NotionImport::extractProperties(text).body.size(), text.size());
        // Compares the number of rows with the number of characters: no text may yield more rows
        // than it has characters.
        EXPECT_LE(NotionImport::parseCSV(text).size(), text.size());
        const QString cleaned = NotionImport::cleanPath(text);
        // A dot component left in the result would let an imported path climb out of its folder.
        for (const QString &part : cleaned.split('/', Qt::SkipEmptyParts))
            EXPECT_TRUE(part != "." && part != "..") << text.toStdString();
    }
}
