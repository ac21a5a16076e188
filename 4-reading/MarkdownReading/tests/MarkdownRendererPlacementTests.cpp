#include "ReadingTestSupport.h"

#include "MarkdownReading/MarkdownRenderer.h"

#include "VarneCore/Markdown/VarneMarkdown.h"

#include <gtest/gtest.h>

#include <QtConcurrent>

#include <random>

using namespace MarkdownRenderer;

namespace {

class Placement : public ::testing::Test
{
protected:
    void SetUp() override { clearPlacedBlockCacheForTesting(); }
};

// One of every block kind, with anchors before, inside and after blocks.
const QString everyKind = QStringLiteral(
    "# Title <a id=\"top\"></a>\n"
    "\n"
    "Some *text* and [a link](b.md).\n"
    "\n"
    "<a name=\"old\"></a>\n"
    "\n"
    "- one\n"
    "- two\n"
    "  1. inner\n"
    "3. three\n"
    "- [x] done\n"
    "\n"
    "```js\nlet a = 1\n```\n"
    "\n"
    "> [!tip]+ Hint\n> Body line\n"
    "\n"
    "> quoted\n"
    "\n"
    "| a | b |\n|---|:-:|\n| 1 | 2 |\n"
    "\n"
    "```varne\nfrom \"Notes\"\n```\n"
    "\n"
    "![alt|320](pic.png)\n"
    "\n"
    "![[Other note#Part]]\n"
    "\n"
    "![[paper.pdf#page=3]]\n"
    "\n"
    "Term\n: Meaning\n"
    "\n"
    "<details open><summary>More</summary>\n"
    "\n"
    "Inside <a id=\"in\"></a>\n"
    "\n"
    "</details>\n"
    "\n"
    "<div style=\"padding-left: 24px\">\n"
    "\n"
    "Shifted\n"
    "\n"
    "</div>\n"
    "\n"
    "***\n"
    "\n"
    "<a id=\"end\"></a>\n");

TEST_F(Placement, EveryBlockKindWithIdsAnchorsAndLocations)
{
    const QList<PlacedBlock> placed = placedBlocks(everyKind, true);
    EXPECT_EQ(describe(placed),
              "0 @0 [id:top] heading 1: Title \n"
              "1 @26 paragraph: Some text and a link.\n"
              "2 @79 [name:old] listItem 0: one\n"
              "3 @85 listItem 0: two\n"
              "4 @93 orderedItem 1 #1: inner\n"
              "5 @102 orderedItem 0 #3: three\n"
              "6 @111 task 0 done line 10: done\n"
              "7 @123 code [js]: let a = 1\n"
              "8 @144 callout tip \"Hint\" open: Body line\n"
              "9 @172 quote\n"
              "  paragraph: quoted\n"
              "10 @182 table a|b / 1 rows\n"
              "11 @213 query\n"
              "12 @240 image pic.png alt \"alt\" 320x-\n"
              "13 @261 transclusion Other note #Part\n"
              "14 @283 pdf paper.pdf page 2\n"
              "15 @306 term: Term\n"
              "16 @311 description: Meaning\n"
              "17 @322 [id:in] details open: More\n"
              "  paragraph: Inside \n"
              "18 @397 indented 24\n"
              "  paragraph: Shifted\n"
              "19 @448 divider\n"
              "20 @470 [id:end] paragraph: ");
    EXPECT_EQ(placed.last().location, everyKind.size());
    const auto *code = placed[7].block.as<Block::CodeBlock>();
    ASSERT_TRUE(code);
    EXPECT_EQ(code->code, u"let a = 1"_qs);
    // Blocks are the bare form of the same placement.
    QList<Block> bare;
    for (const PlacedBlock &p : placed)
        bare.append(p.block);
    EXPECT_EQ(blocks(everyKind, true), bare);
}

TEST_F(Placement, TableOfSmallDocuments)
{
    struct Case {
        const char *markdown;
        const char *placed;
    };
    const Case cases[] = {
        {"", ""},
        // Comments are never shown, as blocks or inside text.
        {"<!-- only a comment -->\n", ""},
        {"<!--\nseveral\nlines\n-->\n\nText <!-- aside --> here\n", "0 @24 paragraph: Text  here"},
        // A details summary in a block of its own, or none at all.
        {"<details>\n\n<summary>Sum</summary>\n\nBody\n\n</details>\n",
         "0 @0 details closed: Sum\n  paragraph: Body"},
        {"<details open>\n\nBody\n\n</details>\n", "0 @0 details open: Details\n  paragraph: Body"},
        // Formulas keep their lines: locations and task lines are the text's as written.
        {"$$\na\\\\\nb\n$$\n\n- [ ] t\n", "0 @0 paragraph: $$\na\\\\\nb\n$$\n1 @13 task 0 open line 5: t"},
        {"<a id=\"end\"></a>", "0 @16 [id:end] paragraph: "},
        {"3. a\n4. [ ] b\n5. c\n", "0 @0 orderedItem 0 #3: a\n1 @5 task 0 open line 1: b\n2 @14 orderedItem 0 #5: c"},
        {"- a\n  - b\n", "0 @0 listItem 0: a\n1 @6 listItem 1: b"},
        {"> - a\n>   - b\n", "0 @0 quote\n  listItem 0: a\n  listItem 1: b"},
        {"> [!warning]- Careful\n> x\n", "0 @0 callout warning \"Careful\" closed: x"},
        {"> [!mystery]\n> x\n", "0 @0 callout note \"Mystery\" fixed: x"},
        {"> [!FAQ] Q\n> x\n", "0 @0 callout question \"Q\" fixed: x"},
        // An unclosed details opening is its HTML as text, and what follows is placed normally.
        {"<details><summary>S</summary>\n\nBody\n",
         "0 @0 paragraph: <details><summary>S</summary>\n1 @31 paragraph: Body"},
        // Anchors inside a container move up to it.
        {"<div style=\"padding-left: 8px\">\n\n<a id=\"a\"></a>\n\nText <a name=\"b\"></a>\n\n</div>\n",
         "0 @0 [id:a,name:b] indented 8\n  paragraph: Text "},
        // An anchor in the third item belongs to the list's first block.
        {"- a\n- b\n- c <a id=\"c\"></a>\n", "0 @0 [id:c] listItem 0: a\n1 @4 listItem 0: b\n2 @8 listItem 0: c "},
        // A padded details opening is wrapped in an indented block.
        {"<details style=\"padding-left: 120px\"><summary><b>S</b></summary>\n\nIn\n\n</details>\n",
         "0 @0 indented 80\n  details closed: S\n    paragraph: In"},
        // Nested details close at the second closing tag.
        {"<details><summary>A</summary>\n\n<details><summary>B</summary>\n\nb\n\n</details>\n\n</details>\n\nout\n",
         "0 @0 details closed: A\n  details closed: B\n    paragraph: b\n1 @89 paragraph: out"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.markdown);
        EXPECT_EQ(describe(placedBlocks(QString::fromUtf8(c.markdown), true)), c.placed);
    }
}

TEST_F(Placement, TwoEntryCacheKeyedByTextAndSwitch)
{
    const QString a = u"[x](y.md)"_qs;
    const QList<PlacedBlock> relative = placedBlocks(a, true);
    const QList<PlacedBlock> strict = placedBlocks(a, false);
    EXPECT_TRUE(relative.first().block.as<Block::Paragraph>()->text.containsLink());
    EXPECT_FALSE(strict.first().block.as<Block::Paragraph>()->text.containsLink());
    // A hit hands back the stored list itself.
    EXPECT_TRUE(placedBlocks(a, true).constData() == relative.constData());
    // The hit made (a, true) the newest, so a third text evicts (a, false).
    placedBlocks(u"other"_qs, false);
    EXPECT_TRUE(placedBlocks(a, true).constData() == relative.constData());
    const QList<PlacedBlock> again = placedBlocks(a, false);
    EXPECT_FALSE(again.constData() == strict.constData());
    EXPECT_EQ(again, strict);
}

TEST_F(Placement, SameTextFromManyThreadsGivesEqualResults)
{
    const QString text = everyKind;
    const QList<PlacedBlock> expected = placedBlocks(text, true);
    clearPlacedBlockCacheForTesting();
    QList<int> inputs(16);
    const QList<bool> same = QtConcurrent::blockingMapped(inputs, [&](int) {
        return placedBlocks(text, true) == expected;
    });
    EXPECT_FALSE(same.contains(false));
}

TEST_F(Placement, HostileInputIsBounded)
{
    // Nesting far past the bound: quotes, list items and HTML containers.
    QString quotes = QString(5000, u'>') + u" deep\n"_qs;
    const QList<PlacedBlock> quoted = placedBlocks(quotes);
    ASSERT_EQ(quoted.size(), 1);
    EXPECT_EQ(summary({quoted.first().block}).text(), u"deep"_qs);

    QString lists;
    for (int i = 0; i < 2000; ++i)
        lists += QString(i * 2, u' ') + u"- x\n"_qs;
    EXPECT_FALSE(placedBlocks(lists).isEmpty());

    QString details;
    for (int i = 0; i < 3000; ++i)
        details += u"<details><summary>s</summary>\n\n"_qs;
    details += u"core\n\n"_qs;
    for (int i = 0; i < 3000; ++i)
        details += u"</details>\n\n"_qs;
    const QList<PlacedBlock> nested = placedBlocks(details);
    ASSERT_FALSE(nested.isEmpty());
    // The outer 200 are containers; the rest show as their HTML.
    int depth = 0;
    const Block *block = &nested.first().block;
    while (const auto *d = block->as<Details>()) {
        ++depth;
        block = &d->children.first();
    }
    EXPECT_EQ(depth, maxNesting);
    EXPECT_TRUE(block->as<Block::Paragraph>());

    // A summary full of links that never close is read in one pass (it was quadratic).
    QString summaryText = u"<details><summary>"_qs;
    for (int i = 0; i < 20000; ++i)
        summaryText += u"<a href=\"x\">t "_qs;
    summaryText += u"<a href='#y'>y</a></summary>\n\nx\n\n</details>\n"_qs;
    const QList<PlacedBlock> linked = placedBlocks(summaryText);
    ASSERT_EQ(linked.size(), 1);
    ASSERT_TRUE(linked.first().block.as<Details>());
    EXPECT_TRUE(linked.first().block.as<Details>()->summary.text().endsWith(u"t <a href='#y'>y"_qs));

    // A table past the cell bound is its source as one plain paragraph.
    QString wide = u"|"_qs;
    QString rule = u"|"_qs;
    for (int c = 0; c < 400; ++c) {
        wide += u" h |"_qs;
        rule += u"---|"_qs;
    }
    QString table = wide + u'\n' + rule + u'\n';
    for (int r = 0; r < 260; ++r)
        table += wide + u'\n';
    const QList<PlacedBlock> big = placedBlocks(table);
    ASSERT_EQ(big.size(), 1);
    const auto *paragraph = big.first().block.as<Block::Paragraph>();
    ASSERT_TRUE(paragraph);
    EXPECT_TRUE(paragraph->text.text().startsWith(wide));
}

// Random mixes of the constructs placement treats specially: it must finish, number its blocks
// in order and locate each within the text.
TEST_F(Placement, RandomDocumentsPlaceWithinTheText)
{
    const QStringList segments = {
        u"<details><summary>s</summary>\n"_qs, u"</details>\n"_qs, u"<div style=\"padding-left:4px\">\n"_qs,
        u"</div>\n"_qs, u"<a id=\"a\"></a>\n"_qs, u"<a name='b'></a> <a id=c></a>\n"_qs, u"- item\n"_qs,
        u"1. one\n"_qs, u"- [ ] task\n"_qs, u"> quote\n"_qs, u"> [!note] t\n"_qs, u"| a |\n|---|\n| 1 |\n"_qs,
        u"text ==hi== #tag [[w]]\n"_qs, u"![[a.png|30]]\n"_qs, u"\n"_qs, u"```\ncode\n"_qs, u"```\n"_qs,
        u"Term\n: def\n"_qs,
    };
    std::mt19937 random(27);
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int count = int(random() % 40);
        for (int k = 0; k < count; ++k)
            text += segments[qsizetype(random() % segments.size())];
        const QList<PlacedBlock> placed = placedBlocks(text, round % 2);
        for (qsizetype k = 0; k < placed.size(); ++k) {
            ASSERT_EQ(placed[k].id, k) << text.toStdString();
            ASSERT_GE(placed[k].location, 0);
            ASSERT_LE(placed[k].location, text.size());
            for (const AnchorTarget &anchor : placed[k].anchors)
                ASSERT_FALSE(anchor.name.isEmpty() || anchor.name.contains(u'&'));
        }
    }
}

// The containers as the plain rules find them: each opening's close by counting depth forwards
// with matchingClose, over the slice between an opening and its close.
QString referenceContainers(const QList<MarkdownNode> &nodes)
{
    QString out;
    qsizetype i = 0;
    while (i < nodes.size()) {
        const MarkdownNode &node = nodes[i];
        const auto close = [&](HTMLContainer container) -> std::optional<qsizetype> {
            return matchingClose(container, 0, nodes.sliced(i)).transform([&](qsizetype c) { return c + i; });
        };
        if (const auto details = detailsOpening(node); details && close(HTMLContainer::details)) {
            const qsizetype c = *close(HTMLContainer::details);
            out += u"D("_qs + referenceContainers(nodes.sliced(i + 1, c - i - 1)) + u')';
            i = c + 1;
        } else if (indentedDivOpening(node) && close(HTMLContainer::indentedDiv)) {
            const qsizetype c = *close(HTMLContainer::indentedDiv);
            out += u"I("_qs + referenceContainers(nodes.sliced(i + 1, c - i - 1)) + u')';
            i = c + 1;
        } else {
            out += u'p';
            ++i;
        }
    }
    return out;
}

QString placedContainers(const QList<Block> &blocks)
{
    QString out;
    for (const Block &block : blocks) {
        if (const auto *d = block.as<Details>())
            out += u"D("_qs + placedContainers(d->children) + u')';
        else if (const auto *indented = block.as<Block::Indented>())
            out += u"I("_qs + placedContainers(indented->blocks) + u')';
        else
            out += u'p';
    }
    return out;
}

// Placement finds every opening's close in one pass; it must agree with the depth count.
TEST_F(Placement, ContainerMatchingAgreesWithTheDepthCount)
{
    const QStringList segments = {
        u"<details><summary>s</summary>"_qs, u"</details>"_qs, u"<div style=\"padding-left: 4px\">"_qs,
        u"</div>"_qs, u"text"_qs,
    };
    std::mt19937 random(2027);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int count = 1 + int(random() % 14);
        for (int k = 0; k < count; ++k)
            text += segments[qsizetype(random() % segments.size())] + u"\n\n"_qs;
        const QString expected = referenceContainers(VarneMarkdown::parse(text).children);
        ASSERT_EQ(placedContainers(blocks(text)), expected) << text.toStdString();
    }
}

} // namespace
