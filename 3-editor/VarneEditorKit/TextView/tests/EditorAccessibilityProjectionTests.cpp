#include "MarkedText.h"

#include "VarneEditorKit/TextView/EditorAccessibilityProjection.h"

#include <gtest/gtest.h>

using namespace EditorAccessibilityProjection;
namespace Key = TextAttributeKey;

TEST(EditorAccessibilityProjection, SpeaksWhatIsDrawn)
{
    struct Case {
        MarkedText text;
        QString expected;
    };
    auto with = [](const char16_t *notation, auto &&decorate) {
        MarkedText m = marked(notation);
        decorate(m.attributes);
        return m;
    };
    const Case cases[] = {
        {marked(u"a ⟦**⟧bold⟦**⟧ word"), QStringLiteral("a bold word")},
        // A list glyph on the first visible character is read before it.
        {with(u"⟦- ⟧item", [](AttributeStore &a) { a.addAttribute(Key::varneListGlyph, QStringLiteral("•"), {2, 1}); }),
         QStringLiteral("• item")},
        // On a hidden character (an item without text) it is not read.
        {with(u"⟦- ⟧", [](AttributeStore &a) { a.addAttribute(Key::varneListGlyph, QStringLiteral("•"), {1, 1}); }),
         QString()},
        {with(u"⟦---⟧", [](AttributeStore &a) { a.addAttribute(Key::varneThematicRule, QColor(Qt::gray), {2, 1}); }),
         QStringLiteral("Divider")},
        // A footnote number follows its word directly.
        {with(u"word⟦[^1]⟧.",
              [](AttributeStore &a) { a.addAttribute(Key::varneFootnoteReferenceGlyph, QStringLiteral("1"), {4, 4}); }),
         QStringLiteral("word1.")},
        // A callout glyph is read on a hidden character only.
        {with(u"⟦> [!tip]⟧ Title",
              [](AttributeStore &a) { a.addAttribute(Key::varneCalloutGlyph, QStringLiteral("Tip"), {7, 1}); }),
         QStringLiteral("Tip  Title")},
        {with(u"⟦> ⟧Text",
              [](AttributeStore &a) { a.addAttribute(Key::varneCalloutGlyph, QStringLiteral("Tip"), {2, 1}); }),
         QStringLiteral("Text")},
        {with(u"⟦## ⟧",
              [](AttributeStore &a) {
                  a.addAttribute(Key::varneEmptyBlockPlaceholder, QStringLiteral("Heading 2"), {2, 1});
              }),
         QStringLiteral("Heading 2")},
        // A value of another type is ignored.
        {with(u"x⟦[^1]⟧", [](AttributeStore &a) { a.addAttribute(Key::varneFootnoteReferenceGlyph, 1, {1, 4}); }),
         QStringLiteral("x")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(string({0, c.text.text.size()}, c.text.text, c.text.attributes), c.expected)
            << c.text.text.toStdString();
    }
}

TEST(EditorAccessibilityProjection, KeepsAttributesAndRanges)
{
    MarkedText m = marked(u"⟦- ⟧a ⟦**⟧b⟦**⟧");
    m.attributes.addAttribute(Key::varneListGlyph, QStringLiteral("•"), {2, 1});
    m.attributes.addAttribute(AttributeKey::foregroundColor, QColor(Qt::red), {6, 1});
    const auto projected = attributedString({0, m.text.size()}, m.text, m.attributes);
    ASSERT_TRUE(projected);
    EXPECT_EQ(projected->text, QStringLiteral("• a b"));
    EXPECT_FALSE(projected->attributes.has(Key::varneListGlyph, 0)); // the stand-in is plain
    EXPECT_EQ(projected->attributes.color(AttributeKey::foregroundColor, 4), QColor(Qt::red));
    EXPECT_TRUE(projected->attributes.has(Key::varneListGlyph, 2));  // the visible text keeps its own

    // A slice of the text, an empty range, and ranges outside the text.
    EXPECT_EQ(string({4, 5}, m.text, m.attributes), QStringLiteral("b"));
    EXPECT_EQ(string({3, 0}, m.text, m.attributes), QString());
    EXPECT_EQ(string({3, 20}, m.text, m.attributes), std::nullopt);
    EXPECT_EQ(string({-1, 2}, m.text, m.attributes), std::nullopt);

    // Source positions in the projection: hidden characters fall after their stand-ins.
    EXPECT_EQ(offsetMap(m.text, m.attributes), (QList<qsizetype>{0, 0, 2, 3, 4, 4, 4, 5, 5, 5}));
}
