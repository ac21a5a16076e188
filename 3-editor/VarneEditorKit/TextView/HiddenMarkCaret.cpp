#include "VarneEditorKit/TextView/HiddenMarkCaret.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"
#include "VarneCore/Editing/BlockFormatCommand.h"

#include "Platform/CharacterClass.h"
#include "Platform/Graphemes.h"
#include "Platform/Regex.h"
#include "Platform/TextLines.h"
#include "Platform/TextTrim.h"

#include <algorithm>

namespace HiddenMarkCaret {

namespace {

// How far a look along a line for marks reaches.
constexpr qsizetype markReach = 4096;

qsizetype finish(qsizetype p, QStringView text, const AttributeStore &attributes)
{
    if (const auto prefix = blockPrefix(p, text, attributes); prefix && prefix->location <= p && p < prefix->end())
        return prefix->end();
    return beforeLineBreak(p, text, attributes);
}

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r';
}

bool isBlank(QChar c)
{
    return CharacterClass::isWhitespaceOrNewline(c.unicode());
}

bool isPunctuation(QChar c)
{
    return CharacterClass::isPunctuation(c.unicode());
}

enum class MarkKind { opening, closing, drawn };

struct HiddenRun {
    qsizetype start = 0;
    qsizetype end = 0;
    MarkKind kind = MarkKind::opening;
    bool blockPrefix = false;
};

// The hidden run holding `index` (a hidden character) and what it marks.
HiddenRun runAt(qsizetype index, QStringView text, const AttributeStore &attributes)
{
    // Stored run by stored run: a long run of hidden characters costs its runs, not its length.
    HiddenRun run{index, index + 1};
    while (run.start > 0 && isHidden(run.start - 1, text, attributes)) {
        TextRange stored{run.start - 1, 1};
        attributes.setAt(run.start - 1, &stored);
        run.start = std::clamp<qsizetype>(stored.location, 0, run.start - 1);
    }
    while (run.end < text.size() && isHidden(run.end, text, attributes)) {
        TextRange stored{run.end, 1};
        attributes.setAt(run.end, &stored);
        run.end = std::clamp<qsizetype>(stored.end(), run.end + 1, text.size());
    }
    bool atLineStart = run.start == 0 || isLineEnd(text[run.start - 1]);
    const bool atLineEnd = run.end == text.size() || isLineEnd(text[run.end]);
    if (atLineStart) {
        // A block marker and an inline one hidden side by side ("- **"): each is marked on its own.
        static const Regex leading = Regex::shared(
            u"^(?:[ \\t]*(?:#{1,6}[ \\t]*|>[ \\t]?|[-*+][ \\t]+(?:\\[[ xX]\\][ \\t]*)?|\\d{1,9}[.)][ \\t]+(?:\\[[ xX]\\][ \\t]*)?))+");
        const std::optional<Regex::Match> match = leading.firstMatch(text.sliced(run.start, run.end - run.start));
        const qsizetype split = match ? run.start + match->range.length : run.start;
        if (split > run.start && split < run.end) {
            if (index < split)
                return HiddenRun{run.start, split, MarkKind::opening, true};
            run.start = split;
            atLineStart = false;
        }
    }
    if (const auto prefix = blockPrefix(run.start, text, attributes);
        prefix && prefix->location == run.start && prefix->end() == run.end && !atLineEnd) {
        run.blockPrefix = true;
        return run;
    }
    // A picture drawn over its source, or source hidden in whole lines.
    if (attributes.has(TextAttributeKey::varneBlockImage, run.end - 1) || (atLineStart && atLineEnd)) {
        run.kind = MarkKind::drawn;
        return run;
    }
    const QChar before = atLineStart ? QChar(u'\n') : text[run.start - 1];
    const QChar after = atLineEnd ? QChar(u'\n') : text[run.end];
    if (isBlank(after) && !isBlank(before))
        run.kind = MarkKind::closing;
    else if (isBlank(before) && !isBlank(after))
        run.kind = MarkKind::opening;
    else if (isPunctuation(after) && !isPunctuation(before))
        run.kind = MarkKind::closing;
    else if (isPunctuation(before) && !isPunctuation(after))
        run.kind = MarkKind::opening;
    else {
        // Within a word: the same mark met an odd number of times before on the line closes.
        const QStringView mark = text.sliced(run.start, run.end - run.start);
        // (Counted over the last stretch of a very long line only.)
        const qsizetype line = std::max(TextLines::lineBounds(text, run.start).start, run.start - markReach);
        const qsizetype seen = text.sliced(line, run.start - line).count(mark);
        run.kind = seen % 2 == 1 ? MarkKind::closing : MarkKind::opening;
    }
    return run;
}

std::optional<HiddenRun> runTouching(qsizetype location, bool preferBefore, QStringView text,
                                     const AttributeStore &attributes)
{
    const qsizetype first = preferBefore ? location - 1 : location;
    const qsizetype second = preferBefore ? location : location - 1;
    for (const qsizetype index : {first, second}) {
        if (isHidden(index, text, attributes))
            return runAt(index, text, attributes);
    }
    return std::nullopt;
}

bool isLineStart(qsizetype location, QStringView text)
{
    return location == 0 || (location <= text.size() && isLineEnd(text[location - 1]));
}

} // namespace

TextRange covering(TextRange selection, QStringView text, const AttributeStore &attributes)
{
    if (selection.length == 0 || selection.end() > text.size())
        return selection;
    qsizetype s = selection.location;
    qsizetype e = selection.end();
    if (const auto run = runTouching(s, true, text, attributes)) {
        if (run->blockPrefix) {
            // The prefix goes with its line when the selection holds the line's end.
            const qsizetype lineEnd = TextLines::lineBounds(text, run->start).contentsEnd;
            s = e > lineEnd ? run->start : run->end;
        } else if (run->kind == MarkKind::drawn) {
            if (run->start < s && s < run->end)
                s = run->start;
        } else if (run->kind == MarkKind::opening) {
            s = run->start;
            // Right after the line's block marker: whole lines take it too.
            if (const auto prefix = runTouching(s, true, text, attributes);
                prefix && prefix->blockPrefix && prefix->end == s
                && e > TextLines::lineBounds(text, prefix->start).contentsEnd)
                s = prefix->start;
        } else if (run->end < e) {
            s = run->end;
        }
    }
    if (const auto run = runTouching(e, false, text, attributes)) {
        if (run->blockPrefix) {
            // Whole lines end before the next line's prefix; a selection that joins two lines takes it.
            e = isLineStart(s, text) ? run->start : run->end;
        } else if (run->kind == MarkKind::drawn) {
            if (run->start < e && e < run->end)
                e = run->end;
        } else if (run->kind == MarkKind::closing) {
            e = run->end;
        } else if (run->start > s) {
            e = run->start;
        }
    }
    if (e <= s)
        return selection;
    return {s, e - s};
}

qsizetype besidePicture(qsizetype location, bool forward, QStringView text, const AttributeStore &attributes)
{
    const qsizetype p = location;
    const auto run = runTouching(p, true, text, attributes);
    if (!run || !attributes.has(TextAttributeKey::varneBlockImage, run->end - 1))
        return p;
    const bool ownLines = isLineStart(run->start, text) && (run->end == text.size() || isLineEnd(text[run->end]));
    if (!ownLines)
        return run->start < p && p < run->end ? (forward ? run->end : run->start) : p;
    if (forward)
        return run->end < text.size() ? run->end + 1 : run->end;
    return run->start > 0 ? run->start - 1 : run->start;
}

namespace {

// Whether the line holding `location` is hidden whole and not drawn over: a fence line or a
// setext underline standing alone.
bool isUnseenLine(const TextLines::LineBounds &line, QStringView text, const AttributeStore &attributes)
{
    if (line.contentsEnd == line.start || line.contentsEnd - line.start > markReach)
        return false;
    for (qsizetype i = line.start; i < line.contentsEnd; ++i) {
        if (!isHidden(i, text, attributes))
            return false;
    }
    // A picture's hidden source spans lines of its own and is passed whole elsewhere.
    const HiddenRun run = runAt(line.start, text, attributes);
    if (run.start < line.start || run.end > line.end || attributes.has(TextAttributeKey::varneBlockImage, run.end - 1))
        return false;
    const QStringView content = trimmedView(text.sliced(line.start, line.contentsEnd - line.start), TrimSet::whitespace);
    if (content.startsWith(u"```") || content.startsWith(u"~~~"))
        return true;
    const bool underline = !content.isEmpty()
                           && std::all_of(content.begin(), content.end(), [&](QChar c) { return c == content[0]; })
                           && (content[0] == u'=' || content[0] == u'-');
    return underline && line.start > 0 && !isLineStart(line.start - 1, text);
}

} // namespace

qsizetype offUnseenLine(qsizetype location, bool forward, QStringView text, const AttributeStore &attributes)
{
    qsizetype p = std::clamp<qsizetype>(location, 0, text.size());
    // The end of the text stays where Ctrl+End goes, past a closing fence there.
    if (p == text.size())
        return p;
    // Lines like these stand side by side at most a few at a time (an empty code block's fences).
    for (int step = 0; step < 4; ++step) {
        const TextLines::LineBounds line = TextLines::lineBounds(text, p);
        if (!isUnseenLine(line, text, attributes))
            return p;
        const bool hasNext = line.end > line.contentsEnd;
        const bool hasPrevious = line.start > 0;
        if (!hasNext && !hasPrevious)
            return p;
        const bool ahead = hasNext && (forward || !hasPrevious);
        p = ahead ? line.end : line.start - 1;
        forward = ahead;
    }
    return p;
}

namespace {

// The drawn run holding `index` when it stands on lines of its own.
std::optional<TextRange> drawnBlockAt(qsizetype index, QStringView text, const AttributeStore &attributes)
{
    if (!isHidden(index, text, attributes))
        return std::nullopt;
    const HiddenRun run = runAt(index, text, attributes);
    if (run.kind != MarkKind::drawn || !attributes.has(TextAttributeKey::varneBlockImage, run.end - 1)
        || !isLineStart(run.start, text) || (run.end < text.size() && !isLineEnd(text[run.end])))
        return std::nullopt;
    return TextRange{run.start, run.end - run.start};
}

} // namespace

std::optional<TextRange> drawnBlockBeside(qsizetype location, bool before, QStringView text,
                                          const AttributeStore &attributes)
{
    qsizetype p = std::clamp<qsizetype>(location, 0, text.size());
    if (before) {
        while (p > 0 && isLineEnd(text[p - 1]) && !isHidden(p - 1, text, attributes))
            --p;
        const auto block = drawnBlockAt(p - 1, text, attributes);
        return block && block->end() == p ? block : std::nullopt;
    }
    while (p < text.size() && isLineEnd(text[p]) && !isHidden(p, text, attributes))
        ++p;
    const auto block = drawnBlockAt(p, text, attributes);
    return block && block->location == p ? block : std::nullopt;
}

std::optional<BesideBlock> typedBesideDrawnBlock(QStringView typed, qsizetype location, QStringView text,
                                                 const AttributeStore &attributes)
{
    if (typed.isEmpty() || typed.contains(u'\n'))
        return std::nullopt;
    if (const auto block = drawnBlockAt(location, text, attributes); block && block->location == location)
        return BesideBlock{typed.toString() + QStringLiteral("\n\n"), typed.size()};
    if (const auto block = drawnBlockAt(location - 1, text, attributes); block && block->end() == location) {
        const QString inserted = QStringLiteral("\n\n") + typed.toString();
        return BesideBlock{inserted, inserted.size()};
    }
    return std::nullopt;
}

std::optional<TextRange> besideBlockTakenBack(qsizetype at, QStringView text, const AttributeStore &attributes)
{
    if (isHidden(at - 1, text, attributes))
        return std::nullopt;
    return BlockFormatCommand::typedBesideBlockTakenBack(
        text, at,
        [&](qsizetype end) {
            const auto block = drawnBlockAt(end - 1, text, attributes);
            return block && block->end() == end;
        },
        [&](qsizetype start) {
            const auto block = drawnBlockAt(start, text, attributes);
            return block && block->location == start;
        });
}

std::optional<TextRange> drawnBlockRemoval(TextRange selection, QStringView text, const AttributeStore &attributes)
{
    if (selection.length == 0)
        return std::nullopt;
    const auto block = drawnBlockAt(selection.location, text, attributes);
    if (!block || *block != selection)
        return std::nullopt;
    // The line ends after it go with it, so the text before it and the text after it keep the
    // gap that stood before it; at the end of the text, the line ends before it go.
    qsizetype end = block->end();
    while (end < text.size() && isLineEnd(text[end]))
        ++end;
    if (end < text.size() || block->location == 0)
        return TextRange{block->location, end - block->location};
    qsizetype start = block->location;
    while (start > 0 && isLineEnd(text[start - 1]))
        --start;
    return TextRange{start, end - start};
}

bool isHidden(qsizetype index, QStringView text, const AttributeStore &attributes)
{
    if (index < 0 || index >= text.size())
        return false;
    return attributes.has(TextAttributeKey::varneHiddenMarker, index);
}

bool hidesAnything(qsizetype near, QStringView text, const AttributeStore &attributes)
{
    return isHidden(near, text, attributes) || isHidden(near - 1, text, attributes);
}

std::optional<TextRange> blockPrefix(qsizetype location, QStringView text, const AttributeStore &attributes)
{
    const qsizetype p = std::clamp<qsizetype>(location, 0, text.size());
    const qsizetype start = TextLines::lineBounds(text, TextRange{p, 0}).start;
    if (!isHidden(start, text, attributes))
        return std::nullopt;
    // A hidden run longer than any block marker is none.
    qsizetype end = start;
    while (end < text.size() && text[end] != u'\n' && isHidden(end, text, attributes)) {
        if (++end - start > markReach)
            return std::nullopt;
    }
    static const Regex pattern = Regex::shared(
        u"^[ \\t]*(#{1,6}[ \\t]*|>[ \\t]?(\\[![^\\]]*\\][^\\n]*)?|[-*+][ \\t]+(\\[[ xX]\\][ \\t]*)?"
        u"|\\d{1,9}[.)][ \\t]+(\\[[ xX]\\][ \\t]*)?)+$");
    if (!pattern.firstMatch(text.mid(start, end - start)))
        return std::nullopt;
    return TextRange{start, end - start};
}

qsizetype beforeLineBreak(qsizetype location, QStringView text, const AttributeStore &attributes)
{
    const qsizetype p = location;
    if (p > 0 && p <= text.size() && text[p - 1] == u'\\' && isHidden(p - 1, text, attributes)
        && (p == text.size() || isLineEnd(text[p])))
        return p - 1;
    return p;
}

std::optional<qsizetype> pastLineBreak(qsizetype from, QStringView text, const AttributeStore &attributes)
{
    const qsizetype p = from;
    if (p < 0 || p + 1 >= text.size() || text[p] != u'\\' || !isHidden(p, text, attributes))
        return std::nullopt;
    if (text[p + 1] == u'\r')
        return p + 2 < text.size() && text[p + 2] == u'\n' ? p + 3 : p + 2;
    if (text[p + 1] == u'\n')
        return p + 2;
    return std::nullopt;
}

qsizetype settled(qsizetype location, QStringView text, const AttributeStore &attributes)
{
    return finish(location, text, attributes);
}

qsizetype right(qsizetype from, QStringView text, const AttributeStore &attributes)
{
    qsizetype p = from;
    if (p >= 0 && p < text.size()) {
        while (p < text.size() && isHidden(p, text, attributes))
            ++p;
    }
    if (p >= 0 && p < text.size())
        p = Graphemes::rangeAt(text, p).end();
    return finish(p, text, attributes);
}

qsizetype left(qsizetype from, QStringView text, const AttributeStore &attributes)
{
    qsizetype p = from;
    if (p > 0) {
        while (p > 0) {
            if (isHidden(p - 1, text, attributes)) {
                --p;
                continue;
            }
            p = Graphemes::rangeAt(text, p - 1).location;
            break;
        }
    }
    return finish(p, text, attributes);
}

std::optional<TextRange> backspaceRange(qsizetype at, QStringView text, const AttributeStore &attributes)
{
    const qsizetype p = at;
    // At the start of the line after a line the writer does not see (a fence line, an
    // underline): its line break would join them and break the block, so the caret steps back
    // over that line instead.
    if (p >= 1 && p <= text.size() && isLineEnd(text[p - 1]) && !isHidden(p - 1, text, attributes)) {
        const TextLines::LineBounds above = TextLines::lineBounds(text, p - 1);
        if (above.end == p && isUnseenLine(above, text, attributes))
            return TextRange{std::max<qsizetype>(above.start - 1, 0), 0};
    }
    if (p < 1 || p > text.size() || !isHidden(p - 1, text, attributes))
        return std::nullopt;
    qsizetype s = p;
    while (s > 0 && isHidden(s - 1, text, attributes))
        --s;
    if (const auto prefix = blockPrefix(p, text, attributes); prefix && prefix->location == s)
        return TextRange{s, p - s};
    // A hidden fence line is the code box's edge, not a character: the line break before it
    // would join the fence to the line above and break the block. The caret steps back over it.
    if (isLineStart(s, text) && (p == text.size() || isLineEnd(text[p]))) {
        const QStringView line = trimmedView(text.sliced(s, p - s), TrimSet::whitespace);
        if (line.startsWith(u"```") || line.startsWith(u"~~~"))
            return TextRange{std::max<qsizetype>(s - 1, 0), 0};
    }
    if (s > 0)
        return Graphemes::rangeAt(text, s - 1);
    return TextRange{p, 0};
}

std::optional<TextRange> forwardDeleteRange(qsizetype at, QStringView text, const AttributeStore &attributes)
{
    const qsizetype p = at;
    if (p < 0 || p >= text.size() || !isHidden(p, text, attributes))
        return std::nullopt;
    qsizetype i = p;
    while (i < text.size() && isHidden(i, text, attributes))
        ++i;
    if (i == text.size())
        return TextRange{p, 0};
    const TextRange c = Graphemes::rangeAt(text, i);
    if (text[i] == u'\n') {
        if (const auto prefix = blockPrefix(i + 1, text, attributes); prefix && prefix->location == i + 1)
            return TextRange{c.location, c.length + prefix->length};
    }
    return c;
}

std::optional<EmptyPair> emptyPair(qsizetype around, QStringView text)
{
    static const InlineMark order[] = {InlineMark::bold,      InlineMark::strikethrough, InlineMark::highlight,
                                       InlineMark::underline, InlineMark::italic,        InlineMark::code};
    const qsizetype c = around;
    for (const InlineMark &mark : order) {
        const qsizetype o = mark.opening.size();
        const qsizetype k = mark.closing.size();
        if (c - o >= 0 && c + k <= text.size() && text.mid(c - o, o) == mark.opening && text.mid(c, k) == mark.closing)
            return EmptyPair{{c - o, o + k}, mark};
    }
    return std::nullopt;
}

std::optional<EmptyPair> emptiedBy(TextRange range, QStringView text, const AttributeStore &attributes)
{
    if (range.length <= 0 || range.location <= 0 || range.end() >= text.size()
        || !isHidden(range.location - 1, text, attributes) || !isHidden(range.end(), text, attributes))
        return std::nullopt;
    // The marks are a few units long: the text around the range with the range taken out.
    constexpr qsizetype reach = 4;
    const qsizetype from = std::max<qsizetype>(0, range.location - reach);
    const qsizetype to = std::min(text.size(), range.end() + reach);
    const QString around =
        text.sliced(from, range.location - from).toString() + text.sliced(range.end(), to - range.end()).toString();
    std::optional<EmptyPair> pair = emptyPair(range.location - from, around);
    if (!pair)
        return std::nullopt;
    for (qsizetype i = pair->range.location; i < pair->range.end(); ++i) {
        const qsizetype at = from + i + (i >= range.location - from ? range.length : 0);
        if (!isHidden(at, text, attributes))
            return std::nullopt;
    }
    pair->range = {from + pair->range.location, pair->range.length + range.length};
    return pair;
}

bool overtypes(QStringView typed, qsizetype at, QStringView text, const AttributeStore &attributes)
{
    if (typed.size() != 1 || at < 0 || at >= text.size() || !isHidden(at, text, attributes) || text[at] != typed[0])
        return false;
    // Only a closing mark is stepped over: a backslash (a line break, an escape), a blank (a
    // table's gap) and a line end close nothing, a mark typed before an opening one is the
    // writer's, and the hidden source of a picture being typed takes what is typed.
    if (typed[0] == u'\\' || isBlank(typed[0]))
        return false;
    const HiddenRun run = runAt(at, text, attributes);
    return run.kind == MarkKind::closing && !run.blockPrefix;
}

} // namespace HiddenMarkCaret
