/*
 * Checks the finder of wiki links, highlights and tags against a regular expression that gives the
 * same answer, on random lines and from random starting points. The later tests parse very long
 * lines of marks that are opened and not closed, and check that no text is lost and no false node
 * appears. Nothing measures time, so a scan that starts over at each mark would show only as a
 * slow run.
 */
#include "MarkdownNodeTestHelpers.h"

#include "VarneCore/Markdown/VarneMarkdown.h"
#include "VarneCore/Markdown/VarneMarkdownInlinePass.h"

#include "Platform/Regex.h"

#include <gtest/gtest.h>

#include <random>

using namespace Qt::StringLiterals;
using Type = MarkdownNode::Type;
using PassMark = VarneMarkdown::InlinePass::InlineMark;
using MarkdownNodeTestHelpers::nodesOfType;

namespace {

// The pattern the finder replaces; group 1 wiki link, 2 highlight, 3 tag.
const Regex &pattern()
{
    // A highlight may not begin or end with white space, nor begin with "{.", so "== a==" is none.
    // A tag needs a line start or white space before it, so "a#b" is none. The option lets ^ match
    // after line breaks inside the text too.
    static const Regex regex = Regex::shared(
        uR"((!?\[\[[^\]\n]+\]\])|(==(?!\{\.)(?=\S)[^=\n]+(?<=\S)==)|((?<=^|\s)#[\p{L}0-9_][\p{L}0-9_/-]*))",
        Regex::AnchorsMatchLines);
    return regex;
}

PassMark fromPattern(const Regex::Match &match)
{
    // A group that took no part in the match is not found. Each match comes from exactly one of
    // the three groups, so what is neither of the first two is a tag.
    const PassMark::Kind kind = !match.group(1).isNotFound() ? PassMark::Kind::wikilink
        : !match.group(2).isNotFound()                         ? PassMark::Kind::highlight
                                                               : PassMark::Kind::tag;
    return {kind, match.range};
}

QString randomLine(std::mt19937 &random)
{
    // The finder must agree with the pattern on what is a letter, white space or a line end, hence
    // the many separators. U+1D400 is a letter made of two units, U+1F600 is no letter, and the
    // lone surrogates are not characters at all.
    static const QStringList fragments = {
        u"["_s,  u"[["_s,  u"]"_s,   u"]]"_s,      u"!"_s,      u"="_s,      u"=="_s,      u"#"_s,
        u"a"_s,  u"b c"_s, u"_"_s,   u"/"_s,       u"-"_s,      u"9"_s,      u"{."_s,      u"{"_s,
        u"|"_s,  u" "_s,   u"\t"_s,  u"\n"_s,      u"\r"_s,     u"\v"_s,     u"\f"_s,      u"\u0085"_s,
        u"\u00A0"_s, u"\u2028"_s, u"\u3000"_s, u"\u200B"_s, u"\u001F"_s, u"é"_s, u"日"_s, u"\u0301"_s,
        u"\U0001D400"_s, u"\U0001F600"_s, QString(QChar(0xD800)), QString(QChar(0xDC00)), u"."_s, u"\\"_s,
    };
    std::uniform_int_distribution<int> length(1, 14);
    // Both bounds are inclusive, hence the minus one.
    std::uniform_int_distribution<int> pick(0, int(fragments.size()) - 1);
    QString line;
    for (int i = length(random); i > 0; --i)
        line += fragments[pick(random)];
    return line;
}

QString plainTextOf(const MarkdownNode &root)
{
    // Joins only text nodes, so equality with the source means that each unit ended up as plain
    // text, in order.
    QString all;
    root.forEachNode([&](const MarkdownNode &node) {
        if (node.is(Type::text))
            all += node.literal;
    });
    return all;
}

} // namespace

TEST(InlineMarkFinder, AgreesWithThePatternOnRandomLines)
{
    std::mt19937 random(2026);
    int found[3] = {};
    for (int round = 0; round < 60000; ++round) {
        const QString line = randomLine(random);
        QList<PassMark> expected;
        for (const Regex::Match &match : pattern().matches(line))
            expected.append(fromPattern(match));
        const QList<PassMark> actual = VarneMarkdown::InlinePass::inlineMarks(line);
        ASSERT_EQ(actual, expected) << line.toStdString();
        for (const PassMark &mark : actual)
            ++found[int(mark.kind)];

        // From any start, seeing the text before it (as a region with transparent bounds).
        std::uniform_int_distribution<qsizetype> start(0, line.size());
        const qsizetype from = start(random);
        // In "a#b" from offset 1 the "#" comes first, but the "a" before it still counts, so
        // neither side may report a tag.
        const auto first = pattern().firstMatch(line, TextRange{from, line.size() - from});
        VarneMarkdown::InlinePass::InlineMarkFinder finder(line);
        const auto next = finder.next(from);
        ASSERT_EQ(next.has_value(), first.has_value()) << line.toStdString() << " from " << from;
        if (first) {
            ASSERT_EQ(*next, fromPattern(*first)) << line.toStdString() << " from " << from;
        }
    }
    // Each kind must turn up more than 300 times, otherwise the agreement would say little about
    // it.
    for (int count : found)
        EXPECT_GT(count, 300);
}

TEST(InlineMarkFinder, HostileLinesParseToTheirText)
{
    // Each "[[" without its closing mark used to be scanned to the line's end.
    for (const QString &text : {u"[[a"_s.repeated(20000), u"["_s.repeated(20000) + u"a"_s, u"![[a"_s.repeated(15000)}) {
        const MarkdownNode root = VarneMarkdown::parse(text);
        EXPECT_TRUE(nodesOfType(root, Type::wikilink).isEmpty()) << text.first(8).toStdString();
        // Prints the first eight units on failure, not the tens of thousands of the whole line.
        EXPECT_TRUE(plainTextOf(root) == text) << text.first(8).toStdString();
    }
    // One embed whose target is everything after the first "![[".
    const QString embed = u"![[a"_s.repeated(15000) + u"]]"_s;
    const QList<MarkdownNode> links = nodesOfType(VarneMarkdown::parse(embed), Type::wikilink);
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.first().range, (TextRange{0, embed.size()}));
    // Drops the three units of "![[" and the two of "]]". Further "[" are allowed in a target;
    // only "]" and a line feed are not.
    EXPECT_EQ(links.first().kind.target(), embed.sliced(3, embed.size() - 5));
}

TEST(InlineMarkFinder, ManyOpeningHighlightMarksAcrossSiblings)
{
    // Every " ==a" opens a highlight across the emphasis after it; each used to search all the
    // siblings after it for a closing mark.
    const QString opening = u" ==a*b*"_s.repeated(6000);
    const MarkdownNode unclosed = VarneMarkdown::parse(opening);
    // Each later "==" has a space before it, so it cannot close a highlight, and all 6000 emphasis
    // nodes must remain.
    EXPECT_TRUE(nodesOfType(unclosed, Type::highlight).isEmpty());
    EXPECT_EQ(nodesOfType(unclosed, Type::emphasis).size(), 6000);

    // A closing mark at the end joins from the first opening mark.
    const QString closed = opening + u" c== d"_s;
    const QList<MarkdownNode> highlights = nodesOfType(VarneMarkdown::parse(closed), Type::highlight);
    ASSERT_EQ(highlights.size(), 1);
    // Leaves out the space at the front and " d" at the end, three units together.
    EXPECT_EQ(highlights.first().range, (TextRange{1, closed.size() - 3}));
}
