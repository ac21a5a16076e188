// Title ranking: tiers, position, recency and brevity scores, offsets in title characters, and
// the three orders.
#include "QStringPrinting.h"

#include "VarneNotes/Search/SearchFolding.h"
#include "VarneNotes/Search/SearchRanking.h"

#include <gtest/gtest.h>

using namespace SearchRanking;

namespace {

// A fixed clock keeps the recency scores the same on every run.
const QDateTime now = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

// Builds an entry from its id alone: "b/Plan.md" gives the title "Plan" and the folder "b", and an
// id without a slash has an empty folder. The title ends at the first dot. Without an age the
// entry has no date.
NoteSearchEntry entry(const QString &id, std::optional<double> daysOld = std::nullopt)
{
    const QString title = id.section(u'/', -1).section(u'.', 0, 0);
    std::optional<QDateTime> modified;
    if (daysOld)
        modified = now.addSecs(qint64(-*daysOld * 86400));
    return {id, title, id.contains(u'/') ? id.section(u'/', 0, -2) : QString(), modified};
}

QStringList rankedIds(const QList<Hit> &hits)
{
    QStringList list;
    for (const Hit &hit : hits)
        list.append(hit.id);
    return list;
}

} // namespace

TEST(SearchRanking, MatchesByTierAndPosition)
{
    // Position is worth 400 at the start of the title, 250 at the start of a later word and 0
    // inside a word. Subsequences take the earliest letter that fits: in "team meeting" the "m" is
    // the one at 3, inside "team", so the score is 0 although a word starts with "m" at 5. An
    // empty query fits any title, and equals only an empty one.
    const struct {
        QString query, title;
        std::optional<Tier> tier;
        int position;
        QList<qsizetype> offsets;
    } cases[] = {
        {u"note"_qs, u"notes"_qs, Tier::substring, 400, {0, 1, 2, 3}},
        {u"note"_qs, u"my note"_qs, Tier::substring, 250, {3, 4, 5, 6}},
        {u"note"_qs, u"keynote"_qs, Tier::substring, 0, {3, 4, 5, 6}},
        {u"ab"_qs, u"xab ab"_qs, Tier::substring, 0, {1, 2}}, // only the leftmost run counts
        {u"mtg"_qs, u"meeting"_qs, Tier::subsequence, 400, {0, 3, 6}},
        {u"mtg"_qs, u"big meeting"_qs, Tier::subsequence, 250, {4, 7, 10}},
        {u"mtg"_qs, u"team meeting"_qs, Tier::subsequence, 0, {3, 8, 11}},
        {u"cafe"_qs, u"cafe"_qs, Tier::exact, 400, {0, 1, 2, 3}},
        {u""_qs, u"anything"_qs, Tier::subsequence, 400, {}},
        {u""_qs, u""_qs, Tier::exact, 400, {}},
        {u"zz"_qs, u"zebra"_qs, std::nullopt, 0, {}},
    };
    for (const auto &c : cases) {
        const auto found = match(c.query, c.title);
        ASSERT_EQ(found.has_value(), c.tier.has_value()) << c.query.toStdString() << " in " << c.title.toStdString();
        if (!found)
            continue;
        EXPECT_EQ(found->tier, *c.tier) << c.title.toStdString();
        EXPECT_EQ(found->positionScore, c.position) << c.title.toStdString();
        EXPECT_EQ(found->offsets, c.offsets) << c.title.toStdString();
    }
    // Only the exact raw value of a tier converts; a number between tiers gives nothing.
    EXPECT_EQ(tierFromRaw(20000), Tier::substring);
    EXPECT_EQ(tierFromRaw(20001), std::nullopt);
    EXPECT_EQ(orderFromRaw(u"recentlyEdited"_qs), Order::recentlyEdited);
    EXPECT_EQ(label(Order::bestMatch), u"Best Match"_qs);
}

TEST(SearchRanking, ScoresRecencyAndBrevity)
{
    // Recency halves every 14 days from 600, rounded: 7 days give 600 × 0.707 = 424. A date in the
    // future counts as now, and a missing date scores 0.
    const struct {
        std::optional<double> days;
        int score;
    } recency[] = {{-3, 600}, {1, 571}, {7, 424}, {14, 300}, {28, 150}, {90, 7}, {144, 0}, {std::nullopt, 0}};
    for (const auto &c : recency) {
        const std::optional<QDateTime> date =
            c.days ? std::optional(now.addSecs(qint64(-*c.days * 86400))) : std::nullopt;
        EXPECT_EQ(recencyScore(date, now), c.score) << c.days.value_or(-1);
    }
    // The values follow 720 / (12 + extra), rounded, where extra is how much longer the title is
    // than the query: 6 gives 40, and 1428 gives 0.5, which rounds up to 1. A title shorter than
    // the query counts as no extra.
    const std::pair<qsizetype, int> brevity[] = {{0, 60}, {-4, 60}, {1, 55}, {6, 40}, {12, 30}, {36, 15}, {1428, 1}, {1429, 0}};
    for (const auto &[extra, score] : brevity)
        EXPECT_EQ(brevityScore(4 + extra, 4), score) << extra;
}

TEST(SearchRanking, RanksAndMapsOffsetsToTitleCharacters)
{
    const QList<Hit> cafe = rank(u"Cafe", {entry(u"Café.md"_qs, 0)}, 10, Order::bestMatch, now);
    ASSERT_EQ(cafe.size(), 1);
    // Exact tier, title start, edited just now and no extra length, in that order.
    EXPECT_EQ(cafe[0].score, 30000 + 400 + 600 + 60);

    // Both folded letters of "ß" come from one title character.
    const QList<Hit> strasse = rank(u"ss", {entry(u"Straße.md"_qs)}, 10, Order::bestMatch, now);
    ASSERT_EQ(strasse.size(), 1);
    EXPECT_EQ(strasse[0].matchedOffsets, QList<qsizetype>{4});
    // Offsets count characters, not UTF-16 units.
    EXPECT_EQ(rank(u"ab", {entry(u"😀ab.md"_qs)}, 10)[0].matchedOffsets, (QList<qsizetype>{1, 2}));
    // A lone combining accent folds away to nothing, so the note is still a hit but has no letters
    // to mark.
    EXPECT_EQ(rank(u"\u0301", {entry(u"x.md"_qs)}, 10)[0].matchedOffsets, QList<qsizetype>{});

    // "Planet" beats the dated "Old plan" on best match: within the same tier it has 400 + 0 + 51
    // = 451 against 250 + 136 + 45 = 431. By date it falls behind, as undated notes come last. The
    // two plans tie in all three orders, and the one in folder "a" goes first.
    const QList<NoteSearchEntry> notes{entry(u"b/Plan.md"_qs, 1), entry(u"a/plan.md"_qs, 1), entry(u"Planet.md"_qs),
                                       entry(u"Old plan.md"_qs, 30), entry(u"Other.md"_qs, 0)};
    EXPECT_EQ(rankedIds(rank(u"plan", notes, 10, Order::bestMatch, now)),
              (QStringList{u"a/plan.md"_qs, u"b/Plan.md"_qs, u"Planet.md"_qs, u"Old plan.md"_qs}));
    EXPECT_EQ(rankedIds(rank(u"plan", notes, 10, Order::recentlyEdited, now)),
              (QStringList{u"a/plan.md"_qs, u"b/Plan.md"_qs, u"Old plan.md"_qs, u"Planet.md"_qs}));
    EXPECT_EQ(rankedIds(rank(u"plan", notes, 10, Order::title, now)),
              (QStringList{u"Old plan.md"_qs, u"a/plan.md"_qs, u"b/Plan.md"_qs, u"Planet.md"_qs}));
    EXPECT_EQ(rankedIds(rank(u"plan", notes, 2, Order::bestMatch, now)), (QStringList{u"a/plan.md"_qs, u"b/Plan.md"_qs}));
    EXPECT_TRUE(rank(u"plan", notes, 0, Order::bestMatch, now).isEmpty());

    // An empty query lists by date, whatever the order, with no score.
    const QList<Hit> recent = rank(u"  ", notes, 3, Order::title, now);
    EXPECT_EQ(rankedIds(recent), (QStringList{u"Other.md"_qs, u"a/plan.md"_qs, u"b/Plan.md"_qs}));
    EXPECT_EQ(recent[0].score, 0);
    EXPECT_EQ(recent[1].folder, u"a"_qs);
}
