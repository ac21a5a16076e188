/*
 * Checks how a writing style's settings reach its body paragraph style: the line spacing carries
 * over, the justification flag picks justified or natural alignment, and a hyphenation factor of
 * -1 comes out as 0 while 0.5 stays 0.5.
 */
#include "VarneEditorKit/WritingView/MarkdownWritingStyle.h"

#include <gtest/gtest.h>

TEST(MarkdownWritingStyle, BodyParagraphStyleTakesSpacingJustificationAndOnlyPositiveHyphenation)
{
    struct Case {
        bool justified;
        float hyphenation;
        ParagraphStyle::Alignment alignment;
        float expectedHyphenation;
    };
    const Case cases[] = {
        {false, 0, ParagraphStyle::Alignment::natural, 0},
        {false, -1, ParagraphStyle::Alignment::natural, 0},
        {true, 0.5f, ParagraphStyle::Alignment::justified, 0.5f},
    };
    for (const Case &c : cases) {
        MarkdownWritingStyle style;
        style.lineSpacing = 4;
        style.justifiesText = c.justified;
        style.hyphenationFactor = c.hyphenation;
        const ParagraphStyle paragraph = style.bodyParagraphStyle();
        EXPECT_EQ(paragraph.lineSpacing, 4);
        EXPECT_EQ(paragraph.alignment, c.alignment);
        EXPECT_EQ(paragraph.hyphenationFactor, c.expectedHyphenation);
    }
}
