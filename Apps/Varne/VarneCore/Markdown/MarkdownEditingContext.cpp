/*
 * Answers where a caret stands in Markdown: in a code block, in a list, or inside a fence. The
 * first two parse the whole text and walk down the node tree. The fence check skips the parser and
 * scans the lines above the caret, tracking which fence is open.
 */
#include "VarneCore/Markdown/MarkdownEditingContext.h"

#include "Platform/Graphemes.h"
#include "Platform/TextLines.h"
#include "Platform/TextTrim.h"
#include "VarneCore/Markdown/MarkdownNode.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include <algorithm>

namespace MarkdownEditingContext {

namespace {

bool codeBlockEntered(const MarkdownNode::Children &nodes, qsizetype location)
{
    for (const MarkdownNode &node : nodes) {
        // Both ends count as inside, so a caret directly after a code block's last character is
        // still in it.
        if (location < node.range.location || location > node.range.end())
            continue;
        // A miss in one node does not end the search, since a neighbour that touches the same
        // offset may hold the code block.
        if (node.is(MarkdownNode::Type::codeBlock) || codeBlockEntered(node.children, location))
            return true;
    }
    return false;
}

std::optional<TextRange> innermostList(const MarkdownNode::Children &nodes, qsizetype location)
{
    for (const MarkdownNode &node : nodes) {
        if (!node.range.contains(location))
            continue;
        // Children are asked first, so a nested list wins over the one around it.
        if (auto inner = innermostList(node.children, location))
            return inner;
        if (node.is(MarkdownNode::Type::list))
            return node.range;
    }
    return std::nullopt;
}

struct FenceRun {
    char16_t character = 0;
    qsizetype length = 0;
};

// The run of identical backticks or tildes opening a trimmed line, counted in characters: a
// mark combining with the last one makes that one a different character.
std::optional<FenceRun> fenceRun(QStringView line)
{
    if (line.isEmpty() || (line[0] != u'`' && line[0] != u'~'))
        return std::nullopt;
    const char16_t character = line[0].unicode();
    qsizetype length = 0;
    while (length < line.size() && line[length] == character)
        ++length;
    // Three backticks followed by U+0301 count as two, since the last one forms a cluster with the
    // accent, and two are too few for a fence.
    if (length < line.size() && line[length].unicode() >= 0x300 && !Graphemes::isBoundary(line, length))
        --length;
    if (length < 3)
        return std::nullopt;
    return FenceRun{character, length};
}

} // namespace

bool isCodeBlock(const QString &text, qsizetype location)
{
    return codeBlockEntered(VarneMarkdown::parse(text).children, location);
}

std::optional<TextRange> enclosingListRange(const QString &text, qsizetype location)
{
    return innermostList(VarneMarkdown::parse(text).children, location);
}

// The caret's own line is not read. A caret on an opening fence line is therefore outside, and one
// on the closing line still inside.
bool isInsideFence(QStringView text, qsizetype location)
{
    location = std::clamp<qsizetype>(location, 0, text.size());
    const qsizetype caretLineStart = TextLines::lineBounds(text, location).start;
    if (caretLineStart == 0)
        return false;

    // Only lines that start with a run of backticks or tildes can open or close a fence: jump
    // from one such run to the next instead of reading every line.
    std::optional<FenceRun> open;
    const QStringView before = text.first(caretLineStart);
    qsizetype ticks = before.indexOf(u"```");
    qsizetype tildes = before.indexOf(u"~~~");
    while (ticks >= 0 || tildes >= 0) {
        // Takes the nearer of the two runs, where -1 means that no more of that kind remain.
        const qsizetype at = ticks < 0 ? tildes : tildes < 0 ? ticks : std::min(ticks, tildes);
        const TextLines::LineBounds line = TextLines::lineBounds(text, at);
        const QStringView lead = text.sliced(line.start, at - line.start);
        // A run with text before it on its line is not a fence.
        if (trimmedView(lead, TrimSet::whitespaceAndNewlines).isEmpty()) {
            const QStringView trimmedLine =
                trimmedView(text.sliced(line.start, line.end - line.start), TrimSet::whitespaceAndNewlines);
            if (const auto run = fenceRun(trimmedLine)) {
                if (!open) {
                    // An opening line may carry more text after its run, such as a language name.
                    open = run;
                } else if (run->character == open->character && run->length >= open->length
                           && std::all_of(trimmedLine.begin(), trimmedLine.end(),
                                          [&](QChar c) { return c == run->character; })) {
                    open.reset();
                }
            }
        }
        // Moves at least one unit past the run, so the loop always advances.
        const qsizetype next = std::max(line.end, at + 1);
        if (next >= caretLineStart)
            break;
        // A position found earlier that still lies ahead is kept, and only one that was passed is
        // searched again.
        if (ticks >= 0 && ticks < next)
            ticks = before.indexOf(u"```", next);
        if (tildes >= 0 && tildes < next)
            tildes = before.indexOf(u"~~~", next);
    }
    // A fence still open here was not closed above the caret's line. After "````", a line "```" is
    // too short to close it and "~~~" is the wrong character, while "`````" would do.
    return open.has_value();
}

} // namespace MarkdownEditingContext
