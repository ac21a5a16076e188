/*
 * Tests the prose engine against a small fixed set of word lists, so results do not depend on the
 * shipped bundle. Most word-level cases are written as text with the expected marks in brackets:
 * unmark() strips the brackets into ranges, wordMarks() runs the engine and drops sentence-level
 * marks, and expectMarks() compares the two. The remaining tests look at sentence lengths and
 * counts, the allowance for expressions, the splitting into prose units, and the shared engine.
 */
#include "WritingAids/WritingAidsEngine.h"

#include "Platform/Clock.h"

#include <gtest/gtest.h>

using C = WritingAidCategory;
using WritingAids::Engine;

namespace {

// The entries are picked to collide or to hit a rule: "in order" is the start of "in order to",
// "utilized" is also a possible participle, "Piece of Cake" has capitals, and "a.m. in the
// morning" has dots between its words. Changing one can alter the outcome of several tests.
WritingAidsWordLists fixtureLists()
{
    WritingAidsWordLists lists;
    lists.fillers = {{u"just"_qs, {}}, {u"very"_qs, {}}, {u"in order to"_qs, {}}};
    lists.hedges = {{u"perhaps"_qs, {}}, {u"in order"_qs, {}}};
    lists.redundancies = {{u"end result"_qs, {u"result"_qs}}, {u"reason why"_qs, {}}, {u"a.m. in the morning"_qs, {u"a.m."_qs}}};
    lists.cliches = {{u"Piece of Cake"_qs, {}}};
    lists.complexWords = {{u"utilize"_qs, {u"use"_qs, u"employ"_qs, u"apply"_qs}},
                          {u"utilized"_qs, {u"used"_qs}},
                          {u"whereas"_qs, {}}};
    lists.irregularParticiples = {u"written"_qs};
    lists.passiveExceptions = {u"need"_qs};
    lists.isLoaded = true;
    return lists;
}

// Patterns go through the real parser, so a case can be written just as a user would type it, one
// pattern a line.
WritingAidsOptions options(QSet<C> categories, const QString &patterns = {}, const QSet<QString> &ignored = {})
{
    return WritingAidsOptions(std::move(categories), WritingAidsCustomPatterns::parsing(patterns), ignored);
}

QSet<C> everything()
{
    const QList<C> &all = WritingAidCategories::allCases();
    return QSet<C>(all.begin(), all.end());
}

// The text with its expected marks written as ⟦…⟧, and the categories in order.
struct Marked {
    QString text;
    QList<C> categories;
};

struct Found {
    QString text;
    QList<TextRange> ranges;
};

// Ranges are measured in the stripped text, because the brackets themselves are never appended.
// "It ⟦was written⟧." opens at 3 and closes at 14, giving {3, 11}. A single open position is
// remembered, so brackets must not be nested.
Found unmark(const QString &marked)
{
    Found out;
    qsizetype open = -1;
    for (QChar c : marked) {
        if (c == u'⟦') {
            open = out.text.size();
        } else if (c == u'⟧') {
            out.ranges.append({open, out.text.size() - open});
        } else {
            out.text.append(c);
        }
    }
    return out;
}

QList<WritingAidMark> wordMarks(const Engine &engine, const QString &text)
{
    QList<WritingAidMark> out;
    // Sentence-level marks would otherwise turn up beside the word marks in long samples and upset
    // the comparison.
    for (const WritingAidMark &m : engine.run(text, {}).marks)
        if (!WritingAidCategories::isSentenceLevel(m.category))
            out.append(m);
    return out;
}

void expectMarks(const Engine &engine, const QList<Marked> &cases)
{
    for (const Marked &c : cases) {
        const Found f = unmark(c.text);
        const QList<WritingAidMark> marks = wordMarks(engine, f.text);
        QList<TextRange> ranges;
        QList<C> categories;
        for (const WritingAidMark &m : marks) {
            ranges.append(m.range);
            categories.append(m.category);
        }
        // Ranges and categories are compared as ordered lists, so the marks must come in text
        // order. The marked text is printed to show which row of a table failed.
        EXPECT_EQ(ranges, f.ranges) << c.text.toStdString();
        EXPECT_EQ(categories, c.categories) << c.text.toStdString();
    }
}

// Gives n four-letter words with single spaces and a full stop, which is 5n units of text and 4n
// letters.
QString words(int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list.append(u"word"_qs);
    return list.join(u' ') + u'.';
}

} // namespace

TEST(Engine, WordRulesTable)
{
    // Adverbs are switched off so that "quickly" cannot add marks of its own to the rows.
    const Engine engine(options(everything() - QSet<C>{C::adverb}), fixtureLists());
    // The rows pin down where rules stop and which one wins. A comma breaks both a passive and a
    // repetition, while a line break or a no-break space does not. A repetition marks the second
    // word alone, ignores capitals and skips numbers. "was utilized" goes to the complex word and
    // not to the passive, and "in order to" beats the shorter "in order". "whereas" has no
    // replacement and gets no mark.
    expectMarks(engine, {
        {u"It ⟦was written⟧."_qs, {C::passive}},
        {u"It ⟦was quickly written⟧."_qs, {C::passive}},
        {u"It ⟦were\u00A0closed⟧."_qs, {C::passive}},
        {u"It was red. It was need."_qs, {}},
        {u"It was, finished."_qs, {}},
        {u"It was ⟦utilized⟧."_qs, {C::complexWord}},
        {u"Over the ⟦the⟧ hill."_qs, {C::repeatedWord}},
        {u"Over The\n⟦the⟧ hill."_qs, {C::repeatedWord}},
        {u"Over the, the hill. 42 42 times."_qs, {}},
        {u"It is ⟦just⟧ fine, ⟦very⟧ fine."_qs, {C::filler, C::filler}},
        {u"⟦Perhaps⟧ so."_qs, {C::hedge}},
        {u"A ⟦piece of cake⟧."_qs, {C::cliche}},
        {u"The ⟦end result⟧ is fine."_qs, {C::redundancy}},
        {u"At 9 ⟦a.m. in the morning⟧ we met. At 9 a m in the morning we met."_qs, {C::redundancy}},
        {u"We ⟦utilize⟧ it whereas they do not."_qs, {C::complexWord}},
        {u"Go ⟦in order to⟧ win."_qs, {C::filler}},
    });
}

TEST(Engine, ReasonsSuggestionsAndKeys)
{
    const Engine engine(options(everything()), fixtureLists());
    const QString text = u"We utilize the end result. It was quickly written. Over the the reason why."_qs;
    const QList<WritingAidMark> marks = wordMarks(engine, text);
    // "quickly" lies inside the passive "was quickly written" and gets no adverb mark of its own,
    // although adverbs are on here. That leaves five marks.
    ASSERT_EQ(marks.size(), 5);
    // The list offers three replacements for "utilize", and the first two are shown.
    EXPECT_EQ(marks[0].reason, u"Complex: try “use or employ”"_qs);
    EXPECT_EQ(marks[0].suggestion, u"use or employ"_qs);
    EXPECT_EQ(marks[0].sentenceRange, (TextRange{0, 26}));
    EXPECT_EQ(marks[1].reason, u"Redundant: “result” says it"_qs);
    EXPECT_EQ(marks[1].key, u"end result"_qs);
    EXPECT_EQ(marks[2].reason, u"Possible passive voice"_qs);
    EXPECT_EQ(marks[2].key, u"was quickly written"_qs);
    EXPECT_EQ(marks[3].reason, u"“the” twice in a row"_qs);
    EXPECT_EQ(marks[4].reason, u"Redundant"_qs);
    // The complex word is the one mark here that carries a suggestion. "end result" has a
    // replacement too, but it appears in the reason alone.
    for (const WritingAidMark &m : marks.mid(1))
        EXPECT_EQ(m.suggestion, std::nullopt);
}

TEST(Engine, IgnoredKeysExceptionsAndCustomPhrases)
{
    const WritingAidsWordLists lists = fixtureLists();
    const QSet<C> on = everything() - QSet<C>{C::adverb};
    struct Case {
        QString patterns;
        QSet<QString> ignored;
        QString text;
        QList<C> categories;
    };
    // Keys are built from the words of the match, so ignoring "was written" leaves "was quickly
    // written" marked. An ignored key also silences an expression whose match has that key, which
    // a custom exception does not do. In the last row the matches are bare punctuation or empty,
    // and neither is marked.
    const QList<Case> cases{
        // An ignored key silences its phrase; ignored entries match whatever their capitals.
        {{}, {u"JUST"_qs}, u"It is ⟦very⟧ just fine."_qs, {C::filler}},
        // An ignored longer phrase does not let the shorter one through.
        {{}, {u"in order to"_qs}, u"Go in order to win."_qs, {}},
        {{}, {u"was written"_qs}, u"It was written. It ⟦was quickly written⟧."_qs, {C::passive}},
        // A custom phrase replaces the list phrase with the same words.
        {u"Just"_qs, {}, u"It is ⟦just⟧ fine."_qs, {C::custom}},
        // A custom exception silences list phrases but not expressions.
        {u"- just"_qs, {}, u"It is just fine."_qs, {}},
        {u"- just\n/ju.t/"_qs, {}, u"It is ⟦just⟧ fine."_qs, {C::custom}},
        {u"/ju.t/"_qs, {u"just"_qs}, u"It is just fine."_qs, {}},
        {u"/colou?r/"_qs, {}, u"The ⟦Colour⟧ and the ⟦color⟧."_qs, {C::custom, C::custom}},
        {u"/[,.]/\n/x*/"_qs, {}, u"One, two."_qs, {}},
    };
    for (const Case &c : cases) {
        const Engine engine(options(on, c.patterns, c.ignored), lists);
        expectMarks(engine, {{c.text, c.categories}});
    }
    // Custom patterns run although "custom" is not among the categories.
    const Engine patternsOnly(options({}, u"/colou?r/"_qs), lists);
    // The set of categories is empty here, so the mark can come from the expression alone.
    EXPECT_EQ(wordMarks(patternsOnly, u"Colour."_qs).size(), 1);
    EXPECT_EQ(wordMarks(patternsOnly, u"Colour."_qs).first().reason, u"Your pattern"_qs);
}

TEST(Engine, ExpressionsStopAtTheirMatchAndTimeAllowance)
{
    const WritingAidsWordLists lists = fixtureLists();
    // 250 letters in one sentence: at most 200 counted matches.
    QString letters;
    for (int i = 0; i < 250; ++i)
        letters += u"a ";
    const Engine counting(options({}, u"/a/"_qs), lists);
    EXPECT_EQ(wordMarks(counting, letters).size(), 200);

    // A nested quantifier over a long run stalls; the run's allowance stops it, later sentences
    // keep their other marks, and no expression runs after it.
    const QString slow = QString(4000, u'a') + u"b. Then it was just done. Colour."_qs;
    // The stalling expression stands first, so the one for "Colour" comes after the allowance is
    // gone. The single mark left is the "just" of the second sentence.
    const Engine stalling(options({C::filler}, u"/(a+)+$/\n/colou?r/"_qs), lists);
    const double began = Clock::system().uptime();
    const QList<WritingAidMark> marks = wordMarks(stalling, slow);
    EXPECT_LT(Clock::system().uptime() - began, 1.0);
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks.first().category, C::filler);
}

TEST(Engine, SentenceLengthMarksAndCounts)
{
    const WritingAidsWordLists lists = fixtureLists();
    const Engine engine(options({C::longSentence}), lists);
    struct Case {
        int words;
        std::optional<C> category;
        QString reason;
    };
    // The cases sit on both sides of each limit: 20 words give no mark, 21 to 30 a long sentence,
    // and 31 a very long one.
    for (const Case &c : {Case{20, std::nullopt, {}}, Case{21, C::longSentence, u"Long sentence: 21 words"_qs},
                          Case{30, C::longSentence, u"Long sentence: 30 words"_qs},
                          Case{31, C::veryLongSentence, u"Very long sentence: 31 words"_qs}}) {
        const QString text = words(c.words);
        const WritingAids::Analysis a = engine.run(text, {});
        ASSERT_EQ(a.sentences.size(), 1);
        EXPECT_EQ(a.sentences.first(), (WritingAidSentence{{0, text.size()}, c.words}));
        // Letters alone are counted: 21 words make 84 characters although the text, with its
        // spaces and full stop, is 105 units long.
        EXPECT_EQ(a.counts, (WritingAidCounts{4 * c.words, c.words, 1}));
        if (!c.category) {
            EXPECT_TRUE(a.marks.isEmpty());
            continue;
        }
        ASSERT_EQ(a.marks.size(), 1);
        // A length mark covers the whole sentence, so its range equals its sentence range. It has
        // no suggestion and an empty key.
        EXPECT_EQ(a.marks.first(), (WritingAidMark{{0, text.size()}, *c.category, c.reason, std::nullopt, {0, text.size()}, {}}));
    }
    // Only the very long category still marks long sentences: they share one switch.
    const Engine veryLongOnly(options({C::veryLongSentence}), lists);
    EXPECT_EQ(veryLongOnly.run(words(25), {}).marks.first().category, C::longSentence);
    EXPECT_TRUE(Engine(options({C::filler}), lists).run(words(40), {}).marks.isEmpty());
    // A sentence over an exclusion is not counted or length-marked, its words still are.
    const QString row = u"| just "_qs + words(30);
    // The exclusion spans the entire row, so neither the sentence nor its words reach the counts,
    // yet the filler rule still finds "just".
    const WritingAids::Analysis excluded = Engine(options({C::longSentence, C::filler}), lists).run(row, {{0, row.size()}});
    EXPECT_TRUE(excluded.sentences.isEmpty());
    EXPECT_EQ(excluded.counts, WritingAidCounts());
    ASSERT_EQ(excluded.marks.size(), 1);
    EXPECT_EQ(excluded.marks.first().category, C::filler);
}

TEST(Engine, SentencesTakeTheirClosingPunctuationAndCountLetters)
{
    const Engine engine(options({}), fixtureLists());
    const QString text = u"Hello there! “Don’t go,” she said.  \nNew line here"_qs;
    const WritingAids::Analysis a = engine.run(text, {});
    ASSERT_EQ(a.sentences.size(), 3);
    EXPECT_EQ(a.sentences[0], (WritingAidSentence{{0, 12}, 2}));
    // The sentence starts at its first word, so the opening quote is left out, while the closing
    // quote and the full stop are kept.
    EXPECT_EQ(text.mid(a.sentences[1].range.location, a.sentences[1].range.length), u"Don’t go,” she said."_qs);
    EXPECT_EQ(a.sentences[1].words, 4);
    // One term per word. "Don’t" adds 4, as the apostrophe is not counted, and the sum is 34. The
    // last sentence has no full stop and is ended by the end of the text.
    EXPECT_EQ(a.counts.characters, 10 + 4 + 2 + 3 + 4 + 3 + 4 + 4);
    // Masked units only: nothing at all.
    EXPECT_EQ(engine.run(u"    \n   "_qs, {}), WritingAids::Analysis());
}

TEST(Engine, ProseUnits)
{
    struct Case {
        QString text;
        QList<std::pair<qsizetype, qsizetype>> units;
    };
    // Each pair is a start and an end, not a length. A heading or table row is a unit by itself,
    // and a list item runs on over its continuation line. "1.5" and "-dash" are not list markers,
    // so those lines join the next one. A blank line ends a unit, but a lone "\r" inside one does
    // not.
    const QList<Case> cases{
        {u"# Title\nSome text."_qs, {{0, 7}, {8, 18}}},
        {u"- item\n  continued"_qs, {{0, 18}}},
        {u"1. First\n2. Second"_qs, {{0, 8}, {9, 18}}},
        {u"plain\ntext"_qs, {{0, 10}}},
        {u"1.5 million\nmore"_qs, {{0, 16}}},
        {u"-dash\n*star"_qs, {{0, 11}}},
        {u"a\r\n\r\n  b\rc"_qs, {{0, 1}, {5, 10}}},
        {u"| a |\n| b |\ntext"_qs, {{0, 5}, {6, 11}, {12, 16}}},
        {u"> quote\nmore\n\n"_qs, {{0, 12}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Engine::proseUnits(c.text), c.units) << c.text.toStdString();
}

TEST(Engine, SharedEngineFollowsTheOptions)
{
    const WritingAidsOptions a = options({C::filler});
    // This compares pointers and not contents: equal options built separately must give the very
    // same engine.
    EXPECT_EQ(Engine::shared(a), Engine::shared(options({C::filler})));
    // Both returned pointers live until the comparison is done, so the first engine is not freed
    // when the second takes its place in the cache, and the two addresses must differ.
    EXPECT_NE(Engine::shared(a), Engine::shared(options({C::filler}, {}, {u"x"_qs})));
}
