/*
 * Works out where the caret may rest and what a deletion covers when some characters carry the
 * hidden marker attribute. Moving left or right skips a hidden run, crosses one grapheme and then
 * settles the result out of a block prefix or in front of a hidden line break backslash. No state
 * is kept between calls, so text and attributes must describe the same characters. The delete
 * functions answer nothing when the neighbouring character is visible, and may answer an empty
 * range when there is nothing visible to take.
 */
#include "VarneEditorKit/TextView/HiddenMarkCaret.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "Platform/Graphemes.h"
#include "Platform/Regex.h"
#include "Platform/TextLines.h"

#include <algorithm>

namespace HiddenMarkCaret {

namespace {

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

} // namespace

bool isHidden(qsizetype index, QStringView text, const AttributeStore &attributes)
{
    // Out of range counts as visible, which lets callers ask about the index before 0 or at the
    // end.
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
    qsizetype end = start;
    while (end < text.size() && text[end] != u'\n' && isHidden(end, text, attributes))
        ++end;
    // The whole hidden run has to match, so hidden bold marks at a line start are no prefix, while
    // "> - [ ] " matches as a quote followed by a task item.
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
    // In "a\" followed by a line feed, with the backslash hidden, position 2 becomes 1, so typing
    // goes in front of the break and not between its two characters.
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
    // A CR LF pair is crossed whole: from a backslash at 1 the result is 4, with a lone line feed
    // 3.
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
    // With "**b**" and its marks hidden, 0 skips to 2 and lands on 3; the closing marks are left
    // for the next move.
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
    // A block prefix at the very start of the text sends the caret back to the prefix's end, so
    // moving left from there stays put.
    return finish(p, text, attributes);
}

std::optional<TextRange> backspaceRange(qsizetype at, QStringView text, const AttributeStore &attributes)
{
    const qsizetype p = at;
    if (p < 1 || p > text.size() || !isHidden(p - 1, text, attributes))
        return std::nullopt;
    qsizetype s = p;
    while (s > 0 && isHidden(s - 1, text, attributes))
        --s;
    // Behind "## " the prefix goes in one piece, which takes the heading away; behind other hidden
    // marks the marks stay and the grapheme before them goes.
    if (const auto prefix = blockPrefix(p, text, attributes); prefix && prefix->location == s)
        return TextRange{s, p - s};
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
        // Joining the lines would leave the next line's prefix in mid-line, so it goes too: in
        // "**a**", line feed, "## b", deleting at 3 covers 5 to 9.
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
    // The first fitting mark wins, so a mark whose signs also fit inside another's has to come
    // later in the order.
    for (const InlineMark &mark : order) {
        const qsizetype o = mark.opening.size();
        const qsizetype k = mark.closing.size();
        if (c - o >= 0 && c + k <= text.size() && text.mid(c - o, o) == mark.opening && text.mid(c, k) == mark.closing)
            return EmptyPair{{c - o, o + k}, mark};
    }
    return std::nullopt;
}

bool overtypes(QStringView typed, qsizetype at, QStringView text, const AttributeStore &attributes)
{
    return typed.size() == 1 && at >= 0 && at < text.size() && isHidden(at, text, attributes) && text[at] == typed[0];
}

} // namespace HiddenMarkCaret
