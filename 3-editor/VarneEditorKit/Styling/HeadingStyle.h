#pragma once

#include <QList>
#include <QRectF>
#include <QStringView>

#include <array>

class AttributeStore;

namespace MarkdownHighlighter {

// Sizes and spacings of Markdown headings in the editor.
struct HeadingStyle {
    QList<double> sizes;         // level n at index n − 1; deeper levels use the last entry
    QList<double> spacingBefore; // indexed like sizes, by its own length
    double lineSpacing = 0;
    double spacingAfter = 0;

    static constexpr std::array<double, 4> bodyMultiples = {1.73, 1.4, 1.2, 1.0};

    // Sizes 24, 19, 16; spacings before 18, 14, 10; line spacing 6; spacing after 6.
    static HeadingStyle standard();
    // A heading size as a multiple of the body size (levels clamped to 1…4), to a whole point.
    static double scaledSize(int level, double body);
    // The four scaled sizes of `body`, with the given spacings.
    static HeadingStyle proportional(double body, const QList<double> &spacingBefore, double lineSpacing,
                                     double spacingAfter);

    // The size and spacing before of a level, levels below 1 using the first entry. An empty list
    // reads as the standard style's.
    double size(int level) const;
    double spacingBeforeLevel(int level) const;

    bool operator==(const HeadingStyle &) const = default;
};

} // namespace MarkdownHighlighter

// The space above a heading whose leading marker is hidden: the hidden marker gives the line
// fragment no glyph to hang the paragraph spacing on, so it is added to the first line's
// fragment itself.
namespace HeadingAir {
// `firstCharacter` is the character of the line's first glyph. Answers whether the rectangles
// and the baseline offset were changed.
bool apply(const AttributeStore *storage, QStringView text, qsizetype firstCharacter, QRectF &lineFragmentRect,
           QRectF &lineFragmentUsedRect, double &baselineOffset);
}
