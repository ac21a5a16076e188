#include "QtPrinting.h"
#include "MarkdownSyntax/MarkdownMathSyntax.h"
#include "Platform/Regex.h"

#include <gtest/gtest.h>

using MarkdownMathSyntax::Span;

namespace MarkdownMathSyntax {
void PrintTo(const Span &span, std::ostream *os)
{
    *os << "{" << span.range.location << "," << span.range.length << " \""
        << span.latex.toStdString() << "\" " << (span.isDisplay ? "display" : "inline") << "}";
}
} // namespace MarkdownMathSyntax

namespace {
struct SpanCase {
    const char16_t *text;
    QList<Span> expected;
};
} // namespace

TEST(MarkdownMathSyntax, SpansFollowDelimiterAndNeighbourRules)
{
    const QList<SpanCase> cases{
        {u"$x$", {{{0, 3}, "x", false}}},
        {u"$ x $", {{{0, 5}, "x", false}}},
        {u"$ $", {}},
        {u"$$  $$", {}},
        {u"It costs $5 and $10", {}},
        {u"a$x$", {}},
        {u"($x$)", {{{1, 3}, "x", false}}},
        {u"\\$x$", {}},
        {u"\\\\$x$", {{{2, 3}, "x", false}}},
        // Content ending in one backslash: the match is dropped and no later dollar is tried.
        {u"$a\\$ b$", {}},
        {u"$a\nb$", {}},
        {u"$$a\nb$$", {{{0, 7}, "a\nb", true}}},
        {u"$$a$$", {{{0, 5}, "a", true}}},
        {u"\\(x\\)", {}},
        {u"\\(x^2\\)", {{{0, 7}, "x^2", false}}},
        {u"\\\\(x^2\\)", {}},
        {u"\\[x\\]", {}},
        {u"\\[x^2\\]", {{{0, 7}, "x^2", true}}},
        {u"\\[\nx\n\\]", {{{0, 7}, "x", true}}},
        {u"See \\[\nx\n\\]", {}},
        {u"\\[\nx\n\\] after", {}},
        {u"  \\[\nx\n\\]  \n", {{{2, 7}, "x", true}}},
        // Ordered by location although display patterns are searched first.
        {u"$a$ then $$b$$", {{{0, 3}, "a", false}, {{9, 5}, "b", true}}},
        // A digit after the closing dollar, a letter before the opening one.
        {u"$x$2", {}},
        {u"é$x$", {}},
        // Half of a surrogate pair never causes a skip.
        {u"\U0001D400$x$", {{{2, 3}, "x", false}}},
    };
    for (const SpanCase &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(MarkdownMathSyntax::spans(text), c.expected) << text.toStdString();
    }
}

TEST(MarkdownMathSyntax, OwnsItsLines)
{
    const QString text = u"para\n  \\[\nx\n\\]  \nend"_qs;
    EXPECT_TRUE(MarkdownMathSyntax::ownsItsLines({7, 7}, text));
    EXPECT_FALSE(MarkdownMathSyntax::ownsItsLines({0, 4}, text)); // one line
    const QString crlf = u"\\[\r\nx\r\n\\]\r\n"_qs;
    EXPECT_TRUE(MarkdownMathSyntax::ownsItsLines({0, 9}, crlf));
    EXPECT_FALSE(MarkdownMathSyntax::ownsItsLines({0, 0}, crlf));
}

// A display formula stands apart with only blanks and quote or list markers before it on its
// first line and only white space after it on its last line.
TEST(MarkdownMathSyntax, StandsApart)
{
    const struct {
        QString text;
        bool apart;
    } cases[] = {
        {u"$$x$$"_qs, true},
        {u"  $$x$$ \t\nnext"_qs, true},
        {u"para\n$$\nx\n$$\nmore"_qs, true},
        {u"> - $$x$$"_qs, true},
        {u"12. $$x$$\r\n"_qs, true},
        {u"A $$x$$ inside."_qs, false},
        {u"$$x$$ after"_qs, false},
        {u"-$$x$$"_qs, false},
        {u"1.$$x$$"_qs, false},
        {u"1234567890. $$x$$"_qs, false},
    };
    for (const auto &c : cases) {
        const QList<MarkdownMathSyntax::Span> spans = MarkdownMathSyntax::spans(c.text);
        ASSERT_EQ(spans.size(), 1) << c.text.toStdString();
        EXPECT_EQ(MarkdownMathSyntax::standsApart(spans.first().range, c.text), c.apart) << c.text.toStdString();
    }
}

TEST(MarkdownMathSyntax, LatexSignalIsWholeCharacters)
{
    EXPECT_TRUE(MarkdownMathSyntax::hasLatexSignal(u"a+b"));
    EXPECT_TRUE(MarkdownMathSyntax::hasLatexSignal(u"\\alpha"));
    EXPECT_FALSE(MarkdownMathSyntax::hasLatexSignal(u"abc"));
    EXPECT_FALSE(MarkdownMathSyntax::hasLatexSignal(u"=\u0338")); // "=" with a combining mark
}

// The delimiter finder answers what the regular expressions "open(.+?)close" answer, in time
// that does not grow with the square of the text (a 10 MB document with unclosed "\[" took minutes).
TEST(MarkdownMathSyntax, DelimitedMatchesEqualTheRegularExpressions)
{
    struct Form {
        const char16_t *open;
        const char16_t *close;
        const char16_t *pattern;
        bool acrossLines;
    };
    const Form forms[] = {
        {u"$$", u"$$", uR"re(\$\$(.+?)\$\$)re", true},
        {u"\\[", u"\\]", uR"re(\\\[(.+?)\\\])re", true},
        {u"\\(", u"\\)", uR"re(\\\((.+?)\\\))re", false},
    };
    const QString alphabet = QStringLiteral("$$\\\\[]()x \n\r") + QChar(0x2028);
    quint32 seed = 7;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const Form &form : forms) {
        const Regex regex = *Regex::compile(QStringView(form.pattern),
                                            form.acrossLines ? Regex::Options(Regex::DotMatchesLineSeparators)
                                                             : Regex::Options());
        for (int round = 0; round < 3000; ++round) {
            QString text;
            const int length = int(next() % 24);
            for (int i = 0; i < length; ++i)
                text += alphabet[int(next() % alphabet.size())];
            QList<MarkdownMathSyntax::DelimitedMatch> expected;
            for (const Regex::Match &match : regex.matches(text))
                expected.append(MarkdownMathSyntax::DelimitedMatch{match.range, match.group(1)});
            ASSERT_EQ(MarkdownMathSyntax::delimitedMatches(text, QStringView(form.open), QStringView(form.close),
                                                           form.acrossLines),
                      expected)
                << QString::fromUtf16(form.pattern).toStdString() << " in \"" << text.toStdString() << "\"";
        }
    }
}
