/*
 * Answers questions about lines and paragraphs in a text: where line endings run, which lines are
 * prose, and where paragraph editing applies. Small line tests feed the wider ones, with
 * writesParagraphs at the top asking isProtected first and then looking at the line and its
 * neighbours. Nothing is cached: each query reads the text it is given, and those that need the
 * lines above walk from the start of the text. Positions are UTF-16 offsets.
 */
#include "VarneCore/Editing/ParagraphEditing.h"

#include "EditingSupport.h"
#include "VarneCore/Editing/ProseExclusions.h"
#include "VarneCore/Markdown/MarkdownEditingContext.h"

#include "Platform/CharacterClass.h"
#include "Platform/TextLines.h"
#include "Platform/TextTrim.h"

#include <algorithm>

namespace ParagraphEditing {

// Walks back one ending at a time, taking a "\r" together with its "\n". For "a\r\n\r\n" at 5 this
// gives count 2 and start 1. Between a "\r" and its "\n" the unit behind is no "\n", so the count
// is 0.
EndingsBefore endingsBefore(qsizetype location, QStringView text)
{
    qsizetype position = std::clamp<qsizetype>(location, 0, text.size());
    qsizetype count = 0;
    while (position > 0 && text[position - 1] == u'\n') {
        --position;
        if (position > 0 && text[position - 1] == u'\r')
            --position;
        ++count;
    }
    return {count, position};
}

EndingsAfter endingsAfter(qsizetype location, QStringView text)
{
    // Only the lower side is clamped: a location past the text gives count 0 and comes back
    // unchanged as the end.
    qsizetype position = std::max<qsizetype>(location, 0);
    qsizetype count = 0;
    while (position < text.size()) {
        if (text[position] == u'\n') {
            position += 1;
        } else if (text[position] == u'\r' && position + 1 < text.size() && text[position + 1] == u'\n') {
            position += 2;
        } else {
            break;
        }
        ++count;
    }
    return {count, position};
}

std::optional<TextRange> breakMarker(qsizetype endingAt, QStringView text)
{
    if (endingAt <= 0 || endingAt > text.size())
        return std::nullopt;
    if (text[endingAt - 1] == u'\\') {
        qsizetype run = 0;
        // Backslashes escape each other in pairs, so only an odd run leaves one free to be the
        // marker: «a\» has one, «a\\» has none.
        for (qsizetype i = endingAt - 1; i >= 0 && text[i] == u'\\'; --i)
            ++run;
        if (run % 2 == 1)
            return TextRange{endingAt - 1, 1};
        return std::nullopt;
    }
    qsizetype start = endingAt;
    while (start > 0 && text[start - 1] == u' ')
        --start;
    const qsizetype spaces = endingAt - start;
    // Spaces that reach back to the start of the text or of their line are a blank line, not a
    // marker. For «one» with two spaces after it the marker is {3, 2}; the range covers all the
    // trailing spaces.
    if (spaces < 2 || start == 0)
        return std::nullopt;
    if (text[start - 1] == u'\n' || text[start - 1] == u'\r')
        return std::nullopt;
    return TextRange{start, spaces};
}

namespace {

bool isSpaceOrTab(char16_t unit) { return unit == u' ' || unit == u'\t'; }

QStringView trimmedSpacesAndTabs(QStringView line) { return trimmedView(line, TrimSet::spacesAndTabs); }

bool isFrontMatterFence(QStringView line, const QSet<QString> &closers)
{
    return closers.contains(ProseExclusions::frontmatterLine(line).toString());
}

// Walks the platform's lines from the start of the text; `visit` answers false to stop.
template <typename Visit>
void forEachLine(QStringView text, Visit &&visit)
{
    // Each step starts at the end of the line before, terminator included. The empty line after a
    // final terminator is therefore not visited, and an empty text gets no visit at all.
    qsizetype start = 0;
    qsizetype index = 0;
    while (start < text.size()) {
        const TextLines::LineBounds bounds = TextLines::lineBounds(text, start);
        if (!visit(index, bounds))
            return;
        start = bounds.end;
        ++index;
    }
}

} // namespace

LineContent lineContent(qsizetype location, QStringView text)
{
    const qsizetype clampedLocation = std::clamp<qsizetype>(location, 0, text.size());
    const TextLines::LineBounds bounds = TextLines::lineBounds(text, clampedLocation);
    const TextRange range = bounds.contentsRange();
    // The content is copied, so the result stays valid after the text behind the view is gone.
    return {range, text.sliced(range.location, range.length).toString()};
}

QString newline(QStringView text, qsizetype near)
{
    const qsizetype location = std::clamp<qsizetype>(near, 0, text.size());
    const auto endingAt = [&](qsizetype lineFeed) {
        // The text around the position decides, so a text with mixed endings gets the kind used
        // nearby.
        return lineFeed > 0 && text[lineFeed - 1] == u'\r' ? QStringLiteral("\r\n") : QStringLiteral("\n");
    };
    if (const qsizetype ahead = text.indexOf(u'\n', location); ahead >= 0)
        return endingAt(ahead);
    if (location > 0) {
        if (const qsizetype behind = text.lastIndexOf(u'\n', location - 1); behind >= 0)
            return endingAt(behind);
    }
    return QStringLiteral("\n");
}

QString neighbourAfter(TextRange range, QStringView text)
{
    const TextLines::LineBounds bounds = TextLines::lineBounds(text, range);
    // An empty line below also answers "", so callers cannot tell it from the end of the text.
    if (bounds.end >= text.size())
        return {};
    return lineContent(bounds.end, text).text;
}

QList<QString> linesBefore(qsizetype location, QStringView text)
{
    const qsizetype lineStart = TextLines::lineBounds(text, std::clamp<qsizetype>(location, 0, text.size())).start;
    QList<QString> lines;
    forEachLine(text, [&](qsizetype, const TextLines::LineBounds &bounds) {
        // Stops at the line holding the location, which is itself left out.
        if (bounds.start >= lineStart)
            return false;
        lines.append(text.sliced(bounds.start, bounds.contentsEnd - bounds.start).toString());
        return true;
    });
    return lines;
}

bool endsInLineBreak(qsizetype location, QStringView text)
{
    const qsizetype clampedLocation = std::clamp<qsizetype>(location, 0, text.size());
    const TextLines::LineBounds bounds = TextLines::lineBounds(text, clampedLocation);
    // Without a terminator, or with nothing after it, there is no next line to break to.
    if (bounds.end == bounds.contentsEnd || bounds.end >= text.size())
        return false;
    if (!breakMarker(bounds.contentsEnd, text))
        return false;
    return !isBlank(lineContent(bounds.end, text).text);
}

QString withoutBreakMarkers(const QString &text)
{
    QList<qsizetype> markers;
    forEachLine(text, [&](qsizetype, const TextLines::LineBounds &bounds) {
        // A backslash on an unterminated last line breaks nothing and stays. The odd-run test is
        // the one breakMarker uses.
        if (bounds.end > bounds.contentsEnd) {
            qsizetype run = 0;
            for (qsizetype i = bounds.contentsEnd - 1; i >= bounds.start && text[i] == u'\\'; --i)
                ++run;
            if (run % 2 == 1)
                markers.append(bounds.contentsEnd - 1);
        }
        return true;
    });
    QString result = text;
    // Removing from the back keeps the collected positions in front valid.
    for (auto it = markers.crbegin(); it != markers.crend(); ++it)
        result.remove(*it, 1);
    return result;
}

// An empty line counts as blank too.
bool isBlank(QStringView line)
{
    return std::all_of(line.begin(), line.end(), [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
    });
}

// Expects the line without its leading spaces. One to six hashes must be followed by a blank or
// the end: «## a» and «##» pass, «#tag» and seven hashes do not.
bool isHeading(QStringView line)
{
    qsizetype hashes = 0;
    while (hashes < line.size() && line[hashes] == u'#')
        ++hashes;
    if (hashes < 1 || hashes > 6)
        return false;
    return hashes == line.size() || isSpaceOrTab(line[hashes].unicode());
}

bool isSceneBreak(QStringView line)
{
    QString compact;
    for (QChar c : line) {
        if (!isSpaceOrTab(c.unicode()))
            compact.append(c);
    }
    // Blanks are dropped before counting, so «* * *» is a break while «--» is too short.
    if (compact.size() <= 2)
        return false;
    const QChar first = compact[0];
    if (first != u'*' && first != u'-' && first != u'_' && first != u'+')
        return false;
    return std::all_of(compact.begin(), compact.end(), [&](QChar c) { return c == first; });
}

bool isTableDivider(QStringView line)
{
    const QStringView trimmed = trimmedSpacesAndTabs(line);
    // Requiring a pipe keeps a plain «---» from being taken for a divider.
    if (!trimmed.contains(u'-') || !trimmed.contains(u'|'))
        return false;
    return std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) {
        return c == u'|' || c == u'-' || c == u':' || c == u' ' || c == u'\t';
    });
}

// A pipe that is not escaped with a backslash.
static bool holdsCellPipe(QStringView line)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        // Steps over the character after a backslash, so «a \| b» holds no cell pipe, while in «a
        // \\| b» the first backslash escapes the second and the pipe counts.
        if (line[i] == u'\\')
            ++i;
        else if (line[i] == u'|')
            return true;
    }
    return false;
}

bool isFence(QStringView line)
{
    const QStringView trimmed = trimmedSpacesAndTabs(line);
    return MarkdownEditingContext::isFenceLine(trimmed) || trimmed.startsWith(u"$$");
}

// Rules out the other block kinds one by one; what passes every test is prose. Up to three leading
// spaces are ignored, as four or a tab mean code. It sees a single line only, so a prose-looking
// line inside a fence passes; isProtected covers that.
bool isProseLine(QStringView line)
{
    if (line.startsWith(u"    ") || line.startsWith(u'\t'))
        return false;
    const QStringView rest = line.sliced(EditingSupport::leadingSpaces(line));
    if (rest.isEmpty() || isBlank(line))
        return false;
    // Read as a whole code point, since a digit outside the basic plane takes two UTF-16 units.
    const char32_t lead = CharacterClass::codePointAt(rest, 0);
    const qsizetype leadLength = CharacterClass::utf16Length(lead);
    if (lead == U'#' || lead == U'>' || lead == U'|')
        return false;
    if (rest.startsWith(u"```") || rest.startsWith(u"~~~") || rest.startsWith(u"$$"))
        return false;
    // A footnote definition needs the closing "]:" as well; a line that merely opens with a
    // footnote reference can still be prose.
    if (rest.startsWith(u"[^") && rest.contains(u"]:"))
        return false;
    if (rest.startsWith(u": ") || rest == u":")
        return false;
    if (isSceneBreak(line))
        return false;
    const auto endsOrWhitespace = [&](qsizetype at) {
        return at >= rest.size() || CharacterClass::isWhitespace(CharacterClass::codePointAt(rest, at));
    };
    // A bullet needs a blank or the line end after it, so «*word*» stays prose.
    if ((lead == U'-' || lead == U'*' || lead == U'+') && endsOrWhitespace(leadLength))
        return false;
    if (CharacterClass::isNumber(lead)) {
        qsizetype i = 0;
        while (i < rest.size()) {
            const char32_t c = CharacterClass::codePointAt(rest, i);
            if (!CharacterClass::isNumber(c))
                break;
            i += CharacterClass::utf16Length(c);
        }
        // «3. x» and a bare «3.» are list items, but «3.5 km» is prose because no blank follows
        // the point.
        if (i < rest.size() && (rest[i] == u'.' || rest[i] == u')') && endsOrWhitespace(i + 1))
            return false;
    }
    if (std::all_of(rest.begin(), rest.end(), [](QChar c) { return c == u'='; }))
        return false;
    // U+FFFC is the object replacement character, which stands in text for an embedded object.
    if (std::all_of(rest.begin(), rest.end(), [](QChar c) { return c == u' ' || c == QChar(0xFFFC); }))
        return false;
    return true;
}

bool inFrontMatter(const QList<QString> &above, QStringView text)
{
    // A null result means the text opens no front matter, so no position in it can lie there.
    const QSet<QString> *closers = ProseExclusions::frontmatterOpening(text);
    if (!closers)
        return false;
    if (above.size() >= 2) {
        for (qsizetype i = 1; i < above.size(); ++i) {
            // A closing fence or a blank line above the position has already ended the block. The
            // first line is skipped because it is the opening fence.
            if (isFrontMatterFence(above[i], *closers) || isBlank(above[i]))
                return false;
        }
    }
    if (text.isEmpty())
        return false;
    // The scan begins with the position's own line, so the closing fence counts as inside. On the
    // opening line it begins one lower, or that fence could be taken for its own closer.
    const qsizetype from = std::max<qsizetype>(above.size(), 1);
    bool closed = false;
    bool blank = false;
    forEachLine(text, [&](qsizetype index, const TextLines::LineBounds &bounds) {
        if (index < from)
            return true;
        const QStringView content = text.sliced(bounds.start, bounds.contentsEnd - bounds.start);
        if (isFrontMatterFence(content, *closers)) {
            closed = true;
            return false;
        }
        // The first blank line ends the search and, with no closer found before it, the block is
        // not front matter.
        blank = isBlank(content);
        return !blank;
    });
    // A block still open at the end of the text is the front matter being typed: its lines are
    // the block's, not paragraphs to separate.
    return closed || !blank;
}

bool isInFrontMatter(qsizetype location, QStringView text)
{
    return inFrontMatter(linesBefore(std::clamp<qsizetype>(location, 0, text.size()), text), text);
}

bool isProtected(qsizetype location, QStringView text)
{
    const qsizetype clampedLocation = std::clamp<qsizetype>(location, 0, text.size());
    // The line's own text is tested as well, so a caret on a fence line is covered too.
    if (isFence(lineContent(clampedLocation, text).text) || MarkdownEditingContext::isInsideFence(text, clampedLocation))
        return true;
    if (isInFrontMatter(clampedLocation, text))
        return true;
    if (text.contains(u"$$")) {
        const QList<QString> above = linesBefore(clampedLocation, text);
        // Each line that is just "$$" opens or closes a block, so an odd number above the caret
        // means a block is open. With one such line above, the caret is inside; with two it is
        // below the block.
        const auto fences = std::count_if(above.begin(), above.end(),
                                          [](const QString &line) { return trimmedSpacesAndTabs(line) == u"$$"; });
        return fences % 2 == 1;
    }
    return false;
}

// Rules out protected places first, since the line tests cannot see the block around them. Blank
// lines, headings and scene breaks are then accepted before isProseLine, which would refuse the
// last two.
bool writesParagraphs(qsizetype location, const QString &text)
{
    const qsizetype clampedLocation = std::clamp<qsizetype>(location, 0, text.size());
    if (isProtected(clampedLocation, text))
        return false;
    const LineContent line = lineContent(clampedLocation, text);
    if (isBlank(line.text))
        return true;
    const QStringView rest = QStringView(line.text).sliced(EditingSupport::leadingSpaces(line.text));
    if (rest.startsWith(u'#') && isHeading(rest))
        return true;
    if (isSceneBreak(line.text))
        return true;
    if (!isProseLine(line.text))
        return false;
    const QString next = neighbourAfter(line.range, text);
    // One unit before the line start lies in the terminator above, which belongs to the previous
    // line.
    const QString previous = line.range.location > 0 ? lineContent(line.range.location - 1, text).text : QString();
    // Catches a header or first row right next to its divider.
    if (line.text.contains(u'|') && (isTableDivider(next) || isTableDivider(previous)))
        return false;
    // A table without outer pipes is written row by row as well: a line with a cell pipe that
    // starts a block (a header whose divider comes next) or follows another such line (the
    // divider, a row) takes Return as a new row, not a new paragraph.
    if (holdsCellPipe(line.text)
        && (line.range.location == 0 || isBlank(previous) || holdsCellPipe(previous)))
        return false;
    // A line followed by «: » is the term of a definition list, which a new paragraph would cut
    // from its definition.
    return !next.startsWith(u": ");
}

} // namespace ParagraphEditing
