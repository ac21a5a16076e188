#pragma once

#include "VarneCore/Markdown/MarkdownNode.h"

#include "Platform/TextTrim.h"

// The one child of a node that is not blank text or a line break, as in a paragraph that is only
// a picture; none when there are none or several.
inline const MarkdownNode *markdownSoleContent(const MarkdownNode &node)
{
    const MarkdownNode *only = nullptr;
    for (const MarkdownNode &child : node.children) {
        if (child.is(MarkdownNode::Type::softBreak)
            || (child.is(MarkdownNode::Type::text)
                && TextTrim::trimmedView(child.literal, TrimSet::spacesAndTabs).isEmpty()))
            continue;
        if (only)
            return nullptr;
        only = &child;
    }
    return only;
}
