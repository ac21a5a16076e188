/*
 * Checks the collation in three ways: fixed pairs with a known order, generated names sorted once
 * by comparison and once by sort key, and the same comparison run on several threads at once. Both
 * kinds, standard and caseInsensitive, go through the first two.
 */
#include "Platform/Collation.h"
#include "Platform/TextCompare.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

namespace {
// Reduces a comparison result to -1, 0 or 1, so that the tests depend on its sign and not its
// size.
int sign(int v) { return (v > 0) - (v < 0); }
}

TEST(Collation, OrdersNamesAsPeopleExpect)
{
    // The tests run in C.UTF-8: ICU's root collation.
    struct Case {
        Collation::Kind kind;
        const char16_t *a;
        const char16_t *b;
        int expected;
    };
    const Case cases[] = {
        {Collation::Kind::standard, u"Note 2", u"Note 10", -1},        // digits by value
        {Collation::Kind::caseInsensitive, u"Note 2", u"Note 10", 1},  // digits as characters
        {Collation::Kind::standard, u"apple", u"Banana", -1},          // case ignored
        {Collation::Kind::standard, u"\u00E9t\u00E9", u"f", -1},       // accents ordered with their letter
        {Collation::Kind::standard, u"Note", u"note", -1},             // equal but for case: code points decide
        {Collation::Kind::caseInsensitive, u"note", u"Note", 1},
        {Collation::Kind::standard, u"same", u"same", 0},
        {Collation::Kind::standard, u"", u"a", -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sign(Collation::compare(c.kind, c.a, c.b)), c.expected)
            << QString::fromUtf16(c.a).toStdString() << " vs " << QString::fromUtf16(c.b).toStdString();
        // Swapping the arguments must flip the sign; equal texts stay at 0.
        EXPECT_EQ(sign(Collation::compare(c.kind, c.b, c.a)), -c.expected);
    }
}

TEST(Collation, SortKeysGiveTheComparisonsOrder)
{
    // The fixed seed gives the same names on every run, so a failure can be repeated.
    std::mt19937 random(7);
    const QStringList pieces{u"a"_qs, u"A"_qs, u"b"_qs, u"\u00E4"_qs, u"1"_qs, u"2"_qs, u"10"_qs, u" "_qs, u"z"_qs};
    QStringList names;
    for (int i = 0; i < 300; ++i) {
        QString name;
        // Names of one to four pieces from so small a set make ties, near-ties and duplicates
        // likely.
        for (int k = 0, n = int(random() % 4) + 1; k < n; ++k)
            name += pieces[random() % pieces.size()];
        names.append(name);
    }
    for (Collation::Kind kind : {Collation::Kind::standard, Collation::Kind::caseInsensitive}) {
        QStringList byCompare = names;
        std::stable_sort(byCompare.begin(), byCompare.end(),
                         [&](const QString &x, const QString &y) { return Collation::lessThan(kind, x, y); });
        QStringList byKey = names;
        std::stable_sort(byKey.begin(), byKey.end(), [&](const QString &x, const QString &y) {
            const int c = Collation::sortKey(kind, x).compare(Collation::sortKey(kind, y));
            // Names with equal keys are ordered by code point, so "A" (U+0041) would come before
            // "a" (U+0061). Without this step they would keep their input order and the lists
            // could differ.
            return c != 0 ? c < 0 : TextCompare::compareCodePoints(x, y) < 0;
        });
        EXPECT_EQ(byCompare, byKey);
    }
}

TEST(Collation, ComparesOnManyThreadsAtOnce)
{
    std::vector<int> wrong(4, 0);
    {
        // The inner scope ends the jthreads, whose destructors join, before the counts are read.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&wrong, t] {
                for (int i = 0; i < 2000; ++i) {
                    // Negative only if case is ignored and digits count by value, since '9' sorts
                    // after '1' as a character. Each thread writes its own element, so no lock is
                    // needed.
                    if (Collation::compare(Collation::Kind::standard, u"File 9", u"file 10") >= 0)
                        ++wrong[size_t(t)];
                }
            });
        }
    }
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}
