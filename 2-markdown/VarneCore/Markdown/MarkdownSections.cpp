#include "VarneCore/Markdown/MarkdownSections.h"

#include "Platform/TextLines.h"
#include "VarneCore/Markdown/MarkdownOutline.h"

#include <algorithm>

namespace MarkdownSections {

QList<MarkdownSection> sections(const QString &text)
{
    const QList<MarkdownOutlineItem> items = MarkdownOutline::items(text);
    QList<MarkdownSection> result;
    result.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const MarkdownOutlineItem &item = items[i];
        const TextLines::LineBounds line = TextLines::lineBounds(text, item.location());
        const TextRange heading{line.start, std::max<qsizetype>(line.contentsEnd - line.start, 0)};
        const qsizetype bodyStart = line.end;
        qsizetype bodyEnd = text.size();
        for (qsizetype j = i + 1; j < items.size(); ++j) {
            if (items[j].level <= item.level) {
                bodyEnd = TextLines::lineBounds(text, items[j].location()).start;
                break;
            }
        }
        result.append(MarkdownSection{item.id, item.level, item.title, heading,
                                      TextRange{bodyStart, std::max<qsizetype>(bodyEnd - bodyStart, 0)}});
    }
    return result;
}

std::optional<MarkdownSection> section(qsizetype location, const QString &text)
{
    std::optional<MarkdownSection> innermost;
    for (const MarkdownSection &candidate : sections(text)) {
        if (candidate.heading.location > location || location > candidate.body.end())
            continue;
        if (!innermost || candidate.heading.location >= innermost->heading.location)
            innermost = candidate;
    }
    return innermost;
}

} // namespace MarkdownSections
