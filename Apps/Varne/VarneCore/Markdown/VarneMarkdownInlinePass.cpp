/*
 * Splits Markdown text nodes into wiki links, embeds, highlights and tags, and gives the new nodes
 * ranges that point into the source. A node whose literal stands unchanged in the source is cut by
 * plain index arithmetic; one with backslash escapes goes through an offset table that maps
 * literal indexes to source offsets. A second step works on sibling lists and joins an "==" in one
 * text node with an "==" in a later one, so a highlight can enclose other nodes. Both steps give
 * back the input as it was when they find nothing to change.
 */
#include "VarneCore/Markdown/VarneMarkdownInlinePass.h"

#include "VarneCore/Markdown/VarneMarkdown.h"

#include "Platform/CharacterClass.h"
#include "Platform/Regex.h"
#include "Platform/TextTrim.h"

#include <optional>
#include <vector>

namespace {

using Type = MarkdownNode::Type;

// Group 1: wiki link or embed; group 2: highlight; group 3: tag.
const std::optional<Regex> &inlinePattern()
{
    // Compiled once, on first use. A failed compile is kept as an empty optional, and splitInto
    // then leaves nodes as they are.
    static const std::optional<Regex> pattern = []() -> std::optional<Regex> {
        // A highlight may not begin with "{." or whitespace, end with whitespace, or hold "=" or a
        // line end. A tag must follow whitespace or a line start, so "a#b" holds none;
        // AnchorsMatchLines lets "^" match after a line end inside the literal as well.
        auto compiled = Regex::compile(
            uR"((!?\[\[[^\]\n]+\]\])|(==(?!\{\.)(?=\S)[^=\n]+(?<=\S)==)|((?<=^|\s)#[\p{L}0-9_][\p{L}0-9_/-]*))",
            Regex::AnchorsMatchLines);
        if (!compiled)
            return std::nullopt;
        return *compiled;
    }();
    return pattern;
}

bool mayHoldInlines(const QString &literal)
{
    // Cheap test before the regex runs. Each alternative of the pattern needs one of these three
    // strings, so a new alternative needs its opening characters added here.
    return literal.contains(u'#') || literal.contains(QStringLiteral("[[")) || literal.contains(QStringLiteral("=="));
}

MarkdownNode textNode(const QString &literal, TextRange range)
{
    return MarkdownNode(Type::text, literal, range);
}

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The characters CommonMark lets a backslash escape.
bool isAsciiPunctuation(char16_t c)
{
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60)
        || (c >= 0x7B && c <= 0x7E);
}

// Expects one whole match of the pattern and tells its kind by the first characters; whatever is
// neither a link nor a highlight is taken for a tag. "[[Note#Part|shown]]" gives target "Note",
// heading "Part" and display "shown".
MarkdownNode inlineNode(QStringView match, TextRange range)
{
    if (match.startsWith(u"[[") || match.startsWith(u"![[")) {
        const bool isEmbed = match.startsWith(u'!');
        const qsizetype open = isEmbed ? 3 : 2;
        // Drops the opening and the two closing brackets: "![[A]]" has 6 units and open is 3,
        // which leaves 1 unit, "A".
        const QStringView inner = match.mid(open, match.size() - open - 2);
        const qsizetype bar = inner.indexOf(u'|');
        QStringView targetPart = bar >= 0 ? inner.left(bar) : inner;
        QStringView displayPart = bar >= 0 ? inner.mid(bar + 1) : inner;
        QString heading;
        // The heading is sought only before the bar, so a "#" in the display part stays there.
        const qsizetype hash = targetPart.indexOf(u'#');
        if (hash >= 0) {
            heading = trimmed(targetPart.mid(hash + 1));
            targetPart = targetPart.left(hash);
            // Without a bar the display text is the target alone: "[[Note#Part]]" shows "Note".
            if (bar < 0)
                displayPart = targetPart;
        }
        return MarkdownNode(MarkdownNode::Kind::makeWikilink(trimmed(targetPart), trimmed(displayPart),
                                                             heading, isEmbed),
                            QString(), range);
    }
    if (match.startsWith(u"==")) {
        const QStringView inside = match.mid(2, match.size() - 4);
        // The child's range leaves out the delimiters: "==ab==" at 10 covers 10 to 16, and its
        // text covers 12 to 14.
        return MarkdownNode(Type::highlight, QString(), range,
                            {textNode(inside.toString(), TextRange{range.location + 2, inside.size()})});
    }
    return MarkdownNode(MarkdownNode::Kind::makeTag(match.mid(1).toString()), QString(), range);
}

// For each literal index, where that character stands in the source relative
// to the node's location (backslash escapes take two source units).
std::optional<std::vector<qsizetype>> escapeOffsets(const MarkdownNode &node, QStringView source)
{
    const TextRange range = node.range;
    if (range.location < 0 || range.length < 0 || range.end() > source.size())
        return std::nullopt;
    const QString &literal = node.literal;
    const QStringView src = source.mid(range.location, range.length);
    // One entry more than the literal has units, so the end of a range can be looked up like its
    // start. Source "a\*b" with literal "a*b" gives 0, 1, 3, 4.
    std::vector<qsizetype> table(size_t(literal.size() + 1));
    qsizetype s = 0;
    for (qsizetype i = 0; i < literal.size(); ++i) {
        table[size_t(i)] = s;
        if (s >= src.size())
            return std::nullopt;
        const char16_t l = literal[i].unicode();
        // The escape is tried before the plain match. For an escaped backslash both would fit, and
        // the plain one would take only the first of the two source units.
        if (src[s] == u'\\' && s + 1 < src.size() && src[s + 1] == l && isAsciiPunctuation(l))
            s += 2;
        else if (src[s] == l)
            s += 1;
        else
            return std::nullopt;
    }
    // Source left over after the literal may only be spaces and tabs. This also catches entities:
    // for "&amp;" the "&" matches, but "amp;" remains and the mapping is refused.
    for (qsizetype k = s; k < src.size(); ++k) {
        if (!isSpaceOrTab(src[k]))
            return std::nullopt;
    }
    table[size_t(literal.size())] = s;
    return table;
}

// Collects the replacement nodes of one text node while translating literal indexes to source
// ranges. It keeps references to the node and the table, so both must outlive it.
class EscapeAwareSplit
{
public:
    EscapeAwareSplit(const MarkdownNode &node, const std::vector<qsizetype> &table)
        : m_node(node), m_table(table), m_location(node.range.location) {}

    QList<MarkdownNode> nodes;

    qsizetype at(qsizetype i) const { return m_table[size_t(i)]; }
    // The source length of literal a..b. It equals b - a exactly when no character in between is
    // escaped; a single escaped character has span 2.
    qsizetype span(qsizetype a, qsizetype b) const { return at(b) - at(a); }

    // Emits literal a..b: escaped characters alone (covering their
    // backslash), runs of other characters as one text node each.
    void appendText(qsizetype a, qsizetype b)
    {
        const QString &literal = m_node.literal;
        qsizetype runStart = a;
        auto flush = [&](qsizetype end) {
            // An empty run adds no node, as between two escaped characters in a row.
            if (end <= runStart)
                return;
            const qsizetype from = m_location + at(runStart);
            // A run that reaches the literal's end extends to the end of the node's range, which
            // takes in trailing blanks that the literal lacks.
            const qsizetype to = end == literal.size() ? m_node.range.end() : m_location + at(end);
            nodes.append(textNode(literal.mid(runStart, end - runStart), TextRange{from, to - from}));
        };
        for (qsizetype k = a; k < b; ++k) {
            if (span(k, k + 1) == 2) {
                flush(k);
                nodes.append(textNode(literal.mid(k, 1), TextRange{m_location + at(k), 2}));
                runStart = k + 1;
            }
        }
        flush(b);
    }

    // Tells whether one of the first two or last two characters of the match at m, of length n, is
    // escaped. It needs n of at least 4, which a highlight match has.
    bool escapedDelimiter(qsizetype m, qsizetype n) const
    {
        return span(m, m + 1) == 2 || span(m + 1, m + 2) == 2 || span(m + n - 2, m + n - 1) == 2
            || span(m + n - 1, m + n) == 2;
    }

private:
    const MarkdownNode &m_node;
    const std::vector<qsizetype> &m_table;
    qsizetype m_location;
};

// The counterpart of splitInto's plain loop for literals that differ from the source. Nodes are
// gathered in the split object first, so out is untouched when the answer is false.
bool splitMappingEscapes(const MarkdownNode &node, QStringView source, const Regex &regex,
                         QList<MarkdownNode> &out)
{
    const std::optional<std::vector<qsizetype>> table = escapeOffsets(node, source);
    if (!table)
        return false;
    const QString &literal = node.literal;
    const qsizetype length = literal.size();
    const qsizetype location = node.range.location;
    EscapeAwareSplit split(node, *table);

    qsizetype pending = 0;
    qsizetype search = 0;
    while (search < length) {
        const std::optional<Regex::Match> match =
            regex.firstMatch(literal, TextRange{search, length - search});
        if (!match)
            break;
        const qsizetype m = match->range.location;
        const qsizetype n = match->range.length;
        const qsizetype spanLength = split.span(m, m + n);
        // Equal lengths mean no escape lies within the match, so inlineNode's plain offsets hold.
        if (spanLength == n) {
            split.appendText(pending, m);
            split.nodes.append(inlineNode(QStringView(literal).mid(m, n),
                                          TextRange{location + split.at(m), spanLength}));
            pending = search = m + n;
        } else if (!match->group(2).isNotFound() && !split.escapedDelimiter(m, n)) {
            split.appendText(pending, m);
            // Escapes between the delimiters are allowed. The child then holds the unescaped
            // literal, while its range covers the longer source with the backslashes.
            const qsizetype innerStart = location + split.at(m + 2);
            const qsizetype innerEnd = location + split.at(m + n - 2);
            split.nodes.append(MarkdownNode(
                Type::highlight, QString(), TextRange{location + split.at(m), spanLength},
                {textNode(literal.mid(m + 2, n - 4), TextRange{innerStart, innerEnd - innerStart})}));
            pending = search = m + n;
        } else {
            // An escape spoils this match, but another may begin inside it, so the search moves on
            // by one unit only. Since pending stays put, the rejected characters come out as text
            // later.
            search = m + 1;
        }
    }
    split.appendText(pending, length);
    // A lone text node would change nothing. Several text nodes do count as a change: "\#a" has no
    // tag but becomes "#" and "a", each with its own source range.
    if (split.nodes.isEmpty() || (split.nodes.size() == 1 && split.nodes.first().is(Type::text)))
        return false;
    out.append(split.nodes);
    return true;
}

bool isBlankOrLineEnd(const QString &literal, qsizetype i)
{
    const char16_t c = literal[i].unicode();
    // Half of a surrogate pair is no character by itself, and Unicode has no whitespace beyond the
    // BMP, so it counts as not blank.
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    return CharacterClass::isWhitespaceOrNewline(c);
}

// Offset of an opening (last acceptable) or closing (first acceptable) "=="
// delimiter in a text node, or -1.
qsizetype delimiter(const MarkdownNode &node, QStringView source, bool opening)
{
    // Positions found here are added straight to the node's location, so a node whose source holds
    // escapes is turned down.
    if (!node.is(Type::text) || !node.literal.contains(QStringLiteral("=="))
        || !VarneMarkdown::InlinePass::sourceMatchesLiteral(node, source))
        return -1;
    const QString &lit = node.literal;
    const qsizetype len = lit.size();
    // Accepts exactly two equals signs: "a===b" has no candidate. The caller must keep p + 1
    // inside the literal.
    auto candidate = [&](qsizetype p) {
        return lit[p] == u'=' && lit[p + 1] == u'=' && (p == 0 || lit[p - 1] != u'=')
            && (p + 2 >= len || lit[p + 2] != u'=');
    };
    if (opening) {
        // Searched from the right, so the opener nearest to the following siblings wins: "a == b
        // ==c" gives 7. An "==" at the very end is accepted, since what it encloses then starts in
        // the next node.
        for (qsizetype p = len - 2; p >= 0; --p) {
            if (!candidate(p))
                continue;
            if (p + 2 < len && isBlankOrLineEnd(lit, p + 2))
                continue;
            // The same "{." exclusion as in the pattern, as far as both characters lie in this
            // node.
            if (p + 3 < len && lit[p + 2] == u'{' && lit[p + 3] == u'.')
                continue;
            return p;
        }
    } else {
        for (qsizetype p = 0; p + 1 < len; ++p) {
            if (!candidate(p))
                continue;
            // At index 0 the character before belongs to an earlier sibling and is not looked at.
            if (p == 0 || !isBlankOrLineEnd(lit, p - 1))
                return p;
        }
    }
    return -1;
}

std::optional<MarkdownNode> text(const QString &literal, qsizetype at)
{
    if (literal.isEmpty())
        return std::nullopt;
    return textNode(literal, TextRange{at, literal.size()});
}

} // namespace

bool VarneMarkdown::InlinePass::sourceMatchesLiteral(const MarkdownNode &node, QStringView source)
{
    const TextRange range = node.range;
    if (range.location < 0 || range.length < 0 || range.end() > source.size())
        return false;
    const QStringView src = source.mid(range.location, range.length);
    if (!src.startsWith(node.literal))
        return false;
    // Trailing blanks are tolerated because they leave the literal's own offsets as they are:
    // literal index i stands at location + i.
    for (qsizetype k = node.literal.size(); k < src.size(); ++k) {
        if (!isSpaceOrTab(src[k]))
            return false;
    }
    return true;
}

bool VarneMarkdown::InlinePass::splitInto(const MarkdownNode &node, QStringView source,
                                          QList<MarkdownNode> &out)
{
    const QString &literal = node.literal;
    if (!mayHoldInlines(literal))
        return false;
    const std::optional<Regex> &regex = inlinePattern();
    if (!regex)
        return false;
    // Index arithmetic holds only for an unchanged literal; otherwise escapes must be mapped, or
    // the node stays whole.
    if (!sourceMatchesLiteral(node, source))
        return splitMappingEscapes(node, source, *regex, out);

    const QList<Regex::Match> matches = regex->matches(literal);
    if (matches.isEmpty())
        return false;
    const qsizetype location = node.range.location;
    qsizetype cursor = 0;
    for (const Regex::Match &match : matches) {
        const TextRange r = match.range;
        // Text between matches gets its own node; adjoining matches leave no empty one.
        if (r.location > cursor)
            out.append(textNode(literal.mid(cursor, r.location - cursor),
                                TextRange{location + cursor, r.location - cursor}));
        out.append(inlineNode(QStringView(literal).mid(r.location, r.length),
                              TextRange{location + r.location, r.length}));
        cursor = r.end();
    }
    if (cursor < literal.size())
        out.append(textNode(literal.mid(cursor), TextRange{location + cursor, literal.size() - cursor}));
    return true;
}

bool VarneMarkdown::InlinePass::mayJoinHighlights(const QList<MarkdownNode> &children)
{
    // Opener, at least one node in between and closer make three children at the least.
    if (children.size() < 3)
        return false;
    for (const MarkdownNode &child : children) {
        if (child.is(Type::text) && child.literal.contains(QStringLiteral("==")))
            return true;
    }
    return false;
}

QList<MarkdownNode> VarneMarkdown::split(const MarkdownNode &node, QStringView source)
{
    QList<MarkdownNode> out;
    if (!node.is(Type::text) || !InlinePass::splitInto(node, source, out))
        return {node};
    return out;
}

QList<MarkdownNode> VarneMarkdown::joiningSpanningHighlights(const QList<MarkdownNode> &children,
                                                             QStringView source)
{
    if (!InlinePass::mayJoinHighlights(children))
        return children;

    QList<MarkdownNode> result = children;
    qsizetype i = 0;
    while (i < result.size()) {
        const qsizetype p = delimiter(result[i], source, true);
        // An opener in the last child has no sibling left to close it.
        if (p < 0 || i + 1 >= result.size()) {
            ++i;
            continue;
        }
        qsizetype k = -1;
        qsizetype q = -1;
        for (qsizetype j = i + 1; j < result.size(); ++j) {
            // A soft or hard break ends the search, so a joined highlight stays on one line.
            const MarkdownNode &child = std::as_const(result)[j];
            if (child.is(Type::softBreak) || child.is(Type::lineBreak))
                break;
            q = delimiter(child, source, false);
            if (q >= 0) {
                k = j;
                break;
            }
        }
        // A closer in the very next sibling is not joined, because no node would lie between the
        // two.
        if (k < 0 || k == i + 1) {
            ++i;
            continue;
        }

        const MarkdownNode o = result[i];
        const MarkdownNode c = result[k];
        const qsizetype oLoc = o.range.location;
        const qsizetype cLoc = c.range.location;
        const std::optional<MarkdownNode> head = text(o.literal.left(p), oLoc);
        // The two units of each delimiter are skipped in both literal and location. With "a ==b "
        // at 0, a node from 6 to 11 and " c== d" at 11, p and q are both 2: the inner text starts
        // at 4, the highlight covers 2 to 15 and the tail starts at 15.
        const std::optional<MarkdownNode> innerHead = text(o.literal.mid(p + 2), oLoc + p + 2);
        const std::optional<MarkdownNode> innerTail = text(c.literal.left(q), cLoc);
        const std::optional<MarkdownNode> tail = text(c.literal.mid(q + 2), cLoc + q + 2);

        MarkdownNode::Children inner;
        if (innerHead)
            inner.append(*innerHead);
        for (qsizetype j = i + 1; j < k; ++j)
            inner.append(result[j]);
        if (innerTail)
            inner.append(*innerTail);
        const qsizetype start = oLoc + p;
        MarkdownNode highlight(Type::highlight, QString(), TextRange{start, cLoc + q + 2 - start},
                               std::move(inner));

        QList<MarkdownNode> replacement;
        if (head)
            replacement.append(*head);
        replacement.append(std::move(highlight));
        if (tail)
            replacement.append(*tail);
        // Scanning resumes after the highlight, so the tail is looked at next and may open another
        // one.
        const qsizetype highlightIndex = i + (head ? 1 : 0);
        result.remove(i, k - i + 1);
        for (qsizetype j = 0; j < replacement.size(); ++j)
            result.insert(i + j, replacement[j]);
        i = highlightIndex + 1;
    }
    return result;
}
