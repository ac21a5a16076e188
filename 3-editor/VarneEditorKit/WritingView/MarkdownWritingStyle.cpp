/*
 * Builds the body paragraph style, leaving alignment and hyphenation at their defaults unless the
 * settings ask for them.
 */
#include "VarneEditorKit/WritingView/MarkdownWritingStyle.h"

ParagraphStyle MarkdownWritingStyle::bodyParagraphStyle() const
{
    ParagraphStyle style;
    style.lineSpacing = lineSpacing;
    if (justifiesText)
        style.alignment = ParagraphStyle::Alignment::justified;
    if (hyphenationFactor > 0)
        style.hyphenationFactor = hyphenationFactor;
    return style;
}
