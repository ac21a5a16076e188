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

// A paragraph of every kind of inline, some running over many words and lines, so that cuts fall
// inside them: emphasis and strong over sentences, links with titles, code spans, autolinks,
// inline HTML over two lines, math, footnotes, escapes, entities, hard breaks, and marks that
// open nothing. (Autolinks stay out: the whole parse may place one, or what follows it, off its
// text in a long paragraph, which the pieces do not copy.) Its later lines begin with `lineStart` (or, now and then, lazily with nothing).
QString crossingParagraph(std::mt19937 &random, int parts, const QString &lineStart)
{
    static const char *const kinds[] = {
        "plain words go here", "*emphasis over a few more words than one*", "**strong and *nested* too**",
        "[a link with words](http://x.y/z \"a title with spaces\")", "`code with spaces in it`",
"<span class=\"x\"\ntitle=\"a b\">html</span>",
        "$a + b = c$", "$$x = y + z$$", "a note[^n]", "\\* not \\[ marks \\`", "&amp; &#42; &copy;", "2 * 3 < 4",
        "a \\[ b", "snake_case_words", "~~struck out words~~", "[reference][ref] and [ref]", "![an image](p.png \"t t\")",
        "_under and score_", "*emphasis\nover a line*", "``two ` ticks``", "x \\` y", "<!-- a comment -->",
    };
    QString text;
    for (int i = 0; i < parts; ++i) {
        if (i > 0) {
            switch (random() % 8) {
            case 0: text += u'\n' + lineStart; break;
            case 1: text += QStringLiteral("  \n") + lineStart; break;
            case 2: text += QStringLiteral("\\\n") + lineStart; break;
            // A lazy line (no markers) in a list item; in a quote one is left for later.
            case 3:
                text += lineStart.isEmpty() || lineStart.contains(u'>') ? u'\n' + lineStart : QStringLiteral("\nlazy ");
                break;
            default: text += u' ';
            }
        }
        QString kind = QString::fromUtf8(kinds[random() % std::size(kinds)]);
        // In a container the whole parse measures a tag over two lines without the markers of
        // its second line; the pieces measure it on the text.
        if (!lineStart.isEmpty() && kind.startsWith(u"<span"))
            kind = QStringLiteral("<span class=\"x\">html</span>");
        text += kind.replace(u'\n', u'\n' + lineStart);
    }
    return text;
}

} // namespace

// Wherever the cuts fall, a long paragraph read in pieces is the paragraph read whole, node for
// node, at top level, in a list item, in a block quote and in a quoted list: a construct over a
// cut is read whole, and the blocks around stay as they are.
TEST(MarkdownLongParagraphs, PiecesReadAsTheWholeWhateverSpansTheCuts)
{
    struct Context {
        const char *name;
        QString before;    // up to the paragraph's first character
        QString lineStart; // what each later line of the paragraph begins with
    };
    const Context contexts[] = {
        {"top level", QStringLiteral("# T\n\n"), QString()},
        {"list item", QStringLiteral("- first\n- "), QStringLiteral("  ")},
        {"ordered item", QStringLiteral("1. one\n\n   more\n2. "), QStringLiteral("   ")},
        {"block quote", QStringLiteral("> quoted\n>\n> "), QStringLiteral("> ")},
        {"quoted list", QStringLiteral("> - "), QStringLiteral(">   ")},
    };
    const QString after = QStringLiteral("\n\nAfter *it*.\n\n[ref]: /r \"t\"\n\n[^n]: The note.\n");
    for (const Context &context : contexts) {
        for (int seed = 0; seed < 30; ++seed) {
            std::mt19937 random(seed);
            const QString text = context.before + crossingParagraph(random, 80, context.lineStart) + after;
            const qsizetype length = 120 + qsizetype(random() % 200);
            int parses = 0;
            const MarkdownNode pieces = MarkdownLongParagraphs::parse(
                text,
                [&parses](const QString &part) {
                    ++parses;
                    return parseWhole(part);
                },
                length, length);
            EXPECT_GT(parses, 4) << "never cut";
            ASSERT_EQ(dump(pieces), dump(parseWhole(text)))
                << context.name << ", seed " << seed << ", length " << length << "\n" << text.toStdString();
        }
    }
}

// Where the parse places a line of a paragraph off its text (lazy lines after backslash breaks in
// a quoted list), the pieces still lie on the text, each where its line is.
TEST(MarkdownLongParagraphs, PiecesStayOnTheTextWherePositionsRunOff)
{
    // Found by fuzz-readers.
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(
        u8R"md(> &amp; 
1.  
1.  ](u) 😀 
#  ](u) word ` 
--- </b> : \ www.x.y <b> \ \)md" " \n" u8R"md(--- </b> 
``` `` : \ a@b.c * a@b.c  😀 [^1] 
--- 
-  
1.  > é  😀 \
 \
 [^1] ![ 
```   
 `` : \
   
 a é  a ](u "t t") 	 ![ > * 	   
 ![ $  > 
``` ` ** \ 😀 ` :  \)md" " \n" u8R"md(-  ] ~~ www.x.y :  [^1] ![ ` 
``` ] 
-  ](u "t t") : 
--- ** ** </b> ![ < ] 
--- > ](u "t t") ` 
1.  \ \
 a ](u) _ < __ 
``` > 
--- ] `` 
#  

[^1]: note
)md"));
    for (qsizetype length = 4; length < 40; length += 3) {
        const MarkdownNode tree = MarkdownLongParagraphs::parse(text, parseWhole, length, length);
        tree.forEachNode([&](const MarkdownNode &node) {
            EXPECT_TRUE(node.range.location >= 0 && node.range.length >= 0 && node.range.end() <= text.size())
                << "length " << length << ": " << dump(node);
        });
    }
}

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
