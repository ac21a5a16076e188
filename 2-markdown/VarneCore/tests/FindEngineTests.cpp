#include "VarneCore/Editing/FindEngine.h"

#include "Platform/Regex.h"

#include "QStringPrinting.h"
#include "TestSupport.h"

#include <gtest/gtest.h>


#include <random>

namespace {

using Ranges = QList<TextRange>;

using TestSupport::u16;

FindOptions literal() { return FindOptions{}; }
FindOptions exact() { return FindOptions{.matchCase = true}; }
FindOptions regex(bool matchCase = false) { return FindOptions{.matchCase = matchCase, .regex = true}; }
FindOptions wholeWord(bool isRegex = false) { return FindOptions{.wholeWord = true, .regex = isRegex}; }

Ranges found(QStringView query, QStringView text, FindOptions options, std::optional<TextRange> within = {})
{
    const auto result = FindEngine::matches(query, text, options, within);
    EXPECT_TRUE(result.has_value()) << "failed";
    return result.value_or(Ranges{});
}

struct MatchCase {
    const char *name;
    QString query;
    QString text;
    FindOptions options;
    Ranges expected;
    std::optional<TextRange> within = {};
};

TEST(FindEngine, FindsEveryMatchWithoutOverlaps)
{
    const QString nfc = u"r\u00E9sum\u00E9"_qs;
    const QString nfd = u16({u'r', u'e', 0x0301, u's', u'u', u'm', u'e', 0x0301});
    const MatchCase cases[] = {
        {"empty literal", "", "abc", literal(), {}},
        {"empty regex", "", "abc", regex(), {}},
        {"single letter", "a", "banana", literal(), {{1, 1}, {3, 1}, {5, 1}}},
        {"no overlaps", "aa", "aaaa", literal(), {{0, 2}, {2, 2}}},
        {"no overlaps exact", "aa", "aaaaa", exact(), {{0, 2}, {2, 2}}},
        {"folds case and accents", "E", u"e \u00E9 E \u00C9"_qs, literal(), {{0, 1}, {2, 1}, {4, 1}, {6, 1}}},
        {"match case is exact", "E", u"e \u00E9"_qs, exact(), {}},
        {"resume in NFC", "resume", nfc, literal(), {{0, 6}}},
        {"resume in NFD covers the last mark", "resume", nfd, literal(), {{0, 8}}},
        {"NFD inside a sentence", "resume", "my " + nfd + " here", literal(), {{3, 8}}},
        {"accented query finds plain", u"r\u00E9sum\u00E9"_qs, "resume", literal(), {{0, 6}}},
        {"exact NFC does not find NFD", nfc, nfd, exact(), {}},
        {"sharp s is a whole character", "s", u"\u00DF"_qs, literal(), {}},
        {"sharp s folds to ss", "ss", u"Stra\u00DFe"_qs, literal(), {{4, 1}}},
        // Two spacing marks out of canonical order: a -> U+1D16D U+1D165 equals a U+1D165 U+1D16D.
        {"canonical order", u16({u'a', 0xD834, 0xDD65, 0xD834, 0xDD6D}), u16({u'a', 0xD834, 0xDD6D, 0xD834, 0xDD65}),
         literal(), {{0, 5}}},
        {"astral letters", u16({0xD801, 0xDC00}), u16({u'x', 0xD801, 0xDC28}), literal(), {{1, 2}}},
        {"regex skips empty matches", "a*", "baab", regex(), {{1, 2}}},
        {"anchors match lines", "^x", "x\nx", regex(), {{0, 1}, {2, 1}}},
        {"regex case-insensitive", "ABC", "abc", regex(), {{0, 3}}},
        {"regex match case", "ABC", "abc", regex(true), {}},
        {"literal metacharacters", "a.b", "axb a.b", literal(), {{4, 3}}},
        {"within", "a", "banana", literal(), {{3, 1}}, TextRange{2, 2}},
        {"within empty", "a", "banana", literal(), {}, TextRange{5, 0}},
        {"within cut at the end", "a", "banana", literal(), {{5, 1}}, TextRange{4, 100}},
        {"within outside", "a", "banana", literal(), {}, TextRange{6, 3}},
        {"regex within keeps look-behind", "(?<=n)a", "banana", regex(), {{3, 1}}, TextRange{3, 1}},
        {"regex within is not anchored", "^a", "ba\na", regex(), {{3, 1}}, TextRange{1, 3}},
        {"whole word", "cat", "cat concat cats cat.", wholeWord(), {{0, 3}, {16, 3}}},
        {"whole word underscore before", "cat", "_cat", wholeWord(), {}},
        {"whole word underscore after", "cat", "cat_", wholeWord(), {}},
        {"whole word in parentheses", "cat", "(cat)", wholeWord(), {{1, 3}}},
        {"whole word regex", "c.t", "cut scutter cot", wholeWord(true), {{0, 3}, {12, 3}}},
        {"whole word folds the mark into the match", "e", u16({u'e', 0x0301, u' ', u'e'}), wholeWord(), {{0, 2}, {3, 1}}},
        {"whole word sees a combining mark", "e", u16({u'e', 0x0301, u' ', u'e'}), FindOptions{true, true, false}, {{3, 1}}},
        {"whole word looks outside within", "cat", "concat", wholeWord(), {}, TextRange{3, 3}},
        {"whole word after a non-letter cluster", "cat", u"\u00A9cat"_qs, wholeWord(), {{1, 3}}},
    };
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(found(c.query, c.text, c.options, c.within), c.expected);
    }
}

TEST(FindEngine, FoldedSearchOverALongText)
{
    // Long enough to be folded in several stretches; the unit's length does not divide them,
    // so matches straddle every boundary between stretches.
    const QString nfd = u16({u'R', u'e', 0x0301, u's', u'u', u'm', u'e', 0x0301, u' ', u'a', u'b', u' '});
    const QString unit = u"R\u00E9sum\u00E9 ab "_qs + nfd + "x";
    const QString text = unit.repeated(20'000);
    const Ranges all = found(u"resume ab", text, literal());
    ASSERT_EQ(all.size(), 40'000);
    for (qsizetype i = 0; i < all.size(); ++i) {
        const qsizetype base = (i / 2) * unit.size();
        const TextRange expected = i % 2 == 0 ? TextRange{base, 9} : TextRange{base + 10, 11};
        ASSERT_EQ(all[i], expected) << i;
    }
    // A query that straddles the units' joins.
    EXPECT_EQ(found(u"ab xresume", text, literal()).size(), 19'999);
    // Within a range: the join matches lie at 23k + 19 ... 23k + 29, so those ending by 100,005.
    EXPECT_EQ(found(u"ab xresume", text, literal(), TextRange{5, 100'000}).size(), (100'005 - 29) / 23 + 1);
}

TEST(FindEngine, ReportsInvalidPatterns)
{
    EXPECT_EQ(FindEngine::matches(u"(", u"a(b", regex()), std::unexpected(FindEngine::Failure::invalidPattern));
    EXPECT_EQ(FindEngine::matches(u"[a", u"a", regex(true)), std::unexpected(FindEngine::Failure::invalidPattern));
    // Literal search cannot fail.
    EXPECT_EQ(found(u"(", u"a(b", literal()), (Ranges{{1, 1}}));
    EXPECT_EQ(FindEngine::replacingAll(u"(", u"x", u"a(b", regex()),
              std::unexpected(FindEngine::Failure::invalidPattern));
}

TEST(FindEngine, LongPatternsAreRefusedAndSlowCompilesAreALimit)
{
    // Case closure of each property takes milliseconds: thousands of them take tens of seconds.
    const QString pasted = QStringLiteral("\\p{L}").repeated(5000);
    EXPECT_EQ(FindEngine::matches(pasted, u"abc", regex()), std::unexpected(FindEngine::Failure::invalidPattern));
    EXPECT_EQ(FindEngine::replacingAll(pasted, u"x", u"abc", regex()),
              std::unexpected(FindEngine::Failure::invalidPattern));
    EXPECT_EQ(FindEngine::replacement({0, 1}, u"abc", pasted, u"$0!", regex()), u"$0!"_qs);

    // The longest pattern accepted.
    const QString longest = QString(FindEngine::longestPattern, u'a');
    EXPECT_EQ(found(longest, QString(FindEngine::longestPattern + 1, u'a'), regex()), (Ranges{{0, 2000}}));
    EXPECT_EQ(FindEngine::matches(longest + u'a', u"a", regex()), std::unexpected(FindEngine::Failure::invalidPattern));

    // Within the length, a compile that outlasts the budget is a limit; it goes on aside, and
    // the same query asked again once it is done is answered.
    const QString slow = QStringLiteral("\\p{Any}").repeated(250);
    const QString text = QString(300, u'x');
    EXPECT_EQ(FindEngine::matches(slow, text, regex(), {}, {.seconds = 0}),
              std::unexpected(FindEngine::Failure::limitExceeded));
    // Asked again with time enough to wait for the compile that went on aside.
    EXPECT_EQ(FindEngine::matches(slow, text, regex(), {}, {.seconds = 3600}), (Ranges{{0, 250}}));
}

TEST(FindEngine, CatastrophicPatternRunsOutOfTimeInsideOneAttempt)
{
    // One attempt at (a+)+$ over this line backtracks 2^40 times.
    // Uncut it would run for hours, so any answer shows the attempt was stopped.
    const QString text = QString(40, u'a') + u'b';
    EXPECT_EQ(FindEngine::matches(u"(a+)+$", text, regex()), std::unexpected(FindEngine::Failure::limitExceeded));

    EXPECT_EQ(FindEngine::replacingAll(u"(a+)+$", u"x", text, regex()),
              std::unexpected(FindEngine::Failure::limitExceeded));
}

TEST(FindEngine, BacktrackingStackOverflowIsALimit)
{
    // Every repetition saves a backtracking state holding all hundred groups, so the first
    // attempt outgrows ICU's backtracking stack within milliseconds, long before the deadline.
    const QString text(200'000, u'x');
    const QString pattern = "(?:x" + QString("()").repeated(100) + "|y)*z";
    EXPECT_EQ(FindEngine::matches(pattern, text, regex(true)), std::unexpected(FindEngine::Failure::limitExceeded));
}

TEST(FindEngine, StopsAtTheMatchBudget)
{
    // The time limit out of reach, so only the count can stop the search however busy the machine.
    const FindEngine::Limits countOnly{.seconds = 3600, .matches = FindEngine::matchBudget};
    const QString many(FindEngine::matchBudget, u'a');
    const auto atBudget = FindEngine::matches(u"a", many, regex(), {}, countOnly);
    ASSERT_TRUE(atBudget.has_value());
    EXPECT_EQ(atBudget->size(), FindEngine::matchBudget);

    const QString tooMany(FindEngine::matchBudget + 1, u'a');
    EXPECT_EQ(FindEngine::matches(u"a", tooMany, regex(), {}, countOnly),
              std::unexpected(FindEngine::Failure::limitExceeded));
    // A smaller count is the limit it is given.
    EXPECT_EQ(FindEngine::matches(u"a", u"aaa", regex(), {}, {.seconds = 3600, .matches = 2}),
              std::unexpected(FindEngine::Failure::limitExceeded));
    // Literal search has no cap.
    EXPECT_EQ(FindEngine::matches(u"a", tooMany, literal())->size(), FindEngine::matchBudget + 1);
}

TEST(FindEngine, ReplacementOfOneMatch)
{
    const QString text = "x ann-lee y";
    EXPECT_EQ(FindEngine::replacement({2, 7}, text, u"(\\w+)-(\\w+)", u"$2 $1", regex()), "lee ann");
    EXPECT_EQ(FindEngine::replacement({2, 7}, text, u"(\\w+)-(\\w+)", u"$0!", regex()), "ann-lee!");
    EXPECT_EQ(FindEngine::replacement({2, 7}, text, u"(\\w+)-(\\w+)", u"\\$1", regex()), "$1");
    // Literal mode keeps the template as typed.
    EXPECT_EQ(FindEngine::replacement({2, 7}, text, u"ann-lee", u"$1\\n", literal()), "$1\\n");
    // A range that is not exactly a match, or a query that does not compile: the template.
    EXPECT_EQ(FindEngine::replacement({2, 3}, text, u"(\\w+)-(\\w+)", u"$2 $1", regex()), "$2 $1");
    EXPECT_EQ(FindEngine::replacement({2, 8}, text, u"(\\w+)-(\\w+)", u"$2 $1", regex()), "$2 $1");
    EXPECT_EQ(FindEngine::replacement({2, 7}, text, u"(", u"$2 $1", regex()), "$2 $1");
    // Groups read with look-around outside the match.
    EXPECT_EQ(FindEngine::replacement({1, 1}, u"banana", u"(?<=(b))a", u"[$1]", regex()), "[b]");
}

TEST(FindEngine, ReplacesAll)
{
    using Result = FindEngine::ReplaceAllResult;
    EXPECT_EQ(FindEngine::replacingAll(u"a", u"bb", u"banana", literal()), (Result{"bbbnbbnbb", 3}));
    EXPECT_EQ(FindEngine::replacingAll(u"q", u"bb", u"banana", literal()), (Result{"banana", 0}));
    EXPECT_EQ(FindEngine::replacingAll(u"a", u"a", u"banana", literal()), (Result{"banana", 3}));
    EXPECT_EQ(FindEngine::replacingAll(u"(\\w+)-(\\w+)", u"$2 $1", u"ann-lee, bo-jo", regex()),
              (Result{"lee ann, jo bo", 2}));
    EXPECT_EQ(FindEngine::replacingAll(u"a", u"_", u"banana", literal(), TextRange{2, 3}), (Result{"ban_na", 1}));
    EXPECT_EQ(FindEngine::replacingAll(u"resume", u"CV", u"my r\u00E9sum\u00E9."_qs, literal()),
              (Result{"my CV.", 1}));
    EXPECT_EQ(FindEngine::replacingAll(u"", u"x", u"abc", regex()), (Result{"abc", 0}));
}

TEST(FindEngine, EscapedPatternMatchesItselfLiterally)
{
    EXPECT_EQ(FindEngine::escapedPattern(u"a.b*c"), "a\\.b\\*c");

    // Literal match-case search and a regex search of the escaped query agree.
    const char16_t alphabet[] = {u'a', u'b', u'A', u'.', u'*', u'+', u'?', u'(', u')', u'[', u']', u'{', u'}',
                                 u'^', u'$', u'|', u'\\', u'/', u'-', u'#', u' ', u'\n', u'&', u'~', 0x00E9};
    std::mt19937 random(20240301);
    std::uniform_int_distribution<size_t> pick(0, std::size(alphabet) - 1);
    std::uniform_int_distribution<int> queryLength(1, 4);
    for (int round = 0; round < 400; ++round) {
        QString text;
        for (int i = 0; i < 60; ++i)
            text.append(QChar(alphabet[pick(random)]));
        QString query;
        const int n = queryLength(random);
        if (round % 2 == 0) {
            // Half the queries are cut from the text so that they are found.
            const qsizetype at = qsizetype(pick(random) * 2);
            query = text.mid(at, n);
        } else {
            for (int i = 0; i < n; ++i)
                query.append(QChar(alphabet[pick(random)]));
        }
        SCOPED_TRACE(query.toStdString());
        const Ranges plain = found(query, text, exact());
        const Ranges escaped = found(FindEngine::escapedPattern(query), text, regex(true));
        EXPECT_EQ(plain, escaped);
    }
}

} // namespace
