/*
 * Exercises the analysis functions on whole texts: masking, clipping, splitting into blocks,
 * analysing a stretch, and the shortcuts for sentences and readability. Expected ranges are a
 * start and a length in UTF-16 units, so editing a sample text means counting them again. The last
 * two tests use the real word lists and adverb lexicon and fail without the bundle.
 */
#include "WritingAids/WritingAids.h"
#include "WritingAids/WritingAidsWordLists.h"

#include <gtest/gtest.h>

using C = WritingAidCategory;

TEST(Analysis, MaskingKeepsLengthAndLineBreaks)
{
    EXPECT_EQ(WritingAids::masked(u"use `code` here"_qs, {{4, 6}}), u"use        here"_qs);
    EXPECT_EQ(WritingAids::masked(u"ab\ncd\r\nef"_qs, {{1, 7}}), u"a \n  \r\n f"_qs);
    // Ranges are cut to the text: {-2, 4} covers units 0 and 1, {4, 100} runs to the end, and {9,
    // 2} lies outside and does nothing.
    EXPECT_EQ(WritingAids::masked(u"abcdef"_qs, {{-2, 4}, {4, 100}, {9, 2}}), u"  cd  "_qs);
    // A length of notFound masks everything from the start of the range onwards.
    EXPECT_EQ(WritingAids::masked(u"abc"_qs, {{1, TextRange::notFound}}), u"a  "_qs);
}

TEST(Analysis, ClippingAndBlocks)
{
    // Results are relative to the window, which covers 25 up to 45. {20, 10} keeps 25 to 30 and
    // becomes {0, 5}, {40, 5} becomes {15, 5}, and {45, 3} starts where the window ends and drops
    // out.
    EXPECT_EQ(WritingAids::clipped({{0, 10}, {20, 10}, {40, 5}, {45, 3}}, {25, 20}), (QList<TextRange>{{0, 5}, {15, 5}}));
    struct Case {
        QString text;
        QList<TextRange> blocks;
    };
    // Lines of spaces and tabs separate blocks, but a line holding a no-break space does not, so
    // "lead" and "x" stay together. U+2029 is a plain line break here: "b" and "c" share the block
    // {5, 3}.
    const QList<Case> cases{
        {u"A\n\nB"_qs, {{0, 1}, {3, 1}}},
        {u"   \n \t "_qs, {}},
        {QString(), {}},
        {u"one\ntwo\n   \nthree\n"_qs, {{0, 7}, {12, 5}}},
        {u"  lead\n\u00A0\nx"_qs, {{0, 10}}},
        {u"a\r\n\r\nb\u2029c"_qs, {{0, 1}, {5, 3}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WritingAids::blocks(c.text), c.blocks) << c.text.toStdString();
}

TEST(Analysis, StretchOfALargerStringIsShifted)
{
    const QString filler = QString(100, u'x') + u"\n\n"_qs;
    const QString text = filler + u"It is just fine. Mostly just fine."_qs + u"\n\nnot this just"_qs;
    // The filler is 100 letters and two line breaks, so the stretch starts at 102. The first
    // "just" is 6 units in, at 108, and the excluded one is 24 units in, at 126: exclusions and
    // results both use positions of the whole text.
    const TextRange range{102, 34};
    const WritingAids::Analysis a =
        WritingAids::analysis(text, range, {{126, 4}}, {}, WritingAidsOptions({C::filler}, {}, {}));
    ASSERT_EQ(a.marks.size(), 1); // the second "just" is excluded
    EXPECT_EQ(a.marks.first().range, (TextRange{108, 4}));
    EXPECT_EQ(a.marks.first().sentenceRange, (TextRange{102, 16}));
    EXPECT_EQ(a.sentences.size(), 2);
    EXPECT_EQ(a.sentences.first().range.location, 102);
}

TEST(Analysis, SentencesAndReadabilityMatchAFullAnalysis)
{
    const QString text = u"# A heading here\n\nOne sentence is here. Another `code` one follows it."_qs;
    const QList<TextRange> excluded{{48, 6}}, lengthExcluded{{0, 16}};
    const WritingAids::Analysis full = WritingAids::analysis(text, excluded, lengthExcluded, WritingAidsOptions::all());
    EXPECT_EQ(WritingAids::sentences(text, excluded, lengthExcluded), full.sentences);
    EXPECT_EQ(WritingAids::readability(text, excluded, lengthExcluded), full.counts.readability());
    // Four words from each sentence: the heading is kept out of the counts and the code span is
    // masked.
    EXPECT_EQ(full.counts.words, 8);
}

TEST(Analysis, UnavailableCategoriesFollowTheBundle)
{
    // The build's bundle carries the lists and the adverb lexicon.
    EXPECT_TRUE(WritingAidsWordLists::shared().isLoaded);
    EXPECT_TRUE(WritingAids::adverbTaggingAvailable());
    EXPECT_TRUE(WritingAids::unavailableCategories().isEmpty());
    EXPECT_TRUE(WritingAids::taggerFindsAdverb(u"She walked quickly."_qs));
    EXPECT_FALSE(WritingAids::taggerFindsAdverb(u"The door."_qs));
}

TEST(Analysis, ShippedListsMarkAParagraph)
{
    const QString text = u"It was written by a committee. We utilize it very often. She ran quickly home, only daily."_qs;
    const WritingAids::Analysis a = WritingAids::analysis(text, {}, {}, WritingAidsOptions::all());
    QList<std::pair<C, QString>> found;
    for (const WritingAidMark &m : a.marks)
        found.append({m.category, text.mid(m.range.location, m.range.length)});
    // The list is exact and in text order, so "only" and "daily" must stay unmarked although they
    // end in "ly".
    EXPECT_EQ(found, (QList<std::pair<C, QString>>{{C::passive, u"was written"_qs},
                                                   {C::complexWord, u"utilize"_qs},
                                                   {C::filler, u"very"_qs},
                                                   {C::adverb, u"quickly"_qs}}));
}
