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
        if (location < node.range.location || location > node.range.end())
            continue;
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

bool isInsideFence(QStringView text, qsizetype location)
{
    location = std::clamp<qsizetype>(location, 0, text.size());
    const qsizetype caretLineStart = TextLines::lineBounds(text, location).start;
    if (caretLineStart == 0)
        return false;

    std::optional<FenceRun> open;
    qsizetype position = 0;
    while (position < caretLineStart) {
        const TextLines::LineBounds line = TextLines::lineBounds(text, position);
        const QStringView trimmedLine =
            trimmedView(text.sliced(line.start, line.end - line.start), TrimSet::whitespaceAndNewlines);
        if (const auto run = fenceRun(trimmedLine)) {
            if (!open) {
                open = run;
            } else if (run->character == open->character && run->length >= open->length
                       && std::all_of(trimmedLine.begin(), trimmedLine.end(),
                                      [&](QChar c) { return c == run->character; })) {
                open.reset();
            }
        }
        if (line.end <= position)
            break;
        position = line.end;
    }
    return open.has_value();
}

} // namespace MarkdownEditingContext
