// The search syntax: match expressions and their fallbacks, washed words, chips and the two
// query edits; snippet markup; tag and path filters.
#include "QStringPrinting.h"

#include "VarneNotes/Search/SearchFilter.h"
#include "VarneNotes/Search/SearchQueryParser.h"
#include "VarneNotes/Search/SnippetMarkup.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace SearchQueryParser;
using ChipKind = SearchQueryChip::Kind;

TEST(SearchQueryParser, ParsesFiltersTermsAndExclusions)
{
    // The expected values run: tag filters, path filters, match expression, exclusions, fallback
    // expression. The prefix star goes to a term only when it is the last thing typed, so "cats
    // AND" and "Café -Öl" get none. The exclusion list is lower-cased, while the expressions keep
    // the typed case. The fallback drops OR, AND and empty phrases, so "a OR OR b" still has a
    // form that FTS5 can read. An exclusion alone gives no expression, because NOT needs a left
    // side.
    const struct {
        QString query;
        Parsed parsed;
    } cases[] = {
        // Several positive terms are grouped before NOT, which FTS5 binds tighter than OR; the
        // fallback keeps the exclusions.
        {u"design \"road map\" -old tag:#Work/Q3 path:Projects OR later"_qs,
         {{u"work/q3"_qs}, {u"projects"_qs}, u"(\"design\" \"road map\" OR \"later\"*) NOT \"old\""_qs, {u"old"_qs},
          u"(\"design\" \"road map\" \"later\"*) NOT \"old\""_qs}},
        {u"TAG:##Projects/Alpha#"_qs, {{u"projects/alpha"_qs}, {}, {}, {}, {}}},
        {u"tag:#"_qs, {}},
        {u"path:\"My Notes\""_qs, {{}, {u"my notes"_qs}, {}, {}, {}}},
        {u"\"road map\""_qs, {{}, {}, u"\"road map\"*"_qs, {}, u"\"road map\"*"_qs}},
        {u"or"_qs, {{}, {}, u"\"or\"*"_qs, {}, u"\"or\"*"_qs}},
        {u"OR"_qs, {}},
        {u"NOT cats"_qs, {{}, {}, u"\"cats\"*"_qs, {}, u"\"cats\"*"_qs}},
        {u"cats AND"_qs, {{}, {}, u"\"cats\""_qs, {}, u"\"cats\""_qs}},
        {u"-\"bad idea\" good"_qs, {{}, {}, u"\"good\"* NOT \"bad idea\""_qs, {u"bad idea"_qs}, u"\"good\"* NOT \"bad idea\""_qs}},
        {u"-old"_qs, {{}, {}, {}, {u"old"_qs}, {}}},
        {u"-"_qs, {{}, {}, u"\"-\"*"_qs, {}, u"\"-\"*"_qs}},
        {u"a OR OR b"_qs, {{}, {}, u"\"a\" OR OR \"b\"*"_qs, {}, u"\"a\" \"b\"*"_qs}},
        {u"\"\" x"_qs, {{}, {}, u"\"\" \"x\"*"_qs, {}, u"\"x\"*"_qs}},
        {u"a\"b c"_qs, {{}, {}, u"\"ab c\"*"_qs, {}, u"\"ab c\"*"_qs}}, // the quote runs to the end
        {u"Café -Öl"_qs, {{}, {}, u"\"Café\" NOT \"Öl\""_qs, {u"öl"_qs}, u"\"Café\" NOT \"Öl\""_qs}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse(c.query), c.parsed) << c.query.toStdString();
}

TEST(SearchQueryParser, BuildsOnlyWellFormedStringsFromRandomQueries)
{
    // Whatever is typed, a word or exclusion becomes exactly one FTS5 string: an even number of
    // quotes outside the phrase tokens the writer quoted themselves.
    const char16_t alphabet[] = u"ab \"-:tT#OR*()^";
    // The fixed seed gives the same queries on every run, so a failure can be repeated.
    QRandomGenerator random(11);
    for (int round = 0; round < 2000; ++round) {
        QString query;
        // Lengths run from 0 to 13, so the empty query is tried too. The subtracted 1 keeps the
        // terminating zero of the literal out of the choice.
        for (int i = random.bounded(14); i > 0; --i)
            query += QChar(alphabet[random.bounded(int(std::size(alphabet)) - 1)]);
        const Parsed parsed = parse(query);
        ASSERT_EQ(parsed.fallbackQuery.count(u'"') % 2, 0) << query.toStdString();
        // With exclusions there are two valid outcomes: no positive term and thus no expression,
        // or an expression that carries the NOT.
        if (!parsed.excluded.isEmpty()) {
            ASSERT_TRUE(parsed.ftsQuery.isEmpty() || parsed.ftsQuery.contains(u" NOT "));
        }
    }
}

TEST(SearchQueryParser, WashesTheWordsAQueryLooksFor)
{
    // Washed words are lower-cased and lose their quotes but keep their accents. Filters,
    // operators, "-" exclusions and one-letter words such as "a" and "é" drop out.
    EXPECT_EQ(washTokens(u"a \"Road Map\" tag:x -y OR bc"), (QStringList{u"road map"_qs, u"bc"_qs}));
    EXPECT_EQ(washTokens(u"- PATH:x NOT Ünïcode é"), QStringList{u"ünïcode"_qs});
    EXPECT_TRUE(washTokens(u"").isEmpty());
}

TEST(SearchQueryParser, MakesChips)
{
    // The token is the text as typed, which removing() looks for in the query. A chip without one
    // cannot be removed.
    auto chip = [](ChipKind kind, const QString &label, std::optional<QString> token) {
        return SearchQueryChip{kind, label, token};
    };
    const SearchQueryChip everywhere = chip(ChipKind::scope, u"Everywhere"_qs, std::nullopt);
    EXPECT_EQ(chips(u"cats"), QList{everywhere});
    EXPECT_EQ(chips(u"   "), QList{everywhere});
    // A path filter takes the place of the "Everywhere" chip, and the plain word "cats" makes no
    // chip.
    EXPECT_EQ(chips(u"path:x cats"), QList{chip(ChipKind::path, u"in x"_qs, u"path:x"_qs)});
    // The label drops the "#" and the straight quotes, but the token keeps them. The empty phrase,
    // AND and NOT make no chip.
    EXPECT_EQ(chips(u"tag:#Work \"road map\" \"\" -\"old stuff\" OR AND NOT"),
              (QList{everywhere, chip(ChipKind::tag, u"tag: Work"_qs, u"tag:#Work"_qs),
                     chip(ChipKind::phrase, u"\u201Croad map\u201D"_qs, u"\"road map\""_qs),
                     chip(ChipKind::excluded, u"not old stuff"_qs, u"-\"old stuff\""_qs),
                     chip(ChipKind::either, u"or"_qs, u"OR"_qs)}));
    EXPECT_EQ(chips(u"tag:# path:\"\"")[0], everywhere); // empty filters make no chip

    const SearchQueryChip tag = chip(ChipKind::tag, u"tag: x"_qs, u"tag:x"_qs);
    // The id joins the raw kind and the token with a bar; without a token, nothing follows the
    // bar.
    EXPECT_EQ(tag.id(), u"tag|tag:x"_qs);
    EXPECT_EQ(everywhere.id(), u"scope|"_qs);
    EXPECT_TRUE(tag.isRemovable());
    EXPECT_FALSE(everywhere.isRemovable());
    EXPECT_EQ(SearchQueryChip::kindFromRaw(u"either"_qs), ChipKind::either);
    EXPECT_EQ(SearchQueryChip::kindFromRaw(u"Either"_qs), std::nullopt);
}

TEST(SearchQueryParser, RemovesAndAddsTokens)
{
    // Tokens are compared whole, so "-old" leaves "-older" alone. A removal rejoins the rest with
    // single spaces and ends with one, ready for the next word, unless nothing is left. When
    // nothing is removed the query comes back with its spacing unchanged.
    const SearchQueryChip old{ChipKind::excluded, u"not old"_qs, u"-old"_qs};
    EXPECT_EQ(removing(old, u"cats   -old dogs"), u"cats dogs "_qs);
    EXPECT_EQ(removing(old, u"-old"), QString());
    EXPECT_EQ(removing(old, u"cats -older"), u"cats -older"_qs);
    EXPECT_EQ(removing({ChipKind::scope, u"Everywhere"_qs, std::nullopt}, u"a  b"), u"a  b"_qs);

    // A filter already present in another case is not added twice. Quotes and outer white space
    // are stripped from the value, which is quoted again only if it holds a space; a value with
    // nothing left changes nothing.
    EXPECT_EQ(adding(u"tag", u"Work", u"cats TAG:work"), u"cats TAG:work"_qs);
    EXPECT_EQ(adding(u"path", u"My Notes", u""), u"path:\"My Notes\" "_qs);
    EXPECT_EQ(adding(u"tag", u" \"x\"\t", u"a   b"), u"a b tag:x "_qs);
    EXPECT_EQ(adding(u"tag", u" \"\" ", u"a"), u"a"_qs);
}

TEST(SnippetMarkup, FlattensAndEmphasisesMarkedRuns)
{
    // Tabs, line separators and no-break spaces count as white space: each run becomes one space,
    // and the ends are trimmed. The control characters that mark matches must survive, since
    // attributed() needs them.
    EXPECT_EQ(SnippetMarkup::flatten(u"\n a\tb \u2028\r\n c \u00A0"), u"a b c"_qs);
    EXPECT_EQ(SnippetMarkup::flatten(u"\u0001x\u0002 y"), u"\u0001x\u0002 y"_qs);

    // Ranges refer to the text after the marks are taken out, so "dog" sits at 10. Touching runs
    // merge into one, an unclosed run reaches the end of the text, and an empty run or a stray end
    // mark gives no range.
    const struct {
        QString snippet;
        SnippetMarkup::Attributed attributed;
    } cases[] = {
        {u"plain"_qs, {u"plain"_qs, {}}},
        {u"a \u0001cat\u0002 and\n\u0001dog\u0002"_qs, {u"a cat and dog"_qs, {{2, 3}, {10, 3}}}},
        {u"\u0001a\u0002\u0001b\u0002"_qs, {u"ab"_qs, {{0, 2}}}},
        {u"x \u0001open to the end"_qs, {u"x open to the end"_qs, {{2, 15}}}},
        {u"\u0001\u0002z\u0002"_qs, {u"z"_qs, {}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SnippetMarkup::attributed(c.snippet, 20), c.attributed) << c.snippet.toStdString();
}

TEST(SearchFilter, PassesTagAndPathFilters)
{
    // A tag filter accepts the tag itself or one nested below it, ignoring case: "work" takes
    // "work/q3" but neither "works" nor "team/work".
    const Parsed work = parse(u"tag:work");
    const struct {
        QString id;
        QStringList tags;
        bool passes;
    } tagCases[] = {
        {u"a.md"_qs, {u"Work"_qs}, true},      {u"a.md"_qs, {u"x"_qs, u"work/q3"_qs}, true},
        {u"a.md"_qs, {u"works"_qs}, false},    {u"a.md"_qs, {u"team/work"_qs}, false},
        {u"a.md"_qs, {}, false},
    };
    for (const auto &c : tagCases)
        EXPECT_EQ(SearchFilter::passes(c.id, c.tags, work), c.passes) << c.tags.join(u',').toStdString();

    // Every tag filter has to be met, though different tags of the note may meet them.
    const Parsed both = parse(u"tag:a tag:b");
    EXPECT_FALSE(SearchFilter::passes(u"n.md"_qs, {u"a"_qs}, both));
    EXPECT_TRUE(SearchFilter::passes(u"n.md"_qs, {u"B"_qs, u"a/x"_qs}, both));

    // A path filter may match anywhere in the id, in a folder or in the file name, ignoring case.
    // Several path filters must all match.
    const Parsed proj = parse(u"path:proj");
    EXPECT_TRUE(SearchFilter::passes(u"Projects/Plan.md"_qs, {}, proj));
    EXPECT_TRUE(SearchFilter::passes(u"Archive/old proj.md"_qs, {}, proj));
    EXPECT_FALSE(SearchFilter::passes(u"Plans/p.md"_qs, {}, proj));
    const Parsed twoPaths = parse(u"path:proj path:plan");
    EXPECT_TRUE(SearchFilter::passes(u"Projects/Plan.md"_qs, {}, twoPaths));
    EXPECT_FALSE(SearchFilter::passes(u"Archive/old proj.md"_qs, {}, twoPaths));
    EXPECT_TRUE(SearchFilter::passes(u"x.md"_qs, {}, parse(u"cats")));
}

TEST(SearchFilter, AppliesInRankOrderAndWritesLinks)
{
    // The filter must keep the incoming order, so "c.md" stays ahead of "b.md". "a.md" has no
    // entry in the tag table, which counts as having no tags.
    const QList<SearchIndex::Result> results{
        {u"c.md"_qs, u"c"_qs, {}, 3}, {u"a.md"_qs, u"a"_qs, {}, 2}, {u"b.md"_qs, u"b"_qs, {}, 1}};
    const QHash<QString, QStringList> tags{{u"c.md"_qs, {u"Work"_qs}}, {u"b.md"_qs, {u"work/x"_qs}}};
    EXPECT_EQ(SearchFilter::apply(results, parse(u"tag:work cats"), tags), (QList{results[0], results[2]}));
    EXPECT_EQ(SearchFilter::apply(results, parse(u"cats"), {}), results);

    EXPECT_EQ(SearchFilter::links({}), QString());
    // Links are joined by line breaks, with none after the last.
    EXPECT_EQ(SearchFilter::links({u"A"_qs, u"B|c"_qs}), u"[[A]]\n[[B|c]]"_qs);
}
