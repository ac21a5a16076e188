#pragma once

#include "Platform/TextRange.h"
#include "VarneCore/Markdown/MarkdownOutline.h"

#include <QList>
#include <QString>

#include <optional>

// A heading with the body it folds: up to the next heading of the same or a higher rank.
struct MarkdownSection {
    int index = 0; // the heading's position among the outline items
    int level = 1;
    QString title;
    TextRange heading; // the heading's first line, without its terminator
    TextRange body;    // from the next line to the line of the next heading of the same or higher rank

    bool isFoldable() const { return body.length > 0; }
    bool operator==(const MarkdownSection &) const = default;
};

namespace MarkdownSections {

// One section per outline item, in order.
QList<MarkdownSection> sections(const QString &text);
// The same from the outline items of `text`, in order.
QList<MarkdownSection> sections(const QList<MarkdownOutlineItem> &items, const QString &text);
// The innermost section holding the location; both ends of a section count.
std::optional<MarkdownSection> section(qsizetype location, const QString &text);
std::optional<MarkdownSection> section(qsizetype location, const QList<MarkdownSection> &sections);

} // namespace MarkdownSections
