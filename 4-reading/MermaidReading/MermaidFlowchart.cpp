/*
 * Turns the lines of a flowchart into a MermaidGraph. The entry point takes the direction from the
 * first line, cuts the lines into statements and feeds them in order to one reader, which gathers
 * the graph, the stack of open subgraphs and the over-limit flag. A statement that is not a
 * keyword is read as a chain: groups of nodes alternate with links, and one shared position moves
 * forward as each part is consumed. That position counts grapheme clusters, while the link
 * matchers work in UTF-16 offsets, so positions are converted on the way in and out. Text that
 * does not fit ends its statement quietly and keeps what was read before it; going over a limit
 * discards the whole graph.
 */
#include "MermaidReading/MermaidFlowchart.h"

#include "Platform/CharacterClass.h"
#include "Platform/Graphemes.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"

#include <algorithm>
#include <array>

namespace MermaidFlowchart {

namespace {

using Direction = MermaidGraph::Direction;
using Edge = MermaidGraph::Edge;
using Shape = MermaidScene::Shape;

// A statement as user-perceived characters: positions count grapheme clusters, and a character
// "is" an ASCII mark only when the whole cluster is that one unit.
class Characters
{
public:
    // Keeps a view, not a copy: the text must outlive this object.
    explicit Characters(QStringView text) : m_text(text), m_bounds(boundariesOf(text)) {}

    // The bounds hold the start of every character plus the end of the text, hence one fewer;
    // empty text has the single bound 0 and counts 0.
    qsizetype count() const { return m_bounds.size() - 1; }
    QStringView text() const { return m_text; }
    QStringView at(qsizetype i) const { return m_text.mid(m_bounds[i], m_bounds[i + 1] - m_bounds[i]); }
    // Half-open range of positions; `to` may be count(), which is the end of the text.
    QString slice(qsizetype from, qsizetype to) const
    {
        return m_text.mid(m_bounds[from], m_bounds[to] - m_bounds[from]).toString();
    }
    qsizetype offset(qsizetype i) const { return m_bounds[i]; }
    // The first character boundary at or after a UTF-16 offset, as a position.
    qsizetype positionAtOrAfter(qsizetype offset) const
    {
        // An offset inside a cluster rounds up to the next character, and the text's full length
        // gives count().
        return std::lower_bound(m_bounds.cbegin(), m_bounds.cend(), offset) - m_bounds.cbegin();
    }

    bool is(qsizetype i, char16_t c) const
    {
        // Positions outside the text answer false, so callers can look ahead without checking the
        // range. A "[" that carries a combining accent is a cluster of two units and is not "[".
        return i >= 0 && i < count() && m_bounds[i + 1] - m_bounds[i] == 1 && m_text[m_bounds[i]] == c;
    }
    bool hasAt(qsizetype i, QStringView ascii) const
    {
        for (qsizetype k = 0; k < ascii.size(); ++k) {
            if (!is(i + k, ascii[k].unicode()))
                return false;
        }
        return true;
    }
    // A letter or number (general category L or N, by the cluster's first code point) or "_".
    bool isIdCharacter(qsizetype i) const
    {
        if (i < 0 || i >= count())
            return false;
        if (is(i, u'_'))
            return true;
        const char32_t c = CharacterClass::codePointAt(m_text, m_bounds[i]);
        return CharacterClass::isAlphanumeric(c) && !CharacterClass::isMark(c);
    }

    // The first position at or after `from` where `ascii` stands as whole characters, or count()
    // when it does not. The last answer per text is kept: the readers search forward, so that all
    // searches of a statement cost linear time together, however often a closer is missing.
    qsizetype find(qsizetype from, QStringView ascii) const
    {
        // A kept answer says that nothing stands between `from` and `at`, so it holds for every
        // start in that range. In "a]b]" a search for "]" from 0 gives 1; a start at 1 reuses it,
        // a start at 2 searches again and gives 3. A missing text is kept as count(), which
        // answers all later starts.
        for (const Found &found : m_found) {
            if (found.text == ascii && found.from <= from && from <= found.at)
                return found.at;
        }
        qsizetype at = count();
        // `from` may be at most count(), since it indexes the bounds directly.
        for (qsizetype offset = m_bounds[from];;) {
            const qsizetype hit = m_text.indexOf(ascii, offset);
            if (hit < 0)
                break;
            const qsizetype position = positionAtOrAfter(hit);
            // A raw hit counts only when it begins on a character boundary and each of its units
            // is a whole character; otherwise the search resumes one unit further.
            if (m_bounds[position] == hit && hasAt(position, ascii)) {
                at = position;
                break;
            }
            offset = hit + 1;
        }
        // One entry per searched text, overwritten by the newest range, so the list stays as short
        // as the number of different closers.
        const auto known = std::find_if(m_found.begin(), m_found.end(), [&](const Found &f) { return f.text == ascii; });
        if (known != m_found.end())
            *known = {ascii, from, at};
        else
            m_found.append({ascii, from, at});
        return at;
    }

private:
    // Below U+0300 every code unit is a character of its own, but for CR LF; most diagram text is
    // like that and needs no break iterator.
    static QList<qsizetype> boundariesOf(QStringView text)
    {
        const bool simple = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; })
            && !text.contains(u"\r\n");
        if (!simple)
            return Graphemes::boundaries(text);
        QList<qsizetype> bounds(text.size() + 1);
        for (qsizetype i = 0; i <= text.size(); ++i)
            bounds[i] = i;
        return bounds;
    }

    // `from` and `at` are character positions, not UTF-16 offsets. `text` is a view kept between
    // searches, so find() must be given text that outlives the object, such as the literals used
    // here.
    struct Found {
        QStringView text;
        qsizetype from;
        qsizetype at;
    };

    QStringView m_text;
    QList<qsizetype> m_bounds;
    // Mutable because find() is const yet records its answers; calls on one object must therefore
    // not run at the same time in several threads.
    mutable QList<Found> m_found;
};

// One bracket form of a node. Two closers serve the slanted forms, whose opening may be ended by
// either slash.
struct ShapeRow {
    QStringView opening;
    std::array<QStringView, 2> closers; // an empty second closer is absent
    Shape shape;
};

// First match wins; the double circle, parallelograms, trapezoids and the flag are drawn as
// circle and rectangles.
const std::array<ShapeRow, 12> &shapes()
{
    // Longer openings must stand before their own prefixes. If "[" came before "[[", "A[[x]]"
    // would become a rectangle labelled "[x" with a stray "]" that ends the chain.
    static const std::array<ShapeRow, 12> table{{
        {u"(((", {u")))", {}}, Shape::circle},
        {u"([", {u"])", {}}, Shape::stadium},
        {u"[[", {u"]]", {}}, Shape::subroutine},
        {u"[(", {u")]", {}}, Shape::cylinder},
        {u"((", {u"))", {}}, Shape::circle},
        {u"{{", {u"}}", {}}, Shape::hexagon},
        {u"[/", {u"/]", u"\\]"}, Shape::rectangle},
        {u"[\\", {u"\\]", u"/]"}, Shape::rectangle},
        {u"[", {u"]", {}}, Shape::rectangle},
        {u"(", {u")", {}}, Shape::rounded},
        {u"{", {u"}", {}}, Shape::diamond},
        {u">", {u"]", {}}, Shape::rectangle},
    }};
    return table;
}

bool isSpace(QChar c)
{
    return CharacterClass::isWhitespace(c.unicode());
}

// What "." of a pattern does not match.
bool isLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Gives 0 when `from` is at or past the end, so callers may probe beyond the last character.
qsizetype runOf(QStringView s, qsizetype from, char16_t c)
{
    qsizetype to = from;
    while (to < s.size() && s[to] == c)
        ++to;
    return to - from;
}

bool isEndCharacter(QStringView s, qsizetype at)
{
    return at < s.size() && (s[at] == u'>' || s[at] == u'x' || s[at] == u'o');
}

// The closing of a spaced link at `at` (-{2,}, ={2,} or \.-+) and its optional end character;
// the end of both, or -1.
qsizetype spacedClosing(QStringView s, qsizetype at, QString *closing, std::optional<QChar> *endCharacter)
{
    qsizetype to = -1;
    if (const qsizetype dashes = runOf(s, at, u'-'); dashes >= 2)
        to = at + dashes;
    else if (const qsizetype equals = runOf(s, at, u'='); equals >= 2)
        to = at + equals;
    else if (at < s.size() && s[at] == u'.' && runOf(s, at + 1, u'-') >= 1)
        to = at + 1 + runOf(s, at + 1, u'-');
    if (to < 0)
        return -1;
    // Both out parameters may be null, which lets the search for a closing probe a place without
    // collecting anything.
    if (closing)
        *closing = s.mid(at, to - at).toString();
    // The mark is taken greedily, without a look at what follows it.
    if (isEndCharacter(s, to)) {
        if (endCharacter)
            *endCharacter = s[to];
        ++to;
    }
    return to;
}

qsizetype skipSpaces(QStringView s, qsizetype from)
{
    while (from < s.size() && isSpace(s[from]))
        ++from;
    return from;
}

// The body rule: one mark serves both ends.
Edge edgeStyle(QStringView body, std::optional<QChar> end, std::optional<QChar> start)
{
    Edge edge;
    // For a spaced link the body is the opening and closing joined, so either half can set the
    // style: "-- t ==>" has the body "--==" and is thick.
    edge.dashed = body.contains(u'.');
    edge.thick = body.contains(u'=');
    edge.invisible = body.startsWith(u'~');
    edge.arrowAtEnd = end.has_value();
    edge.arrowAtStart = start.has_value();
    const auto either = [&](char16_t c) { return (end && *end == c) || (start && *start == c); };
    // The circle is tested first, so "x--o" gets circles at both ends.
    if (either(u'o'))
        edge.endMark = Edge::EndMark::Kind::circle;
    else if (either(u'x'))
        edge.endMark = Edge::EndMark::Kind::cross;
    else
        edge.endMark = Edge::EndMark::Kind::arrow;
    // The kind is set to arrow even for a plain line; arrowAtEnd and arrowAtStart tell whether a
    // mark is there at all.
    return edge;
}

QString subgraphTitle(QStringView text)
{
    // The title lies between the first "[" and the last "]": "s1 [My [old] part]" gives "My [old]
    // part". Without such a pair the whole text is the title.
    QStringView title = trimmedView(text);
    const qsizetype open = title.indexOf(u'[');
    const qsizetype close = title.lastIndexOf(u']');
    if (open >= 0 && close >= 0 && open < close)
        title = title.mid(open + 1, close - open - 1);
    return clean(title);
}

class Reader
{
public:
    MermaidGraph graph;
    // Once set it stays set: later statements are ignored.
    bool overLimit = false;

    void statement(QStringView raw)
    {
        if (overLimit)
            return;
        const QString text = trimmed(raw);
        if (text.isEmpty() || text.startsWith(u"%%"))
            return;
        // Nothing below ever looks at a longer statement.
        if (text.size() > MermaidGraph::maxStatementLength)
            return;
        // Keywords are matched on the lowercased copy, but titles and directions are cut from the
        // original so that they keep their case.
        const QString lower = TextCompare::lowercased(text);
        // The trailing spaces matter: a node called "classA" or "style1" must still reach the
        // chain reader. The two accessibility keywords have none, as a colon may follow them
        // directly.
        for (const QStringView skipped :
             {u"classdef ", u"class ", u"style ", u"linkstyle ", u"click ", u"acctitle", u"accdescr"}) {
            if (lower.startsWith(skipped))
                return;
        }
        if (lower.startsWith(u"direction ")) {
            // A direction inside a subgraph is consumed without effect; only one at the top level
            // changes the graph. 10 is the length of "direction ".
            if (m_subgraphs.isEmpty())
                graph.direction = direction(QStringView(text).mid(10));
            return;
        }
        if (lower == u"end") {
            // A surplus "end" is ignored, so removeLast() never meets an empty stack.
            if (!m_subgraphs.isEmpty())
                m_subgraphs.removeLast();
            return;
        }
        if (lower.startsWith(u"subgraph")) {
            std::optional<qsizetype> outer;
            if (!m_subgraphs.isEmpty())
                outer = m_subgraphs.last();
            graph.groups.append({subgraphTitle(QStringView(text).mid(8)), {}, outer});
            // Indexes rather than pointers are stacked, because appending further groups may move
            // the list's elements.
            m_subgraphs.append(graph.groups.size() - 1);
            overLimit = graph.groups.size() > MermaidGraph::maxGroups;
            return;
        }
        // Nodes added by the chain land from this index on, and those join the innermost open
        // subgraph. A node first named earlier keeps its place: after "A --> B", a subgraph
        // holding "B --> C" gains only C.
        const qsizetype before = graph.nodes.size();
        chain(text);
        if (!m_subgraphs.isEmpty()) {
            QStringList &members = graph.groups[m_subgraphs.last()].members;
            for (qsizetype i = before; i < graph.nodes.size(); ++i)
                members.append(graph.nodes[i].id);
        }
        // Checked after each statement, so the graph can outgrow the limits by no more than one
        // statement of bounded length.
        if (!graph.isWithinLimits())
            overLimit = true;
    }

private:
    // The open subgraphs as indexes into graph.groups, innermost last.
    QList<qsizetype> m_subgraphs;

    // Reads a label from `p`, just after the opening, and answers its text with the position after
    // the closer, or none when a quote or the closer is missing.
    static std::optional<std::pair<QString, qsizetype>> findClose(const Characters &chars, qsizetype p,
                                                                  const std::array<QStringView, 2> &closers)
    {
        const qsizetype n = chars.count();
        QString text;
        // A leading quoted part is taken whole, so closers inside it do not count. Text between
        // the quote and the closer is added: ["a]b" c] gives the label "a]b c".
        if (p < n && chars.is(p, u'"')) {
            if (p + 1 >= n)
                return std::nullopt;
            const qsizetype q = chars.find(p + 1, u"\"");
            if (q >= n)
                return std::nullopt;
            text = chars.slice(p + 1, q);
            p = q + 1;
        }
        // The earliest closer wins; at one position, the first in the row's order.
        qsizetype best = n;
        qsizetype length = 0;
        for (const QStringView closer : closers) {
            if (closer.isEmpty() || p > n)
                continue;
            const qsizetype at = chars.find(p, closer);
            // A closer that is missing answers n and can never be better; the strict comparison
            // keeps the earlier closer of the row on a tie.
            if (at < best) {
                best = at;
                // The UTF-16 length also serves as a character count, because find() accepts only
                // closers made of one-unit characters.
                length = closer.size();
            }
        }
        if (best >= n)
            return std::nullopt;
        return std::pair{text + chars.slice(p, best), best + length};
    }

    // Reads an id, an optional ":::class" and an optional shape, and adds or updates the node.
    // Without an id it answers none and leaves `i` where it was.
    std::optional<QString> node(const Characters &chars, qsizetype &i)
    {
        const qsizetype n = chars.count();
        qsizetype j = i;
        while (j < n) {
            // A dash belongs to the id only between id characters: "a-b" is one id, while "A-->B"
            // stops at "A" because another dash follows the first.
            if (chars.isIdCharacter(j) || (chars.is(j, u'-') && j > i && chars.isIdCharacter(j + 1)))
                ++j;
            else
                break;
        }
        if (j == i)
            return std::nullopt;
        const QString id = chars.slice(i, j);
        // The class name is stepped over and not kept, so that a shape written after it is still
        // found.
        if (chars.hasAt(j, u":::")) {
            j += 3;
            while (j < n && (chars.isIdCharacter(j) || chars.is(j, u'-')))
                ++j;
        }
        for (const ShapeRow &row : shapes()) {
            if (!chars.hasAt(j, row.opening))
                continue;
            const auto closed = findClose(chars, j + row.opening.size(), row.closers);
            // With its closer missing, a longer opening falls back to a shorter one: "A((x)" fails
            // as a circle and becomes a rounded node labelled "(x".
            if (!closed)
                continue;
            i = closed->second;
            const QString label = clean(closed->first);
            // A later mention with a shape overrides label and shape, so "A --> B" may come before
            // "A[Start]". A bare mention changes nothing on a known node.
            if (MermaidGraph::Node *existing = graph.nodeNamed(id)) {
                existing->label = label;
                existing->shape = row.shape;
            } else {
                graph.append({id, label, row.shape, false, std::nullopt});
            }
            return id;
        }
        // When no shape closes, the position stays before the bracket; no link can start there, so
        // the chain ends after this node.
        i = j;
        if (!graph.nodeNamed(id))
            graph.append({id, id, Shape::rectangle, false, std::nullopt});
        return id;
    }

    static std::optional<Edge> link(const Characters &chars, qsizetype &i)
    {
        const qsizetype from = chars.offset(i);
        const QStringView rest = chars.text().mid(from);
        // The spaced form must go first: in "A -- yes --> B" the plain form would accept "--" as a
        // whole link and take "yes" for the next node.
        std::optional<LinkMatch> match = spacedLink(rest);
        if (!match)
            match = plainLink(rest);
        if (!match)
            return std::nullopt;
        Edge edge = edgeStyle(match->body, match->endCharacter, match->startCharacter);
        if (match->text)
            edge.label = clean(*match->text);
        // The match length counts from `from` in UTF-16 units. In "A --> B" the link starts at 1
        // with length 4, so reading goes on at 5.
        i = chars.positionAtOrAfter(from + match->end);
        return edge;
    }

    // Reads "A & B & C" into ids in written order, repeats included. A missing node after "&" just
    // ends the list, and an empty list means no node stands here.
    QStringList nodeGroup(const Characters &chars, qsizetype &i)
    {
        QStringList ids;
        const auto skipSpacesAndTabs = [&] {
            while (chars.is(i, u' ') || chars.is(i, u'\t'))
                ++i;
        };
        while (true) {
            skipSpacesAndTabs();
            const auto id = node(chars, i);
            if (!id)
                break;
            ids.append(*id);
            skipSpacesAndTabs();
            if (!chars.is(i, u'&'))
                break;
            ++i;
        }
        return ids;
    }

    void chain(QStringView statement)
    {
        const Characters chars(statement);
        qsizetype i = 0;
        QStringList previous = nodeGroup(chars, i);
        if (previous.isEmpty())
            return;
        while (true) {
            const auto edge = link(chars, i);
            if (!edge)
                return;
            const QStringList next = nodeGroup(chars, i);
            if (next.isEmpty())
                return;
            // "A1 & ... & A500 --> B1 & ... & B500" alone would make 250,000 edges.
            if (graph.edges.size() + previous.size() * next.size() > MermaidGraph::maxEdges) {
                overLimit = true;
                return;
            }
            for (const QString &from : previous) {
                for (const QString &to : next) {
                    // Every pair gets its own edge with the same style and label: "A & B --> C &
                    // D" makes four.
                    Edge copy = *edge;
                    copy.from = from;
                    copy.to = to;
                    graph.edges.append(std::move(copy));
                }
            }
            // The targets become the sources of the next link, so "A --> B --> C" gives A to B and
            // B to C.
            previous = next;
        }
    }
};

} // namespace

QString clean(QStringView text)
{
    QString result = trimmed(text);
    // The size test keeps a lone quote from counting as both ends of a pair. Quotes go before
    // backticks, so a backticked label inside quotes loses both.
    if (result.size() > 1 && result.startsWith(u'"') && result.endsWith(u'"'))
        result = result.mid(1, result.size() - 2);
    if (result.size() > 1 && result.startsWith(u'`') && result.endsWith(u'`'))
        result = result.mid(1, result.size() - 2);
    for (const QString &lineBreak : {u"<br/>"_qs, u"<br />"_qs, u"<br>"_qs, u"<BR>"_qs, u"\\n"_qs})
        result.replace(lineBreak, u"\n"_qs);
    result.remove(u"**"_qs);
    // Entities are turned into quotes only after the stripping above, so a label written as
    // &quot;a&quot; keeps its quotes.
    result.replace(u"&quot;"_qs, u"\""_qs);
    result.replace(u"#quot;"_qs, u"\""_qs);
    return result;
}

QStringList splitStatements(QStringView line)
{
    // Quote and bracket state starts afresh for each line; an unclosed quote therefore holds back
    // the semicolons of its own line only.
    const Characters chars(line);
    QStringList statements;
    qsizetype start = 0;
    int depth = 0;
    bool inQuotes = false;
    for (qsizetype i = 0; i < chars.count(); ++i) {
        if (chars.is(i, u'"')) {
            inQuotes = !inQuotes;
        } else if (!inQuotes) {
            // One counter serves all three kinds of bracket, without checking that they pair up.
            // ">" is not counted, since it also ends arrows.
            if (chars.is(i, u'[') || chars.is(i, u'(') || chars.is(i, u'{')) {
                ++depth;
            } else if (chars.is(i, u']') || chars.is(i, u')') || chars.is(i, u'}')) {
                // The flag form "A>x]" closes a bracket that was never counted; without the floor
                // at 0 the depth would be -1 and the ";" after it would not split.
                depth = std::max(depth - 1, 0);
            } else if (chars.is(i, u';') && depth == 0) {
                statements.append(chars.slice(start, i));
                start = i + 1;
                depth = 0;
                inQuotes = false;
            }
        }
    }
    statements.append(chars.slice(start, chars.count()));
    return statements;
}

Direction direction(QStringView word)
{
    const QString upper = TextCompare::uppercased(trimmedView(word));
    if (upper == u"LR")
        return Direction::right;
    if (upper == u"RL")
        return Direction::left;
    if (upper == u"BT")
        return Direction::up;
    return Direction::down;
}

// In "-- a b --> C" the space after "a" is tried first and fails, as "b" is no closing; the space
// after "b" succeeds. The text is "a b", the body "----" and the end 10.
std::optional<LinkMatch> spacedLink(QStringView s)
{
    const qsizetype n = s.size();
    LinkMatch match;
    qsizetype p = skipSpaces(s, 0);
    if (p < n && s[p] == u'<') {
        match.startCharacter = s[p];
        ++p;
    }
    const QStringView opening = s.mid(p, 2);
    if (opening != u"--" && opening != u"==" && opening != u"-.")
        return std::nullopt;
    p += 2;
    const qsizetype runStart = p;
    const qsizetype runEnd = skipSpaces(s, p);
    // With no space after the opening, as in "-->", the link is left to the plain form.
    if (runEnd == runStart)
        return std::nullopt;

    // The lazy text starts after the whole run of spaces and ends at the first space run that a
    // closing follows. Every start of a space run is tried once, which keeps this linear.
    qsizetype textStart = -1;
    // The three positions are set together; a negative start means that no text has been found
    // yet.
    qsizetype textEnd = -1;
    qsizetype closingAt = -1;
    if (runEnd < n && !isLineTerminator(s[runEnd])) {
        for (qsizetype e = runEnd + 1; e < n; ++e) {
            if (isLineTerminator(s[e - 1]))
                break;
            // Later spaces of a run lead to the same closing as the first one, so only the first
            // is tried.
            if (!isSpace(s[e]) || (e - 1 > runEnd && isSpace(s[e - 1])))
                continue;
            const qsizetype at = skipSpaces(s, e);
            if (spacedClosing(s, at, nullptr, nullptr) >= 0) {
                textStart = runEnd;
                textEnd = e;
                closingAt = at;
                break;
            }
        }
    }
    // Backtracking into the first run: with three or more spaces before a closing, the text is
    // one of those spaces.
    if (textStart < 0 && runEnd - runStart >= 3 && spacedClosing(s, runEnd, nullptr, nullptr) >= 0) {
        // In "--   -->" the spaces are at 2 to 4: one stays with the opening, the one at 3 becomes
        // the text and the one at 4 precedes the closing. Cleaning later turns that text into an
        // empty label.
        for (qsizetype at = runEnd - 2; at > runStart; --at) {
            if (!isLineTerminator(s[at])) {
                textStart = at;
                textEnd = at + 1;
                closingAt = runEnd;
                break;
            }
        }
    }
    if (textStart < 0)
        return std::nullopt;
    QString closing;
    // Second call at the place already found, now to collect the closing, its mark and the end of
    // the link.
    match.end = spacedClosing(s, closingAt, &closing, &match.endCharacter);
    match.body = opening.toString() + closing;
    match.text = s.mid(textStart, textEnd - textStart).toString();
    return match;
}

std::optional<LinkMatch> plainLink(QStringView s)
{
    const qsizetype n = s.size();
    LinkMatch match;
    qsizetype p = skipSpaces(s, 0);
    // "x" and "o" are start marks only right before a dash, as they could otherwise be ordinary
    // letters; "<" needs no such test.
    if (p < n && (s[p] == u'<' || ((s[p] == u'x' || s[p] == u'o') && p + 1 < n && s[p + 1] == u'-'))) {
        match.startCharacter = s[p];
        ++p;
    }
    qsizetype bodyEnd = -1;
    if (const qsizetype dashes = runOf(s, p, u'-'); dashes >= 2) {
        bodyEnd = p + dashes;
    } else if (const qsizetype equals = runOf(s, p, u'='); equals >= 2) {
        bodyEnd = p + equals;
    } else if (dashes == 1 && runOf(s, p + 1, u'.') >= 1) {
        const qsizetype afterDots = p + 1 + runOf(s, p + 1, u'.');
        if (afterDots < n && s[afterDots] == u'-')
            bodyEnd = afterDots + 1;
    }
    if (bodyEnd < 0) {
        if (const qsizetype tildes = runOf(s, p, u'~'); tildes >= 3)
            bodyEnd = p + tildes;
    }
    if (bodyEnd < 0)
        return std::nullopt;
    match.body = s.mid(p, bodyEnd - p).toString();
    p = bodyEnd;
    // The mark is taken even when a word follows directly: "A---only" ends in a circle and leads
    // to the node "nly", whereas "A --- only" leads to "only".
    if (isEndCharacter(s, p)) {
        match.endCharacter = s[p];
        ++p;
    }
    if (p < n && s[p] == u'|') {
        // In "-->|yes|" the pipes are at 3 and 7, giving the text "yes" and the end 8. Without a
        // second pipe the link stands without text and the first pipe is left unread, which ends
        // the chain.
        const qsizetype close = s.indexOf(u'|', p + 1);
        if (close >= 0) {
            match.text = s.mid(p + 1, close - p - 1).toString();
            p = close + 1;
        }
    }
    match.end = p;
    return match;
}

std::optional<MermaidGraph> parse(const QStringList &lines)
{
    if (lines.isEmpty())
        return std::nullopt;
    if (!MermaidGraph::isReadable(lines))
        return std::nullopt;
    Reader reader;
    // The first statement holds the keyword and the direction; in "graph LR; A --> B" the rest of
    // the line already belongs to the diagram.
    const QStringList first = splitStatements(lines.first());
    const QList<QStringView> words = QStringView(first.first()).split(u' ', Qt::SkipEmptyParts);
    // The keyword itself is not checked here. Without a second word the graph keeps its default
    // direction.
    if (words.size() >= 2)
        reader.graph.direction = direction(words[1]);
    for (qsizetype i = 1; i < first.size(); ++i)
        reader.statement(first[i]);
    for (qsizetype i = 1; i < lines.size() && !reader.overLimit; ++i) {
        for (const QString &statement : splitStatements(lines[i]))
            reader.statement(statement);
    }
    if (reader.overLimit || reader.graph.nodes.isEmpty())
        return std::nullopt;
    // The move is spelled out because a member of a local object is not moved implicitly on
    // return.
    return std::move(reader.graph);
}

} // namespace MermaidFlowchart
