/*
 * Splits a text into front matter and body, reads the front matter as key segments, and writes
 * edits back with untouched lines kept as they were. The lines between the fences are grouped into
 * segments, one per top-level key with the lines that belong to it; values, key order and
 * rewriting are derived from these. Nested keys are walked recursively into leaves that remember
 * their line in the block, and nested edits use that position to change the line or remove its
 * range. There is no shared mutable state: functions that take a raw block parse it anew on each
 * call.
 */
#include "VarneCore/Markdown/FrontmatterCodec.h"

#include "Platform/CharacterClass.h"
#include "Platform/Graphemes.h"
#include "Platform/TextCompare.h"
#include "Platform/TextLines.h"
#include "Platform/TextTrim.h"

#include <algorithm>
#include <limits>
#include <ostream>

namespace FrontmatterCodec {

namespace {

template <typename... Parts>
QString concat(const Parts &...parts)
{
    QString result;
    (result.append(parts), ...);
    return result;
}

const QString fence = QStringLiteral("---");
// A fence in a CR LF text after splitting at "\n", which leaves the "\r" at the end of the line.
const QString crlfFence = QStringLiteral("---\r");

// Whether a character boundary follows offset `i` when the unit before it is ASCII
// (every unit below U+0300 starts a new character, except the LF of a CR LF).
bool boundaryAfterAscii(QStringView text, qsizetype i)
{
    // Needs i >= 1, as the CR LF test looks at the unit before. The Graphemes call is left for
    // units from U+0300 up, where the combining marks begin.
    if (i >= text.size())
        return true;
    const char16_t next = text[i].unicode();
    if (next < 0x300)
        return !(text[i - 1] == u'\r' && next == u'\n');
    return Graphemes::isBoundary(text, i);
}

// Character-wise prefix test for an ASCII prefix: "- " is not a prefix of "- \u0301x".
bool hasPrefix(QStringView text, QStringView prefix)
{
    return text.startsWith(prefix) && boundaryAfterAscii(text, prefix.size());
}

bool isChar(QStringView text, qsizetype i, QChar c)
{
    // Past the end the answer is false, so callers may ask for the position after a colon without
    // checking the length.
    return i < text.size() && text[i] == c && boundaryAfterAscii(text, i + 1);
}

qsizetype firstColon(QStringView text)
{
    for (qsizetype i = text.indexOf(u':'); i >= 0; i = text.indexOf(u':', i + 1)) {
        if (boundaryAfterAscii(text, i + 1))
            return i;
    }
    return -1;
}

// A line as the analysis sees it: without its "\r" in a CR LF block.
QStringView content(QStringView line, bool crlf)
{
    // In an LF block a trailing "\r" is left in place and counts as text of the line.
    return crlf && line.endsWith(u'\r') ? line.chopped(1) : line;
}

QString withEnding(QStringView line, bool crlf)
{
    // An ending already there is kept and not doubled, so both old and new lines may be passed.
    QString result = line.toString();
    if (crlf && !result.endsWith(u'\r'))
        result.append(u'\r');
    return result;
}

// The first n characters of a line dropped (all of it when it is shorter).
QString droppingCharacters(QStringView line, qsizetype n)
{
    if (n <= 0)
        return line.toString();
    return line.sliced(Graphemes::offsetOfIndex(line, n)).toString();
}

QString textAfterFirstColon(QStringView line)
{
    const qsizetype colon = firstColon(line);
    return colon < 0 ? QString() : trimmed(line.sliced(colon + 1));
}

// A bare "-" is an empty item, but "-x" is no item, since the dash needs a space behind it.
bool isItemText(QStringView trimmedText) { return trimmedText == u"-" || hasPrefix(trimmedText, u"- "); }

bool isBlockScalarIndicator(QStringView rest)
{
    // ^[|>][-+]?[0-9]*$
    if (rest.isEmpty() || (rest[0] != u'|' && rest[0] != u'>'))
        return false;
    qsizetype i = 1;
    if (i < rest.size() && (rest[i] == u'-' || rest[i] == u'+'))
        ++i;
    for (; i < rest.size(); ++i) {
        if (rest[i] < u'0' || rest[i] > u'9')
            return false;
    }
    return true;
}

// All lines of a raw block whose fences pass; crlf when it opens with "---\r".
struct Block {
    QStringList lines;
    bool crlf = false;

    // Needs at least the two fence lines, which blockOf() guarantees; for a block of just these
    // the list is empty.
    QStringList inner() const { return lines.mid(1, lines.size() - 2); }
};

// Checks that raw is a complete block: its first line a fence and its last line the closer. Text
// after the closer makes it fail, unlike splitBlock(), which finds the closer inside a longer
// text.
std::optional<Block> blockOf(const std::optional<QString> &raw)
{
    if (!raw || !raw->startsWith(fence))
        return std::nullopt;
    Block block;
    for (QStringView line : TextLines::splitOnLineFeedKeepingCR(*raw))
        block.lines.append(line.toString());
    // A lone "---" is one line and must not serve as opener and closer at once.
    if (block.lines.size() < 2)
        return std::nullopt;
    block.crlf = block.lines.first() == crlfFence;
    const QString &last = block.lines.last();
    if (block.lines.first() != fence && !block.crlf)
        return std::nullopt;
    // A CR LF block may close with or without the "\r", which is missing when the closer ends the
    // text; an LF block takes the plain fence alone.
    if (last != fence && !(block.crlf && last == crlfFence))
        return std::nullopt;
    return block;
}

QMap<QString, QString> valuesOf(const QList<FrontmatterSegment> &segments)
{
    // insert() replaces, so for a key that occurs twice the later segment gives the value.
    QMap<QString, QString> values;
    for (const FrontmatterSegment &segment : segments) {
        if (segment.key)
            values.insert(*segment.key, foldedValue(segment));
    }
    return values;
}

QString scalarLine(QStringView key, QStringView value) { return concat(key, u": ", value); }

QStringList sortedKeys(const QMap<QString, QString> &values)
{
    // The map orders by UTF-16 unit, which puts U+1F600 (first unit D83D) before U+FF5E; sorting
    // by code point puts it after.
    QStringList keys = values.keys();
    std::stable_sort(keys.begin(), keys.end(),
                     [](const QString &a, const QString &b) { return TextCompare::compareCodePoints(a, b) < 0; });
    return keys;
}

} // namespace

// ---------------------------------------------------------------- Reader

std::optional<QStringList> innerLines(const std::optional<QString> &raw)
{
    const auto block = blockOf(raw);
    if (!block)
        return std::nullopt;
    return block->inner();
}

namespace {

// The text split at its front matter block; none when it has none. Lines are looked at only up
// to the closing fence, so a long body is not split into lines.
std::optional<SplitResult> splitBlock(QStringView text)
{
    if (!text.startsWith(fence))
        return std::nullopt;
    auto lineAt = [&](qsizetype start) {
        const qsizetype feed = text.indexOf(u'\n', start);
        return text.sliced(start, (feed < 0 ? text.size() : feed) - start);
    };
    const QStringView first = lineAt(0);
    const bool crlf = first == crlfFence;
    if (first != fence && !crlf)
        return std::nullopt;
    QList<QStringView> innerLines;
    std::optional<QStringView> closer;
    // start may equal the size, because a text ending in "\n" has an empty last line. An opener
    // without a line feed puts start beyond the size, and the loop does not run.
    for (qsizetype start = first.size() + 1; start <= text.size();) {
        const QStringView line = lineAt(start);
        if (line == fence || (crlf && line == crlfFence)) {
            closer = line;
            break;
        }
        innerLines.append(line);
        start += line.size() + 1;
    }
    // Without a closer the text has no front matter, and split() treats the whole of it as body.
    if (!closer)
        return std::nullopt;

    // raw runs from the opening fence through the closer, the body is what follows it.
    const qsizetype rawEnd = closer->data() - text.data() + closer->size();
    SplitResult result;
    result.frontmatter.raw = text.first(rawEnd).toString();
    // Skips the "\n" behind the closer. For "---\na: 1\n---\nHi" the closer covers units 9 to 11,
    // rawEnd is 12 and the body starts at 13 with "Hi".
    result.body = rawEnd < text.size() ? text.sliced(rawEnd + 1).toString() : QString();

    QStringList inner;
    for (QStringView line : innerLines)
        inner.append(line.toString());
    result.frontmatter.values = valuesOf(segments(inner, crlf));
    return result;
}

} // namespace

SplitResult split(QStringView text)
{
    if (std::optional<SplitResult> found = splitBlock(text))
        return std::move(*found);
    return {VarneFrontmatter::empty(), text.toString()};
}

SplitResult split(const QString &text)
{
    // Without front matter the body is the text itself, shared rather than copied.
    if (std::optional<SplitResult> found = splitBlock(text))
        return std::move(*found);
    return {VarneFrontmatter::empty(), text};
}

std::optional<QString> topLevelKey(QStringView line)
{
    if (line.isEmpty())
        return std::nullopt;
    const char32_t first = CharacterClass::codePointAt(line, 0);
    if (CharacterClass::isWhitespaceOrNewline(first) || isChar(line, 0, u'#') || isChar(line, 0, u'-'))
        return std::nullopt;
    const qsizetype colon = firstColon(line);
    if (colon < 0)
        return std::nullopt;
    // The first colon decides alone: "a:b: c" is no key line here, though nestedKeyColon() would
    // accept its second colon.
    if (colon + 1 < line.size() && !isChar(line, colon + 1, u' ') && !isChar(line, colon + 1, u'\t'))
        return std::nullopt;
    const QString key = trimmed(line.first(colon));
    if (key.isEmpty())
        return std::nullopt;
    return key;
}

// Groups the lines so that each lands in exactly one segment, in order. Joining the segments gives
// the inner lines back, which combine() relies on to keep text. Lines are stored with their "\r".
QList<FrontmatterSegment> segments(const QStringList &innerLines, bool crlf)
{
    QList<FrontmatterSegment> result;
    for (const QString &line : innerLines) {
        const QStringView text = content(line, crlf);
        if (const auto key = topLevelKey(text)) {
            result.append({key, {line}, crlf});
            continue;
        }
        if (!result.isEmpty() && result.last().key) {
            const bool indented = isChar(text, 0, u' ') || isChar(text, 0, u'\t');
            // Indented lines and unindented list items belong to the key above. An empty line or a
            // comment at the margin ends the segment, and indented lines right after it get
            // keyless segments of their own.
            if (indented || isItemText(trimmedView(text))) {
                result.last().lines.append(line);
                continue;
            }
        }
        result.append({std::nullopt, {line}, crlf});
    }
    return result;
}

QStringList listItems(const FrontmatterSegment &segment)
{
    QStringList items;
    for (qsizetype i = 1; i < segment.lines.size(); ++i) {
        const QStringView text = trimmedView(content(segment.lines[i], segment.crlf));
        if (!hasPrefix(text, u"- "))
            continue;
        const QString item = trimmed(text.sliced(2));
        if (!item.isEmpty())
            items.append(item);
    }
    return items;
}

// Text behind the colon wins; otherwise the items are folded, so "tags:" with "- a" and "- b"
// below gives "[a, b]". A nested mapping without items gives an empty string, and
// unrepresentableKeys() tells it from a value that is really empty.
QString foldedValue(const FrontmatterSegment &segment)
{
    if (segment.lines.isEmpty())
        return {};
    const QStringView first = content(segment.lines.first(), segment.crlf);
    if (firstColon(first) < 0)
        return {};
    const QString rest = textAfterFirstColon(first);
    if (!rest.isEmpty())
        return rest;
    const QStringList items = listItems(segment);
    if (items.isEmpty())
        return {};
    return concat(u'[', items.join(u", "), u']');
}

QStringList orderedKeys(const std::optional<QString> &raw)
{
    const auto block = blockOf(raw);
    if (!block)
        return {};
    QStringList keys;
    for (const FrontmatterSegment &segment : segments(block->inner(), block->crlf)) {
        if (segment.key && !keys.contains(*segment.key))
            keys.append(*segment.key);
    }
    return keys;
}

std::optional<QStringList> segmentLines(QStringView key, const std::optional<QString> &raw)
{
    const auto block = blockOf(raw);
    if (!block)
        return std::nullopt;
    // The first segment with the key is returned, with its "\r" endings, whereas valuesOf() lets
    // the last one win.
    for (const FrontmatterSegment &segment : segments(block->inner(), block->crlf)) {
        if (segment.key && *segment.key == key)
            return segment.lines;
    }
    return std::nullopt;
}

QStringList displayOrder(const QStringList &keys, const std::optional<QString> &raw)
{
    // Taking keys out of the set as they are placed leaves the ones raw does not have, which
    // follow in sorted order; duplicates in keys collapse.
    QSet<QString> remaining(keys.begin(), keys.end());
    QStringList result;
    for (const QString &key : orderedKeys(raw)) {
        if (remaining.remove(key))
            result.append(key);
    }
    QStringList rest(remaining.begin(), remaining.end());
    std::sort(rest.begin(), rest.end(),
              [](const QString &a, const QString &b) { return TextCompare::compareCodePoints(a, b) < 0; });
    return result + rest;
}

// Finds keys whose folded value would lose content: block scalars, and keys with nothing behind
// the colon but a line below that is no list item. "author:" over "  name: Ann" is reported,
// "tags:" over "  - a" is not.
QSet<QString> unrepresentableKeys(const std::optional<QString> &raw)
{
    QSet<QString> keys;
    const auto block = blockOf(raw);
    if (!block)
        return keys;
    for (const FrontmatterSegment &segment : segments(block->inner(), block->crlf)) {
        if (!segment.key || segment.lines.isEmpty())
            continue;
        const QStringView first = content(segment.lines.first(), segment.crlf);
        if (firstColon(first) < 0)
            continue;
        const QString rest = textAfterFirstColon(first);
        if (isBlockScalarIndicator(rest)) {
            keys.insert(*segment.key);
            continue;
        }
        if (!rest.isEmpty())
            continue;
        for (qsizetype i = 1; i < segment.lines.size(); ++i) {
            const QStringView text = trimmedView(content(segment.lines[i], segment.crlf));
            if (!text.isEmpty() && !isItemText(text)) {
                keys.insert(*segment.key);
                break;
            }
        }
    }
    return keys;
}

// ---------------------------------------------------------------- Writer

QStringList rewrite(const FrontmatterSegment &segment, QStringView value)
{
    if (!segment.key)
        return segment.lines;
    const QString &key = *segment.key;
    const bool crlf = segment.crlf;
    // The block list form is kept only where the segment already had items; elsewhere a value such
    // as "[a, b]" is written inline as it stands.
    if (value.startsWith(u'[') && value.endsWith(u']') && value.size() >= 2 && !listItems(segment).isEmpty()) {
        QStringList items;
        for (QStringView piece : value.sliced(1, value.size() - 2).split(u',')) {
            qsizetype start = 0;
            qsizetype end = piece.size();
            const auto strip = [](QChar c) { return c == u' ' || c == u'"' || c == u'\''; };
            while (start < end && strip(piece[start]))
                ++start;
            while (end > start && strip(piece[end - 1]))
                --end;
            if (end > start)
                items.append(piece.sliced(start, end - start).toString());
        }
        // "[]" leaves no items, so it falls through to the scalar form "key: []".
        if (!items.isEmpty()) {
            // The first old item sets the indentation for the new ones, so a list keeps its depth;
            // unindented items stay unindented.
            QString indentation;
            for (qsizetype i = 1; i < segment.lines.size(); ++i) {
                const QStringView line = content(segment.lines[i], crlf);
                if (!hasPrefix(trimmedView(line), u"- "))
                    continue;
                qsizetype n = 0;
                while (n < line.size() && (line[n] == u' ' || line[n] == u'\t'))
                    ++n;
                indentation = line.first(n).toString();
                break;
            }
            QStringList lines = {withEnding(concat(key, u':'), crlf)};
            for (const QString &item : items)
                lines.append(withEnding(concat(indentation, u"- ", item), crlf));
            return lines;
        }
    }
    return {withEnding(scalarLine(key, value), crlf)};
}

QString buildFreshBlock(const QMap<QString, QString> &values, QStringView body)
{
    if (values.isEmpty())
        return body.toString();
    QStringList lines = {fence};
    for (const QString &key : sortedKeys(values))
        lines.append(scalarLine(key, values.value(key)));
    lines.append(fence);
    return concat(lines.join(u'\n'), u'\n', body);
}

// Writes values into raw and puts the body behind it. Keys missing from values are removed,
// changed ones rewritten in place and new ones appended before the closer; comments and blank
// lines between segments stay.
QString combine(const QMap<QString, QString> &values, const std::optional<QString> &raw, QStringView body)
{
    const auto block = blockOf(raw);
    if (!block)
        return buildFreshBlock(values, body);
    const QList<FrontmatterSegment> parts = segments(block->inner(), block->crlf);
    // With equal values raw is reused as it is, so a save without a change alters no spacing or
    // quoting. The "\n" stands for the one split() took off.
    if (valuesOf(parts) == values)
        return concat(*raw, u'\n', body);

    QStringList output;
    QSet<QString> seen;
    bool wroteKeyed = false;
    bool keptText = false;
    for (const FrontmatterSegment &segment : parts) {
        if (segment.key) {
            seen.insert(*segment.key);
            const auto found = values.constFind(*segment.key);
            if (found == values.constEnd())
                continue;
            // Comparing folded values lets an unchanged key keep its original lines, indentation
            // included.
            output += foldedValue(segment) == *found ? segment.lines : rewrite(segment, *found);
            wroteKeyed = true;
        } else {
            output += segment.lines;
            for (const QString &line : segment.lines) {
                if (!trimmedView(content(line, block->crlf)).isEmpty())
                    keptText = true;
            }
        }
    }
    QMap<QString, QString> fresh;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (!seen.contains(it.key()))
            fresh.insert(it.key(), it.value());
    }
    for (const QString &key : sortedKeys(fresh))
        output.append(withEnding(scalarLine(key, fresh.value(key)), block->crlf));
    // No key and no text but blank lines would be left, so the block is dropped. Past this point
    // output holds at least one line, and the join below cannot leave a stray empty one.
    if (fresh.isEmpty() && !wroteKeyed && !keptText)
        return body.toString();
    return concat(block->lines.first(), u'\n', output.join(u'\n'), u'\n', block->lines.last(), u'\n', body);
}

// Replaces the lines of one key and returns the block without a body. An empty list of lines
// removes the key; a key not yet there is appended before the closer.
QString placingSegment(const QStringList &lines, QStringView key, const std::optional<QString> &raw)
{
    const auto block = blockOf(raw);
    if (!block)
        return (QStringList{fence} + lines + QStringList{fence}).join(u'\n');
    QStringList given;
    for (const QString &line : lines)
        given.append(block->crlf ? withEnding(line, true) : line);

    QStringList output;
    bool placed = false;
    for (const FrontmatterSegment &segment : segments(block->inner(), block->crlf)) {
        if (segment.key && *segment.key == key) {
            // The first occurrence takes the new lines and later segments of the key are dropped,
            // so the new lines go in once.
            if (!placed)
                output += given;
            placed = true;
            continue;
        }
        output += segment.lines;
    }
    if (!placed)
        output += given;
    return (QStringList{block->lines.first()} + output + QStringList{block->lines.last()}).join(u'\n');
}

// ---------------------------------------------------------------- Nested values

qsizetype indentWidth(QStringView line)
{
    // Counts characters, not columns: a tab counts as one, like a space.
    qsizetype n = 0;
    while (n < line.size() && (line[n] == u' ' || line[n] == u'\t') && boundaryAfterAscii(line, n + 1))
        ++n;
    return n;
}

std::optional<qsizetype> nestedKeyColon(QStringView line)
{
    // Goes on past colons inside a word: in "a:b: c" the one at 1 is followed by "b", the one at 3
    // by a space, so 3 is returned.
    for (qsizetype i = line.indexOf(u':'); i >= 0; i = line.indexOf(u':', i + 1)) {
        if (!boundaryAfterAscii(line, i + 1))
            continue;
        if (i + 1 == line.size() || isChar(line, i + 1, u' ') || isChar(line, i + 1, u'\t'))
            return i;
    }
    return std::nullopt;
}

QList<Child> children(QStringView key, const std::optional<QString> &raw)
{
    const auto block = blockOf(raw);
    if (!block || !unrepresentableKeys(raw).contains(key.toString()))
        return {};
    for (const FrontmatterSegment &segment : segments(block->inner(), block->crlf)) {
        if (!segment.key || *segment.key != key)
            continue;
        QStringList contentLines;
        for (qsizetype i = 1; i < segment.lines.size(); ++i) {
            const QStringView line = content(segment.lines[i], segment.crlf);
            if (!trimmedView(line).isEmpty())
                contentLines.append(line.toString());
        }
        const QString rest = textAfterFirstColon(content(segment.lines.first(), segment.crlf));
        QList<Child> result;
        if (!rest.isEmpty()) {
            if (contentLines.isEmpty())
                return {};
            const qsizetype n = indentWidth(contentLines.first());
            for (const QString &line : contentLines)
                result.append({QString(), droppingCharacters(line, n), false, {}});
            return result;
        }
        // Lines at the smallest indentation become children, deeper ones details of the child
        // before. With "  name: Ann" over "    first: A" base is 2, the child is name and its
        // detail reads "  first: A".
        qsizetype base = std::numeric_limits<qsizetype>::max();
        for (const QString &line : contentLines)
            base = std::min(base, indentWidth(line));
        for (const QString &line : contentLines) {
            if (indentWidth(line) <= base) {
                const QString text = trimmed(line);
                const qsizetype colon = firstColon(text);
                // List items are kept whole even with a colon inside, so "- a: b" gets an empty
                // key and the full text as value.
                if (colon < 0 || hasPrefix(text, u"- "))
                    result.append({QString(), text, false, {}});
                else
                    result.append({text.first(colon), trimmed(QStringView(text).sliced(colon + 1)), false, {}});
            } else if (!result.isEmpty()) {
                result.last().details.append(droppingCharacters(line, base));
                result.last().hasDeeperContent = true;
            }
        }
        return result;
    }
    return {};
}

// Turns one level of a nested mapping into leaves and recurses into deeper ones. An empty list
// means there was nothing but blank lines and comments; none means this level is no mapping, and a
// recursive caller then folds the lines into one value.
std::optional<QList<LocatedLeaf>> walk(const QList<NumberedLine> &lines, const QStringList &prefix, bool crlf)
{
    const auto isComment = [](QStringView trimmedText) { return isChar(trimmedText, 0, u'#'); };
    qsizetype base = std::numeric_limits<qsizetype>::max();
    bool anyContent = false;
    for (const NumberedLine &line : lines) {
        const QStringView text = content(line.text, crlf);
        const QStringView t = trimmedView(text);
        // Comments are left out of base, since one at a smaller indentation would push the real
        // keys below the top level.
        if (t.isEmpty() || isComment(t))
            continue;
        anyContent = true;
        base = std::min(base, indentWidth(text));
    }
    if (!anyContent)
        return QList<LocatedLeaf>();

    struct Entry {
        NumberedLine line;
        QList<NumberedLine> children;
    };
    QList<Entry> entries;
    for (const NumberedLine &line : lines) {
        const QStringView text = content(line.text, crlf);
        const QStringView t = trimmedView(text);
        if (t.isEmpty())
            continue;
        // Comments go with the entry before them at whatever indentation; those ahead of the first
        // entry are dropped.
        if (indentWidth(text) <= base && !isComment(t))
            entries.append({line, {}});
        else if (!entries.isEmpty())
            entries.last().children.append(line);
    }

    QList<LocatedLeaf> leaves;
    for (const Entry &entry : entries) {
        const QString t = trimmed(content(entry.line.text, crlf));
        // A single list item, or a line without a key colon, gives up the whole level, so a
        // mapping is not reported in part.
        if (isItemText(t))
            return std::nullopt;
        const auto colon = nestedKeyColon(t);
        if (!colon)
            return std::nullopt;
        const QString key = trimmed(QStringView(t).first(*colon));
        if (key.isEmpty())
            return std::nullopt;
        const QString rest = trimmed(QStringView(t).sliced(*colon + 1));
        const QStringList path = prefix + QStringList{key};
        QStringList contentTexts;
        for (const NumberedLine &child : entry.children) {
            const QString childText = trimmed(content(child.text, crlf));
            if (!isComment(childText))
                contentTexts.append(childText);
        }
        const qsizetype index = entry.line.index;
        // Inline text with more content below it is marked not editable: rewriting the one line
        // would leave the rest behind.
        if (!rest.isEmpty() && !isBlockScalarIndicator(rest)) {
            leaves.append({{path, rest, contentTexts.isEmpty()}, index});
        } else if (!rest.isEmpty()) {
            leaves.append({{path, contentTexts.join(u' '), false}, index});
        } else if (!contentTexts.isEmpty()) {
            // The entry's own line is not handed down, so each level gets fewer lines and the
            // recursion ends.
            if (const auto deeper = walk(entry.children, path, crlf)) {
                leaves += *deeper;
                continue;
            }
            // The level below is no mapping. Pure lists fold to "[a, b]", and mixed content is
            // joined with spaces.
            const bool allItems = std::all_of(contentTexts.begin(), contentTexts.end(),
                                              [](const QString &text) { return hasPrefix(text, u"- "); });
            QString value;
            if (allItems) {
                QStringList items;
                for (const QString &text : contentTexts)
                    items.append(text.sliced(2));
                value = concat(u'[', items.join(u", "), u']');
            } else {
                value = contentTexts.join(u' ');
            }
            leaves.append({{path, value, false}, index});
        } else {
            leaves.append({{path, QString(), true}, index});
        }
    }
    return leaves;
}

std::optional<Located> located(QStringView key, const std::optional<QString> &raw)
{
    const auto block = blockOf(raw);
    if (!block)
        return std::nullopt;
    const QList<FrontmatterSegment> parts = segments(block->inner(), block->crlf);
    if (parts.isEmpty())
        return std::nullopt;
    qsizetype index = 1;
    for (const FrontmatterSegment &segment : parts) {
        const qsizetype first = index;
        index += segment.lines.size();
        if (!segment.key || *segment.key != key)
            continue;
        if (!textAfterFirstColon(content(segment.lines.first(), segment.crlf)).isEmpty())
            return std::nullopt;
        QList<NumberedLine> numbered;
        for (qsizetype i = 1; i < segment.lines.size(); ++i)
            numbered.append({first + i, segment.lines[i]});
        const auto leaves = walk(numbered, {key.toString()}, block->crlf);
        if (!leaves || leaves->isEmpty())
            return std::nullopt;
        return Located{block->lines, *leaves};
    }
    return std::nullopt;
}

QList<NestedLeaf> nestedLeaves(QStringView key, const std::optional<QString> &raw)
{
    QList<NestedLeaf> result;
    if (const auto found = located(key, raw)) {
        for (const LocatedLeaf &leaf : found->leaves)
            result.append(leaf.leaf);
    }
    return result;
}

namespace {

std::optional<std::pair<Located, LocatedLeaf>> locateLeaf(const QStringList &path, const QString &raw)
{
    if (path.size() < 2)
        return std::nullopt;
    const auto found = located(path.first(), raw);
    if (!found)
        return std::nullopt;
    for (const LocatedLeaf &leaf : found->leaves) {
        if (leaf.leaf.path == path)
            return std::pair{*found, leaf};
    }
    return std::nullopt;
}

bool holdsLineBreak(QStringView value)
{
    for (QChar c : value) {
        switch (c.unicode()) {
        // A "\n" in a value would start a new line of the block; the other Unicode line breaks are
        // refused along with it.
        case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0085: case 0x2028: case 0x2029:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

// Returns the whole block with one value replaced, or none when the edit is refused: a line break
// in the value, an unknown path, or a leaf that is not editable.
std::optional<QString> settingNestedValue(QStringView value, const QStringList &path, const QString &raw)
{
    if (path.size() < 2 || holdsLineBreak(value))
        return std::nullopt;
    const auto found = locateLeaf(path, raw);
    if (!found)
        return std::nullopt;
    const auto &[place, leaf] = *found;
    if (!leaf.leaf.isEditable)
        return std::nullopt;
    if (leaf.leaf.value == value)
        return raw;
    QStringList lines = place.blockLines;
    const bool crlf = lines.first() == crlfFence;
    const QStringView line = content(lines[leaf.line], crlf);
    const auto colon = nestedKeyColon(line);
    if (!colon)
        return std::nullopt;
    // Indentation and key are copied up to the colon: in "  name: Ann" the colon is at 6, so 7
    // units are kept, and the value "Bo" gives "  name: Bo". An empty value leaves "  name:"
    // without a trailing space.
    QString rewritten = line.first(*colon + 1).toString();
    if (!value.isEmpty())
        rewritten += concat(u' ', value);
    // line is a view into this string, so the new text has to be built apart before it is
    // replaced.
    lines[leaf.line] = withEnding(rewritten, crlf);
    return lines.join(u'\n');
}

std::optional<QString> removingNested(const QStringList &path, const QString &raw)
{
    const auto found = locateLeaf(path, raw);
    if (!found)
        return std::nullopt;
    const auto &[place, leaf] = *found;
    QStringList lines = place.blockLines;
    const bool crlf = lines.first() == crlfFence;
    const qsizetype width = indentWidth(content(lines[leaf.line], crlf));
    qsizetype last = leaf.line;
    // The range grows over deeper-indented lines and stops before the closer. Blank lines do not
    // extend it, so those after the last deeper line stay, while those between deeper lines go.
    for (qsizetype i = leaf.line + 1; i < lines.size() - 1; ++i) {
        const QStringView text = content(lines[i], crlf);
        if (trimmedView(text).isEmpty())
            continue;
        if (indentWidth(text) <= width)
            break;
        last = i;
    }
    lines.remove(leaf.line, last - leaf.line + 1);
    return lines.join(u'\n');
}

} // namespace FrontmatterCodec

QSet<QString> VarneFrontmatter::unrepresentableKeys() const { return FrontmatterCodec::unrepresentableKeys(raw); }

void PrintTo(const VarneFrontmatter &frontmatter, std::ostream *os)
{
    *os << "raw: " << (frontmatter.raw ? ("\"" + frontmatter.raw->toStdString() + "\"") : std::string("none"))
        << ", values: {";
    for (auto it = frontmatter.values.constBegin(); it != frontmatter.values.constEnd(); ++it)
        *os << it.key().toStdString() << ": \"" << it.value().toStdString() << "\" ";
    *os << "}";
}

void PrintTo(const FrontmatterCodec::Child &child, std::ostream *os)
{
    *os << "{key: \"" << child.key.toStdString() << "\", value: \"" << child.value.toStdString()
        << "\", deeper: " << child.hasDeeperContent << ", details: " << child.details.join(u'|').toStdString() << "}";
}

void PrintTo(const FrontmatterCodec::NestedLeaf &leaf, std::ostream *os)
{
    *os << "{" << leaf.dottedKey().toStdString() << " = \"" << leaf.value.toStdString()
        << "\", editable: " << leaf.isEditable << "}";
}
