/*
 * Checks the arithmetic of heading sizes and spacing, then how that spacing becomes empty room
 * above a laid-out line. Sizes come either from scaling the body size or from per-level lists, and
 * a level outside a list's range takes the nearest entry. The last test hands HeadingAir::apply a
 * text, its attributes and one line's rectangles, which it changes in place when it returns true.
 */
#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Styling/HeadingStyle.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include <gtest/gtest.h>

using MarkdownHighlighter::HeadingStyle;

TEST(HeadingStyle, ScaledSizesRoundToWholePoints)
{
    const struct {
        int level;
        double body;
        double size;
    } cases[] = {
        {1, 15, 26}, {2, 15, 21}, {3, 15, 18}, {4, 15, 15}, {6, 15, 15}, {0, 15, 26}, {-3, 15, 26},
        {1, 17, 29}, {2, 17, 24}, {3, 17, 20}, {4, 17, 17},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HeadingStyle::scaledSize(c.level, c.body), c.size) << c.level << " at " << c.body;
}

TEST(HeadingStyle, ProportionalStyleIndexesItsLists)
{
    // A body size of 16 yields four sizes, so level 5 takes the last, 16, and level 0 the first,
    // 28. Of the three spacings passed in, level 5 again takes the last, 20.
    const HeadingStyle style = HeadingStyle::proportional(16, {34, 28, 20}, 3, 6);
    EXPECT_EQ(style, (HeadingStyle{{28, 22, 19, 16}, {34, 28, 20}, 3, 6}));
    EXPECT_EQ(style.size(5), 16);
    EXPECT_EQ(style.spacingBeforeLevel(5), 20);
    EXPECT_EQ(style.size(0), 28);
    // An empty list reads as the standard style's.
    EXPECT_EQ((HeadingStyle{{}, {}, 0, 0}).size(2), 19);
    EXPECT_EQ(HeadingStyle::standard(), (HeadingStyle{{24, 19, 16}, {18, 14, 10}, 6, 6}));
}

TEST(HeadingAir, AddsTheSpacingAboveAHeadingWhoseMarkerIsHidden)
{
    const QString text = QStringLiteral("Intro\n## Heading that wraps\n");
    AttributeStore store(text.size());
    ParagraphStyle heading;
    heading.paragraphSpacingBefore = 28;
    store.addAttribute(AttributeKey::paragraphStyle, QVariant::fromValue(heading), {6, 22});
    store.addAttribute(TextAttributeKey::varneHiddenMarker, true, {6, 3});

    // The 28 points go above the text: the line grows from 20 to 48, the used rectangle moves from
    // 40 to 68 and the baseline from 15 to 43.
    QRectF rect(0, 40, 300, 20), used(0, 40, 120, 20);
    double baseline = 15;
    EXPECT_TRUE(HeadingAir::apply(&store, text, 6, rect, used, baseline));
    EXPECT_EQ(rect, QRectF(0, 40, 300, 48));
    EXPECT_EQ(used, QRectF(0, 68, 120, 20));
    EXPECT_EQ(baseline, 43);

    // The wrapped second line, the first paragraph and a storage-less manager are left alone.
    QRectF r(0, 0, 300, 20), u(0, 0, 100, 20);
    double b = 15;
    EXPECT_FALSE(HeadingAir::apply(&store, text, 20, r, u, b));
    AttributeStore first(text.size());
    first.addAttribute(AttributeKey::paragraphStyle, QVariant::fromValue(heading), {0, 6});
    first.addAttribute(TextAttributeKey::varneHiddenMarker, true, {0, 1});
    EXPECT_FALSE(HeadingAir::apply(&first, text, 0, r, u, b));
    EXPECT_FALSE(HeadingAir::apply(nullptr, text, 6, r, u, b));
    EXPECT_EQ(r, QRectF(0, 0, 300, 20));
    EXPECT_EQ(b, 15);
}
