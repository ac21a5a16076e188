/*
 * Turns a GitHub-flavoured tree into the dialect tree by walking down from one node and rewriting
 * it where it stands. transformInPlace() first decides what the block itself becomes: a query, a
 * callout or a definition list. transformChildren() sends text children through the inline pass
 * and recurses into the others through transformInPlace(). Node ranges are offsets into the source
 * passed along, and definitionList() reads its lines from there, so the tree and the source must
 * belong together. Terms and descriptions are parsed afresh, line by line, through
 * VarneMarkdown::parse().
 */
#include "VarneCore/Markdown/VarneMarkdown.h"
#include "VarneCore/Markdown/VarneMarkdownInlinePass.h"

#include "Platform/CharacterClass.h"
#include "Platform/Graphemes.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"

#include <optional>

namespace {

using Type = MarkdownNode::Type;

struct CalloutHeader {
    QString kind;
    QString title;
    std::optional<bool> folded;
};

// Declared ahead because strippingCalloutMarker() and transformChildren() call it while it calls
// them.
void transformInPlace(MarkdownNode &node, QStringView source);

MarkdownNode shift(const MarkdownNode &node, qsizetype offset)
{
    return node.shifted(offset);
}

// Only the first word of the info string counts, in any case: "Varne limit" is a query, "varnes"
// is not.
bool isQueryFence(const QString &info)
{
    const QStringList pieces = info.split(u' ', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return false;
    const QString word = TextCompare::lowercased(pieces.first());
    return word == u"varne" || word == u"varne-query";
}

bool isKindWord(QStringView word)
{
    if (word.isEmpty())
        return false;
    // Every character (grapheme) a letter, judged by its first scalar.
    qsizetype offset = 0;
    while (offset < word.size()) {
        if (!CharacterClass::isLetter(CharacterClass::codePointAt(word, offset)))
            return false;
        // Stepping by grapheme passes over combining marks, which are not letters themselves and
        // would fail the test.
        offset = Graphemes::next(word, offset);
    }
    return true;
}

// The marker must open the first text node of the first paragraph; anything else leaves an
// ordinary quote.
std::optional<CalloutHeader> calloutHeader(const MarkdownNode &blockQuote)
{
    if (blockQuote.children.isEmpty())
        return std::nullopt;
    const MarkdownNode &paragraph = blockQuote.children.first();
    if (!paragraph.is(Type::paragraph) || paragraph.children.isEmpty())
        return std::nullopt;
    const MarkdownNode &first = paragraph.children.first();
    if (!first.is(Type::text))
        return std::nullopt;
    const QStringView literal = first.literal;
    if (!literal.startsWith(u"[!"))
        return std::nullopt;
    const qsizetype close = literal.indexOf(u']');
    if (close < 0)
        return std::nullopt;
    // For "[!note] Read me" the bracket closes at 6, so four characters from offset 2 give "note".
    // The two opening characters were checked above, so the length cannot be negative.
    const QStringView word = literal.mid(2, close - 2);
    if (!isKindWord(word))
        return std::nullopt;

    CalloutHeader header;
    QStringView rest = literal.mid(close + 1);
    if (rest.startsWith(u'+')) {
        header.folded = true;
        rest = rest.mid(1);
    } else if (rest.startsWith(u'-')) {
        header.folded = false;
        rest = rest.mid(1);
    }
    if (rest.startsWith(u' '))
        rest = rest.mid(1);
    header.title = trimmed(rest);
    // "[!note]" alone gets the title "Note".
    if (header.title.isEmpty())
        header.title = TextCompare::capitalized(word);
    header.kind = TextCompare::lowercased(word);
    return header;
}

MarkdownNode::Children strippingCalloutMarker(const MarkdownNode::Children &children, QStringView source)
{
    if (children.isEmpty())
        return children;
    MarkdownNode paragraph = children.first();
    if (paragraph.children.isEmpty())
        return children;

    // The first text node held the marker and the title, both now in the header, and the soft
    // break after it would leave the body starting with a break.
    paragraph.children.removeFirst();
    if (!paragraph.children.isEmpty() && paragraph.children.first().is(Type::softBreak))
        paragraph.children.removeFirst();

    MarkdownNode::Children result;
    result.reserve(children.size());
    if (!paragraph.children.isEmpty())
        result.append(std::move(paragraph));
    for (qsizetype i = 1; i < children.size(); ++i)
        result.append(children[i]);
    for (MarkdownNode &node : result)
        transformInPlace(node, source);
    return result;
}

// Offset of the content after a definition marker (": "), or none.
std::optional<qsizetype> definitionMarker(QStringView line)
{
    // Up to three spaces may come before the colon; a fourth means no marker. " : tea" gives 3,
    // and ":-)" gives none because a space or tab must follow the colon.
    qsizetype i = 0;
    while (i < line.size() && line[i] == u' ') {
        if (++i > 3)
            return std::nullopt;
    }
    if (i >= line.size() || line[i] != u':')
        return std::nullopt;
    ++i;
    if (i >= line.size() || (line[i] != u' ' && line[i] != u'\t'))
        return std::nullopt;
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
        ++i;
    return i;
}

// Parses one line by itself. Its ranges then count from the line's start, so the offset moves them
// to their place in the source. parse() has already applied the dialect to these nodes.
MarkdownNode::Children inlines(const QString &line, qsizetype offset)
{
    const MarkdownNode document = VarneMarkdown::parse(line);
    if (!document.children.isEmpty() && document.children.first().is(Type::paragraph)) {
        MarkdownNode::Children result;
        const MarkdownNode::Children &children = document.children.first().children;
        result.reserve(children.size());
        for (const MarkdownNode &child : children)
            result.append(shift(child, offset));
        return result;
    }
    // A line that does not parse to a leading paragraph, such as "# Tea" or an empty description,
    // stays one plain text node.
    return {MarkdownNode(Type::text, line, TextRange{offset, line.size()})};
}

std::optional<MarkdownNode> definitionList(const MarkdownNode &paragraph, QStringView source)
{
    const TextRange range = paragraph.range;
    if (range.location < 0 || range.end() > source.size())
        return std::nullopt;
    const QStringView text = source.mid(range.location, range.length);
    const QList<QStringView> lines = text.split(u'\n');
    if (lines.size() < 2 || definitionMarker(lines.first()))
        return std::nullopt;
    bool anyMarker = false;
    for (qsizetype i = 1; i < lines.size() && !anyMarker; ++i)
        anyMarker = definitionMarker(lines[i]).has_value();
    if (!anyMarker)
        return std::nullopt;

    MarkdownNode::Children items;
    items.reserve(lines.size());
    qsizetype location = range.location;
    for (const QStringView line : lines) {
        const TextRange lineRange{location, line.size()};
        if (const std::optional<qsizetype> content = definitionMarker(line)) {
            items.append(MarkdownNode(Type::definitionDescription, QString(), lineRange,
                                      inlines(line.mid(*content).toString(), location + *content)));
        } else {
            items.append(MarkdownNode(Type::definitionTerm, QString(), lineRange,
                                      inlines(line.toString(), location)));
        }
        // The split dropped the line break, so one is added back. For "Tea" and ": hot" from 0,
        // the term covers 0 to 3, the second line starts at 4 and its content at 6.
        location += line.size() + 1;
    }
    return MarkdownNode(Type::definitionList, QString(), range, std::move(items));
}

bool hasSoftBreakChild(const MarkdownNode &node)
{
    for (const MarkdownNode &child : node.children) {
        if (child.is(Type::softBreak))
            return true;
    }
    return false;
}

// Every text child through the inline pass, every other child through the
// transform, then highlights joined across siblings. Children that do not
// change are left in place (no rebuild of an unshared list).
void transformChildren(MarkdownNode &node, QStringView source)
{
    MarkdownNode::Children &children = node.children;
    if (children.isEmpty())
        return;

    qsizetype firstSplit = -1;
    QList<MarkdownNode> pieces;
    for (qsizetype i = 0; i < children.size(); ++i) {
        if (std::as_const(children)[i].is(Type::text)) {
            if (VarneMarkdown::InlinePass::splitInto(std::as_const(children)[i], source, pieces)) {
                firstSplit = i;
                break;
            }
        } else {
            transformInPlace(children[i], source);
        }
    }

    if (firstSplit >= 0) {
        // Children before firstSplit are already finished and are only moved; those after it have
        // not been visited yet, so the second loop handles them.
        MarkdownNode::Children rebuilt;
        rebuilt.reserve(children.size() + pieces.size());
        for (qsizetype i = 0; i < firstSplit; ++i)
            rebuilt.append(std::move(children[i]));
        rebuilt.append(std::move(pieces));
        for (qsizetype i = firstSplit + 1; i < children.size(); ++i) {
            MarkdownNode &child = children[i];
            if (child.is(Type::text)) {
                // A false result must mean that nothing was appended, as the child is then added
                // whole.
                if (!VarneMarkdown::InlinePass::splitInto(child, source, rebuilt))
                    rebuilt.append(std::move(child));
            } else {
                transformInPlace(child, source);
                rebuilt.append(std::move(child));
            }
        }
        children = std::move(rebuilt);
    }

    // Runs last because the two marks of a highlight may lie in pieces that exist only after the
    // splits.
    if (VarneMarkdown::InlinePass::mayJoinHighlights(children))
        children = VarneMarkdown::joiningSpanningHighlights(children, source);
}

void transformInPlace(MarkdownNode &node, QStringView source)
{
    switch (node.type()) {
    case Type::codeBlock:
        if (isQueryFence(node.kind.info())) {
            // The literal becomes the query's text, and the return keeps the node away from the
            // inline pass.
            node.kind = MarkdownNode::Kind::makeQuery(node.literal);
            return;
        }
        break;
    case Type::blockQuote:
        if (std::optional<CalloutHeader> header = calloutHeader(node)) {
            node.kind = MarkdownNode::Kind::makeCallout(header->kind, header->title, header->folded);
            node.children = strippingCalloutMarker(node.children, source);
        }
        break;
    case Type::paragraph:
        if (hasSoftBreakChild(node)) {
            if (std::optional<MarkdownNode> list = definitionList(node, source)) {
                // The new node replaces the paragraph whole. inlines() already gave it dialect
                // children, so it returns without another pass.
                node = *std::move(list);
                return;
            }
        }
        break;
    default:
        break;
    }
    transformChildren(node, source);
}

} // namespace

MarkdownNode VarneMarkdown::transform(MarkdownNode &&node, QStringView source)
{
    MarkdownNode result = std::move(node);
    transformInPlace(result, source);
    return result;
}

// Works on a copy, so the caller's tree stays as it was.
MarkdownNode VarneMarkdown::transform(const MarkdownNode &node, QStringView source)
{
    MarkdownNode copy = node;
    transformInPlace(copy, source);
    return copy;
}
