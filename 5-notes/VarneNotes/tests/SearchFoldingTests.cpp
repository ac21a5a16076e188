// Search folding: folded text with its position map, the folded words the index stores, the
// unit-for-unit folding and the written forms of a query word.
#include "QStringPrinting.h"

#include "Platform/Graphemes.h"
#include "VarneNotes/Search/SearchCharacters.h"
#include "VarneNotes/Search/SearchFolding.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace SearchFolding;

TEST(SearchFolding, FoldsCaseMarksAndTheWrittenOutLetters)
{
    // Some letters fold to two, such as "ß" to "ss", so the folded text can be longer than the
    // original. That is why positions need the map tested below.
    const struct {
        QString text, folded;
    } cases[] = {
        {u"ÉCOLE"_qs, u"ecole"_qs},
        {u"Straße"_qs, u"strasse"_qs},
        {u"\u1E9E"_qs, u"ss"_qs},
        {u"Øre"_qs, u"ore"_qs},
        {u"Łódź"_qs, u"lodz"_qs},
        {u"e\u0301te\u0301"_qs, u"ete"_qs},            // decomposed input
        {u"\u0130stanbul"_qs, u"istanbul"_qs},          // capital dotted I lower-cases with a mark
        {u"한국어 Þing"_qs, u"한국어 thing"_qs},        // Hangul stays composed
        {u"a\r\nB"_qs, u"a\r\nb"_qs},
        {u"ÆSIR œuvre"_qs, u"aesir oeuvre"_qs},
        {u"x😀y"_qs, u"x😀y"_qs},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fold(c.text), c.folded) << c.text.toStdString();
}

TEST(SearchFolding, MapsEveryFoldedCharacterToItsOrigin)
{
    // An origin is the index of a character as a reader sees it, not of a UTF-16 unit: in "😀É" the
    // second letter has origin 1, although the emoji takes two units. A letter folded to two
    // appears twice with the same origin.
    const struct {
        QString text;
        QStringList folded;
        QList<qsizetype> origin;
    } cases[] = {
        {u"Æb"_qs, {u"a"_qs, u"e"_qs, u"b"_qs}, {0, 0, 1}},
        // A lone mark at the start is a character of its own that folds to nothing.
        {u"\u0301ab"_qs, {u"a"_qs, u"b"_qs}, {1, 2}},
        {u"a\r\nß"_qs, {u"a"_qs, u"\r\n"_qs, u"s"_qs, u"s"_qs}, {0, 1, 2, 2}},
        {u"😀É"_qs, {u"😀"_qs, u"e"_qs}, {0, 1}},
    };
    for (const auto &c : cases) {
        const Mapped mapped = foldWithMap(c.text);
        EXPECT_EQ(mapped.folded, c.folded) << c.text.toStdString();
        EXPECT_EQ(mapped.origin, c.origin) << c.text.toStdString();
    }
}

TEST(SearchFolding, FoldWithMapAgreesWithFoldOnRandomText)
{
    const char16_t alphabet[] = u"aZ ßÆøŁé\u0301\u0130\r\n한😀-1";
    // The fixed seed makes a failing round come back in the next run.
    QRandomGenerator random(7);
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int length = random.bounded(12);
        for (int i = 0; i < length; ++i) {
            // The array ends with a zero unit; taking one off its size keeps that out of the draw.
            const int k = random.bounded(int(std::size(alphabet)) - 1);
            // Drawing the high surrogate adds the whole emoji and drawing the low one adds
            // nothing, so the text never holds half a pair. A round may therefore come out shorter
            // than its length.
            if (alphabet[k] == 0xD83D) // the emoji's two units
                text += u"😀"_qs;
            else if (alphabet[k] != 0xDE00)
                text += QChar(alphabet[k]);
        }
        const Mapped mapped = foldWithMap(text);
        ASSERT_EQ(mapped.folded.join(QString()), fold(text)) << text.toStdString();
        ASSERT_EQ(mapped.folded.size(), mapped.origin.size());
        // Each origin must be below this count and must not go backwards. Equal neighbours are
        // fine, since one character can give several, and so are gaps, since a lone mark gives
        // none.
        const qsizetype characters = Graphemes::count(text);
        for (qsizetype k = 0; k < mapped.origin.size(); ++k) {
            ASSERT_LT(mapped.origin[k], characters);
            if (k > 0) {
                ASSERT_LE(mapped.origin[k - 1], mapped.origin[k]);
            }
        }
    }
}

TEST(SearchFolding, FindsTheLettersDiacriticFoldingLeavesAlone)
{
    // "É" and "Å" are a base letter plus a mark, which diacritic folding removes. "ß", "ø" and "ı"
    // have no such decomposition and need a table of their own.
    EXPECT_FALSE(hasLettersFoundationDoesNotFold(u"ISLAND"));
    EXPECT_FALSE(hasLettersFoundationDoesNotFold(u"café"));
    EXPECT_FALSE(hasLettersFoundationDoesNotFold(u"Å"));
    EXPECT_TRUE(hasLettersFoundationDoesNotFold(u"Straße"));
    EXPECT_TRUE(hasLettersFoundationDoesNotFold(u"Øre"));
    EXPECT_TRUE(hasLettersFoundationDoesNotFold(u"\u1E9E"));
    EXPECT_TRUE(hasLettersFoundationDoesNotFold(u"ı"));

    // Text without such letters gives an empty string, so plain notes store nothing extra. A word
    // is listed once however often it occurs: "ß ß Ss" gives a single "ss".
    const struct {
        QString text, words;
    } cases[] = {
        {u"plain ascii text"_qs, u""_qs},
        {u"café crème"_qs, u""_qs},
        {u"Straße und Öl"_qs, u"strasse"_qs},
        {u"Ærø Island"_qs, u"aero island"_qs},
        {u"ß ß Ss"_qs, u"ss"_qs},
        {u"Łódź, łódź; Kraków 2ß"_qs, u"lodz 2ss"_qs},
    };
    for (const auto &c : cases)
        EXPECT_EQ(foldedWords(c.text), c.words) << c.text.toStdString();
}

TEST(SearchFolding, FoldsUnitForUnit)
{
    const struct {
        QString text, folded;
    } cases[] = {
        {u"Łódź"_qs, u"Łodz"_qs}, // the capital has no table entry and keeps its stroke
        {u"É"_qs, u"E"_qs},       // no lower-casing
        {u"łøđ"_qs, u"lod"_qs},
        {u"a😀é"_qs, u"a😀e"_qs}, // surrogates stay
        {u""_qs, u""_qs},
    };
    for (const auto &c : cases) {
        const QString folded = foldingUnits(c.text);
        EXPECT_EQ(folded, c.folded) << c.text.toStdString();
        // Equal length lets an offset found in the folded text be used in the original. It also
        // rules out writing "ß" as two letters here.
        EXPECT_EQ(folded.size(), c.text.size());
    }
    // Nothing to change: the very same string comes back.
    const QString unchanged = u"straße æon"_qs;
    // Compares the buffers, not the text: QString shares its data implicitly, so equal pointers
    // prove that no copy was made.
    EXPECT_EQ(foldingUnits(unchanged).constData(), unchanged.constData());
}

TEST(SearchFolding, SpellsAQueryWordEveryWayItMayBeWritten)
{
    // The base comes first, then one form for each pair that can be replaced: "ss" by "ß", "ae" by
    // "æ", "th" by "þ".
    EXPECT_EQ(spellings(u"Strasse"), (QStringList{u"strasse"_qs, u"straße"_qs}));
    EXPECT_EQ(spellings(u"aesthetic"), (QStringList{u"aesthetic"_qs, u"æsthetic"_qs, u"aesþetic"_qs}));
    EXPECT_EQ(spellings(u"Łódź"), QStringList{u"lodz"_qs});
    // The base is not the full folding: a "ß" already typed stays, and with no "ss" left in the
    // word no second form is added.
    EXPECT_EQ(spellings(u"Straße"), QStringList{u"straße"_qs});
    // Each pair applies to the base alone: no combined forms.
    EXPECT_EQ(spellings(u"ssae"), (QStringList{u"ssae"_qs, u"ßae"_qs, u"ssæ"_qs}));
}

TEST(SearchFolding, WalksCharactersAsICUBreaksThem)
{
    // The ASCII shortcut of the character walk against ICU's boundaries on random text.
    const QString pieces[] = {u"a"_qs, u"\r"_qs, u"\n"_qs, u" "_qs, u"\u0301"_qs, u"😀"_qs, u"\u200D"_qs,
                              u"한"_qs, u"\u1100"_qs, u"\u1161"_qs, u"🇩"_qs, u"🇪"_qs, u"e"_qs};
    // The pieces include ones that join with a neighbour: CR with LF, a combining mark, the joiner
    // U+200D, two Hangul jamo and two flag letters. Random order puts them next to ASCII, where a
    // shortcut could break a character in two.
    QRandomGenerator random(13);
    for (int round = 0; round < 1000; ++round) {
        QString text;
        for (int i = random.bounded(10); i > 0; --i)
            text += pieces[random.bounded(int(std::size(pieces)))];
        // Starts at 0 and gains the end of each character, the same form as a list of boundaries;
        // an empty text gives just 0.
        QList<qsizetype> walked{0};
        SearchCharacters::forEach(text, [&](QStringView character, qsizetype) {
            // The offset comes from pointer arithmetic, so the walk has to hand out views into the
            // text itself, not into a copy.
            walked.append(character.data() - text.constData() + character.size());
        });
        ASSERT_EQ(walked, Graphemes::boundaries(text)) << text.toStdString();
        ASSERT_EQ(SearchCharacters::count(text), Graphemes::count(text));
    }
}
