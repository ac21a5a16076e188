#include "VarneCore/Markdown/MarkdownLongParagraphs.h"
#include "VarneCore/Markdown/MarkdownParser.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Type = MarkdownNode::Type;

MarkdownNode parseWhole(const QString &text)
{
    return MarkdownParser::parse(text, MarkdownParser::gfmExtensions(), true);
}

// Adjacent text nodes as one: pieces may end a text where the whole parse goes on.
MarkdownNode mergedTexts(const MarkdownNode &node)
{
    MarkdownNode merged(node.kind, node.literal, node.range);
    for (const MarkdownNode &child : node.children) {
        MarkdownNode each = mergedTexts(child);
        if (!merged.children.isEmpty() && each.is(Type::text) && merged.children.last().is(Type::text)
            && merged.children.last().range.end() == each.range.location) {
            MarkdownNode &last = merged.children.last();
            last.literal += each.literal;
            last.range.length += each.range.length;
        } else {
            merged.children.append(each);
        }
    }
    return merged;
}

std::string dump(const MarkdownNode &node, int depth = 0)
{
    std::string line = std::string(size_t(depth) * 2, ' ') + node.kind.description().toStdString() + " "
                       + std::to_string(node.range.location) + "+" + std::to_string(node.range.length) + " \""
                       + node.literal.toStdString() + "\"\n";
    for (const MarkdownNode &child : node.children)
        line += dump(child, depth + 1);
    return line;
}

// A paragraph of sentences whose marks and brackets close within the sentence.
QString paragraphOf(std::mt19937 &random, int sentences)
{
    static const char *const kinds[] = {
        "Plain words stand here.", "Some *emphasis* and **strong** text.", "A [link](http://x.y/z \"its title\") inside.",
        "Code `a b` span.", "~~struck~~ words.", "An ![image](p.png) here.", "Mixed *em [link](u) more* end.",
        "Escaped \\* star and _under score_.", "Raw <span class=\"x\">html</span> inline.", "Trailing hard  ",
        "A tag <b>bold</b> (with a remark).", "By [reference][ref] too.", "A note[^n] here.",
    };
    QString text;
    for (int i = 0; i < sentences; ++i) {
        if (i > 0)
            text += random() % 3 == 0 ? QStringLiteral("\n") : QStringLiteral(" ");
        text += QString::fromUtf8(kinds[random() % std::size(kinds)]);
    }
    return text;
}

} // namespace

// Cut where nothing spans the cut, a paragraph read in pieces is the paragraph read whole: the
// same nodes at the same places, the blocks around it untouched.
TEST(MarkdownLongParagraphs, PiecesReadAsTheWholeWhereNothingSpansACut)
{
    for (int seed = 0; seed < 40; ++seed) {
        std::mt19937 random(seed);
        const QString text = QStringLiteral("# Title\n\nA short *one*.\n\n") + paragraphOf(random, 60)
                             + QStringLiteral("\n\n- an *item*\n\n> quoted [link](v)\n\n[ref]: /r \"t\"\n\n[^n]: The note.\n");
        const qsizetype length = 150 + qsizetype(random() % 200);
        ASSERT_TRUE(MarkdownLongParagraphs::needed(text, length));
        int parses = 0;
        const MarkdownNode pieces = MarkdownLongParagraphs::parse(
            text,
            [&parses](const QString &part) {
                ++parses;
                return parseWhole(part);
            },
            length, length);
        const MarkdownNode whole = parseWhole(text);
        EXPECT_GT(parses, 2) << "never cut";
        const std::string expected = dump(mergedTexts(whole));
        const std::string actual = dump(mergedTexts(pieces));
        ASSERT_EQ(actual, expected) << "seed " << seed << ", length " << length << "\n" << text.toStdString();
    }
}

// However long the paragraph and whatever it holds, cmark-gfm reads its marks in pieces of a
// bounded length: twice the text plain (for its blocks), then pieces of at most a few lengths.
TEST(MarkdownLongParagraphs, EachPieceIsBoundedWhateverTheParagraphHolds)
{
    const qsizetype length = 4096;
    const QString shapes[] = {
        QStringLiteral("*a [b](c) _d_ **e [f](g)** h* "),  // emphasis and links mixed
        QStringLiteral("[[[[*a* "),                          // brackets that never close
        QStringLiteral("x*"),                                // no space at all
        QStringLiteral("*a\n[b](c) "),                       // many lines
    };
    for (const QString &shape : shapes) {
        SCOPED_TRACE(shape.toStdString());
        const QString text = QStringLiteral("Intro.\n\n") + shape.repeated(int(40 * length / shape.size()))
                             + QStringLiteral("\n\nAfter.\n");
        QList<qsizetype> sizes;
        const MarkdownNode tree = MarkdownLongParagraphs::parse(
            text,
            [&sizes](const QString &part) {
                sizes.append(part.size());
                return parseWhole(part);
            },
            length, length);
        qsizetype whole = 0;
        for (const qsizetype size : sizes) {
            if (size == text.size())
                ++whole;
            else
                EXPECT_LE(size, 4 * length);
        }
        EXPECT_LE(whole, 2);
        ASSERT_EQ(tree.children.size(), 3u);
        EXPECT_TRUE(tree.children[1].is(Type::paragraph));
        // Every character of the paragraph lies in exactly one place, in order.
        qsizetype at = tree.children[1].range.location;
        for (const MarkdownNode &child : tree.children[1].children) {
            EXPECT_GE(child.range.location, at);
            at = child.range.end();
        }
        EXPECT_LE(at, tree.children[1].range.end());
    }
}
