/*
 * Checks how text is cut into word tokens and how phrases are reduced to normalised keys. A table
 * pins the exact tokens for single cases, further tests cover stretches whose limits fall inside a
 * word or a surrogate pair, and a last one checks general rules on random text. Offsets count
 * UTF-16 units from the start of the whole text, even when only a stretch of it is read.
 */
#include "WritingAids/Tokenizer.h"
#include "WritingAids/WritingAids.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using Tokenizer::Token;

namespace {

struct Words {
    QString text;
    // Each token gives its start, the offset past its end, the lowercased key, the number of
    // letters and digits, and whether a letter is among them. So "don't" spans 5 units but counts
    // 4, and "5" has no letter.
    QList<Token> expected;
};

QList<Token> all(const QString &text) { return Tokenizer::tokens(text, 0, text.size()); }

} // namespace

TEST(Tokenizer, WordsOfTable)
{
    const QString eAcute = u"cafe\u0301"_qs;
    const QString gothic = u"a\U00010330b"_qs; // a letter outside the BMP
    const QList<Words> cases{
        {u"don't"_qs, {{0, 5, u"don't"_qs, 4, true}}},
        {u"don\u2019t"_qs, {{0, 5, u"don't"_qs, 4, true}}},
        {u"'quoted'"_qs, {{1, 7, u"quoted"_qs, 6, true}}},
        {u"well-known"_qs, {{0, 10, u"well-known"_qs, 9, true}}},
        {u"rock--roll"_qs, {{0, 4, u"rock"_qs, 4, true}, {6, 10, u"roll"_qs, 4, true}}},
        {u"end-"_qs, {{0, 3, u"end"_qs, 3, true}}},
        {u"-5"_qs, {{1, 2, u"5"_qs, 1, false}}},
        {u"A1B2"_qs, {{0, 4, u"a1b2"_qs, 4, true}}},
        {u"1,000"_qs, {{0, 1, u"1"_qs, 1, false}, {2, 5, u"000"_qs, 3, false}}},
        {eAcute, {{0, 5, eAcute, 4, true}}},
        {u"\u0301x"_qs, {{0, 2, u"\u0301x"_qs, 1, true}}},
        {u"\u0301\u0302"_qs, {{0, 2, u"\u0301\u0302"_qs, 0, false}}},
        {gothic, {{0, 4, gothic, 3, true}}},
        {u"hi\U0001F600there"_qs, {{0, 2, u"hi"_qs, 2, true}, {4, 9, u"there"_qs, 5, true}}},
        {u"\u0130X"_qs, {{0, 2, u"i\u0307x"_qs, 2, true}}},
        {u"  In  order,\tTO "_qs, {{2, 4, u"in"_qs, 2, true}, {6, 11, u"order"_qs, 5, true}, {13, 15, u"to"_qs, 2, true}}},
    };
    for (const Words &c : cases)
        EXPECT_EQ(all(c.text), c.expected) << c.text.toStdString();
}

TEST(Tokenizer, StretchCutsWordsAndLoneSurrogates)
{
    const QString text = u"hello world"_qs;
    EXPECT_EQ(Tokenizer::tokens(text, 2, 8), (QList<Token>{{2, 5, u"llo"_qs, 3, true}, {6, 8, u"wo"_qs, 2, true}}));
    EXPECT_TRUE(Tokenizer::tokens(text, 5, 5).isEmpty());
    // A stretch whose end lies before its start gives no words instead of failing.
    EXPECT_TRUE(Tokenizer::tokens(text, 8, 2).isEmpty());
    // A high surrogate as the last unit before the limit ends the word before it.
    const QString pair = u"ab\U00010330"_qs;
    EXPECT_EQ(Tokenizer::tokens(pair, 0, 3), (QList<Token>{{0, 2, u"ab"_qs, 2, true}}));
    // The pair fills units 2 and 3. With the limit at 3 only its first half is visible, which is
    // no letter and one unit long; with the limit at 4 it is one letter of two units.
    EXPECT_EQ(Tokenizer::classify(pair, 2, 3), std::make_pair(Tokenizer::Kind::other, 1));
    EXPECT_EQ(Tokenizer::classify(pair, 2, 4), std::make_pair(Tokenizer::Kind::letter, 2));
}

TEST(Tokenizer, NormalisedKeys)
{
    // Only the words count, joined by single spaces, so text without words gives an empty key.
    EXPECT_EQ(WritingAids::normalisedKey(u"In order, to"_qs), u"in order to"_qs);
    EXPECT_EQ(WritingAids::normalisedKey(u"in order to"_qs), u"in order to"_qs);
    EXPECT_EQ(WritingAids::normalisedKey(u"!!!"_qs), QString());
}

// Random text of the characters that matter: words come out ordered, apart, inside the stretch,
// never starting or ending with a joiner.
TEST(Tokenizer, RandomTextsGiveOrderedWordsWithinTheStretch)
{
    const QList<QString> pieces{u"a"_qs, u"Z"_qs, u"7"_qs, u"'"_qs, u"-"_qs, u"\u2019"_qs, u" "_qs, u"."_qs,
                                u"\u0301"_qs, u"\U00010330"_qs, QString(QChar(0xD800)), QString(QChar(0xDC00)), u"\U0001F600"_qs, u"é"_qs};
    // The fixed seed draws the same texts in each run, so a failure can be repeated.
    QRandomGenerator random(31);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int n = random.bounded(30);
        for (int i = 0; i < n; ++i)
            text += pieces[random.bounded(int(pieces.size()))];
        // The bound is exclusive, so the added 1 lets a stretch begin at the very end of the text,
        // and lets it be empty.
        const qsizetype from = random.bounded(int(text.size()) + 1);
        const qsizetype to = from + random.bounded(int(text.size() - from) + 1);
        // Starting at from makes the first comparison also check that no word begins before the
        // stretch.
        qsizetype last = from;
        for (const Token &t : Tokenizer::tokens(text, from, to)) {
            ASSERT_GE(t.start, last) << text.toStdString();
            ASSERT_LT(t.start, t.end);
            ASSERT_LE(t.end, to);
            const QChar first = text[t.start], end = text[t.end - 1];
            ASSERT_FALSE(first == u'\'' || first == u'-' || end == u'\'' || end == u'-');
            last = t.end;
        }
    }
}
