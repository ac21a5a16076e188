/*
 * Pins how Markdown text becomes a tree of MarkdownNode values with wiki links, tags, highlights,
 * query fences, callouts and definition lists, and how finished trees are cached. Most tests parse
 * a short text and compare kinds, children and ranges, where a range is a start and a length in
 * UTF-16 units of the source. The cache is shared state, so the fixture empties it before each
 * test. The cache tests tell a hit from a miss by whether two trees share storage, and the last
 * test compares parses from eight threads with trees built on one.
 */
#include "MarkdownNodeTestHelpers.h"

#include "VarneCore/Markdown/MarkdownParser.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include <QList>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using Type = MarkdownNode::Type;
using Kind = MarkdownNode::Kind;
using MarkdownNodeTestHelpers::firstOfType;
using MarkdownNodeTestHelpers::nodesOfType;
using MarkdownNodeTestHelpers::text;

namespace {

// This goes through the cache, so a second call with the same text in one test may hand back the
// stored tree.
MarkdownNode parsed(const QString &markdown)
{
    return VarneMarkdown::parse(markdown);
}

// The inlines of the first paragraph.
MarkdownNode::Children inlinesOf(const QString &markdown)
{
    return firstOfType(parsed(markdown), Type::paragraph).children;
}

QStringList tagNames(const MarkdownNode &root)
{
    QStringList names;
    for (const MarkdownNode &tag : nodesOfType(root, Type::tag))
        names << tag.kind.name();
    return names;
}

// Builds an expected node. Everything about the link sits in the kind, and the literal stays
// empty.
MarkdownNode wikilink(const char16_t *target, const char16_t *display, const char16_t *heading,
                      bool embed, TextRange range)
{
    return MarkdownNode(Kind::makeWikilink(QString::fromUtf16(target), QString::fromUtf16(display),
                                           QString::fromUtf16(heading), embed),
                        QString(), range);
}

} // namespace

class VarneMarkdownTest : public ::testing::Test
{
protected:
    // Without this, a tree stored by an earlier test could turn an expected miss into a hit.
    void SetUp() override { VarneMarkdown::clearCacheForTesting(); }
};

// MARK: inline pass

TEST_F(VarneMarkdownTest, WikiLinksAndEmbeds)
{
    // The range covers the brackets as well: "see " is 4 units and the link 19, so the text after
    // it starts at 23.
    EXPECT_EQ(inlinesOf(QStringLiteral("see [[Page#Part|shown]] now")),
              (MarkdownNode::Children{text(QStringLiteral("see "), 0),
                                      wikilink(u"Page", u"shown", u"Part", false, {4, 19}),
                                      text(QStringLiteral(" now"), 23)}));
    // The exclamation mark belongs to the embed's range. With no display part given, the target is
    // shown.
    EXPECT_EQ(inlinesOf(QStringLiteral("![[pic.png]]")),
              (MarkdownNode::Children{wikilink(u"pic.png", u"pic.png", u"", true, {0, 12})}));
    EXPECT_EQ(inlinesOf(QStringLiteral("[[Page#Part]]")),
              (MarkdownNode::Children{wikilink(u"Page", u"Page", u"Part", false, {0, 13})}));
    // Spaces around each part are trimmed from the values, but the range still spans all 25 units
    // of the source.
    EXPECT_EQ(inlinesOf(QStringLiteral("[[ Page # Part | shown ]]")),
              (MarkdownNode::Children{wikilink(u"Page", u"shown", u"Part", false, {0, 25})}));
    // A wiki link inside a link's text becomes a node inside the link.
    const MarkdownNode link = firstOfType(parsed(QStringLiteral("[go [[P]]](u)")), Type::link);
    EXPECT_EQ(nodesOfType(link, Type::wikilink).size(), 1);
    // Code is never searched.
    EXPECT_TRUE(nodesOfType(parsed(QStringLiteral("`[[P]] #t`")), Type::wikilink).isEmpty());
}

TEST_F(VarneMarkdownTest, Tags)
{
    // In "b#no" the hash follows a letter, so it starts no tag. A name may begin with a digit or
    // an underscore, and the comma ends it.
    const MarkdownNode root = parsed(QStringLiteral("a #tag, b#no #1x #_y"));
    EXPECT_EQ(tagNames(root), (QStringList{QStringLiteral("tag"), QStringLiteral("1x"), QStringLiteral("_y")}));
    // The range counts the hash, which the name leaves out.
    EXPECT_EQ(firstOfType(root, Type::tag).range, (TextRange{2, 4}));

    EXPECT_TRUE(tagNames(parsed(QStringLiteral("a # b"))).isEmpty());
    // A slash or hyphen continues the name, and without a space after the hash the line is no
    // heading.
    EXPECT_EQ(tagNames(parsed(QStringLiteral("#tag/sub-part"))), QStringList{QStringLiteral("tag/sub-part")});
    EXPECT_EQ(tagNames(parsed(QStringLiteral("x #日本 y"))), QStringList{QStringLiteral("日本")});
    EXPECT_EQ(firstOfType(parsed(QStringLiteral("#t")), Type::tag).plainText(), QStringLiteral("#t"));
}

TEST_F(VarneMarkdownTest, PatternHighlights)
{
    const MarkdownNode::Children one = inlinesOf(QStringLiteral("a ==x== b"));
    ASSERT_EQ(one.size(), 3);
    EXPECT_EQ(one[1], MarkdownNode(Type::highlight, QString(), TextRange{2, 5}, {text(QStringLiteral("x"), 4)}));

    // A space just inside either mark, or {.cls} as the sole content, prevents the highlight.
    for (const QString &none : {QStringLiteral("== x=="), QStringLiteral("==x =="), QStringLiteral("=={.cls}==")})
        EXPECT_TRUE(nodesOfType(parsed(none), Type::highlight).isEmpty()) << none.toStdString();
}

TEST_F(VarneMarkdownTest, HighlightsAcrossInlineNodes)
{
    // The emphasis splits the paragraph, so the two marks lie in different text nodes and have to
    // be joined across them. The marks are cut from the outer texts: "a " starts at 2, after the
    // opening pair, and " c" at 7, after the emphasis.
    const MarkdownNode::Children across = inlinesOf(QStringLiteral("==a *b* c=="));
    ASSERT_EQ(across.size(), 1);
    const MarkdownNode highlight = across.first();
    EXPECT_EQ(highlight.type(), Type::highlight);
    EXPECT_EQ(highlight.range, (TextRange{0, 11}));
    ASSERT_EQ(highlight.children.size(), 3);
    EXPECT_EQ(highlight.children[0], text(QStringLiteral("a "), 2));
    EXPECT_EQ(highlight.children[1].type(), Type::emphasis);
    EXPECT_EQ(highlight.children[2], text(QStringLiteral(" c"), 7));

    // Text outside the marks is split off into nodes of its own. The highlight starts at 2 and is
    // 9 long, so the tail starts at 11.
    const MarkdownNode::Children withHeadAndTail = inlinesOf(QStringLiteral("x ==a *b*== y"));
    ASSERT_EQ(withHeadAndTail.size(), 3);
    EXPECT_EQ(withHeadAndTail[0], text(QStringLiteral("x "), 0));
    EXPECT_EQ(withHeadAndTail[1].range, (TextRange{2, 9}));
    EXPECT_EQ(withHeadAndTail[2], text(QStringLiteral(" y"), 11));

    // A soft break between the marks prevents the join.
    EXPECT_TRUE(nodesOfType(parsed(QStringLiteral("==a *b*\nc==")), Type::highlight).isEmpty());
    const MarkdownNode::Children aroundHtml = inlinesOf(QStringLiteral("==a<br>b=="));
    ASSERT_EQ(aroundHtml.size(), 1);
    EXPECT_EQ(aroundHtml.first().children,
              (MarkdownNode::Children{text(QStringLiteral("a"), 2),
                                      MarkdownNode(Type::htmlInline, QStringLiteral("<br>"), {3, 4}),
                                      text(QStringLiteral("b"), 7)}));

    // A pair that closes within one text node is complete in itself, so the emphasis after it
    // stays outside the highlight.
    const MarkdownNode::Children patternFirst = inlinesOf(QStringLiteral("==a== *b*"));
    ASSERT_EQ(patternFirst.size(), 3);
    EXPECT_EQ(patternFirst[0].type(), Type::highlight);
    EXPECT_EQ(patternFirst[0].range, (TextRange{0, 5}));
    EXPECT_EQ(patternFirst[2].type(), Type::emphasis);
}

TEST_F(VarneMarkdownTest, BackslashEscapesKeepExactRanges)
{
    // The second number is the length in the source: the backslash and the hash take 2 units
    // although the literal is one character. The next text therefore starts at 2.
    const MarkdownNode::Children escaped = inlinesOf(QStringLiteral("\\#not a tag"));
    EXPECT_EQ(escaped, (MarkdownNode::Children{text(QStringLiteral("#"), 0, 2),
                                               text(QStringLiteral("not a tag"), 2)}));

    // The literal "a*b" has 3 characters but covers 4 units of source. With two marks of 2 units
    // each, the highlight is 8 long.
    const MarkdownNode::Children star = inlinesOf(QStringLiteral("==a\\*b=="));
    ASSERT_EQ(star.size(), 1);
    EXPECT_EQ(star.first(), MarkdownNode(Type::highlight, QString(), TextRange{0, 8},
                                         {text(QStringLiteral("a*b"), 2, 4)}));

    // The first equals sign is escaped, so just one is left in front of the letter and no mark
    // opens.
    EXPECT_TRUE(nodesOfType(parsed(QStringLiteral("\\==a==")), Type::highlight).isEmpty());

    // Escape before a tag: the tag still has its exact place.
    const MarkdownNode::Children both = inlinesOf(QStringLiteral("\\* #t x"));
    EXPECT_EQ(both, (MarkdownNode::Children{text(QStringLiteral("*"), 0, 2), text(QStringLiteral(" "), 2),
                                            MarkdownNode(Kind::makeTag(QStringLiteral("t")), QString(), {3, 2}),
                                            text(QStringLiteral(" x"), 5)}));

    // An entity gives no escape table: the text stays one node.
    const MarkdownNode::Children entity = inlinesOf(QStringLiteral("&amp; #tag ==x=="));
    // Neither the tag nor the highlight after the entity is recognised, because places in the text
    // cannot be mapped back to the source.
    ASSERT_EQ(entity.size(), 1);
    EXPECT_EQ(entity.first().type(), Type::text);
}

// MARK: dialect pass

TEST_F(VarneMarkdownTest, QueryFences)
{
    // The first word after the fence decides, whatever its case, and the words after it are
    // ignored.
    const MarkdownNode query = parsed(QStringLiteral("```Varne extra words\nlist from #x\n```\n")).children.first();
    EXPECT_EQ(query.kind, Kind::makeQuery(QStringLiteral("list from #x\n")));
    EXPECT_EQ(query.literal, QStringLiteral("list from #x\n"));
    // The range ends with the closing fence and leaves out the final newline: 21 units for the
    // first line, 13 for the second and 3 for the fence.
    EXPECT_EQ(query.range, (TextRange{0, 37}));
    EXPECT_TRUE(query.plainText().isEmpty());

    EXPECT_EQ(parsed(QStringLiteral("```varne-query\nx\n```")).children.first().type(), Type::query);
    // The word has to match as a whole; a longer word that merely starts the same stays a code
    // block.
    EXPECT_EQ(parsed(QStringLiteral("```varnes\nx\n```")).children.first().type(), Type::codeBlock);
    EXPECT_EQ(parsed(QStringLiteral("```\nx\n```")).children.first().type(), Type::codeBlock);
}

TEST_F(VarneMarkdownTest, CalloutHeaders)
{
    // A row without a kind expects the text to stay an ordinary block quote.
    struct Case {
        QString text;
        std::optional<Kind> kind;
    };
    // The type is lowercased, and a missing title is replaced by the type with a capital first
    // letter. A minus gives false, a plus true, and neither gives no value. Types are made of
    // letters, including ones like Ä, so a hyphen or a digit disqualifies the header. The header
    // must also be plain text in a paragraph, not inside emphasis or a heading.
    const QList<Case> cases = {
        {QStringLiteral("> [!warning]- Careful\n> body"),
         Kind::makeCallout(QStringLiteral("warning"), QStringLiteral("Careful"), false)},
        {QStringLiteral("> [!tip]+\n> body"), Kind::makeCallout(QStringLiteral("tip"), QStringLiteral("Tip"), true)},
        {QStringLiteral("> [!NOTE]"), Kind::makeCallout(QStringLiteral("note"), QStringLiteral("Note"), std::nullopt)},
        {QStringLiteral("> [!Info]  \t Spaced title \t"),
         Kind::makeCallout(QStringLiteral("info"), QStringLiteral("Spaced title"), std::nullopt)},
        {QStringLiteral("> [!Ärger] x"), Kind::makeCallout(QStringLiteral("ärger"), QStringLiteral("x"), std::nullopt)},
        {QStringLiteral("> [!my-note] x"), std::nullopt},
        {QStringLiteral("> [!] x"), std::nullopt},
        {QStringLiteral("> [!note1] x"), std::nullopt},
        {QStringLiteral("> *[!note]* x"), std::nullopt},
        {QStringLiteral("> # [!note]"), std::nullopt},
    };
    for (const Case &c : cases) {
        const MarkdownNode first = parsed(c.text).children.first();
        if (c.kind)
            EXPECT_EQ(first.kind, *c.kind) << c.text.toStdString();
        else
            EXPECT_EQ(first.type(), Type::blockQuote) << c.text.toStdString();
    }
}

TEST_F(VarneMarkdownTest, CalloutBodies)
{
    // The header line as the whole first paragraph is dropped.
    const MarkdownNode headerOnly = parsed(QStringLiteral("> [!note] Title\n>\n> body")).children.first();
    ASSERT_EQ(headerOnly.children.size(), 1);
    EXPECT_EQ(headerOnly.children.first().children, (MarkdownNode::Children{text(QStringLiteral("body"), 20)}));

    // Emphasis in the title line: the emphasis and what follows open the body.
    const MarkdownNode emphasised = parsed(QStringLiteral("> [!note] A *b* c\n> d")).children.first();
    // The title ends where the plain text does, so the emphasis is not part of it.
    EXPECT_EQ(emphasised.kind.title(), QStringLiteral("A"));
    const MarkdownNode body = emphasised.children.first();
    EXPECT_EQ(body.type(), Type::paragraph);
    // The paragraph keeps the range it had before the header was cut off: it still starts at 2,
    // where the bracket stands, and runs to the end of the text.
    EXPECT_EQ(body.range, (TextRange{2, 19}));
    ASSERT_EQ(body.children.size(), 4);
    EXPECT_EQ(body.children[0].type(), Type::emphasis);
    EXPECT_EQ(body.children[1], text(QStringLiteral(" c"), 15));
    EXPECT_EQ(body.children[2].type(), Type::softBreak);
    EXPECT_EQ(body.children[3], text(QStringLiteral("d"), 20));

    // Callout content passes the dialect twice.
    EXPECT_EQ(tagNames(parsed(QStringLiteral("> [!note]\n> #a#b"))),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // Outside a callout one pass takes #a and leaves "#b" as a text of its own, since that hash
    // followed a letter. In a callout the second pass meets "#b" at the start of a text node and
    // makes it a tag as well.
    const MarkdownNode outside = parsed(QStringLiteral("#a#b"));
    EXPECT_EQ(tagNames(outside), QStringList{QStringLiteral("a")});
    EXPECT_EQ(nodesOfType(outside, Type::text).first(), text(QStringLiteral("#b"), 2));
}

TEST_F(VarneMarkdownTest, DefinitionLists)
{
    const MarkdownNode list = parsed(QStringLiteral("Term\n: Definition")).children.first();
    ASSERT_EQ(list.type(), Type::definitionList);
    EXPECT_EQ(list.range, (TextRange{0, 17}));
    ASSERT_EQ(list.children.size(), 2);
    EXPECT_EQ(list.children[0],
              MarkdownNode(Type::definitionTerm, QString(), {0, 4}, {text(QStringLiteral("Term"), 0)}));
    // A description's range starts at its colon, at 5, while its text starts at 7, after the colon
    // and the space.
    EXPECT_EQ(list.children[1], MarkdownNode(Type::definitionDescription, QString(), {5, 12},
                                             {text(QStringLiteral("Definition"), 7)}));

    // Descriptions hold the dialect's inlines; several terms and descriptions.
    const MarkdownNode rich = parsed(QStringLiteral("intro\n\nA *x*\nB\n:\tsee [[P]] #t\n   : two")).children[1];
    ASSERT_EQ(rich.type(), Type::definitionList);
    ASSERT_EQ(rich.children.size(), 4);
    EXPECT_EQ(rich.children[0].children[1].type(), Type::emphasis);
    EXPECT_EQ(rich.children[0].children[1].range, (TextRange{9, 3}));
    EXPECT_EQ(rich.children[2].type(), Type::definitionDescription);
    // A tab may follow the colon instead of a space; the inline ranges below still count from the
    // start of the whole source.
    EXPECT_EQ(rich.children[2].range, (TextRange{15, 14}));
    EXPECT_EQ(nodesOfType(rich.children[2], Type::wikilink).first().range, (TextRange{21, 5}));
    EXPECT_EQ(nodesOfType(rich.children[2], Type::tag).first().range, (TextRange{27, 2}));
    // Up to three spaces may stand before the colon, and they belong to the range: the line starts
    // at 30 and its text at 35.
    EXPECT_EQ(rich.children[3].range, (TextRange{30, 8}));
    EXPECT_EQ(rich.children[3].children, (MarkdownNode::Children{text(QStringLiteral("two"), 35)}));

    // In turn: no term before the colon, no colon at all, four spaces of indent, no space after
    // the colon, a hard break before the marker, and a quote whose second line starts with its own
    // quote mark.
    for (const QString &none : {QStringLiteral(": a\nb"), QStringLiteral("a\nb"), QStringLiteral("Term\n    : x"),
                                QStringLiteral("Term\n:x"), QStringLiteral("Term\\\n: Definition"),
                                QStringLiteral("> Term\n> : Definition")}) {
        EXPECT_TRUE(nodesOfType(parsed(none), Type::definitionList).isEmpty()) << none.toStdString();
    }
    // A list item's continuation is indentation only, so the marker is seen there.
    EXPECT_EQ(nodesOfType(parsed(QStringLiteral("- Term\n  : Definition")), Type::definitionList).size(), 1);
}

TEST_F(VarneMarkdownTest, TransformLeavesOtherKindsAlone)
{
    const QString source = QStringLiteral("# H *e*\n\n| a | b |\n|---|---|\n| ~~c~~ | d |\n\n- [x] t\n");
    const MarkdownNode plain = MarkdownParser::parse(source, MarkdownParser::gfmExtensions(), true);
    // The source uses none of the dialect's forms, so the pass must return an equal tree. The next
    // check shows that the normal entry starts from these same parser settings.
    EXPECT_EQ(VarneMarkdown::transform(plain, source), plain);
    EXPECT_EQ(parsed(source), plain);
}

// MARK: parse entry and cache

namespace {

// A hit hands out the stored tree itself (shared), a miss a new one.
bool sharesStorage(const MarkdownNode &a, const MarkdownNode &b)
{
    // QList shares its buffer between copies, so equal addresses mean the same stored tree.
    // constData() does not detach, which a non-const access could do. A tree without children has
    // no buffer to compare and counts as not shared, so the cache tests use texts that yield at
    // least one node.
    return !a.children.isEmpty() && a.children.constData() == b.children.constData();
}

} // namespace

TEST_F(VarneMarkdownTest, CacheHitsShareTheStoredTree)
{
    const QString a = QStringLiteral("A *a*");
    const MarkdownNode first = parsed(a);
    const MarkdownNode second = parsed(a);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(sharesStorage(first, second));

    // A caller's change never reaches the cache.
    MarkdownNode changed = second;
    // The non-const access detaches the list, so the change lands in a copy of the children and
    // not in the stored tree.
    changed.children[0].literal = QStringLiteral("changed");
    EXPECT_EQ(parsed(a), first);

    VarneMarkdown::clearCacheForTesting();
    // The first tree is still alive here, so a new one cannot land at its address and look shared
    // by accident.
    EXPECT_FALSE(sharesStorage(first, parsed(a)));

    const MarkdownNode empty = parsed(QString());
    EXPECT_TRUE(empty.children.isEmpty());
    // An empty text has no children for sharesStorage to compare, so the cache is asked directly.
    EXPECT_TRUE(VarneMarkdown::cached(QString(), VarneMarkdown::textHash(QString())).has_value());
}

TEST_F(VarneMarkdownTest, CacheKeepsFourAndEvictsTheOldest)
{
    QList<QString> texts;
    for (const char *t : {"A *a*", "B *b*", "C *c*", "D *d*", "E *e*"})
        texts << QString::fromUtf8(t);
    // Keeping every tree alive stops a later parse from reusing a freed address, which would look
    // like a hit.
    QList<MarkdownNode> trees;
    for (const QString &t : texts)
        trees << parsed(t);
    // A was pushed out by E; parsing it again pushes out B.
    EXPECT_FALSE(sharesStorage(trees[0], parsed(texts[0])));
    // After five texts the cache holds B, C, D and E. The parse of A just above pushed out B, so
    // this is a miss as well.
    EXPECT_FALSE(sharesStorage(trees[1], parsed(texts[1])));
}

TEST_F(VarneMarkdownTest, CacheHitCountsAsNewest)
{
    QList<QString> texts;
    for (const char *t : {"A *a*", "B *b*", "C *c*", "D *d*", "E *e*"})
        texts << QString::fromUtf8(t);
    QList<MarkdownNode> trees;
    for (int i = 0; i < 4; ++i)
        trees << parsed(texts[i]);
    // The hit moves A to the newest place, so the order from oldest is B, C, D, A, and E then
    // pushes out B rather than A.
    EXPECT_TRUE(sharesStorage(trees[0], parsed(texts[0])));
    parsed(texts[4]);
    EXPECT_TRUE(sharesStorage(trees[0], parsed(texts[0])));
    EXPECT_TRUE(sharesStorage(trees[2], parsed(texts[2])));
    // B is checked last because its miss stores it again and pushes out another text, which would
    // spoil the checks before it.
    EXPECT_FALSE(sharesStorage(trees[1], parsed(texts[1])));
}

TEST_F(VarneMarkdownTest, CacheKeepsTextsUpToTheLengthLimitOnly)
{
    // A text at the limit is kept; one unit more is parsed afresh each time. A long document the
    // editor styles in slices (half a million units) is still kept for the other callers that
    // ask for it on each key.
    for (const qsizetype length :
         {qsizetype(512 * 1024), VarneMarkdown::cachedLengthLimit, VarneMarkdown::cachedLengthLimit + 1}) {
        // A run of one letter gives a paragraph, so the tree has children and the storage check
        // means something at each length.
        const QString t(length, u'a');
        ASSERT_EQ(t.size(), length);
        const MarkdownNode first = parsed(t);
        EXPECT_EQ(sharesStorage(first, parsed(t)), length <= VarneMarkdown::cachedLengthLimit) << length;
    }
}

// An editor edits its text in place only while no one else holds it: the cache keeps a copy.
TEST_F(VarneMarkdownTest, CacheKeepsItsOwnCopyOfAText)
{
    QString text = QStringLiteral("# Title\n\nSome *text*");
    // Appending gives the string a buffer of its own, since a literal's data is static and does
    // not count as detached.
    text.append(u'.');
    ASSERT_TRUE(text.isDetached());
    const MarkdownNode tree = VarneMarkdown::parse(text);
    // If the cache had kept a shared copy, the string would no longer be detached and the next key
    // press would copy the whole text.
    EXPECT_TRUE(text.isDetached());
    EXPECT_EQ(VarneMarkdown::cached(text, VarneMarkdown::textHash(text)), tree);
    text.append(u'!');
    // The text has changed since it was stored, so the old tree must not come back; the range has
    // to show the new length.
    EXPECT_EQ(VarneMarkdown::parse(text).range, (TextRange{0, text.size()}));
}

TEST_F(VarneMarkdownTest, CacheComparesTheWholeText)
{
    const MarkdownNode x(Type::document, QString(), TextRange{0, 1}, {text(QStringLiteral("x"), 0)});
    const MarkdownNode y(Type::document, QString(), TextRange{0, 1}, {text(QStringLiteral("y"), 0)});
    // Both texts are stored under the same hash on purpose. The hash alone would return the wrong
    // tree, so a lookup must compare the texts too.
    VarneMarkdown::store(QStringLiteral("x"), 42, x);
    VarneMarkdown::store(QStringLiteral("y"), 42, y);
    EXPECT_EQ(VarneMarkdown::cached(QStringLiteral("x"), 42), x);
    EXPECT_EQ(VarneMarkdown::cached(QStringLiteral("y"), 42), y);
    EXPECT_FALSE(VarneMarkdown::cached(QStringLiteral("z"), 42));

    // Exact code-unit equality: composed and decomposed "é" are two texts.
    const QString composed = QString::fromUtf16(u"\u00E9 *x*");
    const QString decomposed = QString::fromUtf16(u"e\u0301 *x*");
    // Composed, the letter is one unit and the emphasis starts at 2; decomposed it is two units
    // and the emphasis starts at 3. A cache that treated them as equal would give the second text
    // wrong ranges.
    EXPECT_EQ(firstOfType(parsed(composed), Type::emphasis).range, (TextRange{2, 3}));
    EXPECT_EQ(firstOfType(parsed(decomposed), Type::emphasis).range, (TextRange{3, 3}));
}

TEST_F(VarneMarkdownTest, ParsesFromEightThreadsGiveTheSingleThreadedTrees)
{
    // Ten texts against a cache of four keep entries being pushed out while the threads run.
    // Between them they use the dialect's forms, tables, task items, links, strikethrough,
    // footnotes and HTML.
    const QList<QString> texts = {
        QStringLiteral("# T ~~s~~ www.a.com\n\n- [x] done #tag\n- [ ] ==hi *there*==\n"),
        QStringLiteral("| a | b |\n|:-:|--:|\n| ~~x~~ | https://e.org |\n"),
        QStringLiteral("> [!warning]- Careful\n> body [[Page#Part|shown]] ~~gone~~\n"),
        QStringLiteral("Term\n: Definition www.x.org\nOther\n: more ~~y~~\n"),
        QStringLiteral("```varne\nlist\n```\n\nx[^1]\n\n[^1]: note ~~z~~\n"),
        QStringLiteral("é 😀 *x* \\#no ==a\\*b== www.b.com and ~~c~~\n"),
        QStringLiteral("> line one\\\n> line two *x* ~~s~~\n"),
        QStringLiteral("1. a\n2. b ~~c~~ https://d.e/f\n\n***\n"),
        QStringLiteral("plain text only\n"),
        QStringLiteral("<div>\nhtml\n</div>\n\n`code` <b>x</b> ~~y~~\n"),
    };
    std::vector<MarkdownNode> expected;
    std::vector<MarkdownNode> expectedGfm;
    for (const QString &t : texts) {
        // Emptying the cache first makes each expected tree a fresh parse on a single thread.
        VarneMarkdown::clearCacheForTesting();
        expected.push_back(VarneMarkdown::parse(t));
        expectedGfm.push_back(MarkdownParser::parse(t, MarkdownParser::gfmExtensions(), true));
    }

    // The threads just count mismatches, and the one check is made after all of them have ended.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value because the loop goes on changing it. The rest is
        // captured by reference, so the threads must be joined before these locals go away.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round) {
                for (qsizetype k = 0; k < texts.size(); ++k) {
                    // 7 and 10 have no common factor, so each round visits all ten texts once:
                    // thread 0 starts with 0, 7, 4, 1. Adding the thread and round numbers makes
                    // the threads start at different texts. A list whose length is a multiple of 7
                    // would break this.
                    const qsizetype i = (k * 7 + t + round) % texts.size();
                    if (VarneMarkdown::parse(texts[i]) != expected[size_t(i)])
                        ++mismatches;
                    // The plain parser is checked alongside, so a mismatch there is counted even
                    // if the dialect's tree is right.
                    if (MarkdownParser::parse(texts[i], MarkdownParser::gfmExtensions(), true)
                        != expectedGfm[size_t(i)])
                        ++mismatches;
                }
                // Thread 0 empties the cache in every fifth round, eight times in all, while the
                // other threads may be reading or storing.
                if (t == 0 && round % 5 == 0)
                    VarneMarkdown::clearCacheForTesting();
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}
