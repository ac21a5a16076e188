/*
 * Parses Markdown sources and checks the tree that comes back: node types and their data, and
 * above all the ranges, which must be UTF-16 offsets into the caller's own text. Most tests go
 * through one helper that parses with the GFM extensions and footnotes on, then pick out nodes by
 * type and compare them with hand-counted offsets or with the slice of source they cover. Further
 * tests hold the parser to its limits on tables, autolinks, nesting and reference links, and the
 * last ones cover parses running in several threads and paragraphs that open with link reference
 * definitions.
 */
#include "MarkdownNodeTestHelpers.h"

#include "VarneCore/Markdown/MarkdownHTMLRenderer.h"
#include "VarneCore/Markdown/MarkdownParser.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using Type = MarkdownNode::Type;
using Alignment = MarkdownNode::TableAlignment;
using MarkdownNodeTestHelpers::firstOfType;
using MarkdownNodeTestHelpers::nodesOfType;

using namespace Qt::StringLiterals;

namespace {

// The final argument switches footnotes on; they are not part of the extension list.
MarkdownNode gfm(const QString &text)
{
    return MarkdownParser::parse(text, MarkdownParser::gfmExtensions(), true);
}

// Where each inline node's text must stand in the source: a text node's
// literal at its range, an emphasis or code span between its delimiters.
void expectRangesOnSource(const MarkdownNode &root, const QString &source)
{
    root.forEachNode([&](const MarkdownNode &node) {
        // QStringView::mid clamps to the source, so a range that runs off the end shows up as
        // wrong text in the checks below and not as a read out of bounds.
        const QStringView at = QStringView(source).mid(node.range.location, node.range.length);
        switch (node.type()) {
        case Type::text:
            // cmark-gfm lets a text range run over the spaces of a hard break.
            EXPECT_EQ(at.left(node.literal.size()).toString(), node.literal) << "text at " << node.range.location;
            // Whatever the range covers beyond the literal may only be white space; a range that
            // reached into the next word would fail here.
            EXPECT_TRUE(at.mid(node.literal.size()).trimmed().isEmpty()) << "text at " << node.range.location;
            break;
        case Type::emphasis:
            EXPECT_TRUE(at.size() >= 2 && (at.startsWith(u'*') || at.startsWith(u'_'))
                        && (at.endsWith(u'*') || at.endsWith(u'_')))
                << "emphasis covers \"" << at.toString().toStdString() << "\"";
            break;
        case Type::code:
            // cmark-gfm places a code span on its content.
            if (!node.literal.contains(u' ')) {
                // Only literals without a space are compared, because a line end inside a code
                // span becomes a space in the literal: "a\nb" in the source is "a b" in the node.
                EXPECT_EQ(at.toString(), node.literal) << "code at " << node.range.location;
            }
            break;
        default:
            break;
        }
    });
}

} // namespace

TEST(MarkdownParser, EmptyTextIsAnEmptyDocument)
{
    const MarkdownNode root = gfm(QString());
    // The root exists even for empty input, with no children and the range [0, 0], so callers need
    // no special case for an empty document.
    EXPECT_EQ(root, MarkdownNode(Type::document, QString(), TextRange{0, 0}));
}

TEST(MarkdownParser, PositionsAreUtf16Offsets)
{
    struct Case {
        QString text;
        TextRange emphasis;
    };
    // cmark counts UTF-8 bytes while ranges count UTF-16 units, so the cases mix characters where
    // the two differ. "é" is two bytes but one unit, so the emphasis is at 2; U+1F600 is four
    // bytes but two units, so it is at 3. In "日本\n語 *x*" the units before the star are 2 + 1 + 1 +
    // 1 = 5. CR LF takes up two units and a lone CR one, and both end a line.
    const QList<Case> cases = {
        {QStringLiteral("é *x*"), {2, 3}},
        {QString::fromUtf16(u"\U0001F600 *x*"), {3, 3}},
        {QStringLiteral("# A\r\n\r\nb *x*"), {9, 3}},  // CR LF
        {QStringLiteral("# A\r\rb *x*"), {7, 3}},      // lone CR
        {QStringLiteral("a\r\n*x*"), {3, 3}},
        {QStringLiteral("a\r*x*"), {2, 3}},
        {QStringLiteral("日本\n語 *x*"), {5, 3}},
        {QStringLiteral("a_b *x*").replace(u'_', QChar(0)), {4, 3}}, // U+0000 (cmark makes it U+FFFD)
        {QStringLiteral("a\t*x*\n\n- é\t*x*"), {2, 3}},  // a tab is one column
    };
    for (const Case &c : cases) {
        const MarkdownNode emphasis = firstOfType(gfm(c.text), Type::emphasis);
        EXPECT_EQ(emphasis.range, c.emphasis) << c.text.toStdString();
        // The text inside starts one past the opening star, so a wrong offset in the child is
        // caught even when the emphasis itself is right.
        EXPECT_EQ(firstOfType(emphasis, Type::text).range, (TextRange{c.emphasis.location + 1, 1}))
            << c.text.toStdString();
    }

    // The loop above looks at the first emphasis only. This one checks the second, inside a list
    // item: "- é" starts at 7, the tab is at 10 and the star at 11, so the tab must count as one
    // unit there too.
    const MarkdownNode tabs = gfm(QStringLiteral("a\t*x*\n\n- é\t*y*"));
    EXPECT_EQ(nodesOfType(tabs, Type::emphasis).last().range, (TextRange{11, 3}));
}

TEST(MarkdownParser, NulIsReadAsReplacementCharacter)
{
    // The underscore is a placeholder that is swapped for U+0000 after the literal is built.
    const QString text = QStringLiteral("a_b *x*\n\nc").replace(u'_', QChar(0));
    const MarkdownNode root = gfm(text);
    const MarkdownNode first = firstOfType(root, Type::text);
    EXPECT_EQ(first.literal, QString::fromUtf16(u"a\uFFFDb "));
    // The replacement character takes three bytes in UTF-8 where the source has a single unit. The
    // range must still be 4 long, and the paragraph on a later line must still start at 9.
    EXPECT_EQ(first.range, (TextRange{0, 4}));
    EXPECT_EQ(nodesOfType(root, Type::paragraph).last().range, (TextRange{9, 1}));
}

TEST(MarkdownParser, BlockKinds)
{
    const MarkdownNode atx = firstOfType(gfm(QStringLiteral("# Title")), Type::heading);
    EXPECT_EQ(atx.kind.level(), 1);
    ASSERT_EQ(atx.children.size(), 1);
    // The text starts at 2, past "# ", and comparing whole nodes also shows that it has no
    // children.
    EXPECT_EQ(atx.children.first(), MarkdownNodeTestHelpers::text(QStringLiteral("Title"), 2));

    const MarkdownNode setext = firstOfType(gfm(QStringLiteral("Title\n=====")), Type::heading);
    EXPECT_EQ(setext.kind, MarkdownNode::Kind::makeHeading(1));
    // The underline belongs to the heading: 5 for the title, 1 for the line end and 5 for the "="
    // signs make 11.
    EXPECT_EQ(setext.range, (TextRange{0, 11}));

    const MarkdownNode fenced = firstOfType(gfm(QStringLiteral("```ruby title\nputs 1\n```")), Type::codeBlock);
    EXPECT_EQ(fenced.kind.info(), QStringLiteral("ruby title"));
    EXPECT_EQ(fenced.literal, QStringLiteral("puts 1\n"));

    const MarkdownNode indented = firstOfType(gfm(QStringLiteral("    code\n")), Type::codeBlock);
    EXPECT_EQ(indented.kind, MarkdownNode::Kind::makeCodeBlock(QString()));
    EXPECT_EQ(indented.literal, QStringLiteral("code\n"));

    const MarkdownNode list = firstOfType(gfm(QStringLiteral("3. a\n4. b")), Type::list);
    // The arguments are ordered, start number and tight. A blank line between the items makes the
    // second list loose, and a bullet list has 0 as its start.
    EXPECT_EQ(list.kind, MarkdownNode::Kind::makeList(true, 3, true));
    const MarkdownNode loose = firstOfType(gfm(QStringLiteral("- a\n\n- b")), Type::list);
    EXPECT_EQ(loose.kind, MarkdownNode::Kind::makeList(false, 0, false));

    const MarkdownNode root = gfm(QStringLiteral("> q\n\n***\n\n<div>\nx\n</div>\n\n~~s~~ <b>i</b> `c`\\\nd"));
    EXPECT_EQ(nodesOfType(root, Type::blockQuote).size(), 1);
    EXPECT_EQ(nodesOfType(root, Type::thematicBreak).size(), 1);
    EXPECT_EQ(firstOfType(root, Type::htmlBlock).literal, QStringLiteral("<div>\nx\n</div>\n"));
    EXPECT_EQ(firstOfType(root, Type::strikethrough).range, (TextRange{26, 5}));
    EXPECT_EQ(firstOfType(root, Type::htmlInline).literal, QStringLiteral("<b>"));
    EXPECT_EQ(firstOfType(root, Type::code).literal, QStringLiteral("c"));
    // Breaks carry no position.
    EXPECT_EQ(firstOfType(root, Type::lineBreak).range, (TextRange{0, 0}));
}

// cmark-gfm ends a block its end condition closes (comment, "<?", "<!", CDATA, <pre> …) on the
// line before; each block covers exactly its own lines, whatever closes it.
TEST(MarkdownParser, HtmlBlocksCoverTheirOwnLines)
{
    const struct {
        QString text;
        QString block;
    } cases[] = {
        {u"A\n\n<!-- c -->\n"_s, u"<!-- c -->"_s},
        {u"A\n\n<?php x ?>\n"_s, u"<?php x ?>"_s},
        {u"A\n\n<![CDATA[x]]>\n"_s, u"<![CDATA[x]]>"_s},
        {u"A\n\n<!DOCTYPE html>\n"_s, u"<!DOCTYPE html>"_s},
        {u"<!-- c -->\nx"_s, u"<!-- c -->"_s},                    // at the file's start
        {u"<!-- c -->"_s, u"<!-- c -->"_s},                        // the whole text, no line end
        {u"<pre>\na\n</pre>\n\nb"_s, u"<pre>\na\n</pre>"_s},       // the closing line is its own
        {u"<!--\ncommnt wrng\n-->\r\nb"_s, u"<!--\ncommnt wrng\n-->"_s},
        {u"- <!--\n  x -->\n- y"_s, u"<!--\n  x -->"_s},            // in a list item
        {u"> <?php x ?>\n> para"_s, u"<?php x ?>"_s},               // in a block quote
        {u"<!--\nopen\n"_s, u"<!--\nopen"_s},                       // never closed: to the end
        {u"<div>x</div>\n\nz"_s, u"<div>x</div>"_s},               // closed by a blank line
        {u"<div>\nx\n</div>\n"_s, u"<div>\nx\n</div>"_s},
        {u"é\n\n<!-- ü -->\n"_s, u"<!-- ü -->"_s},
    };
    for (const auto &c : cases) {
        // The range leaves out the line end after the block, although the literal of an HTML block
        // includes it. In a list item the slice still holds the indent of later lines, as in
        // "<!--\n  x -->", because a range is one unbroken stretch of source.
        const MarkdownNode block = firstOfType(gfm(c.text), Type::htmlBlock);
        EXPECT_EQ(c.text.mid(block.range.location, block.range.length), c.block) << c.text.toStdString();
    }
}

TEST(MarkdownParser, TaskItemsNeedTheExtension)
{
    const QString text = QStringLiteral("- [x] done\n- [ ] open\n- plain");
    const QList<MarkdownNode> tasks = nodesOfType(gfm(text), Type::taskItem);
    ASSERT_EQ(tasks.size(), 2);
    EXPECT_TRUE(tasks[0].kind.checked());
    EXPECT_FALSE(tasks[1].kind.checked());
    // A task item has its own type and does not count as an item, so only "plain" is left here.
    // Without the extension the three entries are all ordinary items.
    EXPECT_EQ(nodesOfType(gfm(text), Type::item).size(), 1);

    // An extension list replaces the defaults and does not add to them: naming only the table
    // extension switches task lists off.
    const MarkdownNode without = MarkdownParser::parse(text, {QStringLiteral("table")}, true);
    EXPECT_TRUE(nodesOfType(without, Type::taskItem).isEmpty());
    EXPECT_EQ(nodesOfType(without, Type::item).size(), 3);
}

TEST(MarkdownParser, Tables)
{
    const QString text = QStringLiteral("| a | b | c | d |\n|:--|:-:|--:|---|\n| 1 | 2 | 3 | 4 |\n");
    const MarkdownNode root = gfm(text);
    const MarkdownNode table = firstOfType(root, Type::table);
    EXPECT_EQ(table.kind.columns(), 4);
    EXPECT_EQ(table.kind.alignments(),
              (QList<Alignment>{Alignment::left, Alignment::center, Alignment::right, Alignment::none}));
    const QList<MarkdownNode> rows = nodesOfType(root, Type::tableRow);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].kind.isHeader());
    EXPECT_FALSE(rows[1].kind.isHeader());
    // Two rows of four cells make 8; the delimiter line gives the alignments and is no row.
    EXPECT_EQ(nodesOfType(root, Type::tableCell).size(), 8);
    // The first two lines are 17 characters and a line end each, so the body row starts at 36 and
    // its "1" is at 38.
    EXPECT_EQ(nodesOfType(rows[1], Type::text).first().range, (TextRange{38, 1}));

    EXPECT_TRUE(nodesOfType(MarkdownParser::parse(text, {}, false), Type::table).isEmpty());
}

TEST(MarkdownParser, UnknownExtensionNamesAreSkipped)
{
    const QString text = QStringLiteral("- [x] a ~~b~~ www.c.com\n\n| x |\n|---|\n");
    QStringList names = MarkdownParser::gfmExtensions();
    // The unknown name goes in at index 1, so names after it must still take effect. The text uses
    // a task item, strikethrough, a bare address and a table, and losing one of them would make
    // the trees differ.
    names.insert(1, QStringLiteral("no-such-extension"));
    EXPECT_EQ(MarkdownParser::parse(text, names, true), gfm(text));
}

TEST(MarkdownParser, FootnoteDefinitionsFollowInReferenceOrder)
{
    const QString text = QStringLiteral("[^b]: B\n[^a]: A\n[^u]: unused\n\nx[^a] y[^b]\n");
    const MarkdownNode root = gfm(text);
    // The paragraph and two definitions are left: "[^u]" is never referenced and is dropped. A
    // comes before B because "[^a]" is used first, though it is defined second.
    ASSERT_EQ(root.children.size(), 3);
    EXPECT_EQ(root.children[0].type(), Type::paragraph);
    EXPECT_EQ(root.children[1].type(), Type::footnoteDefinition);
    EXPECT_EQ(firstOfType(root.children[1], Type::text).literal, QStringLiteral("A"));
    EXPECT_EQ(root.children[2].type(), Type::footnoteDefinition);
    EXPECT_EQ(firstOfType(root.children[2], Type::text).literal, QStringLiteral("B"));
    // The literals are what cmark-gfm reports: the reference's number, no text for a definition.
    const QList<MarkdownNode> references = nodesOfType(root, Type::footnoteReference);
    ASSERT_EQ(references.size(), 2);
    EXPECT_EQ(references[0].literal, QStringLiteral("1"));
    // The three definition lines and the blank line take 8 + 8 + 13 + 1 = 30 units, then "x" is at
    // 30 and the reference at 31.
    EXPECT_EQ(references[0].range, (TextRange{31, 4}));
    EXPECT_EQ(root.children[1].literal, QString());

    // Without the switch there are no footnotes.
    EXPECT_TRUE(nodesOfType(MarkdownParser::parse(text, MarkdownParser::gfmExtensions(), false),
                            Type::footnoteDefinition)
                    .isEmpty());
}

TEST(MarkdownParser, BareWebAddressLinkCoversTheAddress)
{
    const QString text = QStringLiteral("see www.example.com now and é www.b.org.");
    const QList<MarkdownNode> links = nodesOfType(gfm(text), Type::link);
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].range, (TextRange{4, 15}));
    EXPECT_EQ(links[0].kind.url(), QStringLiteral("http://www.example.com"));
    ASSERT_EQ(links[0].children.size(), 1);
    EXPECT_EQ(links[0].children.first().range, (TextRange{4, 15}));
    // The "é" before it is one unit, which puts the address at 30, and the full stop that ends the
    // sentence is not part of the link.
    EXPECT_EQ(links[1].range, (TextRange{30, 9}));
    EXPECT_EQ(links[1].children.first().range, (TextRange{30, 9}));

    const QString other = QStringLiteral("a <https://x.org> and [site](https://y.org) https://z.org");
    const QList<MarkdownNode> kept = nodesOfType(gfm(other), Type::link);
    ASSERT_EQ(kept.size(), 3);
    // An angle-bracket link covers its brackets, [2, 15], while its text covers only the address,
    // [3, 13]. Likewise the "[site](…)" link covers its whole syntax and its text only "site".
    EXPECT_EQ(kept[0].range, (TextRange{2, 15}));
    EXPECT_EQ(kept[0].children.first().range, (TextRange{3, 13}));
    EXPECT_EQ(kept[1].range, (TextRange{22, 21}));
    EXPECT_EQ(kept[1].children.first().range, (TextRange{23, 4}));
    // cmark-gfm places a bare https address nowhere; it is found after the previous link.
    EXPECT_EQ(kept[2].range, (TextRange{44, 13}));
    EXPECT_EQ(kept[2].children.first().range, (TextRange{44, 13}));
}

TEST(MarkdownParser, InlinesOnLaterLinesStayOnTheirText)
{
    // Hard breaks, container prefixes, extra indents, lazy lines and CR LF each change how many
    // characters stand before an inline on a later line. The cases combine them, so that an offset
    // that goes wrong on one line shows up on the next.
    const QList<QString> texts = {
        QStringLiteral("> line one\\\n> line two *x*"),
        QStringLiteral("> a\\\n> b *x*\n> c *y*\\\n> d *z*\n"),
        QStringLiteral("> > a\\\n> > b *x*\n"),
        QStringLiteral("1. a\\\n   b *x*\\\n   c *y*\n"),
        QStringLiteral("- line one\\\n  line two *x* and `c`\n"),
        QStringLiteral("a\\\nb\nc *x*\n"),
        QStringLiteral("> a `b\n> c` *x*\\\n> *y* z\n"),
        QStringLiteral("> *a\\\n> b* c\n"),
        QStringLiteral("> a\\\r\n> b *x*\r\n> c\r\n"),
        QStringLiteral("- é\\\n  😀 *x*\n"),
        QStringLiteral("a\\\nb *c*\n===\n"),
        QStringLiteral("> two  \n> spaces *x*\\\n> then *y*\n"),
        QStringLiteral("> a\\\r\n> b\\\r\n> c *x*\r\n> d\\\r> e *y*\n"),
        // Continuation lines indented further than the block, lazy lines.
        QStringLiteral("a\n   b *x*\n"),
        QStringLiteral("* a *x*\n    more *y* `z`\n* b\n"),
        QStringLiteral("- a\n      deep *x*\\\n   *y*\n"),
        QStringLiteral("> a\nlazy *x*\n>   more *y*\n"),
        QStringLiteral("-   a\n  lazy *x*\n"),
        QStringLiteral("* [ ] task\n  * nested *x*\n    more *y*\n"),
        QStringLiteral("x[^1]\n\n[^1]: note *x*\n    more *y*\n"),
        QStringLiteral("1. a\n\n   > quoted *x*\n   > more *y*\\\n   > end *z*\n"),
        QStringLiteral("> - a *x*\n>   b *y*\n> c *z*\n"),
        // Paragraphs that open with link reference definitions (more shapes below).
        QStringLiteral("> [a]: /u\n> \"t\"\n> Typed *x*\nlazy *y*\n"),
        QStringLiteral("[a]: /u\r\nText *x*\\\r\nbreak *y*\r\n"),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        expectRangesOnSource(gfm(text), text);
    }

    // The slice check also passes when a tree holds no such nodes, so one case is pinned to exact
    // numbers. The first line is 12 units with its backslash and line end, "> " brings the second
    // line's text to 14, and "line two " puts the star at 23.
    const MarkdownNode quote = gfm(QStringLiteral("> line one\\\n> line two *x*"));
    EXPECT_EQ(nodesOfType(quote, Type::text)[1].range, (TextRange{14, 9}));
    EXPECT_EQ(firstOfType(quote, Type::emphasis).range, (TextRange{23, 3}));
}

TEST(MarkdownParser, StrikethroughOverALineBreakCoversItsText)
{
    // A range over two lines takes in what stands between them, including the quote prefix: "~b\n>
    // c~" is 2 + 1 + 2 + 2 = 7. In the third case the units are 3 + 2 + 3 + 2 + 2 + 2 = 14, with
    // CR LF and the emoji counting two each.
    const struct {
        QString text;
        TextRange range;
    } cases[] = {
        {u"a ~~b\nc~~ d"_s, {2, 7}},
        {u"> a ~b\n> c~ d"_s, {4, 7}},
        {u"~~x\r\n*y*\r\n😀~~]"_s, {0, 14}},
        {u"a ~~b~~ c"_s, {2, 5}},
    };
    for (const auto &c : cases) {
        const MarkdownNode strike = firstOfType(gfm(c.text), Type::strikethrough);
        EXPECT_EQ(strike.range, c.range) << c.text.toStdString();
        for (const MarkdownNode &child : strike.children) {
            if (!child.is(Type::softBreak)) {
                EXPECT_LE(child.range.end(), strike.range.end()) << c.text.toStdString();
            }
        }
    }
}

TEST(MarkdownParser, TableExplosionIsBounded)
{
    // A body row with fewer cells than the header is filled up with empty ones. So 3000 short
    // lines of "x" under a header of 3000 columns would become 3000 * 3000 cells, from a text of
    // only some 18,000 characters.
    QString wide = QStringLiteral("|");
    QString delimiter = QStringLiteral("|");
    for (int i = 0; i < 3000; ++i) {
        wide += QStringLiteral("a|");
        delimiter += QStringLiteral("-|");
    }
    QString text = wide + u'\n' + delimiter + u'\n';
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("x\n");
    EXPECT_TRUE(MarkdownParser::tableWouldExplode(text));

    // Parsed without tables instead of into nine million cells.
    const MarkdownNode root = gfm(text);
    EXPECT_TRUE(nodesOfType(root, Type::table).isEmpty());
    EXPECT_EQ(root.children.first().type(), Type::paragraph);

    // Ordinary tables, also long ones, are left alone.
    QString normal = QStringLiteral("| a | b | c |\n|---|:-:|---|\n");
    // These rows bring their own cells, 50,000 * 3 = 150,000 in a text of about 700,000
    // characters, so the tree grows with the text and not far beyond it.
    for (int i = 0; i < 50000; ++i)
        normal += QStringLiteral("| 1 | 2 | 3 |\n");
    EXPECT_FALSE(MarkdownParser::tableWouldExplode(normal));
    // Width alone does not count, as a single short row adds no more than 3000 cells. Nor does
    // length alone: the lines after "a\n---" have one column at most.
    EXPECT_FALSE(MarkdownParser::tableWouldExplode(wide + u'\n' + delimiter + QStringLiteral("\nx\n\n")));
    EXPECT_FALSE(MarkdownParser::tableWouldExplode(QStringLiteral("a\n---\n") + QString(QStringLiteral("b\n")).repeated(100000)));

    // Many moderately wide tables add up.
    QString many;
    QString header = QStringLiteral("|"), rule = QStringLiteral("|");
    for (int i = 0; i < 300; ++i) {
        header += QStringLiteral("a|");
        rule += QStringLiteral("-|");
    }
    // Each table is 300 columns by 300 short rows, or 90,000 cells; forty of them make 3.6 million
    // from about 72,000 characters. The blank line ends a table, so the next header starts a new
    // one and the check has to sum over the whole text.
    for (int t = 0; t < 40; ++t) {
        many += header + u'\n' + rule + u'\n';
        for (int i = 0; i < 300; ++i)
            many += QStringLiteral("x\n");
        many += u'\n';
    }
    EXPECT_TRUE(MarkdownParser::tableWouldExplode(many));
}

TEST(MarkdownParser, ShapesThatMakeAnExtensionQuadraticAreParsedWithoutIt)
{
    // The autolink extension reads from each start to the next white space.
    for (const QString &text : {u"<http://a"_s.repeated(20000), u"_www.a"_s.repeated(20000), u"a@"_s.repeated(50000)}) {
        EXPECT_TRUE(MarkdownParser::autolinksWouldBeSlow(text)) << text.first(9).toStdString();
        // The two checks are independent: a text that trips one must not trip the other, so that
        // only the extension concerned is left out.
        EXPECT_FALSE(MarkdownParser::tableRowsWouldBeSlow(text));
        EXPECT_TRUE(nodesOfType(gfm(text), Type::link).isEmpty()) << text.first(9).toStdString();
    }
    // The table extension reads a row in time quadratic in its cells.
    const QString wide = u"|"_s + u"a|"_s.repeated(30000) + u"\n|"_s + u"-|"_s.repeated(30000) + u"\n"_s;
    const QString bars = u"|"_s.repeated(60000) + u"\n"_s + u"|-"_s.repeated(30000) + u"\n"_s;
    for (const QString &text : {wide, bars}) {
        EXPECT_TRUE(MarkdownParser::tableRowsWouldBeSlow(text));
        EXPECT_FALSE(MarkdownParser::autolinksWouldBeSlow(text));
        EXPECT_TRUE(nodesOfType(gfm(text), Type::table).isEmpty());
    }

    // Ordinary documents keep both: many addresses apart, and a long table of ordinary width.
    QString ordinary;
    for (int i = 0; i < 3000; ++i)
        ordinary += u"see https://example.org/a/b?c=d and www.example.org or me@example.org, "_s;
    ordinary += u"\n\n|"_s + u" a |"_s.repeated(40) + u"\n|"_s + u"---|"_s.repeated(40) + u"\n"_s;
    ordinary += (u"|"_s + u" 1 |"_s.repeated(40) + u"\n"_s).repeated(3000);
    EXPECT_FALSE(MarkdownParser::autolinksWouldBeSlow(ordinary));
    EXPECT_FALSE(MarkdownParser::tableRowsWouldBeSlow(ordinary));
    const MarkdownNode root = gfm(ordinary);
    // Each of the 3000 rounds holds an https address, a www address and a mail address, which
    // makes 9000 links. One missing link would mean that autolinks were cut short for a normal
    // text.
    EXPECT_EQ(nodesOfType(root, Type::link).size(), 9000);
    EXPECT_EQ(nodesOfType(root, Type::table).size(), 1);
}

// Mixes quotes, tasks, tables, code, a footnote, bare addresses and an emoji, so that nodes whose
// position is worked out in different ways meet in one tree. Code that slices the text by these
// ranges relies on the bounds checked here.
TEST(MarkdownParser, EveryRangeLiesInTheText)
{
    const QString text = QStringLiteral(
        "# T\n\n> [!x] q *a*\\\n> b\n\n- [ ] t www.a.com\n  - n\n\n| a | b |\n|---|---|\n| www.c.d | é |\n\n"
        "```\ncode\n```\n\n[^1]: f\n\nx[^1] <span> ~~s~~ https://e.f/g 😀 **b**\n");
    const MarkdownNode root = gfm(text);
    root.forEachNode([&](const MarkdownNode &node) {
        EXPECT_GE(node.range.location, 0);
        EXPECT_GE(node.range.length, 0);
        EXPECT_LE(node.range.end(), text.size());
    });
}

TEST(MarkdownParser, PathologicalNestingIsBoundedAndKeepsTheText)
{
    // The three shapes reach their depth differently: block quotes alone, emphasis delimiters
    // inside one paragraph, and quotes followed by nested lists.
    for (const QString &text : {QString(100000, u'>') + QStringLiteral(" deep *x*"),
                                QString(50000, u'*') + u'a' + QString(50000, u'*'),
                                QStringLiteral("> ").repeated(20000) + QStringLiteral("- ").repeated(20000) + u'a'}) {
        const MarkdownNode root = gfm(text);
        int deepest = 0;
        // A std::function, because the lambda has to call itself by name. The walk recurses once
        // per level, so it relies on the very limit it measures.
        std::function<void(const MarkdownNode &, int)> walk = [&](const MarkdownNode &node, int depth) {
            deepest = std::max(deepest, depth);
            for (const MarkdownNode &child : node.children)
                walk(child, depth + 1);
        };
        walk(root, 0);
        // The document counts as depth 0, so the deepest node may lie 201 levels beneath it.
        EXPECT_LE(deepest, 201);
        EXPECT_FALSE(nodesOfType(root, Type::text).isEmpty());
    }
    // The markers past the limit must not turn up as text: the first text node is still "deep ",
    // and the emphasis after it is still parsed as such.
    EXPECT_EQ(nodesOfType(gfm(QString(100000, u'>') + QStringLiteral(" deep *x*")), Type::text).first().literal,
              QStringLiteral("deep "));
}

TEST(MarkdownParser, SetextHeadingEndsWithItsUnderline)
{
    struct Case {
        QString text;
        TextRange heading;
    };
    // A heading ends with its underline and not with the line after it: "Title\n---" is 5 + 1 + 3
    // = 9. In the block quote it starts at 2, after the marker, and the prefix of the second line
    // lies inside: 5 + 1 + 2 + 3 = 11.
    const Case cases[] = {
        {"Title\n---\nmore", {0, 9}},
        {"Title\n---\n\nmore", {0, 9}},
        {"Multi\nline\n---\nafter", {0, 14}},
        {"> Title\n> ===\n> more", {2, 11}},
        {"Title\r\n---\r\nmore", {0, 10}},
    };
    for (const Case &c : cases) {
        const MarkdownNode root = gfm(c.text);
        const MarkdownNode heading = firstOfType(root, Type::heading);
        EXPECT_EQ(heading.range, c.heading) << c.text.toStdString();
        // A heading that reached into the following paragraph, or a paragraph that started on the
        // underline, would make two blocks claim the same text.
        const QList<MarkdownNode> paragraphs = nodesOfType(root, Type::paragraph);
        for (const MarkdownNode &paragraph : paragraphs)
            EXPECT_GE(paragraph.range.location, heading.range.end());
    }
}

TEST(MarkdownParser, ReferenceUsesPastABudgetAreTheirOwnText)
{
    // One long definition used many times: each use used to carry its own copy of the address.
    // Uses are links while the addresses and titles written out stay within the text's size
    // (at least 100,000 characters); later ones read as their text, as a label with no definition.
    const QString address = u"/"_s + QString(999, u'x');
    const QString definition = u"[a]: "_s + address + u" \"t\""_s;
    // This makes 3000 uses, two per round, in a text of roughly 17,500 characters, so the minimum
    // of 100,000 is what limits them. The count must be the same with the definition before the
    // uses, after them or inside a block quote.
    const QString uses = u"[a] [b][a] "_s.repeated(1500);
    for (const QString &text : {definition + u"\n\n"_s + uses, uses + u"\n\n"_s + definition,
                                u"> "_s + uses + u"\n>\n> "_s + definition + u"\r"_s}) {
        const MarkdownNode root = gfm(text);
        const QList<MarkdownNode> links = nodesOfType(root, Type::link);
        ASSERT_EQ(links.size(), 99) << text.left(40).toStdString(); // 99 * 1001 characters fit, 100 do not
        EXPECT_EQ(links.first().kind.url(), address);
        EXPECT_EQ(links.first().kind.title(), u"t"_s);
        // The second link comes from the "[b][a]" form, which shows "b" but takes its address from
        // "a"; both forms draw on the same budget.
        EXPECT_EQ(links[1].children.first().literal, u"b"_s);
        QString shown;
        for (const MarkdownNode &node : nodesOfType(root, Type::text))
            shown += node.literal;
        // Uses past the budget keep their brackets as plain text, so nothing the user typed is
        // lost.
        EXPECT_TRUE(shown.endsWith(u"[a] [b][a]"_s)) << shown.right(40).toStdString();
        // With 3000 full links the addresses alone would take about three million characters of
        // HTML.
        EXPECT_LT(MarkdownHTMLRenderer().render(root).size(), 400'000);
    }
    // A short text still has room for a hundred thousand characters of addresses.
    EXPECT_EQ(nodesOfType(gfm(u"[a]: /"_s + QString(998, u'y') + u"\n\n"_s + u"[a] "_s.repeated(100)), Type::link).size(), 100);
}

TEST(MarkdownParser, ReferenceDefinitionsLeaveTheBlocksWhereTheyWere)
{
    // The same shapes with a definition and without (the same length): the blocks around the
    // last paragraph end alike.
    const std::pair<QString, QString> cases[] = {
        {u"[a]: /u\n\n- item [a]"_s, u"[a]x /u\n\n- item [a]"_s},
        {u"- x\n\n  [a]: /u\n  more [a]\n"_s, u"- x\n\n  [a]x /u\n  more [a]\n"_s},
        {u"> [a]: /u\n> text [a]\n"_s, u"> [a]x /u\n> text [a]\n"_s},
        {u"- a\n  - [a]: /u\n    b [a]\r\n"_s, u"- a\n  - [a]x /u\n    b [a]\r\n"_s},
    };
    // Only the document and its containers are compared. The paragraph itself is left out, because
    // the definition is taken out of it in one text and stays in it in the other.
    const auto blocks = [](const MarkdownNode &root) {
        QList<std::pair<Type, TextRange>> found;
        root.forEachNode([&](const MarkdownNode &node) {
            if (node.is(Type::document) || node.is(Type::list) || node.is(Type::item) || node.is(Type::blockQuote))
                found.append({node.type(), node.range});
        });
        return found;
    };
    for (const auto &[with, without] : cases) {
        const MarkdownNode root = gfm(with);
        EXPECT_EQ(blocks(root), blocks(gfm(without))) << with.toStdString();
        // One link shows that the definition was really read; otherwise the blocks could match
        // simply because "[a]: /u" had stayed ordinary text.
        EXPECT_EQ(nodesOfType(root, Type::link).size(), 1) << with.toStdString();
    }
}

// Parsers with exactly the GFM extensions run side by side; other sets run alone with cmark-gfm's
// own tables. Each parse, run among others in several threads, gives what it gives alone, and a
// parser without an extension does not take that extension's characters as special.
TEST(MarkdownParser, ParsesSideBySideGiveWhatEachGivesAlone)
{
    const QString text = u"~~gone~~ and ~a~ at www.example.org, mail a@b.co, w:x *e* `c`\n\n"
                         u"| h | i |\n| --- | --- |\n| ~~x~~ | www.a.org |\n\n- [ ] task ~~t~~\n"_s.repeated(20);
    const QStringList plain;
    const QStringList strike{u"strikethrough"_s};
    // Kind 0 has the full GFM set with footnotes, kind 1 only strikethrough and kind 2 no
    // extensions.
    const auto parse = [&](int kind) {
        switch (kind) {
        case 0: return MarkdownParser::parse(text, MarkdownParser::gfmExtensions(), true);
        case 1: return MarkdownParser::parse(text, strike, false);
        default: return MarkdownParser::parse(text, plain, false);
        }
    };
    // These are the reference results, made one after another before a thread starts. Kind 2 comes
    // after the other two, so special characters left behind by an earlier parse would show in its
    // tree.
    const MarkdownNode alone[3] = {parse(0), parse(1), parse(2)};
    ASSERT_FALSE(nodesOfType(alone[0], Type::strikethrough).isEmpty());
    ASSERT_FALSE(nodesOfType(alone[0], Type::link).isEmpty());
    // Without extensions, "~" and ":" are plain text: the first paragraph's text up to the code
    // span is one node, though a GFM parse has just put those characters in the tables.
    const MarkdownNode &paragraph = alone[2].children.at(0);
    ASSERT_EQ(paragraph.type(), Type::paragraph);
    EXPECT_EQ(paragraph.children.at(0).literal, u"~~gone~~ and ~a~ at www.example.org, mail a@b.co, w:x "_s);

    // The threads only count their mismatches, and the count is checked once they are done.
    std::atomic<int> mismatches = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The index t is copied, since the loop changes it while the thread runs. The rest is
        // captured by reference, so the threads must be joined before this function returns.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round) {
                // Mostly GFM parses (side by side), now and then one that runs alone.
                const int kind = (round + t) % 7 == 0 ? 1 + (round + t) % 2 : 0;
                if (!(parse(kind) == alone[kind]))
                    ++mismatches;
            }
        });
    }
    // Joining comes before the check, so that no thread can still add to the count. Destroying a
    // std::thread that was not joined would also end the program.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}

// cmark-gfm numbers the inline lines of a paragraph or setext heading that opens with link
// reference definitions from the definitions' first line: each shape of definition, in each
// container, with the kinds of later line the positions are mapped through, stays on its text.
TEST(MarkdownParser, InlinesAfterLeadingDefinitionsStayOnTheirText)
{
    // A container's first-line opening and what its later lines repeat ("#" in the shapes).
    const std::pair<QString, QString> containers[] = {
        {u""_s, u""_s}, {u"> "_s, u"> "_s}, {u"- "_s, u"  "_s}, {u"1. "_s, u"   "_s}, {u"> - "_s, u">   "_s}};
    const QString definitions[] = {u"[ref]: https://example.org\n"_s, u"[a]: /u\n#\"t\"\n"_s,
                                   u"[a]:\n#/u\n"_s, u"[a]: /u\n#[b]: /v 't'\n"_s};
    const QString lines[] = {u"Typed here *bold*\n"_s, u"Text *x*\\\n#more *y*\n"_s, u"Text `a\n#b` *x*\n"_s,
                             u"  Text *x*\n#more *y*\n"_s};
    // Five containers, four definitions, four kinds of line and two endings make 160 texts, and
    // the trace names the one that fails.
    for (const auto &[opening, repeated] : containers) {
        for (const QString &definition : definitions) {
            for (const QString &line : lines) {
                for (const bool setext : {false, true}) {
                    // With "> " as the container, the second definition and the first line, this
                    // gives "> [a]: /u\n> \"t\"\n> Typed here *bold*\n".
                    QString text = opening + definition + u'#' + line + (setext ? u"#===\n"_s : QString());
                    // The replacement comes last, so that it reaches the definition, the line and
                    // the underline alike. A "#" is therefore always a placeholder here, and a
                    // shape with a real one, such as an ATX heading, could not be added as it
                    // stands.
                    text.replace(u'#', repeated);
                    SCOPED_TRACE(text.toStdString());
                    expectRangesOnSource(gfm(text), text);
                }
            }
        }
    }
}
