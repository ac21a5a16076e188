#include "VarneEditorKit/TextView/SelectionMarks.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "Platform/TextLines.h"
#include "VarneCore/Editing/ParagraphEditing.h"
#include "VarneCore/Markdown/VarneInlineHTML.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include <QList>

#include <algorithm>

namespace SelectionMarks {

namespace {

using Type = MarkdownNode::Type;

bool hidden(qsizetype at, const AttributeStore &attributes)
{
    return at >= 0 && at < attributes.length() && attributes.has(TextAttributeKey::varneHiddenMarker, at);
}

// The paragraph holding `at`: from after the blank line before it to the blank line after it.
// Inline constructs never cross a blank line.
TextRange paragraphAround(qsizetype at, QStringView text)
{
    qsizetype start = TextLines::lineBounds(text, at).start;
    while (start > 0) {
        const TextLines::LineBounds before = TextLines::lineBounds(text, start - 1);
        if (ParagraphEditing::isBlank(text.mid(before.start, before.contentsEnd - before.start)))
            break;
        start = before.start;
    }
    qsizetype end = TextLines::lineBounds(text, at).end;
    while (end < text.size()) {
        const TextLines::LineBounds after = TextLines::lineBounds(text, end);
        if (ParagraphEditing::isBlank(text.mid(after.start, after.contentsEnd - after.start)) || after.end == end)
            break;
        end = after.end;
    }
    return {start, end - start};
}

bool carriesMarkers(Type type)
{
    switch (type) {
    case Type::emphasis:
    case Type::strong:
    case Type::strikethrough:
    case Type::highlight:
    case Type::code:
    case Type::link:
    case Type::wikilink:
        return true;
    default:
        return false;
    }
}

struct Construct {
    TextRange opening;
    TextRange closing;
};

// A node's whole source: a code span's range is its code alone, its backticks lie just outside it.
TextRange outer(const MarkdownNode &node, TextRange within, QStringView text, const AttributeStore &attributes)
{
    qsizetype start = node.range.location;
    qsizetype end = node.range.end();
    if (node.is(Type::code)) {
        while (start > within.location && text[start - 1] == u'`' && hidden(start - 1, attributes))
            --start;
        while (end < within.end() && text[end] == u'`' && hidden(end, attributes))
            ++end;
    }
    return {start, end - start};
}

// The node's own hidden markers: from its start and up to its end, stopping at its children (a
// nested construct's markers are its own). None for a construct drawn whole (its source all
// hidden), which the selection takes or leaves whole.
std::optional<Construct> ownMarkers(const MarkdownNode &node, TextRange within, QStringView text,
                                    const AttributeStore &attributes)
{
    const TextRange whole = outer(node, within, text, attributes);
    qsizetype contentStart = whole.end();
    qsizetype contentEnd = whole.location;
    if (!node.children.isEmpty()) {
        contentStart = outer(node.children.first(), within, text, attributes).location;
        contentEnd = outer(node.children.last(), within, text, attributes).end();
    }
    qsizetype open = whole.location;
    while (open < std::min(contentStart, whole.end()) && hidden(open, attributes))
        ++open;
    qsizetype close = whole.end();
    while (close > std::max(contentEnd, open) && hidden(close - 1, attributes))
        --close;
    if (open == whole.location || close == whole.end() || open >= close)
        return std::nullopt;
    return Construct{{whole.location, open - whole.location}, {close, whole.end() - close}};
}

// A hidden underline tag's range: an opening one (true) or a closing one (false).
std::optional<std::pair<TextRange, bool>> underlineTag(const MarkdownNode &node, QStringView text,
                                                        const AttributeStore &attributes)
{
    if (!node.is(Type::htmlInline) || node.range.length <= 0 || !hidden(node.range.location, attributes))
        return std::nullopt;
    const std::optional<bool> opening = VarneInlineHTML::underlineTag(text.sliced(node.range.location, node.range.length));
    if (!opening)
        return std::nullopt;
    return std::pair{node.range, *opening};
}

// The constructs of `tree` (the parse of `within`) whose markers are hidden.
void collect(const MarkdownNode &tree, TextRange within, QStringView text, const AttributeStore &attributes,
             QList<Construct> &into)
{
    tree.forEachNode([&](const MarkdownNode &node) {
        if (carriesMarkers(node.type()) && node.range.length >= 1) {
            if (const std::optional<Construct> construct = ownMarkers(node, within, text, attributes))
                into.append(*construct);
        }
        // Underline tags are siblings of what they underline: an opening tag with the closing one
        // after it.
        std::optional<TextRange> opened;
        for (const MarkdownNode &child : node.children) {
            const auto tag = underlineTag(child, text, attributes);
            if (!tag)
                continue;
            if (tag->second)
                opened = tag->first;
            else if (opened)
                into.append(Construct{*opened, tag->first}), opened.reset();
        }
    });
}

// Each paragraph parsed alone, when no parse is given.
Parsed paragraphParse(TextRange range, const QString &text)
{
    const TextRange paragraph = paragraphAround(range.location, text);
    MarkdownNode tree = VarneMarkdown::parse(text.mid(paragraph.location, paragraph.length));
    return {paragraph, tree.shifted(paragraph.location)};
}

} // namespace

QList<TextRange> keptRanges(TextRange selection, const QString &text, const AttributeStore &attributes,
                            const Parse &parse)
{
    if (selection.length <= 0 || attributes.length() != text.size() || selection.end() > text.size())
        return {};
    const auto parsed = [&](qsizetype at) {
        return parse ? parse({at, 0}) : paragraphParse({at, 0}, text);
    };
    QList<Construct> constructs;
    const Parsed first = parsed(selection.location);
    collect(first.tree, first.range, text, attributes, constructs);
    const qsizetype last = selection.end() - 1;
    if (last >= first.range.end()) {
        const Parsed second = parsed(last);
        collect(second.tree, second.range, text, attributes, constructs);
    }
    const qsizetype s = selection.location;
    const qsizetype e = selection.end();
    QList<TextRange> inside;
    for (const Construct &c : constructs) {
        const bool startsBefore = c.opening.location < s;
        const bool endsAfter = c.closing.end() > e;
        // Wholly inside, wholly outside, or holding the whole selection: nothing of it is kept.
        if (startsBefore == endsAfter || (startsBefore && c.closing.end() <= s) || (endsAfter && c.opening.location >= e))
            continue;
        const TextRange marker = startsBefore ? c.closing : c.opening;
        const qsizetype from = std::max(marker.location, s);
        const qsizetype to = std::min(marker.end(), e);
        if (from < to && !inside.contains(TextRange{from, to - from}))
            inside.append({from, to - from});
    }
    std::sort(inside.begin(), inside.end(), [](TextRange a, TextRange b) { return a.location < b.location; });
    return inside;
}

QString kept(TextRange selection, const QString &text, const AttributeStore &attributes, const Parse &parse)
{
    QString result;
    for (const TextRange &r : keptRanges(selection, text, attributes, parse))
        result += QStringView(text).sliced(r.location, r.length);
    return result;
}

QString withoutKept(TextRange selection, const QString &text, const QList<TextRange> &kept)
{
    QString result;
    qsizetype at = selection.location;
    for (const TextRange &r : kept) {
        result += QStringView(text).sliced(at, r.location - at);
        at = r.end();
    }
    result += QStringView(text).sliced(at, selection.end() - at);
    return result;
}

} // namespace SelectionMarks
