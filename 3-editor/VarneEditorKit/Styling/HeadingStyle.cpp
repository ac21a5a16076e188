/*
 * Supplies heading sizes and spacings by level, and makes room above a heading line whose marker
 * is hidden. The lookups share entry(), which tolerates short or empty lists. HeadingAir::apply
 * works on one line fragment at a time and leaves its geometry untouched whenever it answers
 * false.
 */
#include "VarneEditorKit/Styling/HeadingStyle.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "Platform/TextLines.h"

#include <algorithm>
#include <cmath>

namespace MarkdownHighlighter {

namespace {
double entry(const QList<double> &list, const QList<double> &fallback, int level)
{
    const QList<double> &values = list.isEmpty() ? fallback : list;
    // With the sizes 24, 19, 16, level 0 reads index 0 (24) and level 5 reads index 2 (16). The
    // fallback must not be empty, or the index would be -1.
    const qsizetype index = std::min<qsizetype>(std::max(level, 1), values.size()) - 1;
    return values[index];
}
}

HeadingStyle HeadingStyle::standard()
{
    return {{24, 19, 16}, {18, 14, 10}, 6, 6};
}

double HeadingStyle::scaledSize(int level, double body)
{
    const int clamped = std::clamp(level, 1, 4);
    // For a body of 16, level 1 gives 27.68, rounded to 28, and level 2 gives 22.4, rounded to 22.
    return std::round(body * bodyMultiples[clamped - 1]);
}

HeadingStyle HeadingStyle::proportional(double body, const QList<double> &spacingBefore, double lineSpacing,
                                        double spacingAfter)
{
    return {{scaledSize(1, body), scaledSize(2, body), scaledSize(3, body), scaledSize(4, body)},
            spacingBefore,
            lineSpacing,
            spacingAfter};
}

double HeadingStyle::size(int level) const
{
    return entry(sizes, standard().sizes, level);
}

double HeadingStyle::spacingBeforeLevel(int level) const
{
    return entry(spacingBefore, standard().spacingBefore, level);
}

} // namespace MarkdownHighlighter

namespace HeadingAir {

bool apply(const AttributeStore *storage, QStringView text, qsizetype firstCharacter, QRectF &lineFragmentRect,
           QRectF &lineFragmentUsedRect, double &baselineOffset)
{
    if (!storage || storage->length() == 0 || text.isEmpty())
        return false;
    // The checks above keep the upper bound at 0 or more, as std::clamp requires.
    const qsizetype c = std::clamp<qsizetype>(firstCharacter, 0, std::min(storage->length(), text.size()) - 1);
    const std::optional<ParagraphStyle> style = storage->paragraphStyle(c);
    if (!style || style->paragraphSpacingBefore <= 0)
        return false;
    const TextRange paragraph = TextLines::paragraphRange(text, c);
    if (paragraph.location == 0)
        return false;
    TextRange hidden;
    const QVariant marker = storage->attribute(TextAttributeKey::varneHiddenMarker, paragraph.location, &hidden,
                                               paragraph);
    // Only the line where the hidden run ends gets the air: with a run over 10 to 13, a line
    // starting at 13 passes, while a wrapped line starting at 30 is refused.
    if (!marker.isValid() || hidden.end() < c)
        return false;
    const double air = style->paragraphSpacingBefore;
    // The fragment grows downwards from its top, and the used part and baseline shift by the same
    // amount, leaving the air above the text.
    lineFragmentRect.setHeight(lineFragmentRect.height() + air);
    lineFragmentUsedRect.moveTop(lineFragmentUsedRect.top() + air);
    baselineOffset += air;
    return true;
}

} // namespace HeadingAir
