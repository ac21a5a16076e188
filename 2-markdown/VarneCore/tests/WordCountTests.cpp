/*
 * Pins the numbers shown about a text: its word count, the words and characters of a selection,
 * and the estimated reading time. Most tests are tables of small inputs with the expected result,
 * run under a trace that names the failing row. Labels depend on the default locale, which is
 * shared by the whole process, so the tests that format numbers replace it through a guard object
 * and get it back at the end of the scope.
 */
#include "VarneCore/Editing/ReadingTime.h"
#include "VarneCore/Editing/SelectionCount.h"
#include "VarneCore/Editing/WordCount.h"

#include "QStringPrinting.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

using TestSupport::u16;

// Pins the locale that the labels format their numbers with.
class PinnedLocale
{
public:
    // A default-constructed QLocale is a copy of the current default, and the initialiser takes it
    // before the body installs the new one. Guards therefore have to end in reverse order of
    // creation, as scopes do.
    explicit PinnedLocale(const QLocale &locale) : m_saved(QLocale()) { QLocale::setDefault(locale); }
    ~PinnedLocale() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

struct CountCase {
    const char *name;
    QString text;
    qsizetype words;
};

TEST(WordCount, CountsWordsBetweenSpacesAndLineBreaks)
{
    const QString grin = u16({0xD83D, 0xDE00});
    // Words are runs between white space that hold at least one word character. "|a|b|" is
    // therefore one word and "- [ ] task" also one, but "- [x] done" is two, because the x is a
    // letter. Symbols count for nothing alone but do not split a run, so "€5" is one word and a
    // lone "€" none.
    const CountCase cases[] = {
        {"empty", "", 0},
        {"two words", "hello world", 2},
        {"spaced hyphen", "a - b", 2},
        {"spaced em dash", u"a \u2014 b"_qs, 2},
        {"joined em dash", u"a\u2014b"_qs, 1},
        {"quoted n", "rock 'n' roll", 3},
        {"table rule", "| - | - |", 0},
        {"table row", "|a|b|", 1},
        {"bullet", "* item", 1},
        {"heading", "# Heading", 1},
        {"quote", "> quote", 1},
        {"open task", "- [ ] task", 1},
        {"done task", "- [x] done", 2},
        {"joiners", u"well-known don't a/b 3.14 it\u2019s"_qs, 5},
        {"markdown marks", "**bold** [link](dest) `code` <br>", 4},
        {"cjk run", u"\u65E5\u672C\u8A9E"_qs, 1},
        {"cjk spaced", u"\u65E5\u672C \u8A9E"_qs, 2},
        {"cyrillic", u"\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440"_qs, 2},
        {"no-break space", u"a\u00A0b"_qs, 2},
        {"ideographic space", u"a\u3000b"_qs, 2},
        {"zero-width space joins", u"a\u200Bb"_qs, 1},
        {"word joiner joins", u"a\u2060b"_qs, 1},
        {"emoji alone", grin, 0},
        {"emoji between", "a " + grin + " b", 2},
        {"euro alone", u"\u20AC"_qs, 0},
        {"euro with digit", u"\u20AC5"_qs, 1},
        {"micro", u"\u00B5"_qs, 1},
        {"ordinal", u"\u00AA"_qs, 1},
        {"copyright", u"\u00A9"_qs, 0},
        {"inverted question", u"\u00BF"_qs, 0},
        {"ellipsis", u"\u2026"_qs, 0},
        {"byte-order mark", u"\uFEFF"_qs, 0},
        {"unpaired surrogate is a word character", u16({0xD800}), 1},
    };
    for (const CountCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WordCount::count(c.text), c.words);
    }
}

TEST(WordCount, ListNumbersFirstOnTheirLineAreNotWords)
{
    // A number of up to nine digits followed by "." or ")" is left out only when it comes first on
    // its line and a space or the line's end follows. So "1.2" is a word, "1. 2. 3." counts 2, and
    // the number after "> " or "- " counts because it is no longer first.
    const CountCase cases[] = {
        {"dot", "1. item", 1},
        {"parenthesis", "12) item", 1},
        {"indented", "  1. item", 1},
        {"tab", "\t1. b", 1},
        {"after line feed", "a\n1. b", 2},
        {"after CRLF", "a\r\n1. b", 2},
        {"after paragraph separator", u"a\u20291. b"_qs, 2},
        {"after line separator", u"a\u20281. b"_qs, 2},
        {"two bare numbers", "1.\n2.", 0},
        {"bare number", "1.", 0},
        {"not first", "a 1. b", 3},
        {"trailing", "item 1.", 2},
        {"after quote mark", "> 1. item", 2},
        {"after bullet", "- 1. item", 2},
        {"several", "1. 2. 3.", 2},
        {"ten digits", "1234567890. x", 2},
        {"nine digits", "123456789. x", 1},
        {"leading zero", "01. x", 1},
        {"decimal", "1.2", 1},
        {"no punctuation", "12 x", 2},
    };
    for (const CountCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WordCount::count(c.text), c.words);
    }
}

TEST(WordCount, CountsARangeAlone)
{
    const QString text = "one two\n1. three";
    // The text has 16 units, and of its four runs "1." is a list number, which leaves 3.
    EXPECT_EQ(WordCount::count(text, TextRange{0, text.size()}), 3);
    // A word cut by the range counts, and the range's start is a line start.
    EXPECT_EQ(WordCount::count(text, TextRange{2, 3}), 2);
    // Starts right after the line feed, so "1." is dropped and "three" is the one word.
    EXPECT_EQ(WordCount::count(text, TextRange{8, 8}), 1);
    EXPECT_EQ(WordCount::count(text, TextRange{0, 0}), 0);
    EXPECT_EQ(WordCount::count(text, TextRange{-1, 3}), 0);
    // 10 + 7 = 17 passes the end of the 16 units. Such a range counts 0 as a whole and is not cut
    // to fit, just like one with a negative start.
    EXPECT_EQ(WordCount::count(text, TextRange{10, 7}), 0);
    EXPECT_EQ(WordCount::count(text, TextRange{TextRange::notFound, 1}), 0);
}

TEST(WordCount, LabelsGroupDigitsByTheLocale)
{
    {
        // The block ends this guard before the German one is made, so the second saves the
        // original locale and not the American one.
        PinnedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_EQ(WordCount::label(0), "0 words");
        EXPECT_EQ(WordCount::label(1), "1 word");
        EXPECT_EQ(WordCount::label(2), "2 words");
        EXPECT_EQ(WordCount::label(1234), "1,234 words");
        // Each label reads its own half of the pair, words first and characters second, and each
        // picks its own singular.
        EXPECT_EQ((SelectionCount{1, 1}.label()), "1 word selected");
        EXPECT_EQ((SelectionCount{1, 1}.charactersLabel()), "1 character");
        EXPECT_EQ((SelectionCount{0, 12345}.label()), "0 words selected");
        EXPECT_EQ((SelectionCount{0, 12345}.charactersLabel()), "12,345 characters");
    }
    PinnedLocale german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(WordCount::label(1234), "1.234 words");
}

TEST(SelectionCount, CountsWordsAndGraphemes)
{
    const QString text = QStringLiteral("caf") + u16({u'e', 0x0301}) + QStringLiteral(" ok");
    // The text is 8 units long, but the e and its combining accent form one character, which gives
    // 7.
    EXPECT_EQ(SelectionCount::of(text, TextRange{0, text.size()}), (SelectionCount{2, 7}));
    // Units 3 and 4 are just that accented letter: one word and one character.
    EXPECT_EQ(SelectionCount::of(text, TextRange{3, 2}), (SelectionCount{1, 1}));
    // An empty selection gives no count at all instead of zeros. A range outside the text does the
    // same; here 5 + 4 = 9 passes 8.
    EXPECT_EQ(SelectionCount::of(text, TextRange{2, 0}), std::nullopt);
    EXPECT_EQ(SelectionCount::of(text, TextRange{-1, 2}), std::nullopt);
    EXPECT_EQ(SelectionCount::of(text, TextRange{5, 4}), std::nullopt);
}

TEST(ReadingTime, LabelsAtTheDefaultSpeed)
{
    // Plain digits whatever the locale.
    PinnedLocale german(QLocale(QLocale::German, QLocale::Germany));
    // At 238 words a minute, 118 words are just under half a minute and 119 exactly half, where "1
    // min read" begins. From there part minutes round up: 500 / 238 is about 2.1 and reads "3
    // min". 14,281 words are one past 60 minutes and so give 1 hr 1 min.
    const struct {
        qint64 words;
        const char *label;
    } cases[] = {
        {0, ""},
        {-3, ""},
        {100, "under a minute"},
        {118, "under a minute"},
        {119, "1 min read"},
        {500, "3 min read"},
        {14'042, "59 min read"},
        {14'280, "1 hr read"},
        {14'281, "1 hr 1 min read"},
        {15'470, "1 hr 5 min read"},
        {28'560, "2 hrs read"},
        {35'700, "2 hrs 30 min read"},
        {2'380'000, "166 hrs 40 min read"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(ReadingTime::label(c.words, ReadingTime::defaultWordsPerMinute), c.label);
    }
}

TEST(ReadingTime, ClampsTheSpeed)
{
    // Zero and negative speeds mean the default of 238. Positive ones are held between 60 and
    // 1000.
    EXPECT_EQ(ReadingTime::clamped(0), 238);
    EXPECT_EQ(ReadingTime::clamped(-5), 238);
    EXPECT_EQ(ReadingTime::clamped(1), 60);
    EXPECT_EQ(ReadingTime::clamped(30), 60);
    EXPECT_EQ(ReadingTime::clamped(300), 300);
    EXPECT_EQ(ReadingTime::clamped(5000), 1000);
    EXPECT_EQ(ReadingTime::label(14'280, 0), "1 hr read");
    // The label clamps its speed too. At 30 words a minute this would be 2 minutes; held to 60 it
    // is 1.
    EXPECT_EQ(ReadingTime::label(60, 30), "1 min read");
    // Held to 1000 this is one full minute, where 5000 would have given a fifth of one.
    EXPECT_EQ(ReadingTime::label(1000, 5000), "1 min read");
    EXPECT_DOUBLE_EQ(ReadingTime::minutes(119, 238), 0.5);
    EXPECT_EQ(ReadingTime::minutes(0, 238), 0);
    EXPECT_EQ(ReadingTime::wholeMinutes(0, 238), 0);
    // Any part of a minute counts as a whole one: 476 words are exactly 2 minutes, and one word
    // more makes 3.
    EXPECT_EQ(ReadingTime::wholeMinutes(1, 238), 1);
    EXPECT_EQ(ReadingTime::wholeMinutes(476, 238), 2);
    EXPECT_EQ(ReadingTime::wholeMinutes(477, 238), 3);
}

} // namespace
