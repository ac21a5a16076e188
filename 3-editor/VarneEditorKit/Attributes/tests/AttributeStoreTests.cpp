/*
 * Checks AttributeStore, which keeps attributes as runs over a text's length, in two ways. Random
 * edits go in step to the store and to a plain array with one map per character, and comparing the
 * two shows a wrong split, merge or shift of runs that no one thought to test for. The remaining
 * tests fix exact answers worked out by hand, among them texts of billions of characters that the
 * array could not hold.
 */
#include "VarneEditorKit/Attributes/AttributeStore.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <tuple>

namespace {
// The naive model: one attribute map per character.
struct NaiveStore {
    std::vector<TextAttributes> chars;

    void add(const QString &k, const QVariant &v, TextRange r)
    {
        for (qsizetype i = r.location; i < r.end(); ++i)
            chars[i].insert(k, v);
    }
    void remove(const QString &k, TextRange r)
    {
        for (qsizetype i = r.location; i < r.end(); ++i)
            chars[i].remove(k);
    }
    // The inherited set is copied before the erase, because the character it comes from may be
    // among those erased. An empty text has nothing to inherit, so the new characters get an empty
    // set.
    void replace(TextRange r, qsizetype n)
    {
        TextAttributes inherited;
        if (!chars.empty()) {
            if (r.length > 0)
                inherited = chars[r.location];
            else if (r.location > 0)
                inherited = chars[r.location - 1];
            else
                inherited = chars[0];
        }
        chars.erase(chars.begin() + r.location, chars.begin() + r.end());
        chars.insert(chars.begin() + r.location, n, inherited);
    }
};

// Both ends are drawn from 0 to length inclusive, so empty ranges and ranges touching the end of
// the text occur: with length 4, draws of 3 and 1 give {1, 2}. An empty text can only give {0, 0}.
TextRange randomRange(QRandomGenerator &rng, qsizetype length)
{
    const qsizetype a = rng.bounded(int(length + 1));
    const qsizetype b = rng.bounded(int(length + 1));
    return {std::min(a, b), std::abs(b - a)};
}
}

// Checks the store against the model: values, effective ranges and coalesced runs.
void expectSameAsModel(const AttributeStore &store, const NaiveStore &naive, const QString &where)
{
    ASSERT_EQ(store.length(), qsizetype(naive.chars.size())) << qPrintable(where);
    for (qsizetype i = 0; i < store.length(); ++i) {
        TextRange eff;
        ASSERT_EQ(store.attributes(i, &eff), naive.chars[i]) << qPrintable(where) << " at " << i;
        ASSERT_TRUE(eff.contains(i));
        // Only uniformity is checked here: a range that stops short of the next change would pass.
        // That stored runs are joined where they can be is checked below, by comparing neighbours.
        for (qsizetype j = eff.location; j < eff.end(); ++j)
            ASSERT_EQ(naive.chars[j], naive.chars[i]);
    }
    const auto runs = store.runs();
    for (size_t k = 1; k < runs.size(); ++k)
        ASSERT_NE(runs[k - 1].attributes, runs[k].attributes) << qPrintable(where);
}

// Short texts with few runs, and long ones with many short ranges, so that runs spread over
// many chunks and edits cross chunk boundaries.
struct RandomEditCase {
    int rounds, steps, length, maxRange, checkEvery;
};

class AttributeStoreRandomEdits : public testing::TestWithParam<RandomEditCase> {};

TEST_P(AttributeStoreRandomEdits, MatchesPerCharacterModel)
{
    const RandomEditCase p = GetParam();
    QRandomGenerator rng(20261216 + p.length);
    const QStringList keys = {"a", "b", "c"};
    for (int round = 0; round < p.rounds; ++round) {
        AttributeStore store(p.length);
        NaiveStore naive;
        naive.chars.resize(std::size_t(p.length));
        for (int step = 0; step < p.steps; ++step) {
            TextRange r = randomRange(rng, store.length());
            // Shortening keeps the start, so the range still ends inside the text.
            if (r.length > p.maxRange)
                r.length = rng.bounded(p.maxRange + 1);
            const QString key = keys[rng.bounded(3)];
            switch (rng.bounded(5)) {
            case 0:
            case 1: {
                // Just four values are possible (0, 1, 2 and "s"), so neighbouring ranges often
                // end up equal and have to be joined again, and one key mixes value types.
                const QVariant v = rng.bounded(2) ? QVariant(rng.bounded(3)) : QVariant(QStringLiteral("s"));
                store.addAttribute(key, v, r);
                naive.add(key, v, r);
                break;
            }
            case 2:
                store.removeAttribute(key, r);
                naive.remove(key, r);
                break;
            case 3: {
                const qsizetype n = rng.bounded(6);
                store.replaceCharacters(r, n);
                naive.replace(r, n);
                break;
            }
            case 4: {
                // A copy must be independent of its original.
                if (rng.bounded(8) == 0) {
                    AttributeStore copy = store;
                    // The model is not told of this write. 99 is a value no other step uses, so a
                    // copy that shared its runs with the original would fail a later comparison.
                    copy.addAttribute("a", 99, {0, copy.length()});
                }
                TextAttributes set{{key, rng.bounded(2)}};
                store.setAttributes(set, r);
                for (qsizetype i = r.location; i < r.end(); ++i)
                    naive.chars[std::size_t(i)] = set;
                break;
            }
            }
            // The last step is compared as well: 2999 is not a multiple of 97, so otherwise the
            // long case would end with edits unchecked.
            if (step % p.checkEvery == 0 || step + 1 == p.steps)
                expectSameAsModel(store, naive, QStringLiteral("round %1 step %2").arg(round).arg(step));
            // An ASSERT inside expectSameAsModel returns from that helper alone; without this
            // check the loop would go on with a store that already differs.
            if (HasFatalFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, AttributeStoreRandomEdits,
                         testing::Values(RandomEditCase{40, 200, 20, 20, 1},
                                         RandomEditCase{3, 3000, 4000, 12, 97}));

TEST(AttributeStore, LongestEffectiveRangeAndEnumeration)
{
    AttributeStore store(10);
    store.addAttribute("k", 1, {2, 6});
    store.addAttribute("other", true, {4, 1}); // splits the stored runs, not k's value
    TextRange eff;
    EXPECT_EQ(store.attribute("k", 3, &eff).toInt(), 1);
    // With no limit range the stored run answers: it ends at 4, where "other" begins, although k's
    // value goes on to 8.
    EXPECT_EQ(eff, (TextRange{2, 2}));
    // A limit range asks for the longest stretch with this value, so the runs {2, 2}, {4, 1} and
    // {5, 3} are joined; the next call shows that the answer is also cut to the limit.
    EXPECT_EQ(store.attribute("k", 3, &eff, {0, 10}).toInt(), 1);
    EXPECT_EQ(eff, (TextRange{2, 6}));
    EXPECT_EQ(store.attribute("k", 3, &eff, {3, 2}).toInt(), 1);
    EXPECT_EQ(eff, (TextRange{3, 2}));

    QList<TextRange> runs;
    store.enumerateAttribute("k", {0, 10}, [&](const QVariant &, TextRange r) {
        runs << r;
        return true;
    });
    // Stretches without the key are reported too, and the split made by "other" does not show.
    EXPECT_EQ(runs, (QList<TextRange>{{0, 2}, {2, 6}, {8, 2}}));
}

TEST(AttributeStore, TypedReadsTreatWrongTypesAsAbsent)
{
    AttributeStore store(4);
    store.addAttribute("bar", QStringLiteral("red"), {0, 2});
    store.addAttribute("bar", QColor(Qt::red), {2, 2});
    EXPECT_FALSE(store.color("bar", 0));
    EXPECT_TRUE(store.has("bar", 0)); // presence keys count by presence
    EXPECT_EQ(store.color("bar", 3), QColor(Qt::red));
    store.addAttribute("n", 3, {0, 1});
    EXPECT_EQ(store.number("n", 0), 3.0);
    EXPECT_FALSE(store.number("bar", 0));
}

TEST(AttributeStore, InsertionInheritsLikeATextStorage)
{
    AttributeStore store(4);
    store.addAttribute("k", 1, {0, 2});
    store.addAttribute("k", 2, {2, 2});
    store.replaceCharacters({2, 0}, 3); // takes the preceding character's attributes
    EXPECT_EQ(store.attribute("k", 2).toInt(), 1);
    EXPECT_EQ(store.attribute("k", 5).toInt(), 2);
    store.replaceCharacters({0, 0}, 1); // at the start: the following character's
    EXPECT_EQ(store.attribute("k", 0).toInt(), 1);
    // The values read 1 1 1 1 1 1 2 2 by now: taking the preceding character's set would give 1 at
    // 6, so the 2 expected below tells the two rules apart.
    store.replaceCharacters({6, 2}, 1); // replacement: the first replaced character's
    EXPECT_EQ(store.attribute("k", 6).toInt(), 2);
}

TEST(AttributeStore, TransactionsReportOneJoinedChange)
{
    AttributeStore store(10);
    QList<AttributeStore::Change> changes;
    store.onChange = [&](const AttributeStore::Change &c) { changes << c; };
    store.beginEditing();
    store.addAttribute("k", 1, {2, 2});
    store.replaceCharacters({0, 0}, 3); // moves the pending range to (5, 2)
    store.addAttribute("k", 2, {9, 1});
    store.endEditing();
    ASSERT_EQ(changes.size(), 1);
    // Ranges refer to the text after the edits: {5, 2} joined with the three new characters {0, 3}
    // gives {0, 7}, and {9, 1} stretches that to {0, 10}, untouched characters between included.
    EXPECT_EQ(changes[0].range, (TextRange{0, 10}));
    EXPECT_EQ(changes[0].lengthDelta, 3);
    EXPECT_TRUE(changes[0].charactersChanged);

    changes.clear();
    store.addAttribute("k", 3, {1, 1});
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].range, (TextRange{1, 1}));
    EXPECT_FALSE(changes[0].charactersChanged);
}

// A restyle that sets what was there changes nothing; one that differs reports just its stretch,
// however the runs were split.
TEST(AttributeStore, ChangedSinceASnapshotIsTheStretchThatDiffers)
{
    auto styled = [] {
        AttributeStore store(20);
        store.addAttribute("k", 1, {2, 6});
        store.addAttribute("k", 2, {12, 4});
        return store;
    };
    struct Case { const char *name; std::function<void(AttributeStore &)> restyle; std::optional<TextRange> changed; };
    // The start is 1 on [2, 8) and 2 on [12, 16). Widening writes {7, 3}, but 7 already held 1, so
    // just 8 and 9 differ. Changes at 2 and 18 give one stretch from 2 up to 19. An insertion is
    // answered with the whole snapshot range.
    const Case cases[] = {
        {"same values again", [](AttributeStore &s) { s.setAttributes({}, {0, 20}); s.addAttribute("k", 1, {2, 6}); s.addAttribute("k", 2, {12, 4}); }, std::nullopt},
        {"one run widened", [](AttributeStore &s) { s.addAttribute("k", 1, {7, 3}); }, TextRange{8, 2}},
        {"a value inside a run", [](AttributeStore &s) { s.addAttribute("k", 3, {4, 1}); }, TextRange{4, 1}},
        {"two stretches apart", [](AttributeStore &s) { s.removeAttribute("k", {2, 1}); s.addAttribute("x", true, {18, 1}); }, TextRange{2, 17}},
        {"text edited meanwhile", [](AttributeStore &s) { s.replaceCharacters({5, 0}, 1); }, TextRange{0, 20}},
    };
    for (const Case &c : cases) {
        AttributeStore store = styled();
        const AttributeStore::Snapshot before = store.snapshot({0, 20});
        c.restyle(store);
        EXPECT_EQ(store.changedSince(before), c.changed) << c.name;
    }
}

TEST(AttributeStore, ManyDistinctSetsKeepTheirValuesPastTheMemoLimits)
{
    // Enough distinct sets that the memos of merged and reduced sets start again midway.
    const qsizetype n = 40'000;
    AttributeStore store(n);
    for (qsizetype i = 0; i < n; ++i)
        store.addAttribute(QStringLiteral("link"), QStringLiteral("https://example.org/%1").arg(i), {i, 1});
    store.addAttribute(QStringLiteral("colour"), 7, {0, n});
    store.removeAttribute(QStringLiteral("link"), {n / 2, n - n / 2});
    for (qsizetype i : {qsizetype(0), qsizetype(1), n / 2 - 1, n / 2, n - 1}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(store.number(QStringLiteral("colour"), i), 7);
        const std::optional<QString> link = store.string(QStringLiteral("link"), i);
        if (i < n / 2)
            EXPECT_EQ(link, QStringLiteral("https://example.org/%1").arg(i));
        else
            EXPECT_FALSE(link);
    }
    // The first 20,000 characters still differ by link; the second half holds colour alone and
    // joins into one run, which gives 20,001.
    EXPECT_EQ(store.runCount(), n / 2 + 1);
}

TEST(AttributeStore, RunsFarApartInAHugeTextKeepTheirPlaces)
{
    // Runs keep 32-bit offsets within their chunk: a text longer than that must still place every
    // run exactly, whichever edit moves them.
    using Span = std::tuple<int, qsizetype, qsizetype>; // value (0 absent), start, length
    auto spans = [](const AttributeStore &store) {
        std::vector<Span> out;
        store.enumerateAttribute(QStringLiteral("k"), {0, store.length()}, [&](const QVariant &v, TextRange r) {
            out.emplace_back(v.isValid() ? v.toInt() : 0, r.location, r.length);
            return true;
        });
        return out;
    };
    // Six billion characters exceed 32 bits, and a map per character would be out of reach, so the
    // expected spans are worked out by hand.
    const qsizetype g = 1'000'000'000;
    AttributeStore store(6 * g);
    store.addAttribute(QStringLiteral("k"), 1, {5 * g, 10});
    store.addAttribute(QStringLiteral("k"), 2, {10, 5});
    EXPECT_EQ(spans(store), (std::vector<Span>{{0, 0, 10}, {2, 10, 5}, {0, 15, 5 * g - 15}, {1, 5 * g, 10},
                                              {0, 5 * g + 10, g - 10}}));
    // Inside the run at 10: the runs after it in its chunk would move past 32 bits.
    store.replaceCharacters({12, 0}, 5 * g);
    // The insertion takes the value 2 around it, so that run grows from 5 to 5g + 5 characters and
    // the later starts move by 5g: the run of 1 goes from 5g to 10g.
    EXPECT_EQ(spans(store), (std::vector<Span>{{0, 0, 10}, {2, 10, 5 * g + 5}, {0, 5 * g + 15, 5 * g - 15},
                                              {1, 10 * g, 10}, {0, 10 * g + 10, g - 10}}));
    // A replacement inside a run, with a run after it in its chunk.
    store.addAttribute(QStringLiteral("k"), 3, {9 * g, 5});
    store.replaceCharacters({9 * g + 2, 1}, 2 * g);
    // One character of five goes and 2g come, so the run of 3 has 2g + 4; later starts move by 2g
    // - 1, taking the run of 1 from 10g to 12g - 1.
    EXPECT_EQ(spans(store), (std::vector<Span>{{0, 0, 10}, {2, 10, 5 * g + 5}, {0, 5 * g + 15, 4 * g - 15},
                                              {3, 9 * g, 2 * g + 4}, {0, 11 * g + 4, g - 5}, {1, 12 * g - 1, 10},
                                              {0, 12 * g + 9, g - 10}}));
    // The head goes, and the first run starts the text again.
    store.replaceCharacters({0, 12}, 0);
    // Twelve characters went: ten without the key and two of the run of 2, which keeps 5g + 3. The
    // run of 1 moves from 12g - 1 to 12g - 13, and the length drops from 13g - 1 to 13g - 13.
    EXPECT_EQ(spans(store).front(), (Span{2, 0, 5 * g + 3}));
    EXPECT_EQ(store.attribute(QStringLiteral("k"), 12 * g - 13).toInt(), 1);
    EXPECT_EQ(store.length(), 13 * g - 13);
}
