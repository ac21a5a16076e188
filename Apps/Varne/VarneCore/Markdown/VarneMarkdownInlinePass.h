#pragma once

#include "VarneCore/Markdown/MarkdownNode.h"

#include <QList>
#include <QStringView>

// Steps of the dialect's inline pass shared with the dialect pass.
namespace VarneMarkdown::InlinePass {

// True when the node's range lies in the source and the source there is the
// literal followed by nothing but spaces and tabs.
bool sourceMatchesLiteral(const MarkdownNode &node, QStringView source);

// Appends the nodes that replace `textNode` to `out` and answers true, or
// answers false (appending nothing) when the node stays as it is.
bool splitInto(const MarkdownNode &textNode, QStringView source, QList<MarkdownNode> &out);

// True when some text child holds "==" (only then can highlights join).
bool mayJoinHighlights(const QList<MarkdownNode> &children);

} // namespace VarneMarkdown::InlinePass
