/*
 * Checks the node type itself: ranges when shifted or narrowed to the children, plain text,
 * pre-order traversal, the outline dump, equality and the data a kind carries. Most trees are
 * built by hand, so a failure there points at the node and not at the parser; the plain text and
 * traversal tests also parse real Markdown, after clearing the cache. A range is a location and a
 * length, not two ends, which matters when reading the expected numbers.
 */
#include "MarkdownNodeTestHelpers.h"

#include "VarneCore/Markdown/MarkdownNode.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include <gtest/gtest.h>

using Type = MarkdownNode::Type;
using Kind = MarkdownNode::Kind;
using MarkdownNodeTestHelpers::firstOfType;

// Children must move along with their parent: shifted by 5, [0, 3] becomes [5, 3] and the child at
// 1 goes to 6. Lengths, literals and kinds stay as they were.
TEST(MarkdownNode, ShiftedMovesEveryLocationAndZeroIsIdentity)
{
    const MarkdownNode node(Type::emphasis, QString(), TextRange{0, 3},
                            {MarkdownNode(Type::text, QStringLiteral("x"), TextRange{1, 1})});
    EXPECT_EQ(node.shifted(0), node);
    const MarkdownNode moved = node.shifted(5);
    EXPECT_EQ(moved.range, (TextRange{5, 3}));
    EXPECT_EQ(moved.children.first().range, (TextRange{6, 1}));
    EXPECT_EQ(moved.children.first().literal, QStringLiteral("x"));
    EXPECT_EQ(moved.kind, node.kind);
}

// The inner range runs from the first child's start to the last child's end, so a node without
// children has none.
TEST(MarkdownNode, InnerRange)
{
    EXPECT_FALSE(MarkdownNode(Type::paragraph, QString(), TextRange{0, 9}).innerRange());

    const MarkdownNode one(Type::paragraph, QString(), TextRange{0, 9},
                           {MarkdownNode(Type::text, QStringLiteral("ab"), TextRange{4, 2})});
    EXPECT_EQ(one.innerRange(), (TextRange{4, 2}));

    // The first child starts at 2 and the last ends at 6 + 2 = 8, so the length is 6 and the gap
    // between them counts as inside.
    const MarkdownNode two(Type::paragraph, QString(), TextRange{0, 9},
                           {MarkdownNode(Type::text, QStringLiteral("a"), TextRange{2, 1}),
                            MarkdownNode(Type::text, QStringLiteral("b"), TextRange{6, 2})});
    EXPECT_EQ(two.innerRange(), (TextRange{2, 6}));

    // The last child ends before the first begins (soft breaks sit at 0).
    const MarkdownNode backwards(Type::paragraph, QString(), TextRange{0, 9},
                                 {MarkdownNode(Type::text, QStringLiteral("a"), TextRange{4, 1}),
                                  MarkdownNode(Type::softBreak, QString(), TextRange{0, 0})});
    EXPECT_FALSE(backwards.innerRange());
}

TEST(MarkdownNode, PlainTextByKind)
{
    VarneMarkdown::clearCacheForTesting();
    const MarkdownNode paragraph = firstOfType(VarneMarkdown::parse(QStringLiteral("a *b* #t")), Type::paragraph);
    EXPECT_EQ(paragraph.plainText(), QStringLiteral("a b #t"));

    // Both kinds of break read as one space, so that words on either side of a line end do not run
    // together.
    EXPECT_EQ(MarkdownNode(Type::softBreak, QString(), TextRange{}).plainText(), QStringLiteral(" "));
    EXPECT_EQ(MarkdownNode(Type::lineBreak, QString(), TextRange{}).plainText(), QStringLiteral(" "));

    const MarkdownNode wiki = firstOfType(VarneMarkdown::parse(QStringLiteral("[[Page|Shown]]")), Type::wikilink);
    EXPECT_EQ(wiki.plainText(), QStringLiteral("Shown"));

    const MarkdownNode image = firstOfType(VarneMarkdown::parse(QStringLiteral("![alt *text*](p.png)")), Type::image);
    EXPECT_EQ(image.plainText(), QStringLiteral("alt text"));

    // A query carries a literal, but it is no text to show, so the result is empty; a code span's
    // literal is returned unchanged.
    const MarkdownNode query(Kind::makeQuery(QStringLiteral("list")), QStringLiteral("list\n"), TextRange{0, 20});
    EXPECT_EQ(query.plainText(), QString());

    const MarkdownNode code(Type::code, QStringLiteral("x = 1"), TextRange{0, 7});
    EXPECT_EQ(code.plainText(), QStringLiteral("x = 1"));
}

TEST(MarkdownNode, FlattenedIsPreOrder)
{
    VarneMarkdown::clearCacheForTesting();
    const QList<MarkdownNode> one = VarneMarkdown::parse(QStringLiteral("hello")).flattened();
    ASSERT_EQ(one.size(), 3);
    EXPECT_EQ(one[0].type(), Type::document);
    EXPECT_EQ(one[1].type(), Type::paragraph);
    EXPECT_EQ(one[2].type(), Type::text);

    // The heading's subtree is finished before the paragraph starts, and the text inside the
    // emphasis is a node of its own, after "a ".
    QList<Type> order;
    VarneMarkdown::parse(QStringLiteral("# a *b*\n\nc")).forEachNode(
        [&](const MarkdownNode &n) { order.append(n.type()); });
    EXPECT_EQ(order, (QList<Type>{Type::document, Type::heading, Type::text, Type::emphasis, Type::text,
                                  Type::paragraph, Type::text}));
}

TEST(MarkdownNode, OutlineIndentsByDepthAndQuotesLiteralsWithEscapes)
{
    // The soft break under the text node gives a third level, so the two spaces per level show
    // twice. The quote, backslash, line ends and tab must come out escaped, or one node would
    // spill over several lines.
    const MarkdownNode node(Kind::makeHeading(2), QString(), TextRange{0, 12},
                            {MarkdownNode(Type::text, QStringLiteral("a\"b\\c\n\r\td"), TextRange{3, 9},
                                          {MarkdownNode(Type::softBreak, QString(), TextRange{5, 1})})});
    EXPECT_EQ(node.outline(), QStringLiteral("heading(level: 2) [0, 12]\n"
                                             "  text [3, 9] \"a\\\"b\\\\c\\n\\r\\td\"\n"
                                             "    softBreak [5, 1]\n"));
}

TEST(MarkdownNode, EqualityLooksAtEveryField)
{
    const MarkdownNode a(Type::paragraph, QString(), TextRange{0, 5},
                         {MarkdownNode(Type::text, QStringLiteral("hello"), TextRange{0, 5})});
    MarkdownNode b = a;
    EXPECT_EQ(a, b);
    // Only a child's range differs now, so equality has to descend into the children to see it.
    b.children[0].range = TextRange{1, 5};
    EXPECT_NE(a, b);
    // The copy changed; the original did not.
    EXPECT_EQ(a.children[0].range, (TextRange{0, 5}));

    EXPECT_NE(Kind::makeHeading(1), Kind::makeHeading(2));
    EXPECT_EQ(Kind::makeHeading(2), Kind::makeHeading(2));
    EXPECT_NE(Kind(Type::item), Kind::makeTaskItem(false));
    // A callout with no fold state is not the same as one that is explicitly not folded, so
    // nullopt and false must stay apart.
    EXPECT_NE(Kind::makeCallout(QStringLiteral("tip"), QStringLiteral("Tip"), std::nullopt),
              Kind::makeCallout(QStringLiteral("tip"), QStringLiteral("Tip"), false));
    EXPECT_NE(Kind::makeTable(2, {MarkdownNode::TableAlignment::left, MarkdownNode::TableAlignment::none}),
              Kind::makeTable(2, {MarkdownNode::TableAlignment::none, MarkdownNode::TableAlignment::none}));
    EXPECT_EQ(Kind::makeUnknown(QStringLiteral("x")), Kind::makeUnknown(QStringLiteral("x")));
}

// Reading data that a type does not carry gives 0, an empty string or false instead of failing, so
// a caller may ask without checking the type first.
TEST(MarkdownNode, KindDataReadsDefaultsForOtherTypes)
{
    const Kind wiki = Kind::makeWikilink(QStringLiteral("T"), QStringLiteral("D"), QStringLiteral("H"), true);
    EXPECT_EQ(wiki.target(), QStringLiteral("T"));
    EXPECT_EQ(wiki.display(), QStringLiteral("D"));
    EXPECT_EQ(wiki.heading(), QStringLiteral("H"));
    EXPECT_TRUE(wiki.isEmbed());
    EXPECT_EQ(wiki.level(), 0);
    EXPECT_EQ(wiki.url(), QString());
    EXPECT_EQ(Kind(Type::paragraph).title(), QString());
    EXPECT_FALSE(Kind(Type::blockQuote).folded());
}
