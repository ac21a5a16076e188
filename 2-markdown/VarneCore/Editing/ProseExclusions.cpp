/*
 * Works out which stretches of a Markdown text prose checks should pass over. ranges() finds the
 * front matter, walks the parsed tree, scans the raw lines for link definitions the tree doesn't
 * hold and matches bare addresses, appending to one Result whose ranges may overlap. These passes
 * use positions in the full text, so front matter is never cut off before parsing. The
 * front-matter functions build on each other: the opening line picks the set of closing lines, and
 * a line scan then looks for one of them.
 */
#include "VarneCore/Editing/ProseExclusions.h"

#include "VarneCore/Markdown/MarkdownNode.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include "Platform/Regex.h"
#include "Platform/TextLines.h"
#include "Platform/TextTrim.h"

#include <algorithm>
#include <ostream>

namespace ProseExclusions {

namespace {

// The shortest block is two three-unit lines and the line break between them: "---\n---" is 7
// units.
constexpr qsizetype frontmatterMinimumLength = 7;
constexpr qsizetype frontmatterScanLimit = 65'536;

const Regex &bareAddressPattern()
{
    static const Regex pattern =
        Regex::shared(uR"((?:\b[a-zA-Z][a-zA-Z0-9+.-]*://|\bwww\.)[^\s<>()\[\]]+)");
    return pattern;
}

// Walks the tree depth first. A node excluded whole returns at once, as its range already covers
// its children; the others break out of the switch so that code or links nested in them are still
// found.
void collect(const MarkdownNode &node, const Options &options, Result &result)
{
    using Type = MarkdownNode::Type;
    switch (node.type()) {
    case Type::codeBlock:
    case Type::code:
    case Type::htmlBlock:
    case Type::htmlInline:
    case Type::image:
    case Type::wikilink:
    case Type::tag:
    case Type::query:
    case Type::footnoteDefinition:
    case Type::footnoteReference:
        result.excluded.append(node.range);
        return;
    case Type::blockQuote:
    case Type::callout:
        if (options.excludeBlockquotes) {
            result.excluded.append(node.range);
            return;
        }
        break;
    case Type::heading:
    case Type::tableRow:
        // The heading or row stays open to the other checks, and its children are still visited,
        // so inline code in a heading lands in the excluded list too.
        result.sentenceLengthExcluded.append(node.range);
        break;
    case Type::link: {
        // A link that shows its own address is an address; otherwise its text is prose and
        // only the bracket, destination and title after it are skipped.
        const std::optional<TextRange> inner = node.innerRange();
        const QString shown = node.plainText();
        const QString &url = node.kind.url();
        // An e-mail autolink shows its address without the scheme that its URL carries, hence the
        // second comparison.
        if (!inner || shown == url || QStringLiteral("mailto:") + shown == url) {
            result.excluded.append(node.range);
            return;
        }
        // For "[see](u)" the node is {0, 8} and the inner text {1, 3}, so {4, 4}, the "](u)", is
        // excluded and "see" remains prose.
        if (inner->end() < node.range.end())
            result.excluded.append(TextRange{inner->end(), node.range.end() - inner->end()});
        break;
    }
    default:
        break;
    }
    for (const MarkdownNode &child : node.children)
        collect(child, options, result);
}

// A link reference definition leaves no node in the tree: a line shaped like one ("[label]:"
// after container marks) whose label no leaf of the tree covers is one, and is not prose.
void excludeDefinitions(QStringView text, const MarkdownNode &root, Result &result)
{
    if (!text.contains(u"]:"))
        return;
    // What the text holds: an empty container (a list item of only a definition) holds nothing.
    using Type = MarkdownNode::Type;
    QList<TextRange> leaves;
    root.forEachNode([&](const MarkdownNode &node) {
        // Containers and paragraphs are left out because their range could span a definition
        // inside them and make it look covered.
        if (node.children.isEmpty() && node.range.length > 0 && !node.is(Type::document)
            && !node.is(Type::blockQuote) && !node.is(Type::list) && !node.is(Type::item) && !node.is(Type::taskItem)
            && !node.is(Type::callout) && !node.is(Type::footnoteDefinition) && !node.is(Type::paragraph))
            leaves.append(node.range);
    });
    // The binary search in coveredAt needs the leaves in order of location.
    std::sort(leaves.begin(), leaves.end(), [](TextRange a, TextRange b) { return a.location < b.location; });
    // The longest leaf so far, for each leaf in order: what may reach a later place.
    QList<qsizetype> reach;
    reach.reserve(leaves.size());
    // A running maximum, since an early long leaf can reach past later short ones: leaves {0, 12}
    // and {2, 3} give 12 and 12, not 12 and 5.
    for (const TextRange &leaf : std::as_const(leaves))
        reach.append(std::max(reach.isEmpty() ? 0 : reach.last(), leaf.end()));
    const auto coveredAt = [&](TextRange label) {
        // The leaves that start before the label's end: the last of them reaching into it.
        const auto after = std::lower_bound(leaves.cbegin(), leaves.cend(), label.end(),
                                            [](TextRange leaf, qsizetype end) { return leaf.location < end; });
        // With those leaves, a label at {10, 4} ends at 14; both start before that and the reach
        // of 12 passes 10, so the label is covered. Without the running maximum the second leaf's
        // 5 would miss it.
        return after != leaves.cbegin() && reach[after - leaves.cbegin() - 1] > label.location;
    };
    const qsizetype n = text.size();
    for (qsizetype start = 0; start < n;) {
        qsizetype end = start;
        while (end < n && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        qsizetype p = start;
        while (p < end && (text[p] == u' ' || text[p] == u'\t' || text[p] == u'>'))
            ++p;
        // A list item's marker.
        qsizetype q = p;
        // At most nine digits are taken, so a longer number is not read as a list marker.
        while (q < end && q - p < 9 && text[q].isDigit())
            ++q;
        if ((q > p && q < end && (text[q] == u'.' || text[q] == u')'))
            || (q == p && q < end && (text[q] == u'-' || text[q] == u'+' || text[q] == u'*'))) {
            // A marker counts only with a space or tab after it. In "1. [a]: x" q stops at the "."
            // in place 1, p moves to the "[" in place 3, and {3, 6} is excluded if no leaf covers
            // the label.
            if (q + 1 < end && (text[q + 1] == u' ' || text[q + 1] == u'\t')) {
                p = q + 1;
                while (p < end && (text[p] == u' ' || text[p] == u'\t'))
                    ++p;
            }
        }
        // "[^label]:" opens a footnote, whose text is prose.
        if (p + 1 < end && text[p] == u'[' && text[p + 1] != u'^') {
            qsizetype close = p + 1;
            while (close < end && text[close] != u']' && text[close] != u'[') {
                // A backslash takes the next unit with it, so an escaped bracket neither ends nor
                // spoils the label. This can carry close past end, which the bounds test after the
                // loop catches.
                if (text[close] == u'\\')
                    ++close;
                ++close;
            }
            if (close + 1 < end && text[close] == u']' && text[close + 1] == u':'
                && !coveredAt(TextRange{p, close + 2 - p}))
                result.excluded.append(TextRange{p, end - p});
        }
        // "\r\n" is stepped over as one break. On the last line start becomes n + 1, which ends
        // the loop.
        start = end < n && text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n' ? end + 2 : end + 1;
    }
}

} // namespace

const QHash<QString, QSet<QString>> &frontmatterClosers()
{
    static const QHash<QString, QSet<QString>> closers{
        {QStringLiteral("---"), {QStringLiteral("---"), QStringLiteral("...")}},
        {QStringLiteral("+++"), {QStringLiteral("+++")}},
    };
    return closers;
}

// Returns a view into the caller's text, valid only as long as that text is.
QStringView frontmatterLine(QStringView line)
{
    const auto isTrimmed = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (!line.isEmpty() && isTrimmed(line.front()))
        line = line.sliced(1);
    while (!line.isEmpty() && isTrimmed(line.back()))
        line.chop(1);
    return line;
}

const QSet<QString> *frontmatterOpening(QStringView text)
{
    if (text.size() < 3)
        return nullptr;
    // Looking up three units is a cheap first test; the whole line is compared afterwards, so
    // "----" passes here and fails there. The pointer returned leads into the static table and
    // stays valid.
    const auto closers = frontmatterClosers().constFind(text.first(3).toString());
    if (closers == frontmatterClosers().cend())
        return nullptr;
    const TextRange line = TextLines::lineRange(text, qsizetype(0));
    if (frontmatterLine(text.sliced(line.location, line.length)) != closers.key())
        return nullptr;
    return &*closers;
}

// For "---\na: 1\n---\n" the lines are {0, 4}, {4, 5} and {9, 4}; the last one closes, giving {0,
// 13}.
std::optional<TextRange> frontmatterRange(QStringView text)
{
    if (text.size() < frontmatterMinimumLength)
        return std::nullopt;
    const QSet<QString> *closers = frontmatterOpening(text);
    if (!closers)
        return std::nullopt;
    const qsizetype limit = std::min(text.size(), frontmatterScanLimit);
    TextRange line = TextLines::lineRange(text, qsizetype(0));
    while (true) {
        // Checked before stepping on, so a closing line has to start inside the limit but may end
        // beyond it. An unclosed block gives no range.
        if (line.end() >= limit || line.end() >= text.size())
            return std::nullopt;
        line = TextLines::lineRange(text, line.end());
        if (closers->contains(frontmatterLine(text.sliced(line.location, line.length)).toString()))
            return TextRange{0, line.end()};
    }
}

qsizetype frontmatterLength(QStringView text)
{
    const std::optional<TextRange> frontmatter = frontmatterRange(text);
    return frontmatter ? std::min(frontmatter->end(), text.size()) : 0;
}

QString withoutFrontmatter(const QString &text)
{
    const qsizetype length = frontmatterLength(text);
    return length > 0 ? text.sliced(length) : text;
}

Result ranges(const QString &text, const Options &options, const QList<TextRange> &extra)
{
    Result result;
    if (const auto frontmatter = frontmatterRange(text))
        result.excluded.append(*frontmatter);
    const MarkdownNode root = VarneMarkdown::parse(text);
    collect(root, options, result);
    excludeDefinitions(text, root, result);
    bareAddressPattern().enumerateMatches(text, std::nullopt, [&](const Regex::Match &match) {
        result.excluded.append(match.range);
        return true;
    });
    result.excluded.append(extra);
    return result;
}

} // namespace ProseExclusions

void PrintTo(const ProseExclusions::Result &result, std::ostream *os)
{
    auto print = [&](const QList<TextRange> &ranges) {
        *os << "[";
        for (qsizetype i = 0; i < ranges.size(); ++i)
            *os << (i ? ", {" : "{") << ranges[i].location << ", " << ranges[i].length << "}";
        *os << "]";
    };
    *os << "{excluded: ";
    print(result.excluded);
    *os << ", sentenceLengthExcluded: ";
    print(result.sentenceLengthExcluded);
    *os << "}";
}
