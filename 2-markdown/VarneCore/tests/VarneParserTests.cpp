/*
 * Checks how the parser reads wiki links, tags, link destinations, front matter, headings and
 * image references, mostly by comparing its results with literal values. The first test is
 * different: it compares the matcher for each link shape with a regular expression on generated
 * text, then tries one very long input. The remaining tests pin single rules, often one per line.
 * Ranges are offsets and lengths in UTF-16 units, so expected values are either counted by hand or
 * taken from the text with a small helper.
 */
#include "VarneCore/Markdown/VarneParser.h"

#include "Platform/Regex.h"
#include "QStringPrinting.h"

#include <gtest/gtest.h>

#include <random>

using namespace Qt::StringLiterals;
using LinkNode = VarneParser::LinkNode;

namespace {

QList<LinkNode> links(const QString &text) { return VarneParser::findLinks(text); }

// Takes the first occurrence at or after `from`, so a part that appears twice needs a later
// `from`. A part that is absent gives a start of -1, and the comparison then fails.
TextRange rangeOf(const QString &text, const QString &part, qsizetype from = 0)
{
    return {text.indexOf(part, from), part.size()};
}

} // namespace

TEST(VarneParser, WikiLinkShapesAgreeWithTheirPatterns)
{
    using VarneParser::WikiLinkShape;
    // The target group refuses "]", "|" and "#", which keeps the four shapes apart. The lookbehind
    // for "!" stops the last three from matching inside an embed. The position in this array also
    // indexes `patterns` and `found`.
    const std::pair<WikiLinkShape, const char16_t *> shapes[] = {
        {WikiLinkShape::embed, uR"(!\[\[([^\]|#]+)\]\])"},
        {WikiLinkShape::anchored, uR"((?<!!)\[\[([^\]|#]+)#([^\]|]+)\]\])"},
        {WikiLinkShape::aliased, uR"((?<!!)\[\[([^\]|#]+)\|([^\]]+)\]\])"},
        {WikiLinkShape::plain, uR"((?<!!)\[\[([^\]|#]+)\]\])"},
    };
    // Whole pieces such as "[[a" and "b]]" make complete links common enough in random text. The
    // single marks build the broken and nested ones, and the emoji takes two units, so offsets
    // counted in characters would show up as wrong.
    const QStringList fragments = {u"["_s, u"[["_s, u"]"_s, u"]]"_s, u"!"_s, u"|"_s, u"#"_s, u"a"_s,
                                   u" "_s, u"\n"_s, u"é"_s, u"😀"_s, u"\\"_s, u"[[a"_s, u"b]]"_s, u"![["_s,
                                   u"#c"_s, u"|d"_s};
    QList<Regex> patterns;
    for (const auto &shape : shapes)
        patterns.append(Regex::shared(shape.second));
    // The constant seed makes repeated runs with the same standard library produce the same texts,
    // so a failure can be reproduced.
    std::mt19937 random(16);
    std::uniform_int_distribution<int> length(1, 16);
    std::uniform_int_distribution<int> pick(0, int(fragments.size()) - 1);
    int found[4] = {};
    for (int round = 0; round < 20000; ++round) {
        QString text;
        for (int i = length(random); i > 0; --i)
            text += fragments[pick(random)];
        for (int s = 0; s < 4; ++s) {
            QList<VarneParser::WikiLinkMatch> expected;
            // The embed and plain patterns have no second group, and for them the matcher is
            // expected to report a default range instead of a not-found one.
            for (const Regex::Match &m : patterns[s].matches(text))
                expected.append({m.range, m.group(1), m.group(2).isNotFound() ? TextRange{} : m.group(2)});
            // Stops at the first disagreement and prints the shape's index with the text that
            // caused it.
            ASSERT_EQ(VarneParser::wikiLinkMatches(text, shapes[s].first), expected) << s << " " << text.toStdString();
            found[s] += int(expected.size());
        }
    }
    // Two empty lists also compare equal, so the rounds prove little unless each shape really
    // occurred. This demands more than 300 matches of each.
    for (int count : found)
        EXPECT_GT(count, 300);

    // An opening without a close used to be read to the end of the text from each "[[".
    const QString open = u"[[a"_s.repeated(30000);
    EXPECT_TRUE(VarneParser::findLinks(open).isEmpty());
    // "[" is allowed in a target, so the closer completes the very first opening. The link covers
    // all 90,002 units, and its name is everything after the first two brackets, later "[["
    // included.
    EXPECT_EQ(VarneParser::findLinks(open + u"]]"_s), QList<LinkNode>{LinkNode::wikilink(open.sliced(2), {0, open.size() + 2})});
}

TEST(VarneParser, FindLinks)
{
    const QString text = u"[[Note]] ![[pic.png]] [[Note|the note]] [[Note#Part]]"_s;
    // The four shapes come back in one list, in the order they stand in the text.
    EXPECT_EQ(links(text), (QList<LinkNode>{
                               LinkNode::wikilink(u"Note"_s, rangeOf(text, u"[[Note]]"_s)),
                               LinkNode::embed(u"pic.png"_s, rangeOf(text, u"![[pic.png]]"_s)),
                               LinkNode::aliasedLink(u"Note"_s, u"the note"_s, rangeOf(text, u"[[Note|the note]]"_s)),
                               LinkNode::anchoredLink(u"Note"_s, u"Part"_s, rangeOf(text, u"[[Note#Part]]"_s)),
                           }));

    // Spaces around the name are trimmed, but the range still covers all 10 units between and
    // including the brackets.
    EXPECT_EQ(links(u"[[ Note ]]"_s), QList<LinkNode>{LinkNode::wikilink(u"Note"_s, {0, 10})});
    // A name of blanks is still a link, with an empty target. With nothing at all between the
    // brackets there is no link, as the next line shows.
    EXPECT_EQ(links(u"[[ ]]"_s), QList<LinkNode>{LinkNode::wikilink(u""_s, {0, 5})});
    EXPECT_TRUE(links(u"[[]]"_s).isEmpty());
    // An anchor and an alias together fit no shape: the aliased target may not hold "#", and the
    // anchor may not hold "|".
    EXPECT_TRUE(links(u"[[Note#Part|shown]]"_s).isEmpty());
    // Only the target refuses "#". After the "|" it is ordinary alias text, so this link is whole:
    // 2 + 4 + 1 + 7 + 2 = 16 units.
    EXPECT_EQ(links(u"[[Note|shown#x]]"_s), QList<LinkNode>{LinkNode::aliasedLink(u"Note"_s, u"shown#x"_s, {0, 16})});
    // An embed takes neither anchor nor size, and the "!" in front keeps the other shapes from
    // claiming the same brackets.
    EXPECT_TRUE(links(u"![[Note#Part]] ![[pic.png|200]]"_s).isEmpty());

    const QString nested = u"[[a|[[b]]]]"_s;
    // The alias runs to the first "]]", which gives 9 units and leaves the last two brackets as
    // text. The plain pattern alone would also match "[[b]]" at offset 4, but a link inside one
    // already found is not reported.
    EXPECT_EQ(links(nested), QList<LinkNode>{LinkNode::aliasedLink(u"a"_s, u"[[b"_s, {0, 9})});

    const QString code = u"```\n[[In Code]]\n```\n`[[span]]` 😀[[after]]"_s;
    // Code fences and code spans do not hide links, unlike tags.
    EXPECT_EQ(links(code), (QList<LinkNode>{LinkNode::wikilink(u"In Code"_s, rangeOf(code, u"[[In Code]]"_s)),
                                            LinkNode::wikilink(u"span"_s, rangeOf(code, u"[[span]]"_s)),
                                            LinkNode::wikilink(u"after"_s, rangeOf(code, u"[[after]]"_s))}));
    EXPECT_EQ(links(u"[[multi\nline]]"_s), QList<LinkNode>{LinkNode::wikilink(u"multi\nline"_s, {0, 14})});

    const LinkNode a = LinkNode::wikilink(u"a"_s, {0, 4});
    // Ranges are half-open. The link covers units 0 to 3, so a range starting at 3 overlaps, one
    // starting at 4 only touches, and an empty range overlaps nothing even from inside.
    EXPECT_TRUE(a.overlaps({3, 2}));
    EXPECT_FALSE(a.overlaps({4, 2}));
    EXPECT_FALSE(a.overlaps({2, 0}));
    EXPECT_EQ(a.rangeLowerBound(u"ignored"), 0);
}

TEST(VarneParser, FindTags)
{
    // "a#three" and "(#four)" fail because of the character before the "#", and "#5" because it is
    // digits alone. Case is kept as typed.
    EXPECT_EQ(VarneParser::findTags(u"#one two #Two a#three (#four) #5 #2024/plan"_s),
              (QStringList{u"one"_s, u"Two"_s, u"2024/plan"_s}));
    EXPECT_TRUE(VarneParser::findTags(u"# Heading\n##tag"_s).isEmpty());
    EXPECT_EQ(VarneParser::findTags(u"#tag."_s), QStringList{u"tag"_s});
    EXPECT_EQ(VarneParser::findTags(u"#a/b-c_d"_s), QStringList{u"a/b-c_d"_s});
    // Repeats stay in the list here; removing them is left to noteTags.
    EXPECT_EQ(VarneParser::findTags(u"x\n#line #é #x #x"_s), (QStringList{u"line"_s, u"é"_s, u"x"_s, u"x"_s}));
    // Tags in code spans and fenced blocks are skipped. The "~~~" fence has no closer, so it hides
    // everything to the end of the text.
    EXPECT_EQ(VarneParser::findTags(u"`#code` #real\n```\n#fenced\n```\n#after\n~~~\n#open"_s),
              (QStringList{u"real"_s, u"after"_s}));

    // Digits, hyphens and slashes alone do not make a tag, which keeps numbers, dates and
    // fractions out. One letter or underscore is enough.
    EXPECT_FALSE(VarneParser::isTagName(u"2024"));
    EXPECT_FALSE(VarneParser::isTagName(u"12-05"));
    EXPECT_FALSE(VarneParser::isTagName(u"1/2"));
    EXPECT_TRUE(VarneParser::isTagName(u"2024/plan"));
    EXPECT_TRUE(VarneParser::isTagName(u"_"));
    EXPECT_TRUE(VarneParser::isTagName(u"a1"));
    EXPECT_TRUE(VarneParser::isTagName(u"日本"));
}

TEST(VarneParser, LinkDestinationsHoldNoTags)
{
    // A destination names a place; the link's text and the prose around it are still read.
    const std::pair<const char16_t *, QStringList> cases[] = {
        {u"[x]: #anchor", {}},
        {u"   [Event: close]: #event-close \"Title #t\"\n#real", {u"real"_s}},
        {u"[x]: <#angled>", {}},
        {u"see [a #linked text]( #inline) and #after", {u"linked"_s, u"after"_s}},
        {u"[x](other.md#part) #kept", {u"kept"_s}},
    };
    // In the second case the definition's quoted title is skipped along with its destination, so
    // "#t" is not a tag, while "#real" on the next line is.
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(VarneParser::findTags(text), expected) << QString::fromUtf16(text).toStdString();
}

TEST(VarneParser, NoteTags)
{
    // Front matter tags come first, without quotes or a leading "#". Repeats are dropped ignoring
    // case and the first spelling wins, so "Alpha" hides "#alpha" and "Delta" hides "#delta".
    EXPECT_EQ(VarneParser::noteTags(u"[Alpha, 'beta', \"#gamma\"]"_s, u"#alpha #Delta #delta"),
              (QStringList{u"Alpha"_s, u"beta"_s, u"gamma"_s, u"Delta"_s}));
    // A bare number is accepted from front matter, although "#2024" in the body would not be a
    // tag.
    EXPECT_EQ(VarneParser::noteTags(u"2024"_s, u""), QStringList{u"2024"_s});
    EXPECT_EQ(VarneParser::noteTags(std::nullopt, u"#b #a"), (QStringList{u"b"_s, u"a"_s}));
    EXPECT_EQ(VarneParser::noteTags(u" [ , a ,, ] "_s, u""), QStringList{u"a"_s});
}

TEST(VarneParser, RenameTag)
{
    // The match ignores case and takes whole names. A nested tag follows its parent, so "#old/sub"
    // becomes "#new/sub", while "#older", "x#old" and "#old-x" are left alone.
    EXPECT_EQ(VarneParser::renameTag(u"old", u"new", u"#old #Old #older #old/sub x#old #old-x"),
              u"#new #new #older #new/sub x#old #old-x"_s);
    EXPECT_EQ(VarneParser::renameTag(u"old", u"new", u"a\n#old"), u"a\n#new"_s);

    const QString note = u"---\ntags: [old, other]\ntitle: old\nTags: old\n---\n#old"_s;
    // Within front matter only the values under the lower-case "tags" key change. "Tags" is a
    // different key, although tag names themselves match in any case.
    EXPECT_EQ(VarneParser::renameTag(u"old", u"new", note),
              u"---\ntags: [new, other]\ntitle: old\nTags: old\n---\n#new"_s);
    // In block lists each item is compared whole and keeps its own "#". The next key, "x", ends
    // the list.
    EXPECT_EQ(VarneParser::renameTag(u"OLD", u"new", u"---\ntags:\n  - old\n  - Old\n  - #old\n  - older\nx: old\n---\n"),
              u"---\ntags:\n  - new\n  - new\n  - #new\n  - older\nx: old\n---\n"_s);
    // No block (closer on the second line, or none).
    EXPECT_EQ(VarneParser::renameTag(u"old", u"new", u"---\n---\ntags: old"), u"---\n---\ntags: old"_s);

    // The new name is written as given: no group references, no escapes.
    EXPECT_EQ(VarneParser::renameTag(u"old", u"$1x\\y$0", u"a #old\n---"), u"a #$1x\\y$0\n---"_s);
    // Front matter and body are both covered here, since a "$1" could be misread in either place.
    EXPECT_EQ(VarneParser::renameTag(u"old", u"$1", u"---\ntags: old\n---\n #old"), u"---\ntags: $1\n---\n #$1"_s);
    // An old name with pattern characters is taken literally.
    EXPECT_EQ(VarneParser::renameTag(u"c++", u"cpp", u"#c++ #cxx"), u"#cpp #cxx"_s);
}

TEST(VarneParser, FrontmatterPassThroughs)
{
    const QString text = u"---\nb: 2\n---\nBody"_s;
    EXPECT_EQ(VarneParser::parseFrontmatter(text), FrontmatterCodec::split(text));
    const auto [values, body] = VarneParser::splitFrontmatter(text);
    EXPECT_EQ(values, (QMap<QString, QString>{{u"b"_s, u"2"_s}}));
    EXPECT_EQ(body, u"Body"_s);
    // Given the old block and unchanged values, combining restores the original text exactly.
    EXPECT_EQ(VarneParser::combineFrontmatter(values, u"---\nb: 2\n---"_s, body), text);

    // Without an old block the keys are written in the map's sorted order, so "a" precedes "b"
    // whatever order they were inserted in.
    EXPECT_EQ(VarneParser::combineFrontmatter({{u"b"_s, u"2"_s}, {u"a"_s, u"1"_s}}, u"Text"),
              u"---\na: 1\nb: 2\n---\nText"_s);
    EXPECT_EQ(VarneParser::combineFrontmatter({}, u"Text"), u"Text"_s);
}

TEST(VarneParser, Headings)
{
    // Heading text loses its inline marks, so "Two *x*" becomes "Two x".
    EXPECT_EQ(VarneParser::findHeadings(u"# One\n\ntext\n\n## Two *x*\n"_s),
              (QList<VarneParser::Heading>{{1, u"One"_s}, {2, u"Two x"_s}}));
}

TEST(VarneParser, ImagePattern)
{
    const auto regex = Regex::compile(VarneParser::imagePatternSource);
    // Has to stop the test on failure, because the result is dereferenced below. The size check
    // further down protects the indexing in the same way.
    ASSERT_TRUE(regex);
    const QString text = u"![alt](a.png) ![[b.jpg]]"_s;
    const QList<Regex::Match> matches = regex->matches(text);
    ASSERT_EQ(matches.size(), 2);
    // Group 2 holds the path of a Markdown image and group 3 the name in an embed, so a caller has
    // to look at both.
    EXPECT_EQ(matches[0].captured(text, 2), u"a.png"_s);
    EXPECT_EQ(matches[1].captured(text, 3), u"b.jpg"_s);
    EXPECT_TRUE(Regex::compile(VarneParser::tagPatternBody).has_value());
}
