#include "MarkdownRichContent/MarkdownRichContent.h"

#include "VarneCore/Markdown/VarneMarkdown.h"

#include <gtest/gtest.h>

namespace {

using MarkdownRichContent::Kind;
using MarkdownRichContent::Occurrence;
using MarkdownRichContent::Table;

// Occurrences as "kind «covered text»", one a line, to read failures at a glance.
std::string described(const QList<Occurrence> &occurrences, const QString &text)
{
    QStringList lines;
    for (const Occurrence &o : occurrences)
        lines.append(QStringLiteral("%1 «%2»").arg(MarkdownRichContent::rawValue(o.kind),
                                                   text.mid(o.range.location, o.range.length)));
    return lines.join(u'\n').toStdString();
}

} // namespace

namespace MarkdownRichContent {
void PrintTo(const Occurrence &o, std::ostream *os)
{
    *os << rawValue(o.kind).toStdString() << " {" << o.range.location << ", " << o.range.length << "}";
}
} // namespace MarkdownRichContent

TEST(MarkdownRichContent, KindRawValues)
{
    QStringList raw;
    for (Kind kind : MarkdownRichContent::allKinds) {
        raw.append(MarkdownRichContent::rawValue(kind));
        EXPECT_EQ(MarkdownRichContent::fromRaw(raw.last()), kind);
    }
    EXPECT_EQ(raw, (QStringList{"table", "equation", "mermaidDiagram", "image", "callout", "codeBlock", "taskItem",
                                "definitionList", "footnoteReference"}));
    EXPECT_EQ(MarkdownRichContent::fromRaw(u"Table"), std::nullopt);
    EXPECT_EQ(MarkdownRichContent::fromRaw(u""), std::nullopt);
}

TEST(MarkdownRichContent, ScansTheKindsOfATree)
{
    const QString text = QStringLiteral(
        "Text with ![pic](a.png), ![[embed.png]], [[plain]], #tag and [link](x).[^1]\n"
        "\n"
        "```mermaid\ngraph TD\nA-->B\n```\n"
        "\n"
        "```swift\nlet a = 1\n```\n"
        "\n"
        "    indented code\n"
        "\n"
        "> [!note] Title\n> body\n"
        "\n"
        "- [ ] task\n"
        "\n"
        "Term\n: description\n"
        "\n"
        "[^1]: note\n");
    // Ranges are the parser's node ranges (an indented block starts at its code).
    EXPECT_EQ(described(MarkdownRichContent::scan(text), text),
              "image «![pic](a.png)»\n"
              "image «![[embed.png]]»\n"
              "footnoteReference «[^1]»\n"
              "mermaidDiagram «```mermaid\ngraph TD\nA-->B\n```»\n"
              "codeBlock «```swift\nlet a = 1\n```»\n"
              "codeBlock «indented code\n»\n"
              "callout «> [!note] Title\n> body»\n"
              "taskItem «- [ ] task\n»\n"
              "definitionList «Term\n: description»");
}

TEST(MarkdownRichContent, EquationsOutsideCodeAndHTML)
{
    const QString text = QStringLiteral(
        "Inline $a+b$ and `$c$` code.\n"
        "\n"
        "```\n$$x$$\n```\n"
        "\n"
        "    $y$ indented\n"
        "\n"
        "<div>\n$z$\n</div>\n"
        "\n"
        "Html <span>$w$</span> inline.\n"
        "\n"
        "$$\nE = mc^2\n$$\n");
    EXPECT_EQ(described(MarkdownRichContent::scan(text), text),
              "equation «$a+b$»\n"
              "codeBlock «```\n$$x$$\n```»\n"
              "codeBlock «$y$ indented\n»\n"
              "equation «$w$»\n"
              "equation «$$\nE = mc^2\n$$»");
}

TEST(MarkdownRichContent, MathTouchingExcludedRangeStillCounts)
{
    // An inline-HTML node right before the formula: the ranges meet without overlapping.
    const QString text = QStringLiteral("<b>$x$</b>");
    EXPECT_EQ(described(MarkdownRichContent::scan(text), text), "equation «$x$»");
}

TEST(MarkdownRichContent, BodyOffsetMovesOnlyEquations)
{
    const QString body = QStringLiteral("abc $x$ ![p](q)");
    const MarkdownNode tree = VarneMarkdown::parse(body);
    const QList<Occurrence> found = MarkdownRichContent::scan(tree, body, 10);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0], (Occurrence{Kind::image, {8, 7}}));
    EXPECT_EQ(found[1], (Occurrence{Kind::equation, {14, 3}}));
}

TEST(MarkdownRichContent, EqualLocationsSortByKindName)
{
    // A table whose first cell starts with a picture, without a leading pipe.
    const QString text = QStringLiteral("![p](q.png) | b\n--- | ---\n1 | 2\n");
    const QList<Occurrence> found = MarkdownRichContent::scan(text);
    ASSERT_EQ(found.size(), 2) << described(found, text);
    EXPECT_EQ(found[0].kind, Kind::image);
    EXPECT_EQ(found[1].kind, Kind::table);
    EXPECT_EQ(found[0].range.location, 0);
    EXPECT_EQ(found[1].range.location, 0);

    // Nested constructs are all reported: a picture and a note in a callout, a picture in a table.
    const QString nested = QStringLiteral("> [!note]\n> See ![p](q.png)[^1]\n\n| a | ![r](s.png) |\n|---|---|\n\n[^1]: n\n");
    EXPECT_EQ(described(MarkdownRichContent::scan(nested), nested),
              "callout «> [!note]\n> See ![p](q.png)[^1]»\n"
              "image «![p](q.png)»\n"
              "footnoteReference «[^1]»\n"
              "table «| a | ![r](s.png) |\n|---|---|»\n"
              "image «![r](s.png)»");
}

TEST(MarkdownRichContent, EmptyText)
{
    EXPECT_TRUE(MarkdownRichContent::scan(QString()).isEmpty());
    EXPECT_TRUE(MarkdownRichContent::tables(QString()).isEmpty());
}

TEST(MarkdownRichContent, TableModel)
{
    const QString text = QStringLiteral("Intro\n\n| a |  b\\|c |\n|:--|--:|\n|  1 | **2** |\n| 3 |\n");
    const QList<Table> tables = MarkdownRichContent::tables(text);
    ASSERT_EQ(tables.size(), 1);
    const Table &table = tables[0];
    EXPECT_EQ(table.alignments, (QList<Table::Alignment>{Table::Alignment::left, Table::Alignment::right}));
    ASSERT_EQ(table.rows.size(), 3);
    EXPECT_TRUE(table.rows[0].isHeader);
    EXPECT_FALSE(table.rows[1].isHeader);
    QList<QStringList> cells;
    for (const Table::Row &row : table.rows) {
        QStringList markdown;
        for (const Table::Cell &cell : row.cells) {
            markdown.append(cell.markdown);
            // The range is the node's, not narrowed by the trimming.
            EXPECT_TRUE(text.mid(cell.range.location, cell.range.length).contains(cell.markdown));
        }
        cells.append(markdown);
    }
    // The parser fills a short row up to the column count with empty cells.
    EXPECT_EQ(cells, (QList<QStringList>{{"a", "b\\|c"}, {"1", "**2**"}, {"3", ""}}));
    EXPECT_EQ(text.mid(table.range.location, table.range.length).left(6), QStringLiteral("| a | "));
}

TEST(MarkdownRichContent, TableModelAbsentCases)
{
    const QString text = QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n");
    const MarkdownNode tree = VarneMarkdown::parse(text);
    const MarkdownNode tableNode = tree.children.value(0);
    ASSERT_TRUE(tableNode.is(MarkdownNode::Type::table));
    ASSERT_TRUE(MarkdownRichContent::table(tableNode, text).has_value());

    // Not a table node.
    EXPECT_FALSE(MarkdownRichContent::table(tree, text).has_value());
    // A source shorter than the node.
    EXPECT_FALSE(MarkdownRichContent::table(tableNode, QStringView(text).first(tableNode.range.end() - 1)));

    // A header row without cells: no model, although the scan still reports the table.
    MarkdownNode headless = tableNode;
    headless.children[0].children.clear();
    EXPECT_FALSE(MarkdownRichContent::table(headless, text).has_value());

    // A cell past the end of the source is left out, its row keeps the others.
    MarkdownNode longCell = tableNode;
    longCell.children[1].children[1].range = {text.size() - 2, 5};
    const auto model = MarkdownRichContent::table(longCell, text);
    ASSERT_TRUE(model.has_value());
    ASSERT_EQ(model->rows.size(), 2);
    EXPECT_EQ(model->rows[1].cells.size(), 1);
    EXPECT_EQ(model->rows[1].cells[0].markdown, QStringLiteral("1"));
}
