/*
 * Splits Markdown text nodes into text, wikilink, highlight and tag nodes, and joins highlights
 * whose "==" marks stand in different siblings. A finder walks a literal from left to right;
 * splitting cuts the literal at the marks found and gives each piece its own source range. Where
 * source and literal agree, a literal index is simply added to the node's location; where
 * backslash escapes make them differ, a per-character table does the mapping. A node that can't be
 * mapped stays as it is. Joining takes a sibling list and looks for an opening mark in one text
 * node and a closing mark further on.
 */
#include "VarneCore/Markdown/VarneMarkdownInlinePass.h"

#include "VarneCore/Markdown/VarneMarkdown.h"

#include "Platform/CharacterClass.h"
#include "Platform/TextTrim.h"

#include <unicode/uchar.h>

#include <optional>
#include <vector>

namespace {

using Type = MarkdownNode::Type;

using VarneMarkdown::InlinePass::InlineMark;
using VarneMarkdown::InlinePass::InlineMarkFinder;

// White space as the pattern's \s reads it; every such character is one UTF-16 unit.
bool isPatternSpace(char16_t c)
{
    return CharacterClass::isWhitespace(c);
}

// Takes a code point, not a UTF-16 unit, so letters outside the basic plane count too. With
// `first` set, "/" and "-" are refused: "#a/b-c" is one tag, "#-a" is none.
bool isTagCharacter(char32_t c, bool first)
{
    if ((c >= U'0' && c <= U'9') || c == U'_')
        return true;
    if (!first && (c == U'/' || c == U'-'))
        return true;
    return u_isalpha(UChar32(c)) != 0; // general category L
}

// Each kind of mark needs one of these strings, so a false answer saves the caller the source
// comparison and the scan.
bool mayHoldInlines(const QString &literal)
{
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

// Expects a whole mark as the finder returns it: the kind is told from the opening characters
// alone, and the closing ones are cut off unchecked.
MarkdownNode inlineNode(QStringView match, TextRange range)
{
    if (match.startsWith(u"[[") || match.startsWith(u"![[")) {
        const bool isEmbed = match.startsWith(u'!');
        const qsizetype open = isEmbed ? 3 : 2;
        // For "![[A|B]]" the size is 8 and `open` is 3, so this takes 3 units: "A|B".
        const QStringView inner = match.mid(open, match.size() - open - 2);
        const qsizetype bar = inner.indexOf(u'|');
        QStringView targetPart = bar >= 0 ? inner.left(bar) : inner;
        QStringView displayPart = bar >= 0 ? inner.mid(bar + 1) : inner;
        QString heading;
        // The heading is looked for before the bar only. "[[Note#Part|Text]]" gives target "Note",
        // heading "Part" and display "Text"; without a bar, "[[Note#Part]]" displays "Note".
        const qsizetype hash = targetPart.indexOf(u'#');
        if (hash >= 0) {
            heading = trimmed(targetPart.mid(hash + 1));
            targetPart = targetPart.left(hash);
            if (bar < 0)
                displayPart = targetPart;
        }
        return MarkdownNode(MarkdownNode::Kind::makeWikilink(trimmed(targetPart), trimmed(displayPart),
                                                             heading, isEmbed),
                            QString(), range);
    }
    if (match.startsWith(u"==")) {
        const QStringView inside = match.mid(2, match.size() - 4);
        // The node's range includes the marks, while the child's starts two units later. Its
        // length is that of the literal, so this holds only when no escape lies inside the match.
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
    // One entry more than the literal has characters, so the end of a run can be looked up like
    // its start.
    std::vector<qsizetype> table(size_t(literal.size() + 1));
    qsizetype s = 0;
    for (qsizetype i = 0; i < literal.size(); ++i) {
        table[size_t(i)] = s;
        if (s >= src.size())
            return std::nullopt;
        const char16_t l = literal[i].unicode();
        // The escape is tried first: two backslashes in the source stand for one in the literal,
        // and a plain comparison would take just the first and lose step. Source "a\#b" with
        // literal "a#b" gives the table 0, 1, 3, 4.
        if (src[s] == u'\\' && s + 1 < src.size() && src[s + 1] == l && isAsciiPunctuation(l))
            s += 2;
        else if (src[s] == l)
            s += 1;
        else
            return std::nullopt;
    }
    // Source left over may only be blanks. A literal "&" written as "&amp;" leaves "amp;" here and
    // so has no table.
    for (qsizetype k = s; k < src.size(); ++k) {
        if (!isSpaceOrTab(src[k]))
            return std::nullopt;
    }
    table[size_t(literal.size())] = s;
    return table;
}

// Collects the replacement nodes in order, so callers must go through the literal from left to
// right. The node and the table are held by reference and must outlive the object.
class EscapeAwareSplit
{
public:
    EscapeAwareSplit(const MarkdownNode &node, const std::vector<qsizetype> &table)
        : m_node(node), m_table(table), m_location(node.range.location) {}

    QList<MarkdownNode> nodes;

    qsizetype at(qsizetype i) const { return m_table[size_t(i)]; }
    qsizetype span(qsizetype a, qsizetype b) const { return at(b) - at(a); }

    // Emits literal a..b: escaped characters alone (covering their
    // backslash), runs of other characters as one text node each.
    void appendText(qsizetype a, qsizetype b)
    {
        const QString &literal = m_node.literal;
        qsizetype runStart = a;
        // Emits the run gathered so far. An empty run, as between two escapes in a row, adds no
        // node.
        auto flush = [&](qsizetype end) {
            if (end <= runStart)
                return;
            const qsizetype from = m_location + at(runStart);
            // A run that reaches the end of the literal takes the node's own end, so blanks the
            // literal lacks stay covered by the range.
            const qsizetype to = end == literal.size() ? m_node.range.end() : m_location + at(end);
            nodes.append(textNode(literal.mid(runStart, end - runStart), TextRange{from, to - from}));
        };
        for (qsizetype k = a; k < b; ++k) {
            // A character that spans two source units was escaped. For "a\#b" at location 10 the
            // nodes are "a" at 10+1, "#" at 11+2 and "b" at 13+1.
            if (span(k, k + 1) == 2) {
                flush(k);
                nodes.append(textNode(literal.mid(k, 1), TextRange{m_location + at(k), 2}));
                runStart = k + 1;
            }
        }
        flush(b);
    }

    // Looks at the first two and last two characters of the match: an escaped "=" is ordinary text
    // and can't be part of a mark.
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

bool splitMappingEscapes(const MarkdownNode &node, QStringView source, QList<MarkdownNode> &out)
{
    const std::optional<std::vector<qsizetype>> table = escapeOffsets(node, source);
    if (!table)
        return false;
    const QString &literal = node.literal;
    const qsizetype length = literal.size();
    const qsizetype location = node.range.location;
    EscapeAwareSplit split(node, *table);

    // The finder sees the literal with its backslashes gone, so it also reports marks that were
    // escaped; the loop sorts those out by their source length.
    InlineMarkFinder finder(literal);
    qsizetype pending = 0;
    qsizetype search = 0;
    while (search < length) {
        const std::optional<InlineMark> match = finder.next(search);
        if (!match)
            break;
        const qsizetype m = match->range.location;
        const qsizetype n = match->range.length;
        const qsizetype spanLength = split.span(m, m + n);
        // Equal lengths mean that no character of the mark was escaped, so literal offsets hold
        // inside it.
        if (spanLength == n) {
            split.appendText(pending, m);
            split.nodes.append(inlineNode(QStringView(literal).mid(m, n),
                                          TextRange{location + split.at(m), spanLength}));
            // `pending` is the first literal index not yet emitted, `search` the place where the
            // next look begins.
            pending = search = m + n;
        } else if (match->kind == InlineMark::Kind::highlight && !split.escapedDelimiter(m, n)) {
            // Escapes inside the highlighted text are fine, but the child's range must count them.
            // For "==a\*b==" the literal has 7 units and the source 8, so the child "a*b" covers 4
            // source units.
            split.appendText(pending, m);
            const qsizetype innerStart = location + split.at(m + 2);
            const qsizetype innerEnd = location + split.at(m + n - 2);
            split.nodes.append(MarkdownNode(
                Type::highlight, QString(), TextRange{location + split.at(m), spanLength},
                {textNode(literal.mid(m + 2, n - 4), TextRange{innerStart, innerEnd - innerStart})}));
            pending = search = m + n;
        } else {
            // A mark with an escape that rules it out stays text: `pending` doesn't move, and the
            // search goes on one unit later because another mark may start inside.
            search = m + 1;
        }
    }
    split.appendText(pending, length);
    // A lone text node would replace the node with its like. Several text nodes do count as a
    // split, so true doesn't prove that a mark was found. `out` is untouched until here.
    if (split.nodes.isEmpty() || (split.nodes.size() == 1 && split.nodes.first().is(Type::text)))
        return false;
    out.append(split.nodes);
    return true;
}

// `i` must be a valid index. Half of a surrogate pair says nothing by itself and counts as not
// blank.
bool isBlankOrLineEnd(const QString &literal, qsizetype i)
{
    const char16_t c = literal[i].unicode();
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    return CharacterClass::isWhitespaceOrNewline(c);
}

// Offset of an opening (last acceptable) or closing (first acceptable) "=="
// delimiter in a text node, or -1.
qsizetype delimiter(const MarkdownNode &node, QStringView source, bool opening)
{
    // The joining code adds literal indexes to the node's location, which is right only when the
    // source repeats the literal; text with escapes therefore offers no delimiter.
    if (!node.is(Type::text) || !node.literal.contains(QStringLiteral("=="))
        || !VarneMarkdown::InlinePass::sourceMatchesLiteral(node, source))
        return -1;
    const QString &lit = node.literal;
    const qsizetype len = lit.size();
    // Accepts exactly two "=" in a row, so "===" holds no delimiter. The caller must keep p + 1
    // inside the literal.
    auto candidate = [&](qsizetype p) {
        return lit[p] == u'=' && lit[p + 1] == u'=' && (p == 0 || lit[p - 1] != u'=')
            && (p + 2 >= len || lit[p + 2] != u'=');
    };
    if (opening) {
        for (qsizetype p = len - 2; p >= 0; --p) {
            if (!candidate(p))
                continue;
            // A blank after the mark rules it out, but a mark at the very end of the node is kept,
            // as the highlighted content then starts in the next sibling.
            if (p + 2 < len && isBlankOrLineEnd(lit, p + 2))
                continue;
            if (p + 3 < len && lit[p + 2] == u'{' && lit[p + 3] == u'.')
                continue;
            return p;
        }
    } else {
        for (qsizetype p = 0; p + 1 < len; ++p) {
            if (!candidate(p))
                continue;
            // The mirror of the opening rule: no blank before the mark, while a mark at the start
            // of the node closes content from the siblings before it.
            if (p == 0 || !isBlankOrLineEnd(lit, p - 1))
                return p;
        }
    }
    return -1;
}

// `at` is a position in the source. An empty piece gives no node, so joining leaves no empty text
// nodes behind.
std::optional<MarkdownNode> text(const QString &literal, qsizetype at)
{
    if (literal.isEmpty())
        return std::nullopt;
    return textNode(literal, TextRange{at, literal.size()});
}

} // namespace

// A start that fails leaves the switch and the scan moves on one unit. Text before `from` still
// counts: in "[[A]]#b" the "#" follows a "]", so it starts no tag even when the search resumes
// there.
std::optional<InlineMark> InlineMarkFinder::next(qsizetype from)
{
    const QStringView t = m_text;
    const qsizetype n = t.size();
    for (qsizetype p = std::max<qsizetype>(from, 0); p < n; ++p) {
        switch (t[p].unicode()) {
        case u'!':
        case u'[': {
            // "[[", then one or more characters that are neither "]" nor a line feed, then "]]".
            const qsizetype open = t[p] == u'!' ? p + 1 : p;
            if (open + 1 >= n || t[open] != u'[' || t[open + 1] != u'[')
                break;
            const qsizetype close = m_bracketEnd.from(open + 2);
            // The first test refuses the empty "[[]]". As the scan stops at the first "]",
            // "[[a]b]]" is no link either.
            if (close > open + 2 && close + 1 < n && t[close] == u']' && t[close + 1] == u']')
                return InlineMark{InlineMark::Kind::wikilink, {p, close + 2 - p}};
            break;
        }
        case u'=': {
            // "==", not "{.", a non-space, characters that are neither "=" nor a line feed
            // ending in a non-space, then "==".
            if (p + 2 >= n || t[p + 1] != u'=')
                break;
            const char16_t first = t[p + 2].unicode();
            if (first == u'=' || first == u'\n' || isPatternSpace(first))
                break;
            if (first == u'{' && p + 3 < n && t[p + 3] == u'.')
                break;
            const qsizetype close = m_highlightEnd.from(p + 2);
            // `first` was neither "=" nor a line feed, so the content has at least one unit and
            // t[close - 1] lies within it. "==a==" matches, "==a ==" and "==a=b==" don't.
            if (close + 1 < n && t[close] == u'=' && t[close + 1] == u'=' && !isPatternSpace(t[close - 1].unicode()))
                return InlineMark{InlineMark::Kind::highlight, {p, close + 2 - p}};
            break;
        }
        case u'#': {
            // After the start, a line end or white space: "#", a letter, digit or "_", then
            // letters, digits, "_", "/" and "-".
            if (p > 0 && !isPatternSpace(t[p - 1].unicode()))
                break;
            qsizetype end = p + 1;
            bool first = true;
            while (end < n) {
                const char32_t c = CharacterClass::codePointAt(t, end);
                if (!isTagCharacter(c, first))
                    break;
                // Steps over a whole code point, so a letter of two units is never cut in half.
                end += CharacterClass::utf16Length(c);
                first = false;
            }
            // `first` still set means nothing usable followed the "#", as in "# Title".
            if (!first)
                return InlineMark{InlineMark::Kind::tag, {p, end - p}};
            break;
        }
        default:
            break;
        }
    }
    return std::nullopt;
}

QList<InlineMark> VarneMarkdown::InlinePass::inlineMarks(QStringView text)
{
    QList<InlineMark> marks;
    InlineMarkFinder finder(text);
    qsizetype from = 0;
    while (const std::optional<InlineMark> mark = finder.next(from)) {
        marks.append(*mark);
        from = mark->range.end();
    }
    return marks;
}

bool VarneMarkdown::InlinePass::sourceMatchesLiteral(const MarkdownNode &node, QStringView source)
{
    const TextRange range = node.range;
    if (range.location < 0 || range.length < 0 || range.end() > source.size())
        return false;
    const QStringView src = source.mid(range.location, range.length);
    // With the literal as prefix, literal index i stands at location + i, which the callers rely
    // on.
    if (!src.startsWith(node.literal))
        return false;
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
    if (!sourceMatchesLiteral(node, source))
        return splitMappingEscapes(node, source, out);

    const QList<InlineMark> matches = inlineMarks(literal);
    if (matches.isEmpty())
        return false;
    const qsizetype location = node.range.location;
    qsizetype cursor = 0;
    for (const InlineMark &match : matches) {
        const TextRange r = match.range;
        // Text between marks becomes its own node. "a #b c" at location 10 gives "a " at 10+2, the
        // tag at 12+2 and " c" at 14+2.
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
    // A join needs an opening text, at least one sibling between and a closing text.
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

    // The list is rebuilt in one pass: `current` is the node looked at (a child, or the text
    // left after the last join) and `rest` the index of the child after it.
    const qsizetype count = children.size();
    QList<MarkdownNode> result;
    result.reserve(count);
    std::optional<MarkdownNode> current = children.first();
    qsizetype rest = 1;
    // Where the last search for a closing mark stopped without one; an opening mark before
    // it has no closing mark either.
    qsizetype searchedUpTo = -1;
    // Passes the current node on unchanged and takes the next child; with none left, `current`
    // stays empty and the loop ends.
    const auto advance = [&] {
        result.append(*std::move(current));
        current.reset();
        if (rest < count)
            current = children[rest++];
    };
    while (current) {
        // An opening is worth looking for only if a child follows and the last failed search
        // didn't already cover those children. This keeps many unmatched marks from rescanning the
        // same siblings.
        const qsizetype p = rest < count && rest > searchedUpTo ? delimiter(*current, source, true) : -1;
        if (p < 0) {
            advance();
            continue;
        }
        qsizetype k = -1;
        qsizetype q = -1;
        qsizetype j = rest;
        for (; j < count; ++j) {
            const MarkdownNode &child = children[j];
            // A highlight doesn't reach across a line break, so the search ends here.
            if (child.is(Type::softBreak) || child.is(Type::lineBreak))
                break;
            q = delimiter(child, source, false);
            if (q >= 0) {
                k = j;
                break;
            }
        }
        if (k < 0)
            searchedUpTo = j;
        // With k equal to `rest` nothing stands between the two text nodes, and they aren't
        // joined. The next child is then tried as an opening itself.
        if (k < 0 || k == rest) {
            advance();
            continue;
        }

        // Refers into `current`, so everything needed from it must be taken before `current` is
        // replaced below.
        const MarkdownNode &o = *current;
        const MarkdownNode &c = children[k];
        const qsizetype oLoc = o.range.location;
        const qsizetype cLoc = c.range.location;
        // For "a ==b", an emphasis and "d== e", p is 2 and q is 1: "a " goes before the highlight,
        // "b", the emphasis and "d" inside it, and " e" is left as the tail.
        const std::optional<MarkdownNode> head = text(o.literal.left(p), oLoc);
        const std::optional<MarkdownNode> innerHead = text(o.literal.mid(p + 2), oLoc + p + 2);
        const std::optional<MarkdownNode> innerTail = text(c.literal.left(q), cLoc);
        std::optional<MarkdownNode> tail = text(c.literal.mid(q + 2), cLoc + q + 2);

        MarkdownNode::Children inner;
        if (innerHead)
            inner.append(*innerHead);
        for (qsizetype i = rest; i < k; ++i)
            inner.append(children[i]);
        if (innerTail)
            inner.append(*innerTail);
        const qsizetype start = oLoc + p;
        if (head)
            result.append(*head);
        // The range runs from the first "=" of the opening mark to just after the closing one.
        // With the source "a ==b*c*d== e" at 0 that is 2 to 11.
        result.append(MarkdownNode(Type::highlight, QString(), TextRange{start, cLoc + q + 2 - start},
                                   std::move(inner)));
        // The text after the closing mark is looked at next: it may open another highlight.
        rest = k + 1;
        current = std::move(tail);
        // Nothing followed the closing mark, so the next child takes its turn.
        if (!current && rest < count)
            current = children[rest++];
    }
    return result;
}
