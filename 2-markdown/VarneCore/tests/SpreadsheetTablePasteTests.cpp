#include "VarneCore/Editing/SpreadsheetTablePaste.h"

#include "EditingTestHelpers.h"
#include "QStringPrinting.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The pasted text as table lines, or none when declined.
std::optional<QStringList> rendered(const QString &pasted)
{
    const auto table = SpreadsheetTablePaste::table(pasted);
    if (!table)
        return std::nullopt;
    return table->rendered();
}

std::optional<QString> tablePasted(const QString &pasting, const QString &markedDocument)
{
    const EditingTestHelpers::MarkedText document = EditingTestHelpers::marked(markedDocument);
    return EditingTestHelpers::afterEdit(document.text,
                                         SpreadsheetTablePaste::edit(pasting, document.text, document.selection));
}

} // namespace

TEST(SpreadsheetTablePaste, ReadsTabSeparatedRows)
{
    const struct {
        QString pasted;
        std::optional<QStringList> expected;
    } cases[] = {
        {u"a\tb"_s, QStringList{u"| a   | b   |"_s, u"| --- | --- |"_s}},
        // The final line feed adds no empty row; CRLF and CR count as line feeds.
        {u"name\tqty\npen\t2\n"_s, QStringList{u"| name | qty |"_s, u"| ---- | --- |"_s, u"| pen  | 2   |"_s}},
        {u"name\tqty\r\npen\t2\rink\t3"_s,
         QStringList{u"| name | qty |"_s, u"| ---- | --- |"_s, u"| pen  | 2   |"_s, u"| ink  | 3   |"_s}},
        // Empty fields stay; fields are not trimmed.
        {u"a\t\n\t b"_s, QStringList{u"| a   |     |"_s, u"| --- | --- |"_s, u"|     |  b  |"_s}},
        // Quoted fields hold tabs, line feeds and doubled quotes.
        {u"\"x\ty\"\tz"_s, QStringList{u"| x&#9;y | z   |"_s, u"| ------ | --- |"_s}},
        {u"\"say \"\"hi\"\"\"\tz"_s, QStringList{u"| say \"hi\" | z   |"_s, u"| -------- | --- |"_s}},
        {u"\"line 1\nline 2\"\tz\n1\t2"_s,
         QStringList{u"| line 1<br>line 2 | z   |"_s, u"| ---------------- | --- |"_s, u"| 1                | 2   |"_s}},
        {u"\"\"\tz"_s, QStringList{u"|     | z   |"_s, u"| --- | --- |"_s}},
        // A quote inside a field is an ordinary character.
        {u"5\"\tb"_s, QStringList{u"| 5\"  | b   |"_s, u"| --- | --- |"_s}},
        // Markdown and HTML characters are escaped.
        {u"a|b\t<b>\n*x*\t_[!]` & \\"_s,
         QStringList{u"| a\\|b  | &lt;b&gt;           |"_s, u"| ----- | ------------------- |"_s,
                     u"| \\*x\\* | \\_\\[\\!\\]\\` &amp; \\\\ |"_s}},
        // Declined.
        {u"name\tqty\npen\t2\n\n"_s, std::nullopt}, // the empty last line is a one-field row
        {u"a\nb"_s, std::nullopt},                  // one column
        {u"a\tb\nc"_s, std::nullopt},               // ragged
        {u"\"a\"x\tb"_s, std::nullopt},             // text after a closing quote
        {u"\"a\tb"_s, std::nullopt},                // a quote never closed
        {u""_s, std::nullopt},
        {u"plain text"_s, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rendered(c.pasted), c.expected) << c.pasted.toStdString();
}

TEST(SpreadsheetTablePaste, QuotedSpreadsheetRowsBecomeAnAlignedTable)
{
    const QString clipboard = u"Item\t\"Note\"\tPrice\r\n\"Pen, blue\"\t\"says \"\"fine\"\"\"\t1.50\r\n"
                              u"\"Ink\tpot\"\t\"two\nlines\"\t12\r\n"_s;
    EXPECT_EQ(tablePasted(clipboard, u"Stock:|"_s),
              u"Stock:\n\n"
              u"| Item       | Note         | Price |\n"
              u"| ---------- | ------------ | ----- |\n"
              u"| Pen, blue  | says \"fine\"  | 1.50  |\n"
              u"| Ink&#9;pot | two<br>lines | 12    ||"_s);
}

TEST(SpreadsheetTablePaste, BlankLinesAroundTheTable)
{
    const QString table = u"| a   | b   |\n| --- | --- |"_s;
    const struct {
        QString document;
        QString expected;
    } cases[] = {
        {u"Hello| world"_s, u"Hello\n\n"_s + table + u"|\n\n world"_s},
        {u"|Text"_s, table + u"|\n\nText"_s},
        {u"Text|"_s, u"Text\n\n"_s + table + u"|"_s},
        {u"One\n|\nTwo"_s, u"One\n\n"_s + table + u"|\n\nTwo"_s},
        {u"One\n\n|\n\nTwo"_s, u"One\n\n"_s + table + u"|\n\nTwo"_s},
        {u"|"_s, table + u"|"_s},
        // The selection is replaced.
        {u"A «old» B"_s, u"A \n\n"_s + table + u"|\n\n B"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tablePasted(u"a\tb"_s, c.document), c.expected) << c.document.toStdString();

    // A CRLF document gets CRLF table lines and blank lines.
    EXPECT_EQ(tablePasted(u"a\tb"_s, u"One\r\n|Two"_s),
              u"One\r\n\r\n| a   | b   |\r\n| --- | --- ||\r\n\r\nTwo"_s);
}

TEST(SpreadsheetTablePaste, DeclinesBadSelectionsAndOversizedPastes)
{
    const QString document = u"abc"_s;
    for (const TextRange selection : {TextRange{4, 0}, TextRange{-1, 0}, TextRange{1, -1}, TextRange{2, 5},
                                      TextRange::notFoundRange()})
        EXPECT_FALSE(SpreadsheetTablePaste::edit(u"a\tb"_s, document, selection));

    // 10,000 fields are taken, 10,001 are not, with or without a final line feed.
    QString fields;
    for (int row = 0; row < 5000; ++row)
        fields += u"a\tb\n";
    EXPECT_TRUE(SpreadsheetTablePaste::table(fields));
    EXPECT_TRUE(SpreadsheetTablePaste::table(fields.chopped(1)));
    EXPECT_FALSE(SpreadsheetTablePaste::table(fields + u"a\tb"_s));
    EXPECT_FALSE(SpreadsheetTablePaste::table(fields + u"a\tb\n"_s));

    // Bytes are counted in UTF-8: 500,000 two-byte characters are at the limit.
    const QString atLimit = u"a\t"_s + QString(499'999, QChar(0x00E9));
    EXPECT_TRUE(SpreadsheetTablePaste::table(atLimit));
    EXPECT_FALSE(SpreadsheetTablePaste::table(atLimit + u"x"_s));
}
