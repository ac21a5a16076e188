#include "VarneCore/Markdown/MarkdownLongParagraphs.h"

#include "VarneCore/Markdown/MarkdownParser.h"

#include <QList>

#include <algorithm>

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

// What may open a line's blocks: indentation, quote and list markers, fences, heading marks,
// thematic breaks and underlines, the bracket of a definition.
bool opensBlocks(QChar c)
{
    return isSpace(c) || QStringView(u">*-+_=~`#0123456789.)[").contains(c);
}

bool isInlineMark(QChar c)
{
    return c == u'*' || c == u'_' || c == u'[' || c == u'~';
}

// The inline marks of the lines in `range`, past what opens each line's blocks, become letters
// (footnote uses excepted): the blocks stay as they are and their inline parse is cheap. A line that may hold a definition
// ("]:") stays whole, so what it defines is read as written.
void makeMarksPlain(QString &plain, QStringView text, TextRange range)
{
    for (qsizetype start = range.location; start < range.end();) {
        const qsizetype end = std::min(lineEnd(text, start), range.end());
        const QStringView line = text.sliced(start, end - start);
        if (!line.contains(u"]:")) {
            qsizetype i = 0;
            while (i < line.size() && opensBlocks(line[i]))
                ++i;
            for (; i < line.size(); ++i) {
                // A footnote's use stays: its definition is given only while something uses it.
                if (isInlineMark(line[i]) && !(line[i] == u'[' && i + 1 < line.size() && line[i + 1] == u'^'))
                    plain[start + i] = u'a';
            }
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
        qsizetype end = at - 1;
        if (text[end] == u'\n' && end > 0 && text[end - 1] == u'\r')
            --end;
        return end == 0 || !(isSpace(text[end - 1]) || text[end - 1] == u'\\');
    }
    return isSpace(before);
}

// Where the piece beginning at `start` ends: from `length` on, the first place a piece may begin
// where the marks and brackets since `start` are balanced, else (after twice `length`) the
// first place a piece may begin at all; `end` when none comes before it.
qsizetype cutAfter(QStringView text, qsizetype start, qsizetype end, qsizetype length)
{
    qsizetype brackets = 0, parentheses = 0, angles = 0;
    int stars = 0, underscores = 0, backticks = 0, tildes = 0;
    for (qsizetype i = start; i < end; ++i) {
        const QChar c = text[i];
        if (i - start >= length && mayBeginPiece(text, i)
            && (i - start >= 2 * length
                || (brackets == 0 && parentheses == 0 && angles == 0 && stars % 2 == 0 && underscores % 2 == 0
                    && backticks % 2 == 0 && tildes % 2 == 0)))
            return i;
        if (c == u'[')
            ++brackets;
        else if (c == u']' && brackets > 0)
            --brackets;
        else if (c == u'(')
            ++parentheses;
        else if (c == u')' && parentheses > 0)
            --parentheses;
        else if (c == u'<')
            ++angles;
        else if (c == u'>' && angles > 0)
            --angles;
        else if (c == u'*')
            ++stars;
        else if (c == u'_')
            ++underscores;
        else if (c == u'`')
            ++backticks;
        else if (c == u'~')
            ++tildes;
        else if (c == u'\\' && i + 1 < end)
            ++i; // an escaped mark counts for nothing
    }
    return end;
}

// What lies between a piece's last node and the next piece: a line end (no break: see
// mayBeginPiece) or the spaces between two words.
MarkdownNode gap(QStringView text, qsizetype from, qsizetype to)
{
    if (std::any_of(text.begin() + from, text.begin() + to, isLineEnd))
        return MarkdownNode(Type::softBreak, QString(), {0, 0});
    return MarkdownNode(Type::text, text.sliced(from, to - from).toString(), {from, to - from});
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

// The paragraph `range` of `text` parsed piece by piece: the inline nodes in place.
MarkdownNode::Children parsedInPieces(const QString &text, TextRange range, qsizetype length,
                                      const QString &definitions,
                                      const std::function<MarkdownNode(const QString &)> &parseWhole)
{
    MarkdownNode::Children children;
    qsizetype start = range.location;
    while (start < range.end()) {
        const qsizetype cut = cutAfter(text, start, range.end(), length);
        // A piece ends before the white space that leads to the next one.
        qsizetype contentEnd = cut;
        if (cut < range.end()) {
            while (contentEnd > start && (isSpace(text[contentEnd - 1]) || isLineEnd(text[contentEnd - 1])))
                --contentEnd;
        }
        // A stretch with no place to cut for far too long (no word begins in it) stays its text,
        // unread, as does a piece that would not read as one paragraph alone.
        MarkdownNode piece;
        bool withDefinitions = false;
        if (cut - start <= 4 * length) {
            QString source = text.sliced(start, contentEnd - start);
            withDefinitions = !definitions.isEmpty() && source.contains(u'[');
            if (withDefinitions)
                source += definitions;
            piece = parseWhole(source);
        }
        const MarkdownNode *paragraph = piece.children.isEmpty() ? nullptr : &piece.children.first();
        if (paragraph && paragraph->is(Type::paragraph) && paragraph->range.end() <= contentEnd - start
            && (piece.children.size() == 1 || withDefinitions)) {
            for (const MarkdownNode &child : paragraph->children)
                children.append(MarkdownParser::shiftedKeepingBreaks(child, start));
        } else if (contentEnd > start) {
            children.append(MarkdownNode(Type::text, text.sliced(start, contentEnd - start), {start, contentEnd - start}));
        }
        if (cut < range.end())
            children.append(gap(text, contentEnd, cut));
        start = cut;
    }
    return children;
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
    const QList<TextRange> runs = longRuns(text, length);
    QString plain = text;
    for (const TextRange &run : runs)
        makeMarksPlain(plain, text, run);
    MarkdownNode tree = parseWhole(plain);

    QList<TextRange> paragraphs;
    for (const MarkdownNode &child : std::as_const(tree.children)) {
        if (child.is(Type::paragraph) && child.range.length > length)
            paragraphs.append(child.range);
    }
    if (paragraphs.isEmpty())
        return parseWhole(text); // the long runs are other blocks: read as they are

    // Only the long paragraphs' marks plain; everything else read as written.
    QString paragraphsPlain = text;
    for (const TextRange &paragraph : std::as_const(paragraphs))
        makeMarksPlain(paragraphsPlain, text, paragraph);
    if (paragraphsPlain != plain)
        tree = parseWhole(paragraphsPlain);

    const auto overlapsLong = [&paragraphs](TextRange range) {
        return std::any_of(paragraphs.cbegin(), paragraphs.cend(), [range](TextRange paragraph) {
            return range.location < paragraph.end() && paragraph.location < range.end();
        });
    };
    const QString defined = definitions(text, paragraphs, piece);
    for (MarkdownNode &child : tree.children) {
        if (!overlapsLong(child.range))
            continue;
        // Plain marks never change a block; should one have, the text is read whole instead.
        if (!child.is(Type::paragraph))
            return parseWhole(text);
        child.children = parsedInPieces(text, child.range, piece, defined, parseWhole);
    }
    return tree;
}

} // namespace MarkdownLongParagraphs
