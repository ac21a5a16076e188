#include "VarneCore/Markdown/MarkdownLongParagraphs.h"

#include "VarneCore/Markdown/MarkdownParser.h"

#include <QList>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using Type = MarkdownNode::Type;

// Nonzero while a parse in pieces runs on this thread: its own parses are whole.
thread_local int piecesUnderWay = 0;

struct UnderWay
{
    UnderWay() { ++piecesUnderWay; }
    ~UnderWay() { --piecesUnderWay; }
    UnderWay(const UnderWay &) = delete;
    UnderWay &operator=(const UnderWay &) = delete;
};

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r';
}

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool isLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isWordCharacter(QChar c)
{
    return isLetter(c) || isDigit(c);
}

// Where the line starting at `start` ends (its line end excluded).
qsizetype lineEnd(QStringView text, qsizetype start)
{
    qsizetype i = start;
    while (i < text.size() && !isLineEnd(text[i]))
        ++i;
    return i;
}

// Past the line end at `at` ("\r\n" as one).
qsizetype nextLine(QStringView text, qsizetype at)
{
    if (at < text.size() && text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n')
        return at + 2;
    return std::min(at + 1, text.size());
}

bool isBlank(QStringView line)
{
    return std::all_of(line.begin(), line.end(), isSpace);
}

// The stretches of consecutive non-blank lines longer than `length`.
QList<TextRange> longRuns(QStringView text, qsizetype length)
{
    QList<TextRange> runs;
    qsizetype runStart = -1;
    qsizetype runEnd = 0;
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = lineEnd(text, start);
        if (isBlank(text.sliced(start, end - start))) {
            if (runStart >= 0 && runEnd - runStart > length)
                runs.append({runStart, runEnd - runStart});
            runStart = -1;
        } else {
            if (runStart < 0)
                runStart = start;
            runEnd = end;
        }
        start = nextLine(text, end);
    }
    if (runStart >= 0 && runEnd - runStart > length)
        runs.append({runStart, runEnd - runStart});
    return runs;
}

// Where a line's container markers end: indentation, quote markers, and list markers followed by
// a blank or the line's end. What comes after them never opens a container.
qsizetype blockPrefix(QStringView line)
{
    const qsizetype n = line.size();
    qsizetype i = 0;
    for (;;) {
        while (i < n && isSpace(line[i]))
            ++i;
        if (i < n && line[i] == u'>') {
            ++i;
            continue;
        }
        qsizetype j = i;
        if (j < n && (line[j] == u'-' || line[j] == u'+' || line[j] == u'*')) {
            ++j;
        } else {
            while (j < n && j - i < 9 && isDigit(line[j]))
                ++j;
            if (j > i && j < n && (line[j] == u'.' || line[j] == u')'))
                ++j;
            else
                j = i;
        }
        if (j == i || (j < n && !isSpace(line[j])))
            return i;
        i = j;
    }
}

// Whether what follows a line's container markers may be a block read from its marks: a fence, a
// thematic break or an underline, a table's delimiter row, a definition, an HTML block.
bool mayOpenBlock(QStringView rest)
{
    if (rest.startsWith(u"```") || rest.startsWith(u"~~~") || rest.startsWith(u'<')
        || (rest.startsWith(u'[') && rest.contains(u"]:")))
        return true;
    bool row = true;
    bool same = true;
    QChar first;
    for (const QChar c : rest) {
        if (isSpace(c))
            continue;
        if (c != u'|' && c != u':' && c != u'-')
            row = false;
        if (first.isNull())
            first = c;
        else if (c != first)
            same = false;
    }
    return row || (same && QStringView(u"*-_=").contains(first));
}

bool isInlineMark(QChar c)
{
    return c == u'*' || c == u'_' || c == u'[' || c == u'~';
}

// Past a footnote's use ("[^label]") at `at` of `line`, else `at`: a use stays as written, as
// cmark-gfm keeps a footnote's definition only while something uses it.
qsizetype pastFootnoteUse(QStringView line, qsizetype at)
{
    if (!line.sliced(at).startsWith(u"[^"))
        return at;
    for (qsizetype i = at + 2; i < line.size() && i < at + 1000; ++i) {
        const QChar c = line[i];
        if (c == u']')
            return i > at + 2 ? i + 1 : at;
        if (isSpace(c) || c == u'[' || c == u'\\')
            return at;
    }
    return at;
}

// The marks that make cmark-gfm's inline parse of a long stretch costly, past what opens each
// line's blocks, become letters: the blocks stay as they are and their inline parse is cheap. A
// line that may be a block read from its marks stays whole, up to `budget` characters in all
// (past that a text is built to be slow, and its blocks may read differently).
void makeMarksPlain(QString &plain, QStringView text, TextRange range, qsizetype &budget)
{
    for (qsizetype start = range.location; start < range.end();) {
        const qsizetype end = std::min(lineEnd(text, start), range.end());
        const QStringView line = text.sliced(start, end - start);
        const qsizetype prefix = blockPrefix(line);
        const QStringView rest = line.sliced(prefix);
        if (mayOpenBlock(rest) && budget >= rest.size()) {
            budget -= rest.size();
        } else {
            for (qsizetype i = prefix; i < line.size(); ++i) {
                const qsizetype past = pastFootnoteUse(line, i);
                if (past > i)
                    i = past - 1;
                else if (isInlineMark(line[i]) || line[i] == u'`')
                    plain[start + i] = u'a';
            }
        }
        start = nextLine(text, end);
    }
}

// The content of a long paragraph from `from` (its first inline) to `to`, past the container
// markers of each later line, all letters but for blanks, table pipes (escaped or not) and
// footnotes' uses: the paragraph stays the paragraph it was, with no inline over two lines.
void makeContentPlain(QString &plain, QStringView text, qsizetype from, qsizetype to)
{
    for (qsizetype start = from; start < to;) {
        const qsizetype end = std::min(lineEnd(text, start), to);
        const QStringView line = text.sliced(start, end - start);
        const qsizetype prefix = start == from ? 0 : blockPrefix(line);
        for (qsizetype i = prefix; i < line.size(); ++i) {
            const qsizetype past = pastFootnoteUse(line, i);
            if (past > i) {
                i = past - 1;
                continue;
            }
            const QChar c = line[i];
            if (!isSpace(c) && c != u'|' && !(c == u'\\' && i + 1 < line.size() && line[i + 1] == u'|'))
                plain[start + i] = u'a';
        }
        start = nextLine(text, end);
    }
}

// Whether a piece may begin at `at`: a letter that begins a line or a word, so the piece alone
// reads as a paragraph whose lines are the paragraph's.
bool mayBeginPiece(QStringView text, qsizetype at)
{
    if (!isLetter(text[at]))
        return false;
    const QChar before = text[at - 1];
    if (isLineEnd(before)) {
        // Not after a line ending in a break (two spaces, a backslash): the break stays the parse's.
        const qsizetype end = at - 1;
        return end == 0 || !(isSpace(text[end - 1]) || text[end - 1] == u'\\');
    }
    return isSpace(before);
}

// Where the piece beginning at `start` may end: the first place from `from` on where a piece may
// begin and the marks and brackets since `start` look closed, else the first place from `force`
// on where a piece may begin at all; `end` when none comes before it.
qsizetype cutAfter(QStringView text, qsizetype start, qsizetype end, qsizetype from, qsizetype force)
{
    qsizetype brackets = 0, parentheses = 0, angles = 0, code = 0;
    int stars = 0, underscores = 0, tildes = 0;
    const auto spaceAt = [&](qsizetype i) { return i < start || i >= end || isSpace(text[i]) || isLineEnd(text[i]); };
    for (qsizetype i = start; i < end; ++i) {
        const QChar c = text[i];
        if (i >= from && mayBeginPiece(text, i)
            && (i >= force
                || (brackets == 0 && parentheses == 0 && angles == 0 && code == 0 && stars % 2 == 0
                    && underscores % 2 == 0 && tildes % 2 == 0)))
            return i;
        if (c == u'`') {
            qsizetype run = 1;
            while (i + run < end && text[i + run] == u'`')
                ++run;
            code = code == 0 ? run : code == run ? 0 : code;
            i += run - 1;
            continue;
        }
        if (code > 0)
            continue;
        if (c == u'*' || c == u'_' || c == u'~') {
            // A run between blanks, or "_" inside a word, neither opens nor closes.
            qsizetype run = 1;
            while (i + run < end && text[i + run] == c)
                ++run;
            const bool inert = (spaceAt(i - 1) && spaceAt(i + run))
                               || (c == u'_' && i > start && isWordCharacter(text[i - 1]) && i + run < end
                                   && isWordCharacter(text[i + run]));
            if (!inert)
                ++(c == u'*' ? stars : c == u'_' ? underscores : tildes);
            i += run - 1;
        } else if (c == u'[') {
            ++brackets;
        } else if (c == u']' && brackets > 0) {
            --brackets;
        } else if (c == u'(') {
            ++parentheses;
        } else if (c == u')' && parentheses > 0) {
            --parentheses;
        } else if (c == u'<' && i + 1 < end && (isLetter(text[i + 1]) || QStringView(u"/!?").contains(text[i + 1]))) {
            ++angles;
        } else if (c == u'>' && angles > 0) {
            --angles;
        } else if (c == u'\\' && i + 1 < end) {
            ++i; // an escaped mark counts for nothing
        }
    }
    return end;
}

bool isEscaped(QStringView text, qsizetype at)
{
    qsizetype backslashes = 0;
    while (at - backslashes > 0 && text[at - backslashes - 1] == u'\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

// Whether the literal text of `node`'s inlines (ranges in `source`) holds what a closer after
// the piece could still take: a bracket not closed, a backtick run, a mark that may open
// emphasis or a strikethrough, a "<" that may open a tag or an autolink. Where nothing is left
// open, nothing after the piece reads differently for what the piece holds.
bool leavesOpen(const MarkdownNode &node, QStringView source, qsizetype &brackets)
{
    for (const MarkdownNode &child : node.children) {
        if (child.is(Type::code) || child.is(Type::htmlInline) || child.is(Type::softBreak)
            || child.is(Type::lineBreak))
            continue;
        if (!child.is(Type::text)) {
            if (leavesOpen(child, source, brackets))
                return true;
            continue;
        }
        // Where the node's place does not hold its text (escapes, entities, or positions the
        // parser gives off their text), its own text is read instead, every mark counting.
        qsizetype from = std::clamp<qsizetype>(child.range.location, 0, source.size());
        qsizetype to = std::clamp<qsizetype>(child.range.end(), from, source.size());
        QStringView scanned = source;
        if (source.sliced(from, to - from) != child.literal) {
            scanned = child.literal;
            from = 0;
            to = scanned.size();
        }
        for (qsizetype i = from; i < to; ++i) {
            const QChar c = scanned[i];
            if (!QStringView(u"[]`<*_~").contains(c) || (scanned.data() == source.data() && isEscaped(source, i)))
                continue;
            const QChar next = i + 1 < scanned.size() ? scanned[i + 1] : QChar(u' ');
            const QChar before = i > 0 ? scanned[i - 1] : QChar(u' ');
            const bool opensRight = !isSpace(next) && !isLineEnd(next);
            if (c == u'[')
                ++brackets;
            else if (c == u']') {
                // A link's address or label may still follow, past the piece.
                if (next == u'(' || next == u'[')
                    return true;
                brackets = std::max<qsizetype>(brackets - 1, 0);
            }
            else if (c == u'`')
                return true;
            else if (c == u'<') {
                if (isLetter(next) || next == u'/' || next == u'!' || next == u'?')
                    return true;
            } else if (c == u'_') {
                if (opensRight && !isWordCharacter(before))
                    return true;
            } else if (opensRight) {
                return true;
            }
        }
    }
    return false;
}

// Offsets of a paragraph's content (its lines past their container markers, joined by "\n") and
// of the text it was taken from.
class Content
{
public:
    // The lines of `paragraph` (read plain: a text node a line) as they stand in `text`.
    Content(QStringView text, const MarkdownNode &paragraph)
    {
        QList<qsizetype> starts;
        bool lineStarts = true;
        for (const MarkdownNode &child : paragraph.children) {
            if (child.is(Type::softBreak) || child.is(Type::lineBreak)) {
                lineStarts = true;
            } else if (lineStarts) {
                lineStarts = false;
                starts.append(child.range.location);
            }
        }
        // Where the parse places a line off its text, every later line's content is found
        // past its markers instead.
        for (qsizetype i = 1; i < starts.size(); ++i) {
            if (starts[i] <= lineEnd(text, starts[i - 1]) || starts[i] >= paragraph.range.end()) {
                for (qsizetype at = nextLine(text, lineEnd(text, starts[i - 1])); i < starts.size(); ++i) {
                    const qsizetype end = lineEnd(text, at);
                    starts[i] = std::min(at + blockPrefix(text.sliced(at, end - at)), end);
                    at = nextLine(text, end);
                }
            }
        }
        for (const qsizetype start : std::as_const(starts)) {
            if (start >= text.size())
                break;
            const qsizetype end = std::min(lineEnd(text, start), std::max(paragraph.range.end(), start));
            if (!m_text.isEmpty())
                m_text += u'\n';
            m_contentStarts.append(m_text.size());
            m_textStarts.append(start);
            m_text += text.sliced(start, end - start);
        }
    }

    const QString &text() const { return m_text; }

    qsizetype toText(qsizetype at) const
    {
        const auto line = std::upper_bound(m_contentStarts.cbegin(), m_contentStarts.cend(), at) - 1;
        const qsizetype index = std::max<qsizetype>(line - m_contentStarts.cbegin(), 0);
        return m_textStarts[index] + at - m_contentStarts[index];
    }

    TextRange toText(TextRange range) const
    {
        const qsizetype start = toText(range.location);
        if (range.length <= 0)
            return {start, 0};
        return {start, toText(range.end() - 1) + 1 - start};
    }

    // Moves `node`, of a parse of the content from `offset` on, to its place in the text. Breaks
    // carry no position, nor does what the parser gives none (0, 0).
    void place(MarkdownNode &node, qsizetype offset) const
    {
        if (node.is(Type::softBreak) || node.is(Type::lineBreak)
            || (node.range.location == 0 && node.range.length == 0 && node.children.isEmpty()))
            return;
        node.range = toText({node.range.location + offset, node.range.length});
        for (MarkdownNode &child : node.children)
            place(child, offset);
    }

private:
    QString m_text;
    QList<qsizetype> m_contentStarts;
    QList<qsizetype> m_textStarts;
};

// What lies between a piece's last node and the next piece: a line end (no break: see
// mayBeginPiece) or the spaces between two words.
MarkdownNode gap(const Content &content, qsizetype from, qsizetype to)
{
    const QStringView text = content.text();
    if (std::any_of(text.begin() + from, text.begin() + to, isLineEnd))
        return MarkdownNode(Type::softBreak, QString(), {0, 0});
    return MarkdownNode(Type::text, text.sliced(from, to - from).toString(), content.toText({from, to - from}));
}

// The lines outside `paragraphs` that may define a link reference or a footnote ("]:"), after a
// blank line, so a piece that ends with them may use them; empty when there are none or they are
// longer than `limit` (each piece would read them again).
QString definitions(QStringView text, const QList<TextRange> &paragraphs, qsizetype limit)
{
    QString found;
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = lineEnd(text, start);
        const bool inside = std::any_of(paragraphs.cbegin(), paragraphs.cend(), [start](TextRange paragraph) {
            return paragraph.location <= start && start < paragraph.end();
        });
        if (!inside && text.sliced(start, end - start).contains(u"]:")) {
            found += u'\n';
            found += text.sliced(start, end - start);
            if (found.size() > limit)
                return {};
        }
        start = nextLine(text, end);
    }
    return found.isEmpty() ? found : u'\n' + found;
}

class Pieces
{
public:
    Pieces(qsizetype length, const QString &definitions,
           const std::function<MarkdownNode(const QString &)> &parseWhole)
        : m_length(length), m_definitions(definitions), m_parseWhole(parseWhole)
    {
    }

    // The inlines of a paragraph whose content is `content`, read piece by piece, in place. A
    // piece that leaves something open at its end (see leavesOpen) goes on to a later cut, up to
    // four lengths, so what spans a cut is read whole.
    MarkdownNode::Children read(const Content &content) const
    {
        const QString &text = content.text();
        const qsizetype n = text.size();
        // Each piece's nodes apart, joined once at the end: a paragraph of millions of nodes is
        // not moved over and over as its list grows.
        std::vector<MarkdownNode::Children> pieces;
        qsizetype start = 0;
        while (start < n) {
            MarkdownNode::Children &children = pieces.emplace_back();
            qsizetype cut = cutAfter(text, start, n, start + m_length, start + 2 * m_length);
            std::optional<MarkdownNode> piece = parsed(text, start, cut);
            while (piece && cut < n) {
                qsizetype brackets = 0;
                if (!leavesOpen(*piece, QStringView(text).sliced(start, contentEnd(text, start, cut) - start), brackets)
                    && brackets == 0)
                    break;
                const qsizetype further = cutAfter(text, start, n, cut + m_length / 2, start + 4 * m_length + 1);
                if (further - start > 4 * m_length)
                    break;
                std::optional<MarkdownNode> longer = parsed(text, start, further);
                if (!longer)
                    break;
                cut = further;
                piece = std::move(longer);
            }
            const qsizetype end = contentEnd(text, start, cut);
            if (piece) {
                for (MarkdownNode &child : piece->children)
                    content.place(child, start);
                children = std::move(piece->children);
            } else if (end > start) {
                children.append(MarkdownNode(Type::text, text.sliced(start, end - start), content.toText({start, end - start})));
            }
            if (cut < n)
                children.append(gap(content, end, cut));
            start = cut;
        }
        qsizetype total = 0;
        for (const MarkdownNode::Children &children : pieces)
            total += children.size();
        MarkdownNode::Children joined;
        joined.reserve(total);
        for (MarkdownNode::Children &children : pieces) {
            for (MarkdownNode &child : children)
                append(joined, std::move(child));
        }
        return joined;
    }

private:
    // Texts that meet at a cut become one, as the whole parse gives them.
    static void append(MarkdownNode::Children &children, MarkdownNode node)
    {
        if (!children.isEmpty() && node.is(Type::text) && children.last().is(Type::text)
            && children.last().range.end() == node.range.location) {
            MarkdownNode &last = children.last();
            last.literal += node.literal;
            last.range.length += node.range.length;
            return;
        }
        children.append(std::move(node));
    }

    // A piece ends before the white space that leads to the next one.
    static qsizetype contentEnd(QStringView text, qsizetype start, qsizetype cut)
    {
        qsizetype end = cut;
        if (cut < text.size()) {
            while (end > start && (isSpace(text[end - 1]) || isLineEnd(text[end - 1])))
                --end;
        }
        return end;
    }

    // The paragraph a piece reads as alone; nothing for a stretch with no place to cut for far
    // too long (no word begins in it) or a piece that would not read as one paragraph.
    std::optional<MarkdownNode> parsed(const QString &text, qsizetype start, qsizetype cut) const
    {
        if (cut - start > 4 * m_length)
            return std::nullopt;
        const qsizetype end = contentEnd(text, start, cut);
        QString source = text.sliced(start, end - start);
        const bool withDefinitions = !m_definitions.isEmpty() && source.contains(u'[');
        if (withDefinitions)
            source += m_definitions;
        const MarkdownNode piece = m_parseWhole(source);
        const MarkdownNode *paragraph = piece.children.isEmpty() ? nullptr : &piece.children.first();
        if (paragraph && paragraph->is(Type::paragraph) && paragraph->range.end() <= end - start
            && (piece.children.size() == 1 || withDefinitions))
            return *paragraph;
        return std::nullopt;
    }

    qsizetype m_length;
    const QString &m_definitions;
    const std::function<MarkdownNode(const QString &)> &m_parseWhole;
};

bool overlaps(TextRange range, const QList<TextRange> &spans)
{
    return std::any_of(spans.cbegin(), spans.cend(), [range](TextRange span) {
        return range.location < span.end() && span.location < range.end();
    });
}

// The paragraphs longer than `length` anywhere in `node`: from their first inline to their end.
void collectLong(const MarkdownNode &node, qsizetype length, QList<TextRange> &found)
{
    for (const MarkdownNode &child : node.children) {
        if (child.is(Type::paragraph)) {
            if (child.range.length > length && !child.children.isEmpty()) {
                const qsizetype from = std::max(child.children.first().range.location, child.range.location);
                if (from < child.range.end())
                    found.append({from, child.range.end() - from});
            }
        } else if (!child.children.isEmpty() && child.range.length > length) {
            collectLong(child, length, found);
        }
    }
}

// Each paragraph of `node` over the plain `spans` gets its inlines read in pieces; false when
// another block lies over them (the plain text read differently).
bool readInPieces(MarkdownNode &node, QStringView text, const QList<TextRange> &spans, const Pieces &pieces)
{
    for (MarkdownNode &child : node.children) {
        if (!overlaps(child.range, spans))
            continue;
        if (child.is(Type::paragraph))
            child.children = pieces.read(Content(text, child));
        else if (child.children.isEmpty() || child.is(Type::heading) || child.is(Type::table)
                 || !readInPieces(child, text, spans, pieces))
            return false;
    }
    return true;
}

} // namespace

namespace MarkdownLongParagraphs {

bool needed(QStringView text, qsizetype length)
{
    if (piecesUnderWay > 0 || text.size() <= length)
        return false;
    for (const TextRange &run : longRuns(text, length)) {
        const QStringView stretch = text.sliced(run.location, run.length);
        const qsizetype marks = std::count_if(stretch.begin(), stretch.end(), isInlineMark);
        if (marks * 32 > run.length)
            return true;
    }
    return false;
}

MarkdownNode parse(const QString &text, const std::function<MarkdownNode(const QString &)> &parseWhole,
                   qsizetype length, qsizetype piece)
{
    const UnderWay underWay;
    // The blocks, from the long stretches read with their costly marks plain.
    QString plain = text;
    // Lines that may be blocks read from their marks are kept as written up to four long
    // paragraphs' worth (read whole, that much is still quick).
    qsizetype budget = 4 * longParagraph;
    for (const TextRange &run : longRuns(text, length))
        makeMarksPlain(plain, text, run, budget);
    QList<TextRange> spans;
    collectLong(parseWhole(plain), length, spans);
    if (spans.isEmpty())
        return parseWhole(text); // the long runs are other blocks: read as they are

    // Everything read as written but the long paragraphs' content, all plain.
    QString contentPlain = text;
    for (const TextRange &span : std::as_const(spans))
        makeContentPlain(contentPlain, text, span.location, span.end());
    MarkdownNode tree = parseWhole(contentPlain);

    const QString defined = definitions(text, spans, piece);
    const Pieces pieces(piece, defined, parseWhole);
    // Plain content never changes a block; should one have, the text is read whole instead.
    if (!readInPieces(tree, text, spans, pieces))
        return parseWhole(text);
    return tree;
}

} // namespace MarkdownLongParagraphs
