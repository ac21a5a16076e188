/*
 * Fixes how a range of location and length behaves: its not-found value, what it contains,
 * intersection, union and printed form.
 */
#include "Platform/TextRange.h"

#include <gtest/gtest.h>

#include <limits>

TEST(TextRange, NotFoundIsTheLargestOffset)
{
    EXPECT_EQ(TextRange::notFound, std::numeric_limits<qsizetype>::max());
    EXPECT_TRUE(TextRange::notFoundRange().isNotFound());
    EXPECT_EQ(TextRange::notFoundRange(), (TextRange{TextRange::notFound, 0}));
    EXPECT_FALSE((TextRange{0, 0}).isNotFound());
    EXPECT_FALSE(TextRange::notFoundRange().contains(qsizetype(5)));
}

TEST(TextRange, ContainsIndex)
{
    const TextRange range{2, 3};
    EXPECT_FALSE(range.contains(qsizetype(1)));
    EXPECT_TRUE(range.contains(qsizetype(2)));
    EXPECT_TRUE(range.contains(qsizetype(4)));
    // The end, 2 + 3 = 5, is not part of the range.
    EXPECT_FALSE(range.contains(qsizetype(5)));
    EXPECT_FALSE((TextRange{2, 0}).contains(qsizetype(2)));
}

TEST(TextRange, ContainsRange)
{
    const TextRange range{2, 3};
    EXPECT_TRUE(range.contains(TextRange{2, 3}));
    EXPECT_TRUE(range.contains(TextRange{3, 1}));
    EXPECT_TRUE(range.contains(TextRange{2, 0}));
    // An empty range fits at the end, 5, although index 5 is not contained. {6, 0} lies beyond it.
    EXPECT_TRUE(range.contains(TextRange{5, 0}));
    EXPECT_FALSE(range.contains(TextRange{1, 2}));
    EXPECT_FALSE(range.contains(TextRange{4, 2}));
    EXPECT_FALSE(range.contains(TextRange{6, 0}));
    EXPECT_FALSE(range.contains(TextRange::notFoundRange()));
}

TEST(TextRange, IntersectionIsNoneWhenEmpty)
{
    // From the larger start, 3, to the smaller end, 5, which gives length 2.
    EXPECT_EQ((TextRange{0, 5}).intersection({3, 5}), (TextRange{3, 2}));
    EXPECT_EQ((TextRange{3, 5}).intersection({0, 5}), (TextRange{3, 2}));
    EXPECT_EQ((TextRange{0, 10}).intersection({4, 2}), (TextRange{4, 2}));
    // Ranges that only touch share no unit, so the result is nullopt and not an empty range at 3.
    EXPECT_EQ((TextRange{0, 3}).intersection({3, 2}), std::nullopt);
    EXPECT_EQ((TextRange{0, 5}).intersection({2, 0}), std::nullopt);
    EXPECT_EQ((TextRange{0, 5}).intersection({7, 1}), std::nullopt);
}

TEST(TextRange, United)
{
    // The union also covers the gap: {1, 1} ends at 2 and {5, 2} at 7, so it runs from 1 to 7.
    EXPECT_EQ((TextRange{5, 2}).united({1, 1}), (TextRange{1, 6}));
    EXPECT_EQ((TextRange{1, 4}).united({2, 1}), (TextRange{1, 4}));
    EXPECT_EQ((TextRange{3, 0}).united({3, 0}), (TextRange{3, 0}));
}

TEST(TextRange, Prints)
{
    EXPECT_EQ(testing::PrintToString(TextRange{3, 4}), "{3, 4}");
    EXPECT_EQ(testing::PrintToString(TextRange::notFoundRange()), "{notFound, 0}");
}
