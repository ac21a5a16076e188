#include "VarneEditorKit/TextView/SelectionMarks.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "Platform/TextLines.h"
#include "VarneCore/Editing/ParagraphEditing.h"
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

// The constructs of the paragraph `chunk` whose markers are hidden, in the order of their starts.
void collect(TextRange chunk, QStringView text, const AttributeStore &attributes, QList<Construct> &into)
{
    const QString source = text.mid(chunk.location, chunk.length).toString();
    const MarkdownNode tree = VarneMarkdown::parse(source);
    tree.forEachNode([&](const MarkdownNode &node) {
        if (!carriesMarkers(node.type()) || node.range.length < 1)
            return;
        qsizetype start = chunk.location + node.range.location;
        qsizetype end = start + node.range.length;
        // A code span's range is its code alone: its backticks lie just outside it.
        if (node.is(Type::code)) {
            while (start > chunk.location && text[start - 1] == u'`' && hidden(start - 1, attributes))
                --start;
            while (end < chunk.end() && text[end] == u'`' && hidden(end, attributes))
                ++end;
        }
        qsizetype open = start;
        while (open < end && hidden(open, attributes))
            ++open;
        qsizetype close = end;
        while (close > open && hidden(close - 1, attributes))
            --close;
        // A construct drawn whole (its source all hidden) is taken or left whole by the selection.
        if (open == start || close == end || open >= close)
            return;
        into.append(Construct{{start, open - start}, {close, end - close}});
    });
}

} // namespace

QString kept(TextRange selection, QStringView text, const AttributeStore &attributes)
{
    if (selection.length <= 0 || attributes.length() != text.size() || selection.end() > text.size())
        return {};
    const TextRange first = paragraphAround(selection.location, text);
    const TextRange last = paragraphAround(std::max<qsizetype>(selection.location, selection.end() - 1), text);
    QList<Construct> constructs;
    if (first.end() >= last.location) {
        collect({first.location, last.end() - first.location}, text, attributes, constructs);
    } else {
        collect(first, text, attributes, constructs);
        collect(last, text, attributes, constructs);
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
        if (from < to)
            inside.append({from, to - from});
    }
    std::sort(inside.begin(), inside.end(), [](TextRange a, TextRange b) { return a.location < b.location; });
    QString result;
    for (const TextRange &r : inside)
        result += text.mid(r.location, r.length);
    return result;
}

} // namespace SelectionMarks
