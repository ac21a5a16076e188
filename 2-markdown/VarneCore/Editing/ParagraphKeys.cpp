/*
 * Turns Return, line break, Backspace and forward Delete into single replacements that keep one
 * blank line between paragraphs. Each key reads the endings and any hard-break marker around the
 * caret, then builds one edit with the caret's new position; none means the key has no paragraph
 * edit to offer. Return also parses the surrounding paragraph so that emphasis is closed before
 * the split and opened again after it. No state is kept between keys, and nothing here changes the
 * text itself.
 */
#include "VarneCore/Editing/ParagraphKeys.h"

#include "EditingSupport.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include "Platform/LineEndings.h"
#include "Platform/TextLines.h"

#include <algorithm>

namespace ParagraphEditing {

namespace {

using Type = MarkdownNode::Type;

// An emphasis, strong, strikethrough or highlight node: its whole range and the stretch between
// its marks.
struct MarkRun {
    TextRange range;
    // The stretches from range start to contentStart, and from contentEnd to range end, are the
    // marks themselves.
    qsizetype contentStart = 0;
    qsizetype contentEnd = 0;
};

// Adds a run before going into its children, so outer runs come before the ones they hold.
void collectRuns(const MarkdownNode &node, QList<MarkRun> &runs)
{
    for (const MarkdownNode &child : node.children) {
        switch (child.type()) {
        case Type::codeBlock:
        case Type::code:
        case Type::link:
        case Type::image:
        case Type::wikilink:
            // Skips the whole subtree: marks inside code, links and images are not split.
            continue;
        case Type::emphasis:
        case Type::strong:
        case Type::strikethrough:
        case Type::highlight:
            if (!child.children.isEmpty()) {
                // The content is bounded by the first and last child, which works for marks of any
                // length. A node without children has no inner edges and is not recorded.
                const TextRange first = child.children.first().range;
                const TextRange last = child.children.last().range;
                if (last.end() >= first.location)
                    runs.append({child.range, first.location, last.end()});
            }
            break;
        default:
            break;
        }
        collectRuns(child, runs);
    }
}

// The emphasis runs of the paragraph around the location, in document order.
QList<MarkRun> markRuns(qsizetype location, const QString &text)
{
    const QStringView view(text);
    const qsizetype clampedLocation = std::clamp<qsizetype>(location, 0, text.size());
    qsizetype start = TextLines::lineBounds(view, clampedLocation).start;
    // Climbs to the first line of the paragraph, stopping below a blank line or at the start of
    // the text.
    while (start > 0) {
        const TextLines::LineBounds above = TextLines::lineBounds(view, start - 1);
        if (isBlank(view.sliced(above.start, above.contentsEnd - above.start)))
            break;
        start = above.start;
    }
    TextLines::LineBounds current = TextLines::lineBounds(view, clampedLocation);
    for (;;) {
        const EndingsAfter after = endingsAfter(current.contentsEnd, view);
        // Two or more endings mean an empty line follows, and none means there is no next line;
        // either way the paragraph ends here.
        if (after.count != 1 || after.end >= text.size())
            break;
        const TextLines::LineBounds next = TextLines::lineBounds(view, after.end);
        if (isBlank(view.sliced(next.start, next.contentsEnd - next.start)))
            break;
        current = next;
    }
    const qsizetype end = std::max(current.contentsEnd, start);

    const QString paragraph = text.sliced(start, end - start);
    // Parsing is the costly step, so a paragraph without any mark character skips it.
    if (!paragraph.contains(u'*') && !paragraph.contains(u'_') && !paragraph.contains(u'~') && !paragraph.contains(u'='))
        return {};
    QList<MarkRun> runs;
    // The paragraph is parsed alone, so its ranges start at 0 and must be shifted back to
    // positions in the whole text.
    collectRuns(VarneMarkdown::parse(paragraph).shifted(start), runs);
    return runs;
}

// Where Return splits: a caret at the inner edge of emphasis moves outside its marks.
qsizetype splitPoint(qsizetype location, const QString &text)
{
    const QList<MarkRun> runs = markRuns(location, text);
    qsizetype position = location;
    // Nested runs whose edges touch need several passes, because the outer run is tested before
    // the inner one. The cap of 16 bounds the loop.
    for (int pass = 0; pass < 16 && !runs.isEmpty(); ++pass) {
        bool moved = false;
        for (const MarkRun &run : runs) {
            // In «**bold**» the content is 2 to 6, so a caret at 6 moves to 8 and one at 2 moves
            // to 0. Otherwise the split would leave an empty pair of marks behind.
            if (position == run.contentEnd && position < run.range.end()) {
                position = run.range.end();
                moved = true;
            } else if (position == run.contentStart && position > run.range.location) {
                position = run.range.location;
                moved = true;
            }
        }
        if (!moved)
            break;
    }
    return position;
}

struct SplitMarks {
    QString closing;
    QString opening;
};

// The marks to close before and reopen after a split inside emphasis, outermost first.
SplitMarks splitMarks(qsizetype location, const QString &text, qsizetype selectionLength)
{
    if (selectionLength != 0)
        return {};
    QList<MarkRun> inside;
    for (const MarkRun &run : markRuns(location, text)) {
        // Strictly inside: at an edge one half would have no content between its marks.
        if (run.contentStart < location && run.contentEnd > location)
            inside.append(run);
    }
    std::stable_sort(inside.begin(), inside.end(),
                     [](const MarkRun &a, const MarkRun &b) { return a.range.length > b.range.length; });
    SplitMarks marks;
    for (const MarkRun &run : inside) {
        // Marks are copied from the text, so each run keeps its own kind. Opening marks are
        // appended and closing marks prepended to nest properly: inside «**a ~~b c~~ d**» opening
        // is «**~~» and closing is «~~**».
        marks.opening += text.sliced(run.range.location, run.contentStart - run.range.location);
        marks.closing.prepend(text.sliced(run.contentEnd, run.range.end() - run.contentEnd));
    }
    return marks;
}

bool isSpaceOrTabChar(QChar c) { return c == u' ' || c == u'\t'; }

// The caret is a position in the text after the edit, and the selection collapses there.
EditorEdit replacing(qsizetype from, qsizetype to, const QString &replacement, qsizetype caret)
{
    return {{from, to - from}, replacement, {caret, 0}};
}

bool acceptsKey(const QString &text, TextRange selection)
{
    if (!EditingSupport::isWithin(selection, text.size()))
        return false;
    if (!writesParagraphs(selection.location, text))
        return false;
    // The far end is asked separately, since a selection can start in prose and end in a list or
    // code block.
    return selection.length == 0 || writesParagraphs(selection.end(), text);
}

} // namespace

// Works out the surroundings once, then picks one of four edits: split starts a paragraph at an
// open line end, join turns a hard break above into a paragraph break, hardBreak stays in the
// paragraph, and middle divides running text.
std::optional<EditorEdit> returnKey(const QString &text, TextRange selection, Rule rule)
{
    if (!acceptsKey(text, selection))
        return std::nullopt;
    const qsizetype length = text.size();
    qsizetype u = selection.location;
    qsizetype t = selection.end();
    // Only a bare caret is moved out of marks; a selection is replaced exactly as given.
    if (selection.length == 0)
        u = t = splitPoint(selection.location, text);

    const QString ending = newline(text, u);
    const qsizetype e = ending.size();
    const EndingsBefore before = endingsBefore(u, text);
    const qsizetype after = endingsAfter(t, text).count;
    const LineContent line = lineContent(u, text);
    const bool atLineStart = u == line.range.location;
    // Open means nothing but a line ending or the end of the text follows the replaced stretch.
    const bool open = t == length || after > 0;
    const bool singleBreakFollows = t < length && after == 1;
    // With more than one ending before the caret, a blank line already separates it from the line
    // above and a marker there does not matter.
    const std::optional<TextRange> markerAbove =
        before.count == 1 ? breakMarker(before.start, text) : std::nullopt;

    const auto split = [&] {
        // Two endings must stand before the caret, less the one that may already be there. With
        // «one» and «two» on neighbouring lines and the caret at 3, n is 2 and extra is 1: three
        // endings are written, the caret lands at 5, and a blank line separates it from «two» as
        // well.
        const qsizetype n = (u == 0 || before.count >= 2) ? 1 : 2 - before.count;
        const qsizetype extra = singleBreakFollows ? 1 : 0;
        return replacing(u, t, ending.repeated(n + extra), u + e * n);
    };
    const auto join = [&] {
        // Starts at the marker, so the backslash or spaces go too. For «a\», a line feed and «b»
        // with the caret at 3, range 1 to 3 becomes two endings and the caret stays at 3.
        const qsizetype m = markerAbove->location;
        return replacing(m, t, ending.repeated(singleBreakFollows ? 3 : 2), m + 2 * e);
    };
    const auto hardBreak = [&] { return replacing(u, t, lineBreakMarker + ending, u + 1 + e); };
    const auto middle = [&] {
        if (before.count == 1) {
            if (markerAbove)
                return join();
            // One ending is already there, so a second completes the blank line.
            return replacing(u, t, ending, u + e);
        }
        const SplitMarks marks = splitMarks(u, text, t - u);
        if (marks.closing.isEmpty())
            return replacing(u, t, ending + ending, u + 2 * e);
        qsizetype s = u;
        // Blanks around the split are dropped, because Markdown does not accept a closing mark
        // after a blank or an opening mark before one. In «**one two**» with the caret at 6, s is
        // 5 and f is 6; the halves become «**one**» and «**two**», with the caret at 11, before
        // «two».
        while (s > line.range.location && isSpaceOrTabChar(text[s - 1]))
            --s;
        qsizetype f = t;
        while (f < line.range.end() && isSpaceOrTabChar(text[f]))
            ++f;
        const QString replacement = marks.closing + ending + ending + marks.opening;
        return replacing(s, f, replacement, s + replacement.size());
    };

    if (rule == Rule::prose) {
        if (atLineStart && open)
            return markerAbove ? join() : split();
        if (open)
            return split();
        return middle();
    }
    // In verse, Return on an empty line below a hard break ends the stanza; without such a break
    // there is nothing to convert.
    if (atLineStart && open) {
        if (markerAbove)
            return join();
        return std::nullopt;
    }
    if (isProseLine(line.text))
        return hardBreak();
    // Reached by lines that accept paragraphs but are not prose, such as headings.
    return open ? split() : middle();
}

// Needs no text to look at, so it writes "\n" whatever ending the document uses.
EditorEdit plainLineBreak(TextRange selection)
{
    const QString marker = lineBreakMarker + u'\n';
    return EditorEdit{selection, marker, TextRange{selection.location + marker.size(), 0}};
}

std::optional<EditorEdit> lineBreak(const QString &text, TextRange selection)
{
    if (!acceptsKey(text, selection))
        return std::nullopt;
    const qsizetype location = selection.location;
    const QString ending = newline(text, location);
    const qsizetype e = ending.size();
    const qsizetype restEnd = lineContent(selection.end(), text).range.end();
    // A selection can end between "\r" and "\n", past the content; the lower bound of 0 keeps the
    // slice length from going negative.
    const bool restIsBlank = isBlank(QStringView(text).sliced(selection.end(), std::max<qsizetype>(restEnd - selection.end(), 0)));
    const LineContent line = lineContent(location, text);

    if (location == line.range.location) {
        const EndingsBefore before = endingsBefore(location, text);
        // Falls back to Return when the line above cannot take a marker: there is none, it is not
        // prose, or it already ends in one.
        if (before.count < 1 || before.start < 1 || !isProseLine(lineContent(before.start, text).text)
            || breakMarker(before.start, text))
            return returnKey(text, selection, Rule::prose);
        // The ending is already there, so only a backslash is added to the line above, which
        // pushes the caret on by one.
        if (before.count == 1 && !restIsBlank)
            return replacing(before.start, before.start, lineBreakMarker, location + 1);
        // Turns an empty paragraph into a line break: after «one» and two line feeds with the
        // caret at 5, the endings from 3 on become a backslash and one ending, and the caret is
        // again at 5.
        if (restIsBlank)
            return replacing(before.start, selection.end(), lineBreakMarker + ending, before.start + 1 + e);
        return returnKey(text, selection, Rule::prose);
    }
    if (isProseLine(line.text))
        return replacing(location, selection.end(), lineBreakMarker + ending, location + 1 + e);
    return returnKey(text, selection, Rule::prose);
}

std::optional<EditorEdit> backspace(const QString &text, TextRange selection)
{
    const qsizetype length = text.size();
    const qsizetype location = selection.location;
    if (selection.length != 0 || location < 1 || location > length)
        return std::nullopt;
    const EndingsBefore before = endingsBefore(location, text);
    // The caret must stand right after a line ending, with something other than endings above it.
    if (before.count < 1 || before.start < 1)
        return std::nullopt;

    const LineContent current = lineContent(location, text);
    const QString above = lineContent(before.start, text).text;
    const std::optional<TextRange> marker = breakMarker(before.start, text);
    // A marker is deleted with the endings, or it would be left as a stray backslash or spaces in
    // the joined line.
    const qsizetype from = marker ? marker->location : before.start;
    const EditorEdit deletion = replacing(from, location, QString(), from);

    if (before.count == 1) {
        // A single ending without a marker is a plain line feed and gets no edit here.
        if (!marker || !isProseLine(above) || !(isBlank(current.text) || isProseLine(current.text)))
            return std::nullopt;
        if (isProtected(location, text))
            return std::nullopt;
        return deletion;
    }
    if (isBlank(current.text)) {
        const qsizetype currentEnd = current.range.end();
        const EndingsAfter after = endingsAfter(currentEnd, text);
        // An empty paragraph is removed as a whole only if a blank line or the end of the text
        // follows; otherwise the lines around it would run together.
        if (after.count < 2 && currentEnd < length) {
            if (after.end >= length || !isBlank(lineContent(after.end, text).text))
                return std::nullopt;
        }
        if (isBlank(above))
            return std::nullopt;
        if (isProtected(location, text) || isProtected(before.start, text))
            return std::nullopt;
        return deletion;
    }
    if (isProseLine(current.text) && isProseLine(above) && !isProtected(location, text)
        && !isProtected(before.start, text))
        return deletion;
    return std::nullopt;
}

std::optional<EditorEdit> deleteForward(const QString &text, TextRange selection)
{
    const qsizetype length = text.size();
    const qsizetype location = selection.location;
    if (selection.length != 0 || location < 0 || location >= length)
        return std::nullopt;
    const LineContent line = lineContent(location, text);
    const qsizetype contentEnd = line.range.end();
    // A caret between the "\r" and "\n" of a line ending is past the content: nothing to join.
    if (location > contentEnd)
        return std::nullopt;
    const std::optional<TextRange> marker = breakMarker(contentEnd, text);
    // The caret must be at the end of the content, or at or inside the marker that closes it;
    // elsewhere Delete removes ordinary characters.
    if ((location < contentEnd && !marker) || (marker && location < marker->location))
        return std::nullopt;

    const EndingsAfter after = endingsAfter(contentEnd, text);
    if (after.count < 1 || after.end >= length)
        return std::nullopt;
    // Both sides are checked, as the join would pull the next line out of a block, or text into
    // one.
    if (isProtected(location, text) || isProtected(after.end, text))
        return std::nullopt;
    const QString next = lineContent(after.end, text).text;
    const auto deletingFrom = [&](qsizetype start) { return replacing(start, after.end, QString(), start); };

    if (after.count == 1) {
        if (marker && isProseLine(line.text) && isProseLine(next))
            return deletingFrom(marker->location);
        return std::nullopt;
    }
    if (isBlank(line.text)) {
        // The empty line is taken out together with the endings below it, so the caret lands at
        // the start of the next text. The separation above must already exist, or the two
        // paragraphs would touch.
        if (line.range.location == 0 || endingsBefore(line.range.location, text).count > 1)
            return deletingFrom(location);
        return std::nullopt;
    }
    if (isProseLine(line.text) && isProseLine(next))
        return deletingFrom(marker && marker->location <= location ? marker->location : location);
    return std::nullopt;
}

std::optional<QString> paragraphs(const QString &plainText)
{
    const QString converted = LineEndings::withLineFeeds(plainText);
    const bool endsWithLineFeed = converted.endsWith(u'\n');
    QStringList lines = converted.split(u'\n');
    // Endings at the close of the text are set aside first, so they do not count as blank lines
    // below.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() < 2)
        return std::nullopt;
    for (const QString &line : lines) {
        // One blank or non-prose line means the text already has its own structure, and none of it
        // is converted.
        if (isBlank(line) || !isProseLine(line))
            return std::nullopt;
    }
    QString result = lines.join(QStringLiteral("\n\n"));
    // However many endings closed the input, one is put back: "a\nb\n\n" becomes "a\n\nb\n".
    if (endsWithLineFeed)
        result += u'\n';
    return result;
}

} // namespace ParagraphEditing
