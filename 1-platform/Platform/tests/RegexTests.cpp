/*
 * Checks a regular expression class built on ICU: options, captures, search regions, budgets,
 * templates and escaping. Patterns go through compile, which gives either a regex or an error
 * name, and matching then visits matches in order until the text ends, the visitor declines or a
 * budget runs out. The outcome of an enumeration tells these endings apart. Locations are UTF-16
 * offsets into the whole text, even when a region is searched. Helpers reduce matches to starts or
 * ranges so that expected results stay short.
 */
#include "Platform/Regex.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <atomic>
#include <ostream>
#include <thread>

// Kept outside the unnamed namespace, because argument-dependent lookup searches the namespace
// around Regex and would not find it in there.
void PrintTo(Regex::Outcome outcome, std::ostream *os)
{
    // Indexed by the enumerator's value, so the order must follow the declaration of Outcome.
    static const char *const names[] = {"completed", "stopped", "budgetExceeded", "failed"};
    *os << names[int(outcome)];
}

namespace {

// A pattern that fails to compile is recorded as a test failure, and an empty regex is returned so
// the caller can carry on without dereferencing an error.
Regex make(QStringView pattern, Regex::Options options = {})
{
    auto regex = Regex::compile(pattern, options);
    EXPECT_TRUE(regex.has_value()) << qPrintable(pattern.toString());
    return regex ? *regex : Regex();
}

QList<qsizetype> starts(const Regex &regex, QStringView text, std::optional<TextRange> region = {})
{
    QList<qsizetype> result;
    for (const auto &match : regex.matches(text, region))
        result.append(match.range.location);
    return result;
}

QList<TextRange> ranges(const Regex &regex, QStringView text, std::optional<TextRange> region = {})
{
    QList<TextRange> result;
    for (const auto &match : regex.matches(text, region))
        result.append(match.range);
    return result;
}

} // namespace

TEST(Regex, OptionsMapToIcuBehaviour)
{
    struct Case {
        const char16_t *pattern;
        Regex::Options options;
        const char16_t *text;
        QList<qsizetype> starts;
    };
    // Starts count units: in the (?m) row CRLF takes two and U+2028 one, which puts the three x at
    // 0, 3 and 5. In the comment row the pattern shrinks to ab, so the spaced "a b" is passed over
    // and the match is at 4.
    const Case cases[] = {
        {u"abc", {}, u"ABC abc", {4}},
        {u"abc", Regex::CaseInsensitive, u"ABC abc", {0, 4}},
        {u"^x", {}, u"x\nx", {0}},
        {u"^x", Regex::AnchorsMatchLines, u"x\nx", {0, 2}},
        {u"(?m)^x", {}, u"x\r\nx\u2028x", {0, 3, 5}},
        {u"a.b", {}, u"a\nb a-b", {4}},
        {u"a.b", Regex::DotMatchesLineSeparators, u"a\nb a-b", {0, 4}},
        {u"a b # comment", Regex::AllowCommentsAndWhitespace, u"a b ab", {4}},
        {u"a.b(", Regex::IgnoreMetacharacters, u"axb( a.b(", {5}},
        {u"A.B", Regex::IgnoreMetacharacters | Regex::CaseInsensitive, u"a.b", {0}},
        {u"\\d", {}, u"x\u0661", {1}},
        // "can't" is one word under Unicode word boundaries.
        {u"\\bt\\b", {}, u"can't", {4}},
        {u"\\bt\\b", Regex::UseUnicodeWordBoundaries, u"can't", {}},
    };
    for (const auto &c : cases) {
        const Regex regex = make(c.pattern, c.options);
        EXPECT_EQ(starts(regex, c.text), c.starts) << qPrintable(QString::fromUtf16(c.pattern));
    }
}

TEST(Regex, CaptureGroupsAndNonParticipatingGroups)
{
    const Regex regex = make(u"(a)|(b)(c)?");
    EXPECT_EQ(regex.captureGroupCount(), 3);
    const QString text = u"xb"_qs;
    const auto match = regex.firstMatch(text);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->range, (TextRange{1, 1}));
    // The whole match is group 0, so the list is one longer than the capture group count.
    ASSERT_EQ(match->groups.size(), 4);
    EXPECT_TRUE(match->group(1).isNotFound());
    EXPECT_EQ(match->group(2), (TextRange{1, 1}));
    EXPECT_TRUE(match->group(3).isNotFound());
    // A number past the last group reads as not found, the same as a group that took no part.
    EXPECT_TRUE(match->group(7).isNotFound());
    EXPECT_EQ(match->captured(text, 2), u"b");
    EXPECT_TRUE(match->captured(text, 1).isEmpty());
}

TEST(Regex, EmptyMatchesAdvanceOnePositionAtATime)
{
    // After the empty match at 0 the search moves on and takes both a's at 1. It then matches
    // empty at 3, before the b, and once more at the end of the text.
    EXPECT_EQ(ranges(make(u"a*"), u"baab"),
              (QList<TextRange>{{0, 0}, {1, 2}, {3, 0}, {4, 0}}));
    // The step after an empty match is a whole code point, never half a pair.
    EXPECT_EQ(starts(make(u"(?:)"), u"a\U0001F600"), (QList<qsizetype>{0, 1, 3}));
}

TEST(Regex, RegionsHaveTransparentNonAnchoringBounds)
{
    // Lookbehind and lookahead see the text outside the region.
    EXPECT_EQ(starts(make(u"(?<=a)b"), u"ab", TextRange{1, 1}), (QList<qsizetype>{1}));
    EXPECT_EQ(starts(make(u"b(?=c)"), u"bc", TextRange{0, 1}), (QList<qsizetype>{0}));
    // The b at 1 is inside the region, but the a before it is still seen, so no word starts there.
    EXPECT_EQ(starts(make(u"\\bb"), u"ab b", TextRange{1, 3}), (QList<qsizetype>{3}));
    // ^ and $ hold only where the text itself has a line start or end.
    EXPECT_TRUE(starts(make(u"^b"), u"ab", TextRange{1, 1}).isEmpty());
    // The region ends after the a, but the text does not, so $ fails.
    EXPECT_TRUE(starts(make(u"a$"), u"ab", TextRange{0, 1}).isEmpty());
    EXPECT_EQ(starts(make(u"^b", Regex::AnchorsMatchLines), u"a\nb", TextRange{2, 1}),
              (QList<qsizetype>{2}));
    // Matches stay inside the region.
    EXPECT_EQ(starts(make(u"x"), u"xxxxx", TextRange{1, 3}), (QList<qsizetype>{1, 2, 3}));
    // The greedy run stops at the region's end instead of taking the last x.
    EXPECT_EQ(ranges(make(u"x+"), u"xxxxx", TextRange{1, 3}), (QList<TextRange>{{1, 3}}));
    // A region beyond the text is clamped to it.
    EXPECT_EQ(starts(make(u"x"), u"xx", TextRange{1, 50}), (QList<qsizetype>{1}));
    // A region wholly past the end becomes empty rather than an error.
    EXPECT_TRUE(starts(make(u"x"), u"xx", TextRange{9, 1}).isEmpty());
}

TEST(Regex, WholeTextHelpers)
{
    const Regex digits = make(u"\\d+");
    EXPECT_TRUE(digits.matchesEntirely(u"123"));
    EXPECT_FALSE(digits.matchesEntirely(u"123a"));
    EXPECT_TRUE(digits.contains(u"ab1"));
    EXPECT_FALSE(digits.contains(u"abc"));
    EXPECT_FALSE(digits.contains(QStringView()));
    EXPECT_TRUE(make(u"^$").matchesEntirely(QStringView()));

    // A default-constructed regex has no pattern. Simple queries find nothing, and only the
    // enumeration reports that it failed.
    const Regex none;
    EXPECT_FALSE(none.contains(u"a"));
    EXPECT_TRUE(none.matches(u"a").isEmpty());
    EXPECT_EQ(none.enumerateMatches(u"a", {}, [](const Regex::Match &) { return true; }),
              Regex::Outcome::failed);
}

TEST(Regex, InvalidPatternGivesAnError)
{
    for (const char16_t *pattern : {u"(a", u"a{2,1}", u"[z-a]", u"*", u"\\"}) {
        const auto regex = Regex::compile(pattern);
        ASSERT_FALSE(regex.has_value()) << qPrintable(QString::fromUtf16(pattern));
        // The error text begins with ICU's own name for the status code.
        EXPECT_TRUE(regex.error().startsWith(u"U_REGEX_")) << qPrintable(regex.error());
    }
    // ICU refuses an empty pattern, as the platform's regular expressions do.
    EXPECT_FALSE(Regex::compile(u"").has_value());
    // A literal search accepts any text.
    EXPECT_TRUE(Regex::compile(u"(a", Regex::IgnoreMetacharacters).has_value());
}

TEST(Regex, SharedPatternsAreUsableFromSeveralThreads)
{
    static const Regex word = Regex::shared(u"(\\w+)-(\\d+)");
    // Three matches in each of 200 repeats make 600.
    const QString text = QString(u"alpha-1 beta-22 gamma-333 "_qs).repeated(200);
    const auto expected = word.matches(text);
    ASSERT_EQ(expected.size(), 600);

    std::atomic<int> failures = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // Each thread matches through its own copy of the one compiled pattern, so the copies
            // must not disturb each other's matching state.
            const Regex copy = word;
            for (int i = 0; i < 20; ++i)
                if (copy.matches(text) != expected)
                    ++failures;
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(Regex, CatastrophicBacktrackingStopsAtTheDeadline)
{
    // The nested repeats can split a run of a's in exponentially many ways, and the final b makes
    // $ reject every one of them.
    const Regex regex = make(u"(a+)+$");
    const QString text = QString(40, u'a') + u'b';
    bool visited = false;
    const auto outcome = regex.enumerateMatches(
        text, {},
        [&](const Regex::Match &) {
            visited = true;
            return true;
        },
        Regex::Budget{.seconds = 0.1, .maxMatches = {}});
    EXPECT_EQ(outcome, Regex::Outcome::budgetExceeded);
    EXPECT_FALSE(visited); // without the callbacks this runs for hours: an outcome at all shows it stopped
}

TEST(Regex, LongScanStopsAtTheDeadline)
{
    // Each start position is cheap; only the find-progress callback sees the time.
    const QString text(2'000'000, u'a');
    const Regex regex = make(u"b");
    // Zero seconds means the deadline has passed by the first check, so the result does not depend
    // on the machine's speed.
    const auto outcome =
        regex.enumerateMatches(text, {}, [](const Regex::Match &) { return true; },
                               Regex::Budget{.seconds = 0.0, .maxMatches = {}});
    EXPECT_EQ(outcome, Regex::Outcome::budgetExceeded);
}

TEST(Regex, MatchCountBudgetAndStoppingVisitor)
{
    const Regex regex = make(u"a");
    auto run = [&](Regex::Budget budget, int stopAfter, int *visits) {
        *visits = 0;
        return regex.enumerateMatches(
            u"aaaa", {},
            [&](const Regex::Match &) { return ++*visits < stopAfter; }, budget);
    };
    int visits = 0;
    EXPECT_EQ(run({.seconds = {}, .maxMatches = 2}, 100, &visits), Regex::Outcome::budgetExceeded);
    EXPECT_EQ(visits, 2);
    // Using up the limit exactly still counts as completed; the budget is exceeded when a further
    // match remains, as with 2 of the 4 above.
    EXPECT_EQ(run({.seconds = {}, .maxMatches = 4}, 100, &visits), Regex::Outcome::completed);
    EXPECT_EQ(visits, 4);
    EXPECT_EQ(run({.seconds = 10.0, .maxMatches = {}}, 3, &visits), Regex::Outcome::stopped);
    EXPECT_EQ(visits, 3);
    // An empty budget sets no limit on time or matches.
    EXPECT_EQ(run({}, 100, &visits), Regex::Outcome::completed);
    EXPECT_EQ(visits, 4);
}

TEST(Regex, TemplateExpansion)
{
    struct Case {
        const char16_t *pattern;
        const char16_t *templ;
        const char16_t *expected;
    };
    // Text "abcdefghijkl"; every case matches the whole text.
    const Case cases[] = {
        {u"(a)(b)cdefghijkl", u"$10", u"a0"},
        {u"(a)(b)cdefghijkl", u"$2$1", u"ba"},
        {u"(a)(b)cdefghijkl", u"$0!", u"abcdefghijkl!"},
        {u"(a)(b)cdefghijkl", u"$3|$9", u"|"},
        {u"(a)(b)cdefghijkl", u"\\$1 \\\\ \\x", u"$1 \\ x"},
        {u"(a)(b)cdefghijkl", u"$ $x $", u"$ $x $"},
        {u"(a)(b)cdefghijkl", u"end\\", u"end"},
        {u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", u"$10$12$13", u"jla3"},
        {u"(a)(x)?bcdefghijkl", u"[$2]", u"[]"},
        {u"(a)(b)cdefghijkl", u"$\u0661", u"$\u0661"},
    };
    const QString text = u"abcdefghijkl"_qs;
    for (const auto &c : cases) {
        const Regex regex = make(c.pattern);
        const auto match = regex.firstMatch(text);
        ASSERT_TRUE(match);
        EXPECT_EQ(regex.expandTemplate(*match, text, c.templ), QString::fromUtf16(c.expected))
            << qPrintable(QString::fromUtf16(c.templ));
    }
}

TEST(Regex, ReplacingMatches)
{
    const Regex regex = make(u"(\\w)(\\d)");
    EXPECT_EQ(regex.replacingMatches(u"a1 b2 c3", u"$2$1"), u"1a 2b 3c");
    // The region covers units 2 to 5, which hold b2 and its spaces; text outside it is copied
    // unchanged.
    EXPECT_EQ(regex.replacingMatches(u"a1 b2 c3", u"<$0>", TextRange{2, 4}), u"a1 <b2> c3");
    EXPECT_EQ(regex.replacingMatches(u"none", u"x"), u"none");
    // The matches are empty at 0, the two a's at 1, then empty at 3 and 4. Each becomes a dash,
    // and the two b's between them are kept.
    EXPECT_EQ(make(u"a*").replacingMatches(u"baab", u"-"), u"-b--b-");
    // An escaped template is inserted literally.
    const QString odd = u"$1 \\ $"_qs;
    EXPECT_EQ(regex.replacingMatches(u"a1", Regex::escapedTemplate(odd)), odd);
}

TEST(Regex, EscapedPatternEscapesExactlyTheMetacharacters)
{
    EXPECT_EQ(Regex::escapedPattern(u"a.b*c(d)/e"), u"a\\.b\\*c\\(d\\)\\/e");
    EXPECT_EQ(Regex::escapedPattern(u"*?+[(){}^$|\\./"), u"\\*\\?\\+\\[\\(\\)\\{\\}\\^\\$\\|\\\\\\.\\/");
    // A closing bracket, hyphen or hash has no special meaning outside a set or comment mode, so
    // these stay bare.
    EXPECT_EQ(Regex::escapedPattern(u"]-#, x\u00e9"), u"]-#, x\u00e9");
    // Templates give meaning to the dollar sign and backslash alone, so the escaping differs from
    // that of patterns.
    EXPECT_EQ(Regex::escapedTemplate(u"a$1\\b"), u"a\\$1\\\\b");
}

TEST(Regex, EscapedPatternFindsTheSamePlacesAsPlainSearch)
{
    // The fixed seed repeats the same strings on each run, so a failing round can be reproduced.
    QRandomGenerator random(20240611);
    const QString alphabet = u"ab*?+[](){}^$|\\./-#"_qs;
    auto randomString = [&](int minLength, int maxLength) {
        QString s;
        // The upper bound of bounded is exclusive, hence the added one.
        const int length = random.bounded(minLength, maxLength + 1);
        for (int i = 0; i < length; ++i)
            s.append(alphabet.at(random.bounded(int(alphabet.size()))));
        return s;
    };
    for (int round = 0; round < 300; ++round) {
        // At least one character, since an empty pattern does not compile.
        const QString needle = randomString(1, 4);
        const QString haystack = randomString(0, 60);
        const auto regex = Regex::compile(Regex::escapedPattern(needle));
        ASSERT_TRUE(regex.has_value()) << qPrintable(needle);
        QList<qsizetype> expected;
        // Steps past the whole needle because regex matches do not overlap: aa in aaa is found at
        // 0 and not again at 1.
        for (qsizetype at = QStringView(haystack).indexOf(needle); at >= 0;
             at = QStringView(haystack).indexOf(needle, at + needle.size()))
            expected.append(at);
        EXPECT_EQ(starts(*regex, haystack), expected)
            << qPrintable(needle) << " in " << qPrintable(haystack);
    }
}
