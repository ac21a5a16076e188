/*
 * Measures a compartment box and then places its labels and dividers inside a given rectangle.
 * Both passes walk visibleSections() and take their heights from headerHeight() and
 * sectionHeight() and their column widths from columnWidths(), so a change in one of these helpers
 * moves measuring and drawing together. The plain offsets inside draw() repeat paddings that the
 * helpers include in their sums, so the two must be changed in step.
 */
#include "MermaidReading/MermaidTable.h"

#include "MermaidReading/MermaidFont.h"
#include "MermaidReading/MermaidText.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double columnGap = 14;
// size() adds 24 to the content width, which is this inset on both sides; changing one requires
// changing the other.
constexpr double textInset = 12;

MermaidFont titleFont(const MermaidStyle &style)
{
    return MermaidFont::bold(style.fontSize);
}

MermaidFont annotationFont(const MermaidStyle &style)
{
    // Two points below the body size but never under 9: 13 gives 11, 10 gives 9.
    return MermaidFont::regular(std::max(style.fontSize - 2, 9.0));
}

MermaidFont bodyFont(const MermaidStyle &style)
{
    return MermaidFont::regular(style.fontSize);
}

// The width of every column position: its widest cell, a cell as wide as its widest line.
QList<double> columnWidths(const MermaidTable::Section &rows, const MermaidFont &font)
{
    QList<double> widths;
    for (const MermaidTable::Row &row : rows) {
        // Rows may differ in length, so the list grows to the longest one; a short row leaves the
        // later columns' widths untouched.
        if (widths.size() < row.size())
            widths.resize(row.size(), 0.0);
        for (qsizetype k = 0; k < row.size(); ++k)
            widths[k] = std::max(widths[k], MermaidText::size(row[k], font).width());
    }
    return widths;
}

double sectionHeight(const MermaidTable::Section &rows, double bodyLine)
{
    // The 10 is the 5 that draw() leaves above the first row plus 5 below the last: three rows of
    // 16 make 58. An empty section takes a fixed 9.
    return rows.isEmpty() ? 9 : double(rows.size()) * bodyLine + 10;
}

} // namespace

QList<MermaidTable::Section> MermaidTable::visibleSections() const
{
    if (keepsEmptySections)
        return sections;
    QList<Section> visible;
    for (const Section &section : sections) {
        if (!section.isEmpty())
            visible.append(section);
    }
    return visible;
}

double MermaidTable::headerHeight(const MermaidStyle &style) const
{
    // The 10 covers the 5 that draw() leaves above the first label and 5 between the title and the
    // first divider.
    double height = MermaidText::lineHeight(titleFont(style)) + 10;
    if (annotation)
        height += MermaidText::lineHeight(annotationFont(style));
    return height;
}

QSizeF MermaidTable::size(const MermaidStyle &style) const
{
    const MermaidFont body = bodyFont(style);
    const double bodyLine = MermaidText::lineHeight(body);
    double content = MermaidText::size(title, titleFont(style)).width();
    if (annotation)
        content = std::max(content, MermaidText::size(*annotation, annotationFont(style)).width());
    double height = headerHeight(style);
    for (const Section &section : visibleSections()) {
        const QList<double> widths = columnWidths(section, body);
        double sum = 0;
        for (const double width : widths)
            sum += width;
        // Gaps lie only between columns, so three columns add 28. Without the check, a section
        // with no columns would subtract one gap.
        if (!widths.isEmpty())
            sum += columnGap * double(widths.size() - 1);
        content = std::max(content, sum);
        height += sectionHeight(section, bodyLine);
    }
    // Content 40 wide gives 64 and is raised to the minimum of 90; content 100.3 wide gives 125.
    return {std::max(90.0, std::ceil(content + 24)), std::ceil(height)};
}

void MermaidTable::draw(const QRectF &rect, const MermaidStyle &style, MermaidScene &scene) const
{
    const MermaidFont body = bodyFont(style);
    const double bodyLine = MermaidText::lineHeight(body);
    double y = rect.top() + 5;
    if (annotation) {
        MermaidScene::Label label;
        label.text = *annotation;
        label.origin = {rect.center().x(), y};
        label.secondary = true;
        label.small = true;
        scene.labels.append(label);
        y += MermaidText::lineHeight(annotationFont(style));
    }
    MermaidScene::Label heading;
    heading.text = title;
    heading.origin = {rect.center().x(), y};
    heading.bold = true;
    scene.labels.append(heading);

    QList<double> dividers;
    double sectionTop = rect.top() + headerHeight(style);
    for (const Section &section : visibleSections()) {
        dividers.append(sectionTop);
        // Widths are taken per section, so columns line up within a compartment but not across
        // compartments.
        const QList<double> widths = columnWidths(section, body);
        double rowY = sectionTop + 5;
        for (const Row &row : section) {
            double x = rect.left() + textInset;
            for (qsizetype k = 0; k < row.size(); ++k) {
                // An empty cell gets no label, yet x still advances past its column below, so the
                // cells after it stay aligned.
                if (!row[k].isEmpty()) {
                    MermaidScene::Label cell;
                    cell.text = row[k];
                    cell.origin = {x, rowY};
                    cell.alignment = MermaidScene::Label::Alignment::left;
                    cell.secondary = secondaryColumns.contains(int(k));
                    scene.labels.append(cell);
                }
                x += (k < widths.size() ? widths[k] : 0.0) + columnGap;
            }
            rowY += bodyLine;
        }
        sectionTop += sectionHeight(section, bodyLine);
    }

    MermaidScene::Box box;
    box.frame = rect;
    box.shape = MermaidScene::Shape::rectangle;
    box.dividers = dividers;
    scene.boxes.append(box);
}
