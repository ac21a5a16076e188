#pragma once

#include "Platform/TextRange.h"

#include <QList>
#include <QString>

class MarkdownNode;

// One top-level heading of a text.
struct MarkdownOutlineItem {
    int id = 0; // position in the returned list
    int level = 1;
    QString title; // plain text, trimmed; "Untitled heading" when empty
    TextRange range;

    qsizetype location() const { return range.location; }
    bool operator==(const MarkdownOutlineItem &) const = default;
};

namespace MarkdownOutline {

// The headings that are direct children of the document, in order. sourceOffset moves every
// range, for a text that is part of a larger one. Headings inside quotes, callouts and lists
// are not items.
QList<MarkdownOutlineItem> items(const QString &text, qsizetype sourceOffset = 0);
// A heading node's item title.
QString itemTitle(const MarkdownNode &heading);

} // namespace MarkdownOutline
