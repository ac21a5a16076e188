/*
 * Checks the plain values behind the writing aids: category names and switches, sentence bands,
 * readability figures, marks and options. Most checks compare a result with a literal, and the
 * tables sit on the edges where a result changes. No state is shared between the tests, so they
 * can run in any order.
 */
#include "WritingAids/WritingAidCategory.h"

#include <gtest/gtest.h>

using C = WritingAidCategory;
namespace Cat = WritingAidCategories;

TEST(WritingAidCategory, KeywordsSwitchesAndBands)
{
    EXPECT_EQ(Cat::fromRaw(u"veryLongSentence"_qs), C::veryLongSentence);
    // Raw names are matched with their case.
    EXPECT_EQ(Cat::fromRaw(u"VeryLongSentence"_qs), std::nullopt);
    for (C c : Cat::allCases())
        EXPECT_EQ(Cat::fromRaw(Cat::rawValue(c)), c);
    // A very long sentence has no switch of its own: it takes the switch and title of
    // longSentence, so settings() leaves it out. custom is its own setting, yet is not listed
    // either.
    EXPECT_EQ(Cat::setting(C::veryLongSentence), C::longSentence);
    EXPECT_EQ(Cat::title(C::veryLongSentence), u"Long Sentences"_qs);
    EXPECT_EQ(Cat::setting(C::custom), C::custom);
    EXPECT_FALSE(Cat::settings().contains(C::veryLongSentence));
    EXPECT_FALSE(Cat::settings().contains(C::custom));

    // Both edges of each band: 10 words are still short, 11 medium, 21 long and 31 very long.
    const std::pair<int, SentenceBand> bands[] = {{0, SentenceBand::short_},  {10, SentenceBand::short_},
                                                 {11, SentenceBand::medium}, {20, SentenceBand::medium},
                                                 {21, SentenceBand::long_},  {30, SentenceBand::long_},
                                                 {31, SentenceBand::veryLong}};
    for (const auto &[words, band] : bands)
        EXPECT_EQ(SentenceBands::band(words), band) << words;
}

TEST(WritingAidCategory, ReadabilityFiguresAndSummaries)
{
    struct Case {
        // In the order characters, words, sentences.
        WritingAidCounts counts;
        std::optional<QString> label;
        QString summary;
    };
    // The first two cases get no grade: one has 99 words, the other 100 words but only 4
    // sentences. With no sentences the average reads 0.0 instead of dividing by zero. Grades are
    // rounded up, so 9.25 reads 10; the last case works out at 4.71 + 1 − 21.43 = −15.72 and is
    // raised to 1.
    const QList<Case> cases{
        {{400, 99, 5}, std::nullopt, u"Readability: 99 words, 5 sentences, 19.8 words per sentence"_qs},
        {{400, 100, 4}, std::nullopt, u"Readability: 100 words, 4 sentences, 25.0 words per sentence"_qs},
        {{4, 1, 1}, std::nullopt, u"Readability: 1 word, 1 sentence, 1.0 words per sentence"_qs},
        {{0, 0, 0}, std::nullopt, u"Readability: 0 words, 0 sentences, 0.0 words per sentence"_qs},
        // 4.71 × 1900 ÷ 412 + 0.5 × 412 ÷ 23 − 21.43 ≈ 9.25
        {{1900, 412, 23}, u"about grade 10"_qs,
         u"Readability about grade 10: 412 words, 23 sentences, 17.9 words per sentence"_qs},
        // A grade below zero reads grade 1.
        {{100, 100, 50}, u"about grade 1"_qs, u"Readability about grade 1: 100 words, 50 sentences, 2.0 words per sentence"_qs},
    };
    for (const Case &c : cases) {
        const WritingAidReadability r = c.counts.readability();
        EXPECT_EQ(r.gradeLabel(), c.label);
        EXPECT_EQ(r.summary(), c.summary);
    }
    // A whole grade is not rounded up further.
    WritingAidReadability eight;
    eight.ariGrade = 8.0;
    EXPECT_EQ(eight.gradeLabel(), u"about grade 8"_qs);
}

TEST(WritingAidCategory, MarksShiftAndOptionsNormaliseIgnoredWords)
{
    const WritingAidMark mark{{5, 3}, C::filler, u"r"_qs, std::nullopt, {0, 20}, u"k"_qs};
    // Both ranges hold a start and a length. Only the starts move, 5 to 105 and 0 to 100, so the
    // mark keeps its place within its sentence.
    const WritingAidMark moved = mark.shifted(100);
    EXPECT_EQ(moved.range, (TextRange{105, 3}));
    EXPECT_EQ(moved.sentenceRange, (TextRange{100, 20}));

    // Ignored words are normalised by the constructor itself, so callers may pass them as typed.
    const WritingAidsOptions options({}, WritingAidsCustomPatterns::none(), {u"  Very, GOOD  "_qs});
    EXPECT_EQ(options.ignored, QSet<QString>{u"very good"_qs});
    EXPECT_EQ(WritingAidsOptions::defaults(),
              WritingAidsOptions(WritingAidsOptions::defaultCategories(), WritingAidsCustomPatterns::none(), {}));
    // Contains custom, unlike the categories that settings give for a fresh store.
    EXPECT_EQ(WritingAidsOptions::defaultCategories(),
              (QSet<C>{C::filler, C::redundancy, C::cliche, C::complexWord, C::longSentence, C::veryLongSentence, C::custom}));
    EXPECT_EQ(WritingAidsOptions::all().categories.size(), 11);
}
