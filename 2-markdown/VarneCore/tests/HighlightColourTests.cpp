/*
 * Tests the highlight colours: their names and emoji, the CSS they produce, the stored preference,
 * and the recognition of a colour emoji at the start of a highlight node. CSS is compared as exact
 * text. The tests of marked check that the tree returned without the emoji still has ranges that
 * fit the source. The locale and preference tests change state shared by the whole process, so
 * they restore or clear it before they end.
 */
#include "VarneCore/Markdown/HighlightColour.h"

#include "MarkdownNodeTestHelpers.h"
#include "Platform/UserDefaults.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include "QStringPrinting.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Type = MarkdownNode::Type;
using MarkdownNodeTestHelpers::firstOfType;

namespace {

const QString redMark = u"🔴"_s; // U+1F534

// Unlike a plain tree, these nodes need true positions, because marked works out the emoji's range
// from the start of the text node. A text node's range should be as long as its literal, counted
// in UTF-16 units.
MarkdownNode rangedNode(Type type, TextRange range, MarkdownNode::Children children = {}, QString literal = {})
{
    return MarkdownNode(type, std::move(literal), range, std::move(children));
}

} // namespace

TEST(HighlightColour, Vocabulary)
{
    // Six colours with an emoji, and theme, which has no emoji, swatch or wash of its own.
    EXPECT_EQ(HighlightColour::allCases().size(), 7);
    EXPECT_EQ(HighlightColour(HighlightColour::standard), HighlightColour::yellow);
    EXPECT_EQ(HighlightColour(HighlightColour::purple).label(), u"Purple"_s);
    EXPECT_EQ(HighlightColour(HighlightColour::green).cssClass(), u"hl-green"_s);
    EXPECT_EQ(HighlightColour(HighlightColour::theme).cssClass(), u"hl-theme"_s);
    // The raw names are lower case and matched exactly; "Purple" is a label for display, not a
    // name that can be stored.
    EXPECT_EQ(HighlightColour::fromRaw(u"blue"), HighlightColour::blue);
    EXPECT_FALSE(HighlightColour::fromRaw(u"Blue").has_value());
    EXPECT_EQ(HighlightColour(HighlightColour::red).emoji(), redMark);
    EXPECT_FALSE(HighlightColour(HighlightColour::theme).emoji().has_value());
    EXPECT_FALSE(HighlightColour(HighlightColour::theme).swatch().has_value());
    EXPECT_FALSE(HighlightColour(HighlightColour::theme).wash(true).has_value());

    QList<HighlightColour> order;
    for (const auto &mark : HighlightColour::emojiTable()) {
        order.append(mark.colour);
        // The marks share one width, two UTF-16 units and four UTF-8 bytes. A mark of another
        // width would break code that steps over a fixed number of units.
        EXPECT_EQ(mark.mark.size(), 2);
        EXPECT_EQ(mark.mark.toUtf8().size(), 4);
    }
    EXPECT_EQ(order, (QList<HighlightColour>{HighlightColour::red, HighlightColour::orange, HighlightColour::yellow,
                                             HighlightColour::green, HighlightColour::blue, HighlightColour::purple}));

    // A missing or unknown stored name falls back to yellow instead of failing.
    EXPECT_EQ(HighlightColour::stored(std::nullopt), HighlightColour::yellow);
    EXPECT_EQ(HighlightColour::stored(u"Purple"_s), HighlightColour::yellow);
    EXPECT_EQ(HighlightColour::stored(u"purple"_s), HighlightColour::purple);
}

// German writes decimals with a comma, which inside rgba() would separate arguments and spoil the
// colour.
TEST(HighlightColour, RGBTextIsLocaleFree)
{
    // A default-constructed QLocale takes the current default, which is put back at the end. The
    // checks are EXPECT and not ASSERT, so a failed one does not skip that step.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(HighlightColour(HighlightColour::yellow).wash(false)->css(), u"rgba(255, 208, 0, 0.4)"_s);
    EXPECT_EQ(HighlightColour(HighlightColour::orange).wash(false)->css(), u"rgba(236, 117, 0, 0.25)"_s);
    EXPECT_EQ(HighlightColour(HighlightColour::blue).wash(true)->css(), u"rgba(2, 122, 255, 0.32)"_s);
    EXPECT_EQ(HighlightColour(HighlightColour::green).swatch()->css(), u"rgba(8, 185, 78, 1.0)"_s);
    // Red, green and blue run from 0 to 1 and are scaled to 255, while alpha is written unscaled:
    // 1 becomes 255 and 0.125 stays.
    EXPECT_EQ((HighlightColour::RGB{1, 1, 0, 0.125}.css()), u"rgba(255, 255, 0, 0.125)"_s);
    QLocale::setDefault(previous);
}

TEST(HighlightColour, Stylesheet)
{
    // The bare mark rule comes first, in the default colour, then a rule for each of the six emoji
    // colours. Yellow leads here, though emojiTable starts with red.
    const QStringList light = HighlightColour::css(HighlightColour::yellow, false, u"#123456").split(u'\n');
    // Stops the test before the indexing below could run past the list. A trailing newline would
    // add an empty eighth entry.
    ASSERT_EQ(light.size(), 7);
    EXPECT_EQ(light[0], u"mark { background: rgba(255, 208, 0, 0.4); color: inherit; padding: 0 .12em; border-radius: 2px; }"_s);
    EXPECT_EQ(light[1], u"mark.hl-yellow { background: rgba(255, 208, 0, 0.4); color: inherit; padding: 0 .12em; border-radius: 2px; }"_s);
    EXPECT_EQ(light[6], u"mark.hl-purple { background: rgba(120, 82, 238, 0.2); color: inherit; padding: 0 .12em; border-radius: 2px; }"_s);

    // With theme as the default, the bare rule takes the third argument unchanged, so a CSS
    // variable works. Theme gets no class rule, and the other colours keep theirs, here in the
    // dark variant.
    const QString themed = HighlightColour::css(HighlightColour::theme, true, u"var(--accent)");
    EXPECT_TRUE(themed.startsWith(u"mark { background: var(--accent); color"_s));
    EXPECT_FALSE(themed.contains(u"hl-theme"_s));
    EXPECT_TRUE(themed.contains(u"mark.hl-red { background: rgba(251, 70, 76, 0.3);"_s));
    EXPECT_FALSE(themed.endsWith(u'\n'));
}

TEST(HighlightColour, CurrentReadsTheSharedKey)
{
    UserDefaults &defaults = UserDefaults::standard();
    defaults.remove(HighlightColour::defaultsKey);
    EXPECT_EQ(HighlightColour::current(), HighlightColour::yellow);
    // Written under the literal name but cleared through defaultsKey, so the two have to name the
    // same key.
    defaults.setValue(u"HighlightColour"_s, u"green"_s);
    EXPECT_EQ(HighlightColour::current(), HighlightColour::green);
    defaults.setValue(u"HighlightColour"_s, u"Purple"_s);
    EXPECT_EQ(HighlightColour::current(), HighlightColour::yellow);
    // A value that is not a colour name, here a number, is treated like an unknown one.
    defaults.setValue(u"HighlightColour"_s, 3);
    EXPECT_EQ(HighlightColour::current(), HighlightColour::yellow);
    // Leaves no stored value behind for tests that run later in the same process.
    defaults.remove(HighlightColour::defaultsKey);
}

TEST(HighlightColour, MarkedFromTheDialectTree)
{
    // The source is 2 + 2 + 5 + 2 units long: the emoji starts at 2, the text left after it at 4,
    // and the closing marks at 9.
    const QString text = u"=="_s + redMark + u" text=="_s;
    const MarkdownNode highlight = firstOfType(VarneMarkdown::parse(text), Type::highlight);
    const auto marked = HighlightColour::marked(highlight);
    ASSERT_TRUE(marked.has_value());
    EXPECT_EQ(marked->colour, HighlightColour::red);
    EXPECT_EQ(marked->emojiRange, (TextRange{2, 2}));
    const MarkdownNode stripped = firstOfType(marked->stripped, Type::text);
    EXPECT_EQ(stripped.literal, u" text"_s);
    EXPECT_EQ(stripped.range, (TextRange{4, 5}));
}

TEST(HighlightColour, MarkedCases)
{
    // Emoji nested at depth 2 under an emphasis still counts; only the chain of first children is looked at.
    const MarkdownNode nested = rangedNode(Type::highlight, {0, 12},
                                           {rangedNode(Type::emphasis, {2, 8}, {rangedNode(Type::text, {3, 6}, {}, redMark + u"abcd"_s)})});
    // The text starts at 3, so the emoji is {3, 2} and the text left is {5, 4}. The emphasis keeps
    // {2, 8}, since it still covers the same source; only the text node's range shrinks.
    const auto deep = HighlightColour::marked(nested);
    ASSERT_TRUE(deep.has_value());
    EXPECT_EQ(deep->emojiRange, (TextRange{3, 2}));
    EXPECT_EQ(deep->stripped.children[0].children[0].literal, u"abcd"_s);
    EXPECT_EQ(deep->stripped.children[0].children[0].range, (TextRange{5, 4}));
    EXPECT_EQ(deep->stripped.children[0].range, (TextRange{2, 8}));

    // Only the emoji: an empty literal and a zero-length range.
    const auto only = HighlightColour::marked(rangedNode(Type::highlight, {0, 6}, {rangedNode(Type::text, {2, 2}, {}, redMark)}));
    // The text node stays in the tree although nothing is left in it; its range {4, 0} marks the
    // place right after the emoji.
    ASSERT_TRUE(only.has_value());
    EXPECT_EQ(only->stripped.children[0].literal, QString());
    EXPECT_EQ(only->stripped.children[0].range, (TextRange{4, 0}));

    // An emoji followed by a variation selector: exactly the mark's two units go from literal and range alike.
    const auto selector = HighlightColour::marked(
        rangedNode(Type::highlight, {0, 9}, {rangedNode(Type::text, {2, 5}, {}, redMark + u"\uFE0Fab"_s)}));
    // The selector is a unit of its own and stays in the literal: 5 units less 2 leave 3, starting
    // at 4. Removing it too would put literal and range out of step.
    ASSERT_TRUE(selector.has_value());
    EXPECT_EQ(selector->stripped.children[0].literal, u"\uFE0Fab"_s);
    EXPECT_EQ(selector->stripped.children[0].range, (TextRange{4, 3}));

    // Not coloured: a black circle, a code span first, a node that is no highlight, no children.
    EXPECT_FALSE(HighlightColour::marked(rangedNode(Type::highlight, {0, 6}, {rangedNode(Type::text, {2, 2}, {}, u"⚫"_s)})));
    EXPECT_FALSE(HighlightColour::marked(rangedNode(Type::highlight, {0, 6}, {rangedNode(Type::code, {2, 2}, {}, redMark)})));
    EXPECT_FALSE(HighlightColour::marked(rangedNode(Type::strong, {0, 6}, {rangedNode(Type::text, {2, 2}, {}, redMark)})));
    EXPECT_FALSE(HighlightColour::marked(rangedNode(Type::highlight, {0, 4})));
    // Here the first child is an emphasis without children, so the search has to end without
    // finding a text node.
    EXPECT_FALSE(HighlightColour::marked(rangedNode(Type::highlight, {0, 6}, {rangedNode(Type::emphasis, {2, 2})})));
}
