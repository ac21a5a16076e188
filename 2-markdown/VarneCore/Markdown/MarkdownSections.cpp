/*
 * Turns the headings of a Markdown outline into sections, each a heading line with the body that
 * folds under it. A first pass lays down the sections with empty bodies behind their heading
 * lines, and a second fills in the lengths. The lookup by location scans such a list, building it
 * first when given only the text.
 */
#include "VarneCore/Markdown/MarkdownSections.h"

#include "Platform/TextLines.h"
#include "VarneCore/Markdown/MarkdownOutline.h"

#include <algorithm>
#include <vector>

namespace MarkdownSections {

QList<MarkdownSection> sections(const QString &text)
{
    return sections(MarkdownOutline::items(text), text);
}

QList<MarkdownSection> sections(const QList<MarkdownOutlineItem> &items, const QString &text)
{
    QList<MarkdownSection> result;
    result.reserve(items.size());
    for (const MarkdownOutlineItem &item : items) {
        const TextLines::LineBounds line = TextLines::lineBounds(text, item.location());
        const TextRange heading{line.start, std::max<qsizetype>(line.contentsEnd - line.start, 0)};
        result.append(MarkdownSection{item.id, item.level, item.title, heading, TextRange{line.end, 0}});
    }
    // A body ends at the next heading of the same or a higher rank: the sections still open are
    // kept on a stack, so each is closed once.
    std::vector<qsizetype> open;
    const auto close = [&](qsizetype i, qsizetype end) {
        TextRange &body = result[i].body;
        body.length = std::max<qsizetype>(end - body.location, 0);
    };
    // In "# A\ntext\n## B\nx" A stays open while B is pushed, so A's body runs from 4 to 15 and
    // B's from 14 to 15.
    for (qsizetype i = 0; i < result.size(); ++i) {
        while (!open.empty() && result[open.back()].level >= result[i].level) {
            close(open.back(), result[i].heading.location);
            open.pop_back();
        }
        open.push_back(i);
    }
    for (const qsizetype i : open)
        close(i, text.size());
    return result;
}

std::optional<MarkdownSection> section(qsizetype location, const QString &text)
{
    return section(location, sections(text));
}

std::optional<MarkdownSection> section(qsizetype location, const QList<MarkdownSection> &sections)
{
    std::optional<MarkdownSection> innermost;
    for (const MarkdownSection &candidate : sections) {
        if (candidate.heading.location > location || location > candidate.body.end())
            continue;
        // Where one body ends at the next heading's start, both sections match; the later start
        // wins, as it does for a subsection inside its parent.
        if (!innermost || candidate.heading.location >= innermost->heading.location)
            innermost = candidate;
    }
    return innermost;
}

} // namespace MarkdownSections
