#pragma once

#include "VarneCore/Markdown/MarkdownNode.h"
#include "VarneCore/Markdown/NextStop.h"

#include <QList>
#include <QStringView>

#include <optional>

// Steps of the dialect's inline pass shared with the dialect pass.
namespace VarneMarkdown::InlinePass {

// One inline mark of the dialect in a text node's literal.
struct InlineMark {
    enum class Kind { wikilink, highlight, tag };
    Kind kind;
    TextRange range;
    bool operator==(const InlineMark &) const = default;
};

// Finds the dialect's inline marks left to right, as the pattern
// (!?\[\[[^\]\n]+\]\]) | (==(?!\{\.)(?=\S)[^=\n]+(?<=\S)==) | ((?<=^|\s)#[\p{L}0-9_][\p{L}0-9_/-]*)
// would with anchors matching lines, but in time linear in the text for any
// number of calls with non-decreasing `from` (each call's scan ahead is kept).
class InlineMarkFinder
{
public:
    explicit InlineMarkFinder(QStringView text) : m_text(text) {}

    // The first mark starting at or after `from`, seeing the text before it.
    std::optional<InlineMark> next(qsizetype from);

private:
    QStringView m_text;
    NextStop m_bracketEnd{m_text, u"]\n"};
    NextStop m_highlightEnd{m_text, u"=\n"};
};

// Every mark, each search going on after the previous mark.
QList<InlineMark> inlineMarks(QStringView text);

// True when the node's range lies in the source and the source there is the
// literal followed by nothing but spaces and tabs.
bool sourceMatchesLiteral(const MarkdownNode &node, QStringView source);

// Appends the nodes that replace `textNode` to `out` and answers true, or
// answers false (appending nothing) when the node stays as it is.
bool splitInto(const MarkdownNode &textNode, QStringView source, QList<MarkdownNode> &out);

// True when some text child holds "==" (only then can highlights join).
bool mayJoinHighlights(const QList<MarkdownNode> &children);

} // namespace VarneMarkdown::InlinePass
