/*
 * Pins down ordering by code point, caseless comparison, case mapping, capitalisation and folding
 * for search. Most expected values are literals, while the ASCII and decomposition checks compare
 * with the full mapping and with Qt's own normalisation. Folding can also fill an index map, which
 * leads from a match in the folded text back to its place in the source.
 */
#include "Platform/TextCompare.h"

#include <gtest/gtest.h>

using namespace TextCompare;

TEST(TextCompare, CodePointOrder)
{
    // UTF-16 unit order would put the emoji's surrogates before U+FFFD.
    EXPECT_LT(compareCodePoints(u"\uFFFD", u"\U0001F600"), 0);
    EXPECT_GT(compareCodePoints(u"\U0001F600", u"\uFFFD"), 0);
    // Qt compares units: the emoji begins with the surrogate D83D, which is below FFFD, so the
    // order is the reverse of the one above.
    EXPECT_GT(QStringView(u"\uFFFD").compare(QStringView(u"\U0001F600")), 0);
    EXPECT_EQ(compareCodePoints(u"abc", u"abc"), 0);
    EXPECT_LT(compareCodePoints(u"ab", u"abc"), 0);
    EXPECT_LT(compareCodePoints(u"B", u"a"), 0);
    // A null string and an empty one are equal, and both sort before any text.
    EXPECT_EQ(compareCodePoints(QString(), u""), 0);
    EXPECT_LT(compareCodePoints(QString(), u"a"), 0);
}

TEST(TextCompare, CaseInsensitiveCompare)
{
    EXPECT_EQ(caseInsensitiveCompare(u"Word-Goal", u"WORD-GOAL"), 0);
    // One letter has to match two here, so units can't be compared one for one.
    EXPECT_EQ(caseInsensitiveCompare(u"Straße", u"STRASSE"), 0);
    EXPECT_EQ(caseInsensitiveCompare(u"\u00E9", u"\u00C9"), 0);
    EXPECT_EQ(caseInsensitiveCompare(u"a", u"B"), -1);
    EXPECT_EQ(caseInsensitiveCompare(u"b", u"A"), 1);
    EXPECT_NE(caseInsensitiveCompare(u"e", u"\u00E9"), 0); // diacritics still count
    EXPECT_EQ(caseInsensitiveCompare(QString(), u""), 0);
    EXPECT_EQ(caseInsensitiveCompare(QString(), u"a"), -1);
    // Capital sigma, small sigma and final sigma must all fold to the same letter.
    EXPECT_TRUE(equalsIgnoringCase(u"\u03A3\u0391\u03A3", u"\u03C3\u03B1\u03C2"));
}

TEST(TextCompare, CaseMappingWithoutLocale)
{
    EXPECT_EQ(lowercased(u"\u0130"), u"i\u0307");          // root locale, not Turkish
    EXPECT_EQ(lowercased(u"TITLE"), u"title");
    EXPECT_EQ(lowercased(u"\u039F\u0394\u039F\u03A3"), u"\u03BF\u03B4\u03BF\u03C2"); // final sigma
    EXPECT_EQ(uppercased(u"stra\u00DFe"), u"STRASSE");
    EXPECT_EQ(uppercased(u"\uFB01x"), u"FIX");
    EXPECT_EQ(uppercased(u"i"), u"I");
    EXPECT_EQ(lowercased(u""), u"");
    // ASCII text takes a short road: each character as the full mapping gives it beside a
    // character that is not ASCII.
    QString ascii;
    QString expected;
    for (char16_t c = 0; c < 0x80; ++c) {
        ascii += QChar(c);
        // The É makes the string non-ASCII. Its lowercase form is one unit, so chopped(1) leaves
        // just the mapping of c.
        expected += lowercased(QString(QChar(c)) + QChar(u'\u00C9')).chopped(1);
    }
    EXPECT_EQ(lowercased(ascii), expected);
    EXPECT_EQ(lowercased(ascii + QChar(u'\u0130')), expected + QString::fromUtf16(u"i\u0307"));
    // Each character is a surrogate pair, so the mapping has to read and write 100 units as 50
    // pairs.
    EXPECT_EQ(uppercased(QString::fromUtf16(u"\U0001044F").repeated(50)), QString::fromUtf16(u"\U00010427").repeated(50));
    // The output is twice as long as the input, 80 units from 40.
    EXPECT_EQ(uppercased(QString::fromUtf16(u"\u00DF").repeated(40)), QString::fromUtf16(u"SS").repeated(40));
}

TEST(TextCompare, CapitalizedAsFoundation)
{
    // A letter after a space, hyphen, line break, tab or digit starts a new word, but one after an
    // apostrophe does not. The first letter takes its titlecase form, which for U+01C6 is U+01C5
    // and for ß is Ss, and the rest are lowered.
    const std::vector<std::pair<const char16_t *, const char16_t *>> cases = {
        {u"note", u"Note"},
        {u"NOTE", u"Note"},
        {u"hello wORLD", u"Hello World"},
        {u"don't stop", u"Don't Stop"},
        {u"3rd", u"3Rd"},
        {u"hello-world", u"Hello-World"},
        {u"\u00E9t\u00C9", u"\u00C9t\u00E9"},
        {u"\u01C6emal", u"\u01C5emal"},
        {u"\u00DFa", u"Ssa"},
        {u"a\nb\tc", u"A\nB\tC"},
        {u"", u""},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(capitalized(input), QString::fromUtf16(expected)) << QString::fromUtf16(input).toStdString();
}

namespace {

// One row of the folding table. `map` has an entry for each unit of `folded`: the offset in `text`
// where the character it came from starts. Both halves of a surrogate pair therefore map to the
// same offset.
struct FoldCase {
    const char16_t *text;
    bool caseInsensitive;
    bool diacriticInsensitive;
    const char16_t *folded;
    QList<qsizetype> map;
};

} // namespace

TEST(TextCompare, FoldedForSearchWithIndexMap)
{
    // With diacritics kept the text is still decomposed, so É gives two units that both map to 0.
    // With diacritics dropped the map skips the marks: in the second row the accent at offset 2
    // goes and the map steps from 1 to 3.
    const std::vector<FoldCase> cases = {
        {u"R\u00E9sum\u00E9", true, true, u"resume", {0, 1, 2, 3, 4, 5}},
        {u"Re\u0301sume\u0301", true, true, u"resume", {0, 1, 3, 4, 5, 6}},
        {u"\u00C9", true, false, u"e\u0301", {0, 0}},
        {u"\u00C9", false, true, u"E", {0}},
        {u"\u00C9", false, false, u"E\u0301", {0, 0}},
        {u"Stra\u00DFe", true, false, u"strasse", {0, 1, 2, 3, 4, 4, 5}},
        {u"\U0001F600A", true, false, u"\U0001F600a", {0, 0, 2}},
        {u"\U00010400x", true, true, u"\U00010428x", {0, 0, 2}},
        {u"\u0130", true, true, u"i", {0}},
        {u"AbC", true, false, u"abc", {0, 1, 2}},
        {u"AbC", false, true, u"AbC", {0, 1, 2}},
        {u"", true, true, u"", {}},
        // The letters diacritic folding leaves alone.
        {u"\u00F8\u00DF\u00E6\u0142\u0111", false, true, u"\u00F8\u00DF\u00E6\u0142\u0111", {0, 1, 2, 3, 4}},
        // Canonical reordering across characters: the dot below (class 220)
        // moves before the acute (230) that came from "á".
        {u"\u00E1\u0323", false, false, u"a\u0323\u0301", {0, 1, 0}},
        {u"\u00E1\u0323b", true, true, u"ab", {0, 2}},
        // Hangul syllables decompose to jamo.
        {u"\uD55C", false, true, u"\u1112\u1161\u11AB", {0, 0, 0}},
    };
    for (const FoldCase &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        // A leftover entry, so a call that appended to the map or left it alone for empty text
        // would fail.
        QList<qsizetype> map{99};
        const QString folded = foldedForSearch(c.text, c.caseInsensitive, c.diacriticInsensitive, &map);
        EXPECT_EQ(folded, QString::fromUtf16(c.folded));
        EXPECT_EQ(map, c.map);
        EXPECT_EQ(foldedForSearch(c.text, c.caseInsensitive, c.diacriticInsensitive), folded);
    }
}

TEST(TextCompare, FoldingOnlyDecomposesIsNFD)
{
    // Marks must be sorted by combining class across the input's characters: U+1E69 followed by
    // U+0323 becomes s, U+0323, U+0323, U+0307.
    for (const QString &text : {u"\u1E69\u0323 \u00C5\u212B \uAC00\u11A8 q\u0307\u0323 \u1E9B\u0323"_qs,
                                u"x\u0315\u0300\u05AE\u0300b"_qs}) {
        EXPECT_EQ(foldedForSearch(text, false, false, nullptr), text.normalized(QString::NormalizationForm_D));
    }
}

TEST(TextCompare, FoldedQueryFindsFoldedText)
{
    const QString text = u"Un r\u00E9sum\u00C9 de Stra\u00DFe"_qs;
    QList<qsizetype> map;
    const QString folded = foldedForSearch(text, true, true, &map);
    // The query needs the same flags as the text, or a plain search could not match them.
    const QString query = foldedForSearch(u"RESUME", true, true, nullptr);
    const qsizetype at = folded.indexOf(query);
    ASSERT_GE(at, 0);
    EXPECT_EQ(map[at], 3);
    // Looks up the last matched unit, not the one after it, since a match at the end of the text
    // has no entry after it. Here the match covers source offsets 3 to 8.
    EXPECT_EQ(map[at + query.size() - 1], 8);
    EXPECT_GE(folded.indexOf(foldedForSearch(u"strasse", true, true, nullptr)), 0);
}
