/*
 * Recognises a few raw HTML forms that a Markdown tree carries as literals: collapsible sections,
 * left-padded divs and anchors. An opening tag and its closing tag are separate sibling nodes, so
 * detailsOpening or indentedDivOpening reads the opening and matchingClose then searches the later
 * siblings for its end. The opening readers need a match over the whole literal, so a tag with
 * other content beside it yields nullopt. Summary text is rewritten as Markdown and goes back
 * through the inline renderer. Each pattern is built on first use and kept in a function static.
 */
#include "MarkdownReading/MarkdownRenderer.h"

#include "Platform/Regex.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"

#include <algorithm>
#include <charconv>

namespace MarkdownRenderer {

namespace {

using Type = MarkdownNode::Type;

// Group 1 is the raw attribute text and group 2 the summary's inner HTML. The summary may be left
// out, but anything else after the opening tag makes the match fail.
const Regex &detailsOpeningPattern()
{
    static const Regex pattern = Regex::shared(
        u"^\\s*<details\\b([^>]*)>\\s*(?:<summary\\b[^>]*>(.*?)</summary>\\s*)?$",
        Regex::CaseInsensitive | Regex::DotMatchesLineSeparators);
    return pattern;
}

// The word must stand alone between spaces or the ends of the text, so data-open and opened do not
// count. Presence decides, as in HTML: open="false" still means open.
const Regex &openAttributePattern()
{
    static const Regex pattern = Regex::shared(
        u"(?:^|\\s)open(?:\\s*=\\s*(?:\"[^\"]*\"|'[^']*'|[^\\s>]+))?(?=\\s|$)", Regex::CaseInsensitive);
    return pattern;
}

// The number lands in group 1 for a double-quoted style and in group 2 for a single-quoted one.
// Padding must be the sole declaration: style="padding-left: 12px; color: red" does not match.
const Regex &paddingLeftAttributePattern()
{
    static const Regex pattern = Regex::shared(
        u"(?:^|\\s)style\\s*=\\s*(?:\"\\s*padding-left:\\s*([0-9]+(?:\\.[0-9]+)?)px;?\\s*\"|'\\s*padding-left:\\s*"
        u"([0-9]+(?:\\.[0-9]+)?)px;?\\s*')(?=\\s|$)",
        Regex::CaseInsensitive);
    return pattern;
}

// Style must be the div's one attribute, with nothing but whitespace around the tag. The groups
// are those of paddingLeftAttributePattern, so eitherGroup serves both.
const Regex &indentedDivPattern()
{
    static const Regex pattern = Regex::shared(
        u"^\\s*<div\\s+style\\s*=\\s*(?:\"padding-left:\\s*([0-9]+(?:\\.[0-9]+)?)px;?\"|'padding-left:\\s*"
        u"([0-9]+(?:\\.[0-9]+)?)px;?')\\s*>\\s*$",
        Regex::CaseInsensitive);
    return pattern;
}

// Groups 1 and 2 hold the address by quote style and group 3 the label. The label is matched
// lazily, so it ends at the nearest closing tag and two links are not swallowed as one.
const Regex &summaryLinkPattern()
{
    static const Regex pattern = Regex::shared(
        u"<a\\s+href\\s*=\\s*(?:\"([^\"<>]*)\"|'([^'<>]*)')\\s*>(.*?)</a\\s*>",
        Regex::CaseInsensitive | Regex::DotMatchesLineSeparators);
    return pattern;
}

// Group 1 says whether id or name was used. Groups 2 to 4 hold the value when double-quoted,
// single-quoted or unquoted, and anchorFrom depends on this numbering.
const Regex &emptyAnchorPattern()
{
    static const Regex pattern = Regex::shared(
        u"<a\\s+(id|name)\\s*=\\s*(?:\"([^\"<>]*)\"|'([^'<>]*)'|([^\\s\"'=<>`]+))\\s*>\\s*</a\\s*>",
        Regex::CaseInsensitive);
    return pattern;
}

// Keeps the group numbers of emptyAnchorPattern because both are read by anchorFrom.
const Regex &openingAnchorPattern()
{
    static const Regex pattern = Regex::shared(
        u"<a\\s+(id|name)\\s*=\\s*(?:\"([^\"<>]*)\"|'([^'<>]*)'|([^\\s\"'=<>`]+))\\s*>", Regex::CaseInsensitive);
    return pattern;
}

// The first match, when it covers the whole text.
std::optional<Regex::Match> wholeMatch(const Regex &pattern, QStringView text)
{
    std::optional<Regex::Match> match = pattern.firstMatch(text);
    // firstMatch searches, so a match that starts later or stops short of the end has to be
    // refused here.
    if (!match || match->range.location != 0 || match->range.length != text.size())
        return std::nullopt;
    return match;
}

// Group 1, else group 2.
QStringView eitherGroup(const Regex::Match &match, QStringView text)
{
    // The test is whether the group took part, not whether it has text: an empty double-quoted
    // value is still taken from group 1.
    if (match.group(1).location != TextRange::notFound)
        return match.captured(text, 1);
    return match.captured(text, 2);
}

// The whole text must parse, so trailing characters or a value out of range for a double give
// nullopt. The result is held between 0 and 80: 24.5 stays as it is, while 120 becomes 80.
std::optional<double> clampedPoints(QStringView number)
{
    const QByteArray bytes = number.toLatin1();
    double value = 0;
    const auto [end, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    if (error != std::errc() || end != bytes.constData() + bytes.size())
        return std::nullopt;
    return std::clamp(value, 0.0, 80.0);
}

std::optional<AnchorTarget> anchorFrom(const Regex::Match &match, QStringView text)
{
    QStringView value;
    for (int group = 2; group <= 4; ++group) {
        if (match.group(group).location != TextRange::notFound) {
            value = match.captured(text, group);
            break;
        }
    }
    // An ampersand could begin a character entity, and entities are not decoded here, so such a
    // value is refused along with an empty one.
    if (value.isEmpty() || value.contains(u'&'))
        return std::nullopt;
    // The patterns ignore case, so the attribute name is lowered before the comparison and NAME
    // counts as name too.
    return AnchorTarget{value.toString(), TextCompare::lowercased(match.captured(text, 1)) == u"name"};
}

std::optional<AnchorTarget> readAnchor(const Regex &pattern, QStringView html)
{
    const QStringView text = TextTrim::trimmedView(html, TrimSet::whitespaceAndNewlines);
    const auto match = wholeMatch(pattern, text);
    return match ? anchorFrom(*match, text) : std::nullopt;
}

bool isBlank(QStringView text)
{
    return TextTrim::trimmedView(text, TrimSet::whitespaceAndNewlines).isEmpty();
}

// Walks the tree depth first, so anchors are appended in document order.
void collectInlineAnchors(const QList<MarkdownNode> &nodes, QList<AnchorTarget> &anchors)
{
    static const Regex closing = Regex::shared(u"^</a\\s*>$", Regex::CaseInsensitive);
    qsizetype i = 0;
    while (i < nodes.size()) {
        const MarkdownNode &node = nodes[i];
        if (node.is(Type::htmlInline)) {
            if (const auto anchor = emptyAnchorTarget(node.literal)) {
                anchors.append(*anchor);
            } else if (const auto opening = openingAnchorTarget(node.literal)) {
                // The opening and closing tags can arrive as two neighbouring nodes. They count as
                // an empty anchor when nothing lies between them, and both are then stepped over.
                if (i + 1 < nodes.size() && nodes[i + 1].is(Type::htmlInline)
                    && closing.matchesEntirely(
                        TextTrim::trimmedView(nodes[i + 1].literal, TrimSet::whitespaceAndNewlines))) {
                    anchors.append(*opening);
                    i += 2;
                    continue;
                }
            }
        }
        collectInlineAnchors(node.children, anchors);
        ++i;
    }
}

} // namespace

std::optional<AnchorTarget> openingAnchorTarget(QStringView html)
{
    return readAnchor(openingAnchorPattern(), html);
}

std::optional<AnchorTarget> emptyAnchorTarget(QStringView html)
{
    return readAnchor(emptyAnchorPattern(), html);
}

std::optional<DetailsOpening> detailsOpening(const MarkdownNode &node)
{
    if (!node.is(Type::htmlBlock))
        return std::nullopt;
    const QString &html = node.literal;
    const auto match = wholeMatch(detailsOpeningPattern(), html);
    if (!match)
        return std::nullopt;
    const QStringView attributes = match->captured(html, 1);
    DetailsOpening opening;
    opening.openByDefault = openAttributePattern().contains(attributes);
    // Both readers see just the attribute text, so the word open or a style inside the summary
    // cannot affect the result.
    if (const auto padding = paddingLeftAttributePattern().firstMatch(attributes))
        opening.indent = clampedPoints(eitherGroup(*padding, attributes));
    opening.summary = summaryText(match->captured(html, 2).toString());
    return opening;
}

// Turns the supported tags into Markdown and renders that, so an Up link to #top becomes
// [Up](#top). Relative links are switched off for summaries.
AttributedString summaryText(const QString &html)
{
    QString text = html;
    // A link needs a closing tag after it: searching only up to the last one keeps a summary
    // full of unclosed links from rescanning the rest of the text at every opening.
    static const Regex closingTag = Regex::shared(u"</a\\s*>", Regex::CaseInsensitive);
    qsizetype closeEnd = -1;
    // Returning true keeps the enumeration going, so closeEnd finishes at the end of the last
    // closing tag, or at -1 when there is none.
    closingTag.enumerateMatches(html, std::nullopt, [&](const Regex::Match &match) {
        closeEnd = match.range.end();
        return true;
    });
    QList<Regex::Match> links;
    if (closeEnd >= 0)
        links = summaryLinkPattern().matches(html, TextRange{0, closeEnd});
    // The ranges were measured in html, and a replacement changes the length of text. Working from
    // last to first keeps the earlier offsets valid.
    for (qsizetype k = links.size() - 1; k >= 0; --k) {
        const Regex::Match &link = links[k];
        // The two-argument form of arg fills both places in one pass, so a %2 inside the label is
        // left alone.
        const QString markdown = QStringLiteral("[%1](%2)").arg(link.captured(html, 3), eitherGroup(link, html));
        text.replace(link.range.location, link.range.length, markdown);
    }
    for (const char16_t *tag : {u"<b>", u"</b>", u"<strong>", u"</strong>"})
        text.replace(QString::fromUtf16(tag), QStringLiteral("**"), Qt::CaseInsensitive);
    for (const char16_t *tag : {u"<code>", u"</code>"})
        text.replace(QString::fromUtf16(tag), QStringLiteral("`"), Qt::CaseInsensitive);
    return inlineText(text, false);
}

std::optional<double> indentedDivOpening(const MarkdownNode &node)
{
    if (!node.is(Type::htmlBlock))
        return std::nullopt;
    const auto match = wholeMatch(indentedDivPattern(), node.literal);
    return match ? clampedPoints(eitherGroup(*match, node.literal)) : std::nullopt;
}

// Only surrounding whitespace and letter case are forgiven; a node that holds more than the
// closing tag does not count.
bool isClosingTag(HTMLContainer container, const MarkdownNode &node)
{
    if (!node.is(Type::htmlBlock))
        return false;
    const QStringView tag = TextTrim::trimmedView(node.literal, TrimSet::whitespaceAndNewlines);
    return tag.compare(container == HTMLContainer::details ? u"</details>" : u"</div>", Qt::CaseInsensitive) == 0;
}

// The opening at index counts as depth 1, and only containers of the same kind change the depth.
// For open, open, close, close starting at 0 the depth goes 2, 1, 0 and the result is 3. An
// unclosed container gives nullopt.
std::optional<qsizetype> matchingClose(HTMLContainer container, qsizetype index, const QList<MarkdownNode> &nodes)
{
    qsizetype depth = 1;
    for (qsizetype i = index + 1; i < nodes.size(); ++i) {
        const MarkdownNode &node = nodes[i];
        const bool opens = container == HTMLContainer::details ? detailsOpening(node).has_value()
                                                               : indentedDivOpening(node).has_value();
        if (opens)
            ++depth;
        else if (isClosingTag(container, node))
            --depth;
        if (depth == 0)
            return i;
    }
    return std::nullopt;
}

// Accepts a block made of nothing but empty anchors and whitespace. The children serve to reject a
// paragraph early; the anchors themselves are read from the block's range in source.
std::optional<QList<AnchorTarget>> standaloneAnchors(const MarkdownNode &node, QStringView source)
{
    if (node.is(Type::paragraph)) {
        for (const MarkdownNode &child : node.children) {
            const bool allowed = (child.is(Type::text) && isBlank(child.literal)) || child.is(Type::softBreak)
                || child.is(Type::lineBreak) || child.is(Type::htmlInline);
            if (!allowed)
                return std::nullopt;
        }
    } else if (!node.is(Type::htmlBlock)) {
        return std::nullopt;
    }
    if (node.range.location == TextRange::notFound || node.range.location > source.size())
        return std::nullopt;
    // The length is cut to what source still holds, since sliced must not run past the end.
    const QStringView text = source.sliced(node.range.location,
                                           std::min(node.range.length, source.size() - node.range.location));
    QList<AnchorTarget> anchors;
    qsizetype previousEnd = 0;
    bool valid = true;
    emptyAnchorPattern().enumerateMatches(text, std::nullopt, [&](const Regex::Match &match) {
        const auto anchor = anchorFrom(match, text);
        // Text between the previous anchor and this one, or an unusable value, rejects the whole
        // block; returning false stops the search.
        if (!isBlank(text.sliced(previousEnd, match.range.location - previousEnd)) || !anchor) {
            valid = false;
            return false;
        }
        anchors.append(*anchor);
        previousEnd = match.range.end();
        return true;
    });
    // The callback checks only the gaps before anchors, so text after the last one is caught here.
    if (!valid || anchors.isEmpty() || !isBlank(text.sliced(previousEnd)))
        return std::nullopt;
    return anchors;
}

QList<AnchorTarget> inlineAnchors(const MarkdownNode &node)
{
    QList<AnchorTarget> anchors;
    // Wrapping the node in a list lets the walk examine the node itself as well as its
    // descendants.
    collectInlineAnchors({node}, anchors);
    return anchors;
}

} // namespace MarkdownRenderer
