/*
 * Checks grapheme-cluster queries on UTF-16 text against hand-written boundary lists. Each
 * parameterised case pairs a text with its boundaries, and the shared test body derives from that
 * one list what every offset and index query must answer. Two plain tests add what the table
 * leaves out: growing a range to whole clusters, and counting from several threads at once.
 * Offsets and lengths are in UTF-16 units, so one cluster may span several of them.
 */
#include "Platform/Graphemes.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Graphemes;

namespace {

struct ClusterCase {
    const char16_t *text;
    // Holds both ends of the text, so there is one more entry than there are clusters; the empty
    // text has the single entry 0 and a count of 0.
    QList<qsizetype> boundaries;
};

void PrintTo(const ClusterCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.text).toStdString() << " (" << QStringView(c.text).size() << " units)";
}

class GraphemeBoundaries : public testing::TestWithParam<ClusterCase> {};

} // namespace

// Every query agrees with the full list of boundaries at every offset, so the
// ASCII shortcuts and ICU are checked against each other.
TEST_P(GraphemeBoundaries, AllQueriesAgree)
{
    const QStringView text(GetParam().text);
    const QList<qsizetype> &expected = GetParam().boundaries;
    ASSERT_EQ(boundaries(text), expected);
    ASSERT_EQ(count(text), expected.size() - 1);

    for (qsizetype offset = 0; offset <= text.size(); ++offset) {
        SCOPED_TRACE(offset);
        // The first boundary past the offset closes the cluster that holds it. With boundaries {0,
        // 1, 3, 4} and offset 2 this finds 3, so next is 3, the index is 1 and previous is 1.
        const auto after = std::upper_bound(expected.begin(), expected.end(), offset);
        const qsizetype nextBoundary = after == expected.end() ? text.size() : *after;
        const qsizetype index = (after - expected.begin()) - 1;
        // A lower bound makes an offset that is itself a boundary step back to the one before: 3
        // gives 1. Offset 0 has nothing before it and must not step ahead of the list.
        const qsizetype previousBoundary = offset == 0 ? 0 : *(std::lower_bound(expected.begin(), expected.end(), offset) - 1);

        EXPECT_EQ(isBoundary(text, offset), expected.contains(offset));
        EXPECT_EQ(next(text, offset), nextBoundary);
        EXPECT_EQ(previous(text, offset), previousBoundary);
        // The end of the text belongs to no cluster, and expected[index + 1] would run past the
        // list there.
        if (offset < text.size()) {
            EXPECT_EQ(rangeAt(text, offset), (TextRange{expected[index], expected[index + 1] - expected[index]}));
            EXPECT_EQ(indexOfOffset(text, offset), index);
        } else {
            EXPECT_EQ(rangeAt(text, offset), (TextRange{text.size(), 0}));
            EXPECT_EQ(indexOfOffset(text, offset), count(text));
        }
    }
    for (qsizetype index = 0; index < expected.size(); ++index)
        EXPECT_EQ(offsetOfIndex(text, index), expected[index]);
    EXPECT_EQ(offsetOfIndex(text, expected.size() + 3), text.size());
}

INSTANTIATE_TEST_SUITE_P(
    Graphemes, GraphemeBoundaries,
    testing::Values(ClusterCase{u"", {0}},                              //
                    ClusterCase{u"abc", {0, 1, 2, 3}},                  //
                    ClusterCase{u"a\r\nb\n\r", {0, 1, 3, 4, 5, 6}},     // CRLF is one cluster, LFCR two
                    ClusterCase{u"ae\u0301b", {0, 1, 3, 4}},            // combining accent
                    ClusterCase{u"a\U0001F600b", {0, 1, 3, 4}},         // surrogate pair
                    ClusterCase{u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7x", {0, 4, 8, 9}}, // two flags
                    ClusterCase{u"\U0001F468\u200D\U0001F469\u200D\U0001F467!", {0, 8, 9}}, // ZWJ family
                    ClusterCase{u"\u1100\u1161\u11A8a", {0, 3, 4}},     // Hangul jamo
                    ClusterCase{u"1\uFE0F\u20E3 x\u0308\r\n", {0, 3, 4, 6, 8}}, // keycap, diaeresis, CRLF
                    ClusterCase{u"\u0301a", {0, 1, 2}}));               // a lone mark is its own cluster

TEST(Graphemes, RangeOfGrowsToWholeClusters)
{
    const QStringView text = u"ae\u0301b";
    // An empty range inside a cluster grows to that cluster; at a boundary it takes the cluster
    // that follows, and at the end of the text it stays empty.
    EXPECT_EQ(rangeOf(text, {2, 0}), (TextRange{1, 2}));
    EXPECT_EQ(rangeOf(text, {2, 1}), (TextRange{1, 2}));
    EXPECT_EQ(rangeOf(text, {0, 2}), (TextRange{0, 3}));
    EXPECT_EQ(rangeOf(text, {3, 0}), (TextRange{3, 1}));
    EXPECT_EQ(rangeOf(text, {4, 0}), (TextRange{4, 0}));
    EXPECT_EQ(rangeOf(text, {0, 4}), (TextRange{0, 4}));
    // Units 2 and 3 are the line feed and b, so the start moves back to 1 to take in the carriage
    // return.
    EXPECT_EQ(rangeOf(u"a\r\nb", {2, 2}), (TextRange{1, 3}));
}

TEST(Graphemes, ThreadsEachUseTheirOwnIterator)
{
    // Each repeat is four units but two clusters, which gives 4000 clusters in 8000 units.
    const QString text = QString::fromUtf16(u"e\u0301\U0001F600").repeated(2000);
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i)
                if (count(text) != 4000)
                    ++failures;
        });
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
}
