#include "VarneCore/Editing/SmartPunctuation.h"

#include "VarneCore/Editing/ListIndentation.h"
#include "VarneCore/Editing/ProseExclusions.h"
#include "VarneCore/Markdown/MarkdownEditingContext.h"

#include "MarkdownSyntax/MarkdownMathSyntax.h"

#include "Platform/CharacterClass.h"
#include "Platform/Graphemes.h"
#include "Platform/TextLines.h"
#include "Platform/TextTrim.h"

#include <QList>

#include <algorithm>

namespace SmartPunctuation {

namespace {

constexpr char16_t leftDoubleQuote = 0x201C;
constexpr char16_t rightDoubleQuote = 0x201D;
constexpr char16_t leftSingleQuote = 0x2018;
constexpr char16_t rightSingleQuote = 0x2019;
constexpr char16_t emDash = 0x2014;

// White space and line breaks are trimmed alike (Z*, U+0009...U+000D, U+0085; U+2028 and U+2029
// are separators).
QStringView trimmedLine(QStringView line)
{
    return trimmedView(line, TrimSet::whitespaceAndNewlines);
}

QStringView linePrefix(QStringView text, qsizetype location)
{
    const qsizetype start = TextLines::lineRange(text, TextRange{location, 0}).location;
    return text.sliced(start, location - start);
}

// Past the quote marks that begin a line, each after at most three spaces and taking one space
// after it.
qsizetype quoteMarksEnd(QStringView line)
{
    qsizetype end = 0;
    for (;;) {
        qsizetype i = end;
        while (i < line.size() && i - end < 3 && line[i] == u' ')
            ++i;
        if (i >= line.size() || line[i] != u'>')
            return end;
        end = i + 1 < line.size() && line[i + 1] == u' ' ? i + 2 : i + 1;
    }
}

// A line's indentation in columns after its quote marks, a tab reaching the next multiple of four.
qsizetype indentation(QStringView line)
{
    qsizetype column = 0;
    for (qsizetype i = quoteMarksEnd(line); i < line.size(); ++i) {
        if (line[i] == u' ')
            ++column;
        else if (line[i] == u'\t')
            column = (column / 4 + 1) * 4;
        else
            break;
    }
    return column;
}

// How a raw HTML block that a line opens ends: at the first line holding one of `ends`, or, with
// none, at a blank line.
struct HTMLStart {
    enum class Kind { untilMarker, blockTag, loneTag };
    Kind kind = Kind::blockTag;
    QList<QStringView> ends;
    qsizetype at = 0; // the "<" in the line
};

bool isASCIILetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The tag name that begins at `from`.
QStringView tagName(QStringView line, qsizetype from)
{
    qsizetype end = from;
    while (end < line.size() && (isASCIILetter(line[end]) || line[end].isDigit() || line[end] == u'-'))
        ++end;
    return line.sliced(from, end - from);
}

// Whether what stands at `at` may follow a tag's name.
bool endsTagName(QStringView line, qsizetype at)
{
    return at == line.size() || line[at] == u' ' || line[at] == u'\t' || line[at] == u'>' || line[at] == u'\r'
           || line.sliced(at).startsWith(u"/>");
}

// The raw HTML block a line opens, past its quote marks and up to three spaces.
std::optional<HTMLStart> htmlStart(QStringView line)
{
    qsizetype i = quoteMarksEnd(line);
    const qsizetype limit = i + 3;
    while (i < line.size() && i < limit && line[i] == u' ')
        ++i;
    if (i + 1 >= line.size() || line[i] != u'<')
        return std::nullopt;
    const QStringView rest = line.sliced(i);
    const auto marker = [&](QList<QStringView> ends) { return HTMLStart{HTMLStart::Kind::untilMarker, ends, i}; };
    static const QStringView raw[] = {u"script", u"pre", u"style", u"textarea"};
    for (const QStringView name : raw) {
        if (rest.sliced(1).startsWith(name, Qt::CaseInsensitive) && endsTagName(rest, name.size() + 1))
            return marker({u"</script>", u"</pre>", u"</style>", u"</textarea>"});
    }
    if (rest.startsWith(u"<!--"))
        return marker({u"-->"});
    if (rest.startsWith(u"<?"))
        return marker({u"?>"});
    if (rest.startsWith(u"<![CDATA["))
        return marker({u"]]>"});
    if (rest.startsWith(u"<!") && rest.size() > 2 && isASCIILetter(rest[2]))
        return marker({u">"});
    const qsizetype nameStart = rest.startsWith(u"</") ? 2 : 1;
    const QStringView name = tagName(rest, nameStart);
    if (name.isEmpty() || !isASCIILetter(name.front()))
        return std::nullopt;
    static const QStringView blockNames[] = {
        u"address", u"article", u"aside", u"base", u"basefont", u"blockquote", u"body", u"caption", u"center",
        u"col", u"colgroup", u"dd", u"details", u"dialog", u"dir", u"div", u"dl", u"dt", u"fieldset",
        u"figcaption", u"figure", u"footer", u"form", u"frame", u"frameset", u"h1", u"h2", u"h3", u"h4", u"h5",
        u"h6", u"head", u"header", u"hr", u"html", u"iframe", u"legend", u"li", u"link", u"main", u"menu",
        u"menuitem", u"nav", u"noframes", u"ol", u"optgroup", u"option", u"p", u"param", u"section", u"source",
        u"summary", u"table", u"tbody", u"td", u"tfoot", u"th", u"thead", u"title", u"tr", u"track", u"ul"};
    const qsizetype nameEnd = nameStart + name.size();
    if (endsTagName(rest, nameEnd)
        && std::any_of(std::begin(blockNames), std::end(blockNames),
                       [&](QStringView block) { return name.compare(block, Qt::CaseInsensitive) == 0; }))
        return HTMLStart{HTMLStart::Kind::blockTag, {}, i};
    // A whole tag alone on its line; it cannot interrupt a paragraph.
    const QStringView tag = trimmedView(rest, TrimSet::whitespaceAndNewlines);
    if (endsTagName(rest, nameEnd) && tag.endsWith(u'>') && tag.count(u'<') == 1 && tag.count(u'>') == 1)
        return HTMLStart{HTMLStart::Kind::loneTag, {}, i};
    return std::nullopt;
}

// Whether a raw HTML block holds the caret's line, found by a scan of the lines above it: a block
// ended by a marker may reach over blank lines, the others end at the first blank line.
bool inHTMLBlock(QStringView text, TextLines::LineBounds caretLine)
{
    const auto content = [&](qsizetype start) {
        const TextLines::LineBounds bounds = TextLines::lineBounds(text, start);
        return std::pair{bounds, text.sliced(bounds.start, bounds.contentsEnd - bounds.start)};
    };
    const auto endsBefore = [&](qsizetype from, const HTMLStart &start) {
        if (from >= caretLine.start)
            return false;
        const QStringView after = text.sliced(from, caretLine.start - from);
        return std::any_of(start.ends.begin(), start.ends.end(),
                           [&](QStringView end) { return after.contains(end, Qt::CaseInsensitive); });
    };
    // The caret's group of lines, up to the blank line above it.
    qsizetype lineStart = caretLine.start;
    for (;;) {
        const auto [bounds, line] = content(lineStart);
        const bool caretsOwn = bounds.start == caretLine.start;
        if (!caretsOwn && trimmedLine(line).isEmpty())
            break;
        if (const auto start = htmlStart(line)) {
            if (start->kind == HTMLStart::Kind::untilMarker)
                return !endsBefore(bounds.start + start->at, *start);
            if (start->kind == HTMLStart::Kind::blockTag)
                return true;
            if (!caretsOwn && (bounds.start == 0 || trimmedLine(content(bounds.start - 1).second).isEmpty()))
                return true;
        }
        if (bounds.start == 0)
            return false;
        lineStart = bounds.start - 1;
    }
    // Above it only a block ended by a marker reaches down: the nearest line opening one at the
    // margin decides.
    for (qsizetype before = lineStart; before > 0;) {
        const qsizetype newline = text.first(before).lastIndexOf(u"\n<");
        const qsizetype tag = newline >= 0 ? newline + 1 : text.startsWith(u'<') ? 0 : -1;
        if (tag < 0)
            return false;
        const auto [bounds, line] = content(tag);
        if (const auto start = htmlStart(line); start && start->kind == HTMLStart::Kind::untilMarker)
            return !endsBefore(bounds.start + start->at, *start);
        before = newline >= 0 ? newline : 0;
    }
    return false;
}

// Whether indented code or a raw HTML block holds the location. Indented code is the parse's to
// tell (a list item's indentation is no code), asked only on a line indented that far.
bool inCodeOrHTMLBlock(QStringView text, qsizetype location)
{
    const TextLines::LineBounds caretLine = TextLines::lineBounds(text, location);
    if (inHTMLBlock(text, caretLine))
        return true;
    const QStringView line = text.sliced(caretLine.start, caretLine.contentsEnd - caretLine.start);
    if (indentation(line) < 4)
        return false;
    // Indented and blank lines under a line at the margin that a blank line follows, no list item
    // nor quote: code, as the parse would tell.
    std::optional<qsizetype> blankStart; // the last blank line passed, going up
    for (qsizetype start = caretLine.start; start > 0;) {
        const qsizetype aboveStart = text.first(start - 1).lastIndexOf(u'\n') + 1;
        const QStringView aboveLine = text.sliced(aboveStart, start - 1 - aboveStart);
        if (trimmedLine(aboveLine).isEmpty()) {
            blankStart = aboveStart;
        } else if (quoteMarksEnd(aboveLine) > 0) {
            break;
        } else if (indentation(aboveLine) < 4) {
            if (blankStart == start && aboveLine.front() != u' ' && aboveLine.front() != u'\t'
                && !ListIndentation::marker(aboveLine))
                return true;
            break;
        }
        start = aboveStart;
        if (start == 0)
            return true;
    }
    // What decides it begins no earlier than the last line above that starts at the margin after a
    // blank line: only the text from there to the caret's line is parsed, and past that much text
    // the parse would cost a keystroke too much: the quote stays as typed.
    constexpr qsizetype parsedLimit = qsizetype(1) << 16;
    qsizetype from = caretLine.start;
    while (from > 0 && caretLine.end - from <= parsedLimit) {
        const qsizetype aboveStart = text.first(from - 1).lastIndexOf(u'\n') + 1;
        const bool atMargin = from < text.size() && !trimmedLine(text.sliced(from, 1)).isEmpty();
        if (atMargin && trimmedLine(text.sliced(aboveStart, from - 1 - aboveStart)).isEmpty())
            break;
        from = aboveStart;
    }
    if (caretLine.end - from > parsedLimit)
        return true;
    QString probe = text.sliced(from, caretLine.end - from).toString();
    // A line with nothing on it yet is no block's: the parse sees it with the writer's first
    // character in place.
    if (trimmedLine(line).isEmpty())
        probe.insert(location - from, u'x');
    return MarkdownEditingContext::isCodeBlock(probe, location - from);
}

// Whether the last word before the location is a bare web address, which the autolink extension
// makes a link.
bool inBareAddress(QStringView prefix)
{
    qsizetype start = prefix.size();
    while (start > 0 && !CharacterClass::isWhitespaceOrNewline(prefix[start - 1].unicode()) && prefix[start - 1] != u'(')
        --start;
    const QStringView word = prefix.sliced(start);
    for (const QStringView scheme : {u"http://", u"https://", u"ftp://", u"www.", u"mailto:"}) {
        if (word.startsWith(scheme, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

bool isTrigger(QStringView typed)
{
    return typed == u"\"" || typed == u"'" || typed == u"-";
}

bool opens(std::optional<QStringView> previous)
{
    if (!previous || previous->isEmpty())
        return true;
    const char32_t first = CharacterClass::codePointAt(*previous, 0);
    if (CharacterClass::isWhitespaceOrNewline(first))
        return true;
    // Not "/": a quote after a path or an address closes it (path="/tmp/").
    static constexpr QStringView openers = u"([{<\u201C\u2018-\u2013\u2014";
    return previous->size() == 1 && openers.contains(previous->front());
}

bool isInFrontmatter(QStringView text, qsizetype caret)
{
    const QSet<QString> *closers = ProseExclusions::frontmatterOpening(text);
    if (!closers)
        return false;
    TextRange line = TextLines::lineRange(text, qsizetype(0));
    while (line.end() < text.size()) {
        line = TextLines::lineRange(text, line.end());
        if (closers->contains(ProseExclusions::frontmatterLine(text.sliced(line.location, line.length)).toString()))
            return caret < line.end();
    }
    return true;
}

bool allowsSubstitution(QStringView text, qsizetype location)
{
    location = std::clamp<qsizetype>(location, 0, text.size());
    if (isInFrontmatter(text, location))
        return false;
    if (MarkdownEditingContext::isInsideFence(text, location))
        return false;
    const QStringView prefix = linePrefix(text, location);
    if (prefix.count(u'`') % 2 == 1)
        return false;
    if (const qsizetype destination = prefix.lastIndexOf(u"]("); destination >= 0
        && prefix.indexOf(u')', destination + 2) < 0)
        return false;
    if (const qsizetype wikilink = prefix.lastIndexOf(u"[["); wikilink >= 0
        && prefix.indexOf(u"]]", wikilink + 2) < 0)
        return false;
    if (const qsizetype tag = prefix.lastIndexOf(u'<'); tag >= 0 && prefix.indexOf(u'>', tag + 1) < 0)
        return false;
    if (inBareAddress(prefix))
        return false;
    return !inCodeOrHTMLBlock(text, location);
}

bool isLiteral(QStringView text, qsizetype location)
{
    location = std::clamp<qsizetype>(location, 0, text.size());
    if (isInFrontmatter(text, location) || MarkdownEditingContext::isInsideFence(text, location))
        return true;
    if (linePrefix(text, location).count(u'`') % 2 == 1 || inCodeOrHTMLBlock(text, location))
        return true;
    const QList<MarkdownMathSyntax::Span> math = MarkdownMathSyntax::spans(text);
    if (std::any_of(math.begin(), math.end(), [&](const MarkdownMathSyntax::Span &span) {
            return span.range.location < location && location < span.range.end();
        }))
        return true;
    // A formula being written: under a "$$" line that no line closes yet.
    bool open = false;
    const qsizetype caretLine = TextLines::lineBounds(text, location).start;
    for (qsizetype start = 0; start < caretLine;) {
        const TextLines::LineBounds line = TextLines::lineBounds(text, start);
        const QStringView trimmed = trimmedLine(text.sliced(line.start, line.contentsEnd - line.start));
        if (trimmed.startsWith(u"$$") && trimmed.count(u"$$") == 1)
            open = !open;
        start = line.end;
    }
    return open;
}

bool allowsDash(QStringView text, qsizetype location)
{
    location = std::clamp<qsizetype>(location, 0, text.size());
    if (!allowsSubstitution(text, location))
        return false;
    const TextRange line = TextLines::lineRange(text, TextRange{location, 0});
    if (text.sliced(line.location, line.length).contains(u'|'))
        return false;
    const QStringView prefix = linePrefix(text, location);
    return std::any_of(prefix.begin(), prefix.end(),
                       [](QChar c) { return c != u'-' && c != u' ' && c != u'\t'; });
}

std::optional<EditorEdit> edit(QStringView typing, TextRange range, QStringView text)
{
    if (!isTrigger(typing) || range.length != 0)
        return std::nullopt;
    const qsizetype p = std::clamp<qsizetype>(range.location, 0, text.size());
    std::optional<QStringView> previous;
    if (p > 0) {
        const TextRange cluster = Graphemes::rangeAt(text, p - 1);
        previous = text.sliced(cluster.location, cluster.length);
    }
    auto insert = [&](char16_t mark) {
        return EditorEdit{TextRange{p, 0}, QString(QChar(mark)), TextRange{p + 1, 0}};
    };
    // Past a run of emphasis, highlight or strikethrough marks the quote stands where the run
    // does: after an opening run (**"just"**) it opens, after a closing one (word**") it closes.
    std::optional<QStringView> beforeMarks = previous;
    if (qsizetype run = p; run > 0 && QStringView(u"*_~=").contains(text[run - 1])) {
        while (run > 0 && QStringView(u"*_~=").contains(text[run - 1]))
            --run;
        beforeMarks = std::nullopt;
        if (run > 0) {
            const TextRange cluster = Graphemes::rangeAt(text, run - 1);
            beforeMarks = text.sliced(cluster.location, cluster.length);
        }
    }

    const char16_t typed = typing.front().unicode();
    if (typed == u'"') {
        if (!allowsSubstitution(text, p))
            return std::nullopt;
        return insert(opens(beforeMarks) ? leftDoubleQuote : rightDoubleQuote);
    }
    if (typed == u'\'') {
        if (!allowsSubstitution(text, p))
            return std::nullopt;
        if (previous) {
            const char32_t c = CharacterClass::codePointAt(*previous, 0);
            if (CharacterClass::isLetter(c) || CharacterClass::isNumber(c))
                return insert(rightSingleQuote);
        }
        return insert(opens(beforeMarks) ? leftSingleQuote : rightSingleQuote);
    }
    // A second hyphen turns the first into an em dash; a third is left alone.
    if (!previous || *previous != u"-" || !allowsDash(text, p - 1))
        return std::nullopt;
    if (p >= 2 && text[p - 2] == u'-')
        return std::nullopt;
    return EditorEdit{TextRange{p - 1, 1}, QString(QChar(emDash)), TextRange{p, 0}};
}

} // namespace SmartPunctuation
