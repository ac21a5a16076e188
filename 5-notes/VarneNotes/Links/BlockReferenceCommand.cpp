/*
 * Finds the Markdown block at the caret and works out the anchor and link for it. Everything
 * builds on blockLines, which turns the caret into a line number, parses the body and walks down
 * the tree to the innermost block on that line. The other functions use the line numbers it
 * returns on the same text, split at line feeds in the same way, so the splits must stay alike. An
 * edit is only described in the result, for the caller to apply.
 */
#include "VarneNotes/Links/BlockReferenceCommand.h"

#include "Platform/TextTrim.h"
#include "VarneCore/Markdown/FrontmatterCodec.h"
#include "VarneCore/Markdown/MarkdownParser.h"
#include "VarneCore/Markdown/VarneBlockAnchor.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace BlockReferenceCommand {
namespace {

// A line of blanks, or of a lone carriage return (a blank line of a CR LF note).
bool isBlank(QStringView line)
{
    return trimmedView(line, TrimSet::whitespaceAndNewlines).isEmpty();
}

// The extra 1 for each line stands for the line feed that split removed.
qsizetype lineStart(const QList<QStringView> &lines, qsizetype index)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < index; ++i)
        start += lines[i].size() + 1;
    return start;
}

QString joinedLines(const QList<QStringView> &lines, std::pair<qsizetype, qsizetype> block)
{
    QStringList pieces;
    for (qsizetype i = block.first; i <= block.second; ++i)
        pieces.append(lines[i].toString());
    return pieces.join(u'\n');
}

} // namespace

std::optional<std::pair<qsizetype, qsizetype>> blockLines(const QString &text, TextRange selection)
{
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    const qsizetype caret = std::clamp<qsizetype>(selection.location, 0, text.size());
    qsizetype line = 0;
    std::vector<qsizetype> starts;
    starts.reserve(size_t(lines.size()));
    for (qsizetype start = 0, i = 0; i < lines.size(); ++i) {
        starts.push_back(start);
        start += lines[i].size() + 1;
    }
    while (line < lines.size() && starts[size_t(line)] + lines[line].size() < caret)
        ++line;
    if (line >= lines.size() || isBlank(lines[line]))
        return std::nullopt;

    // The properties are no block; the body is read as Markdown from the line after them.
    const FrontmatterCodec::SplitResult split = FrontmatterCodec::split(text);
    // The extra 1 steps over the line feed after the properties; the minimum keeps the offset
    // inside a note that ends with them.
    const qsizetype bodyOffset = split.frontmatter.raw ? std::min(split.frontmatter.raw->size() + 1, text.size()) : 0;
    // The parser counts from the start of the body, so the offset is shifted to the whole text
    // first. With line starts 0, 3 and 6, offset 4 finds the start 6 as the first one beyond it,
    // and the line before that is 1.
    const auto lineOf = [&](qsizetype offset) {
        return qsizetype(std::upper_bound(starts.begin(), starts.end(), bodyOffset + offset) - starts.begin()) - 1;
    };
    if (bodyOffset > 0 && lineOf(0) > line)
        return std::nullopt;

    const MarkdownNode tree = MarkdownParser::parse(split.body, MarkdownParser::gfmExtensions(), true);
    const MarkdownNode *node = &tree;
    // Each round goes one level deeper, into the first child that covers the caret's line.
    // Containers such as lists and quotes take the default branch, until a block that can be
    // judged is reached or no child covers the line.
    while (true) {
        const MarkdownNode *under = nullptr;
        for (const MarkdownNode &child : node->children) {
            // An empty range has no last character, so end() - 1 would lie before its start.
            if (child.range.length <= 0)
                continue;
            if (lineOf(child.range.location) <= line && lineOf(child.range.end() - 1) >= line) {
                under = &child;
                break;
            }
        }
        if (!under)
            return std::nullopt; // a blank line inside a container, or a list marker alone
        const qsizetype first = lineOf(under->range.location);
        qsizetype last = lineOf(under->range.end() - 1);
        switch (under->type()) {
        case MarkdownNode::Type::paragraph:
        case MarkdownNode::Type::table:
            return std::pair{first, last};
        case MarkdownNode::Type::heading: {
            // A heading underlined with "=" or "-" keeps its underline whole.
            const QStringView underline = trimmedView(lines[last], TrimSet::whitespaceAndNewlines);
            if (last > first && !underline.isEmpty()
                && std::all_of(underline.begin(), underline.end(), [&](QChar c) { return c == underline[0]; })
                && (underline[0] == u'=' || underline[0] == u'-')) {
                if (line == last)
                    return std::nullopt;
                --last;
            }
            return std::pair{first, last};
        }
        case MarkdownNode::Type::codeBlock:
        case MarkdownNode::Type::htmlBlock:
        case MarkdownNode::Type::thematicBreak:
            // An anchor after a closing fence, a rule or raw HTML would change what they are.
            return std::nullopt;
        default:
            node = under;
            break;
        }
    }
}

std::optional<QString> blockText(const QString &text, TextRange selection)
{
    const auto block = blockLines(text, selection);
    if (!block)
        return std::nullopt;
    return trimmed(VarneBlockAnchor::stripAnchor(joinedLines(QStringView(text).split(u'\n'), *block)), TrimSet::whitespaceAndNewlines);
}

std::optional<Result> anchor(const QString &text, TextRange selection, const std::optional<QString> &named)
{
    const auto block = blockLines(text, selection);
    if (!block)
        return std::nullopt;
    // An anchor already on one of the block's lines wins, even when another name was asked for.
    // The empty replacement marks the result as changing nothing.
    for (const VarneBlockAnchor::Anchor &existing : VarneBlockAnchor::anchors(text)) {
        if (existing.line >= block->first && existing.line <= block->second)
            return Result{existing.name, {0, 0}, {}, true};
    }
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    const QString blockWithout = VarneBlockAnchor::stripAnchor(joinedLines(lines, *block));
    const QString name = named ? trimmed(*named) : VarneBlockAnchor::suggestedName(blockWithout, text);
    // Any value from validate means that the name is refused, and then no edit is offered.
    if (VarneBlockAnchor::validate(name, text))
        return std::nullopt;
    // The anchor goes before a CR LF ending's "\r": after it, it would start a line of its own.
    QStringView last = lines[block->second];
    if (last.endsWith(u'\r'))
        last.chop(1);
    // Blanks at the line's end are replaced along with the insertion: for "Hello  " the edit
    // covers the 2 characters from column 5, so exactly one space stands before the "^".
    const QStringView content = trimmedEndView(last, TrimSet::spacesAndTabs);
    const qsizetype start = lineStart(lines, block->second) + content.size();
    return Result{name, {start, last.size() - content.size()}, u" ^"_qs + name, false};
}

std::optional<QString> link(const QString &title, const QString &anchor, bool embed)
{
    // Only the title is checked; the anchor is put in as given.
    if (title.contains(u"]]"_qs) || title.contains(u'|') || title.contains(u'#') || title.contains(u'\n')
        || title.contains(u'\r'))
        return std::nullopt;
    return (embed ? u"!"_qs : QString()) + u"[["_qs + title + u"#^"_qs + anchor + u"]]"_qs;
}

} // namespace BlockReferenceCommand
