/*
 * Reads diagrams made of titled sections and builds the page parts their columns share. read()
 * fills the title and section list in source order and passes other statements to the caller, who
 * can call current() at that moment to note a column's section. Page then places the title,
 * addSectionBands() draws the bands and moves y down, and fitted() ends the page by giving its
 * scene away.
 */
#include "MermaidReading/MermaidSectionColumns.h"

#include "MermaidReading/MermaidLayout.h"
#include "MermaidReading/MermaidText.h"

#include <algorithm>

namespace MermaidSectionColumns {

void read(const QStringList &lines, std::optional<QString> &title, QStringList &sections,
          const std::function<void(const MermaidStatements::Statement &)> &statement)
{
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const std::optional<MermaidStatements::Statement> read = MermaidStatements::read(lines[i]);
        if (!read)
            continue;
        // The keyword is matched in the lower-case copy but the text comes from the original line,
        // past the 6 or 8 characters of the keyword and its space. A later title replaces an
        // earlier one.
        if (read->lower.startsWith(u"title "))
            title = MermaidStatements::after(read->line, 6);
        else if (read->lower.startsWith(u"section "))
            sections.append(MermaidStatements::after(read->line, 8));
        else
            statement(*read);
    }
}

std::optional<qsizetype> current(const QStringList &sections)
{
    if (sections.isEmpty())
        return std::nullopt;
    // An index, so two sections of the same name stay distinct.
    return sections.size() - 1;
}

Wrapped wrapped(const QStringList &texts, const MermaidFont &font, double width)
{
    Wrapped result;
    for (const QString &text : texts) {
        result.texts.append(MermaidText::wrap(text, font, width));
        // Measured after wrapping; texts and sizes stay parallel to the input.
        result.sizes.append(MermaidText::size(result.texts.last(), font));
        result.widest = std::max(result.widest, result.sizes.last().width());
        result.tallest = std::max(result.tallest, result.sizes.last().height());
    }
    return result;
}

Page::Page(const MermaidStyle &style, const std::optional<QString> &title)
    : regular(MermaidFont::regular(style.fontSize)), semibold(MermaidFont::bold(style.fontSize)),
      lineH(MermaidText::lineHeight(regular))
{
    if (!title || title->isEmpty())
        return;
    MermaidScene::Label label;
    label.text = *title;
    label.origin = {16, 16};
    label.bold = true;
    label.alignment = MermaidScene::Label::Alignment::left;
    scene.labels.append(label);
    // The title starts at 16 and is one line high, which leaves 14 points below it.
    y = lineH + 30;
}

void Page::addSectionBands(const QStringList &sections, const QList<std::optional<qsizetype>> &columnSections,
                           const std::function<double(qsizetype)> &x, double columnWidth, double gap)
{
    if (sections.isEmpty())
        return;
    const double bandH = lineH + 12;
    const qsizetype last = columnSections.size() - 1;
    // Each pass takes one run of equal sections: {0, 0, 1} gives a band over columns 0 and 1 and
    // another over column 2. Columns without a section get none.
    for (qsizetype first = 0; first <= last;) {
        const std::optional<qsizetype> section = columnSections[first];
        qsizetype end = first;
        while (end + 1 <= last && columnSections[end + 1] == section)
            ++end;
        if (section) {
            const double width = x(end) + columnWidth - x(first);
            MermaidScene::Box band;
            band.frame = QRectF(x(first), y, width, bandH);
            band.shape = MermaidScene::Shape::rounded;
            // Leaves 8 points free on each side, matching the inset at which band titles are
            // drawn.
            band.label = MermaidText::wrap(sections[*section], semibold, width - 16);
            band.tint = int(*section);
            band.labelBold = true;
            scene.boxes.append(band);
        }
        first = end + 1;
    }
    y += bandH + gap;
}

// Moves the scene out, so the page is spent afterwards.
MermaidScene Page::fitted() &&
{
    return MermaidLayout::fitted(std::move(scene), regular);
}

} // namespace MermaidSectionColumns
