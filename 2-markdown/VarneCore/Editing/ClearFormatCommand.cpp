/*
 * Removes inline marks and block prefixes from the selected text and returns the affected lines
 * rewritten, or none when there is nothing to remove. The apply function clamps the selection,
 * widens it over hidden marks if it was made in rendered text, and then gathers ranges to delete
 * from the parsed tree and from the line prefixes. These ranges are merged before the lines are
 * copied without them, and the same list moves the selection into the new text.
 */
#include "VarneCore/Editing/ClearFormatCommand.h"

#include "Platform/CharacterClass.h"
#include "Platform/TextLines.h"
#include "VarneCore/Editing/BlockFormatCommand.h"
#include "VarneCore/Editing/EditingSupport.h"
#include "VarneCore/Markdown/VarneInlineHTML.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include <algorithm>

namespace ClearFormatCommand {

namespace {

using Type = MarkdownNode::Type;

// These nodes have children, so their marks can be found as the space between the node's ends and
// its outer children.
bool isMarkedConstruct(const MarkdownNode &node)
{
    return node.is(Type::emphasis) || node.is(Type::strong) || node.is(Type::strikethrough)
        || node.is(Type::highlight);
}

// Grows the selection over the marks of every construct whose visible text it covers, from the
// inside out, until nothing changes.
TextRange widened(const MarkdownNode &tree, TextRange selection)
{
    bool changed = true;
    // Growing over an inner construct can bring an outer one within reach that was already
    // visited, so the tree is walked again. The selection only ever grows, up to the bounds of the
    // nodes, so the loop ends.
    while (changed) {
        changed = false;
        tree.forEachNode([&](const MarkdownNode &node) {
            if (!isMarkedConstruct(node) || node.children.isEmpty())
                return;
            if (node.children.first().range.location < selection.location
                || node.children.last().range.end() > selection.end())
                return;
            const TextRange grown = selection.united(node.range);
            if (grown != selection) {
                selection = grown;
                changed = true;
            }
        });
    }
    return selection;
}

qsizetype runBefore(QStringView text, qsizetype position, char16_t unit)
{
    qsizetype n = 0;
    while (position - n > 0 && text[position - n - 1] == unit)
        ++n;
    return n;
}

qsizetype runAfter(QStringView text, qsizetype position, char16_t unit)
{
    qsizetype n = 0;
    while (position + n < text.size() && text[position + n] == unit)
        ++n;
    return n;
}

void collectInlineDeletions(const QString &text, TextRange selection, QList<TextRange> &deletions)
{
    if (selection.length == 0)
        return;
    VarneMarkdown::parse(text).forEachNode([&](const MarkdownNode &node) {
        // A construct only partly selected keeps its marks.
        if (!selection.contains(node.range))
            return;
        if (node.is(Type::code)) {
            // The range of a code node leaves out its backticks, so they are counted in the text
            // on both sides. For "`a`" the node is at 1 and the marks are at 0 and 2.
            const qsizetype before = runBefore(text, node.range.location, u'`');
            const qsizetype after = runAfter(text, node.range.end(), u'`');
            const TextRange opening{node.range.location - before, before};
            const TextRange closing{node.range.end(), after};
            // Both runs must be selected, as deleting only one would leave the other unpaired.
            if (before > 0 && after > 0 && node.range.end() < text.size() && selection.contains(opening)
                && selection.contains(closing)) {
                deletions.append(opening);
                deletions.append(closing);
            }
        } else if (node.is(Type::htmlInline)) {
            if (VarneInlineHTML::underlineTag(QStringView(text).sliced(node.range.location, node.range.length)))
                deletions.append(node.range);
        } else if (isMarkedConstruct(node) && !node.children.isEmpty()) {
            // For "**a**" the child runs from 2 to 3, which gives the deletions 0 to 2 and 3 to 5.
            const qsizetype innerStart = node.children.first().range.location;
            const qsizetype innerEnd = node.children.last().range.end();
            deletions.append({node.range.location, innerStart - node.range.location});
            deletions.append({innerEnd, node.range.end() - innerEnd});
        }
    });
}

qsizetype contentsEnd(QStringView text, TextRange line)
{
    qsizetype end = line.end();
    while (end > line.location) {
        const char16_t unit = text[end - 1].unicode();
        if (QChar::isSurrogate(unit) || !CharacterClass::isNewline(unit))
            break;
        --end;
    }
    return end;
}

void collectPrefixDeletions(const QString &text, TextRange lines, TextRange selection, QList<TextRange> &deletions)
{
    qsizetype position = lines.location;
    while (position < lines.end()) {
        const TextRange line = TextLines::lineRange(text, position);
        // An empty line range would not move the position forward, and the loop would never end.
        if (line.length == 0)
            break;
        const qsizetype end = contentsEnd(text, line);
        const qsizetype prefix = BlockFormatCommand::prefixLength(QStringView(text).sliced(line.location, end - line.location));
        // The selection must cover the line's text in full, though not the prefix. In "- item" a
        // selection from 2 to 6 removes "- ", one from 3 to 6 does not, and a bare caret never
        // does.
        if (prefix > 0 && line.location + prefix < end && selection.location <= line.location + prefix
            && selection.end() >= end)
            deletions.append({line.location, prefix});
        position = line.end();
    }
}

// A position inside a deletion counts only the part before it, so it lands where the deletion
// began.
qsizetype deletedBefore(const QList<TextRange> &deletions, qsizetype position)
{
    qsizetype count = 0;
    for (const TextRange deletion : deletions) {
        if (deletion.end() <= position)
            count += deletion.length;
        else if (deletion.location < position)
            count += position - deletion.location;
    }
    return count;
}

} // namespace

std::optional<InlineWrapCommand::Result> apply(const QString &text, TextRange selection, bool renderedSelection)
{
    if (text.isEmpty())
        return std::nullopt;
    selection = EditingSupport::clamped(selection, text.size());
    if (renderedSelection && selection.length > 0)
        selection = widened(VarneMarkdown::parse(text), selection);

    const TextRange lines = TextLines::lineRange(text, selection);
    QList<TextRange> deletions;
    collectInlineDeletions(text, selection, deletions);
    collectPrefixDeletions(text, lines, selection, deletions);
    // The copying below needs ranges in order and without overlap, while the collectors append
    // opening and closing marks together and prefixes last.
    deletions = TextRange::merged(deletions);
    if (deletions.isEmpty())
        return std::nullopt;

    QString replacement;
    qsizetype kept = lines.location;
    for (const TextRange deletion : deletions) {
        replacement += QStringView(text).sliced(kept, deletion.location - kept);
        kept = deletion.end();
    }
    replacement += QStringView(text).sliced(kept, lines.end() - kept);

    // For "- **a**" with 2 to 7 selected, two characters go before the start and six before the
    // end, so the selection becomes 0 to 1 around "a".
    const qsizetype start = selection.location - deletedBefore(deletions, selection.location);
    const qsizetype end = selection.end() - deletedBefore(deletions, selection.end());
    return InlineWrapCommand::Result{replacement, lines, {start, std::max<qsizetype>(end - start, 0)}};
}

} // namespace ClearFormatCommand
