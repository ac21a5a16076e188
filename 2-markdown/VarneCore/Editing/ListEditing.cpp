#include "VarneCore/Editing/ListEditing.h"

#include "EditingSupport.h"
#include "VarneCore/Editing/ListIndentation.h"
#include "VarneCore/Editing/OrderedListRenumbering.h"
#include "VarneCore/Editing/ParagraphEditing.h"
#include "VarneCore/Markdown/MarkdownEditingContext.h"

#include "Platform/Regex.h"
#include "Platform/TextTrim.h"

#include <QList>

#include <functional>

#include <ostream>

namespace ListEditing {

namespace {

using EditingSupport::beginsWith;
using EditingSupport::isSpacesAndTabs;

// The caret's place in the text split at "\n" (each line keeps its "\r").
struct Location {
    QList<QString> lines;
    qsizetype lineIndex = 0;
    qsizetype lineStart = 0;
    qsizetype column = 0;
};

std::optional<Location> locate(const QString &text, qsizetype caret)
{
    Location location;
    for (QStringView piece : QStringView(text).split(u'\n'))
        location.lines.append(piece.toString());
    qsizetype start = 0;
    for (qsizetype i = 0; i < location.lines.size(); ++i) {
        const qsizetype length = location.lines[i].size();
        if (caret >= start && caret <= start + length) {
            location.lineIndex = i;
            location.lineStart = start;
            location.column = caret - start;
            return location;
        }
        start += length + 1;
    }
    return std::nullopt;
}

// The caret's line (without its line feed) and the caret's column in it, found without
// splitting the text: the rules below decline most keys on this line alone.
std::pair<QStringView, qsizetype> caretLine(const QString &text, qsizetype caret)
{
    if (caret < 0 || caret > text.size())
        return {{}, -1};
    const QStringView view(text);
    const qsizetype start = view.first(caret).lastIndexOf(u'\n') + 1;
    const qsizetype newline = view.indexOf(u'\n', caret);
    const qsizetype end = newline < 0 ? text.size() : newline;
    return {view.sliced(start, end - start), caret - start};
}

std::pair<QString, bool> strippingCR(const QString &line)
{
    if (line.endsWith(u'\r'))
        return {line.first(line.size() - 1), true};
    return {line, false};
}

const Regex &quotePrefix()
{
    static const Regex regex = Regex::shared(u"^(?:> ?)*> ");
    return regex;
}

const Regex &numberedMarker()
{
    static const Regex regex = Regex::shared(u"^(\\d+)([.)])[ \\t]+");
    return regex;
}

const Regex &quotePrefixForBackspace()
{
    static const Regex regex = Regex::shared(u"^[ ]{0,3}(?:>[ ]?)+");
    return regex;
}

// The lines with the run around `line` renumbered when it was in sequence, else as they are.
QList<QString> renumberedOrSame(const QList<QString> &lines, qsizetype line)
{
    if (std::optional<QList<QString>> renumbered = OrderedListRenumbering::renumbered(lines, line, line))
        return *renumbered;
    return lines;
}

// The length of the indentation and quote prefix that begin a line; 0 for a line outside a quote.
qsizetype quotePrefixLength(QStringView line)
{
    const qsizetype indent = EditingSupport::leadingSpaces(line);
    const std::optional<Regex::Match> quote = quotePrefix().firstMatch(line.sliced(indent));
    return quote ? indent + quote->range.end() : 0;
}

bool isBlankWithBreaks(QStringView line)
{
    return trimmedView(line, TrimSet::whitespaceAndNewlines).isEmpty();
}

using Rule = std::function<std::optional<EditorEdit>(const QString &, TextRange)>;

// The list item a quoted caret line holds once its quote prefix is taken off, and where that
// prefix ends; none outside a quote or when the quote holds no item.
struct QuotedItem {
    qsizetype prefix = 0;
    ListIndentation::Marker marker;
    bool empty = false;
};
std::optional<QuotedItem> quotedItem(QStringView line)
{
    if (line.endsWith(u'\r'))
        line.chop(1);
    const qsizetype prefix = quotePrefixLength(line);
    if (prefix == 0)
        return std::nullopt;
    const std::optional<ListIndentation::Marker> marker = ListIndentation::marker(line.sliced(prefix));
    if (!marker)
        return std::nullopt;
    const std::optional<Continuation> next = continuation(line.sliced(prefix));
    return QuotedItem{prefix, *marker, next && next->kind == Continuation::Kind::end};
}

// The list rules inside a quote, as at the top level: the lines around the caret that carry its
// line's quote prefix are taken without it, `rule` runs on what the quote holds, and every line
// its answer writes gets the prefix back.
std::optional<EditorEdit> inQuote(const QString &text, TextRange selection, const Rule &rule)
{
    const qsizetype caret = selection.location;
    const auto [caretText, column] = caretLine(text, caret);
    const qsizetype p = quotePrefixLength(caretText);
    if (column < p || p == 0 || selection.length != 0)
        return std::nullopt;
    const QString prefix = caretText.first(p).toString();
    const QStringView bare = trimmedView(prefix, TrimSet::spacesAndTabs);
    // How much of a line is quote prefix: the caret line's prefix, or all of a bare ">" line; −1
    // for a line outside the quote.
    const auto strip = [&](QStringView line) -> qsizetype {
        if (line.startsWith(prefix))
            return p;
        if (trimmedView(line, TrimSet::whitespaceAndNewlines) == bare)
            return line.size();
        return -1;
    };
    struct Line {
        qsizetype start, strip, length;
    };
    const QStringView view(text);
    const auto lineAt = [&](qsizetype start) {
        const qsizetype feed = view.indexOf(u'\n', start);
        const qsizetype end = feed < 0 ? text.size() : feed;
        return Line{start, strip(view.sliced(start, end - start)), end - start};
    };
    QList<Line> lines{lineAt(caret - column)};
    while (lines.first().start > 0) {
        const qsizetype start = view.first(lines.first().start - 1).lastIndexOf(u'\n') + 1;
        const Line line = lineAt(start);
        if (line.strip < 0)
            break;
        lines.prepend(line);
    }
    while (lines.last().start + lines.last().length < text.size()) {
        const Line line = lineAt(lines.last().start + lines.last().length + 1);
        if (line.strip < 0)
            break;
        lines.append(line);
    }
    QString inner;
    QList<qsizetype> innerStarts;
    qsizetype innerCaret = 0;
    for (const Line &line : lines) {
        if (!innerStarts.isEmpty())
            inner += u'\n';
        innerStarts.append(inner.size());
        if (line.start == caret - column)
            innerCaret = inner.size() + column - line.strip;
        inner += view.sliced(line.start + line.strip, line.length - line.strip);
    }
    const std::optional<EditorEdit> edit = rule(inner, {innerCaret, 0});
    if (!edit)
        return std::nullopt;
    const auto outer = [&](qsizetype at) {
        qsizetype j = innerStarts.size() - 1;
        while (j > 0 && innerStarts[j] > at)
            --j;
        return lines[j].start + lines[j].strip + at - innerStarts[j];
    };
    const auto quoted = [&](QStringView written) {
        QString result;
        for (const QChar c : written) {
            result += c;
            if (c == u'\n')
                result += prefix;
        }
        return result;
    };
    const TextRange range{outer(edit->range.location), outer(edit->range.end()) - outer(edit->range.location)};
    const QString replacement = quoted(edit->replacement);
    const qsizetype innerDelta = edit->replacement.size() - edit->range.length;
    const qsizetype outerDelta = replacement.size() - range.length;
    const auto outerAfter = [&](qsizetype at) {
        if (at <= edit->range.location)
            return outer(at);
        if (at >= edit->range.location + edit->replacement.size())
            return outer(at - innerDelta) + outerDelta;
        return range.location + quoted(QStringView(edit->replacement).first(at - edit->range.location)).size();
    };
    const qsizetype from = outerAfter(edit->selection.location);
    return EditorEdit{range, replacement, {from, outerAfter(edit->selection.end()) - from}};
}

} // namespace

std::optional<Continuation> continuation(QStringView line)
{
    const qsizetype indentLength = EditingSupport::leadingSpaces(line);
    const QString indent = line.first(indentLength).toString();
    const QStringView rest = line.sliced(indentLength);

    if (const std::optional<Regex::Match> quote = quotePrefix().firstMatch(rest)) {
        const QStringView prefix = rest.first(quote->range.end());
        const QStringView remainder = rest.sliced(quote->range.end());
        if (isSpacesAndTabs(remainder))
            return Continuation::end();
        const std::optional<Continuation> inner = continuation(remainder);
        if (!inner)
            return Continuation::makeMarker(indent + prefix.toString());
        if (inner->kind == Continuation::Kind::end)
            return Continuation::end(); // an empty item inside the quote
        return Continuation::makeMarker(indent + prefix.toString() + inner->marker);
    }

    // "* * *" and "- - -" are thematic breaks, not items.
    if (ParagraphEditing::isSceneBreak(rest) && !rest.startsWith(u'+'))
        return std::nullopt;
    static const char16_t *const bulletPrefixes[] = {u"- [ ] ", u"- [x] ", u"- [X] ", u"* ", u"+ ", u"- "};
    for (const char16_t *candidate : bulletPrefixes) {
        const QStringView prefix(candidate);
        if (!beginsWith(rest, prefix))
            continue;
        if (isSpacesAndTabs(rest.sliced(prefix.size())))
            return Continuation::end();
        const bool checked = prefix == u"- [x] " || prefix == u"- [X] ";
        return Continuation::makeMarker(indent + (checked ? QStringLiteral("- [ ] ") : prefix.toString()));
    }

    const std::optional<Regex::Match> number = numberedMarker().firstMatch(rest);
    if (!number)
        return std::nullopt;
    if (isSpacesAndTabs(rest.sliced(number->range.end())))
        return Continuation::end();
    const qint64 value = EditingSupport::decimal64(number->captured(rest, 1)).value_or(1);
    // The largest 64-bit number has no next one: Return is left to the text view.
    const std::optional<qint64> next = EditingSupport::checkedAdd(value, 1);
    if (!next)
        return std::nullopt;
    return Continuation::makeMarker(indent + QString::number(*next) + number->captured(rest, 2).toString() + u' ');
}

std::optional<EditorEdit> newline(const QString &text, TextRange selection)
{
    if (selection.length != 0)
        return std::nullopt;
    const qsizetype caret = selection.location;
    {
        auto [line, column] = caretLine(text, caret);
        if (line.endsWith(u'\r'))
            line.chop(1);
        const qsizetype trailing = EditingSupport::trailingSpacesAndTabs(line);
        if (column < 0 || column < line.size() - trailing || column > line.size() || !continuation(line))
            return std::nullopt;
    }
    if (ParagraphEditing::isInFrontMatter(caret, text))
        return std::nullopt;
    // An item in a quote continues, is renumbered and moves out a level as at the top level; an
    // empty one not nested ends the list in the quote (below).
    if (const std::optional<QuotedItem> item = quotedItem(caretLine(text, caret).first);
        item && !(item->empty && item->marker.indent.isEmpty()))
        return inQuote(text, selection, newline);
    const std::optional<Location> location = locate(text, caret);
    if (!location)
        return std::nullopt;
    const QList<QString> &lines = location->lines;
    const qsizetype index = location->lineIndex;
    const auto [line, hadCR] = strippingCR(lines[index]);
    const qsizetype length = line.size();
    const qsizetype trailing = EditingSupport::trailingSpacesAndTabs(line);
    if (location->column < length - trailing || location->column > length)
        return std::nullopt;

    const std::optional<Continuation> next = continuation(line);
    if (!next)
        return std::nullopt;
    if (MarkdownEditingContext::isCodeBlock(text, caret))
        return std::nullopt;

    if (next->kind == Continuation::Kind::marker) {
        const bool isLast = index == lines.size() - 1;
        bool crlf = hadCR;
        if (isLast && index > 0)
            crlf = lines[index - 1].endsWith(u'\r') || hadCR;
        const QString inserted = (crlf ? QStringLiteral("\r\n") : QStringLiteral("\n")) + next->marker;
        QString newText = text;
        newText.insert(caret, inserted);
        const qsizetype caretAfter = caret + inserted.size();
        QList<QString> newLines;
        for (QStringView piece : QStringView(newText).split(u'\n'))
            newLines.append(piece.toString());
        newLines = renumberedOrSame(newLines, index + 1);
        return EditorEdit::between(text, newLines.join(u'\n'), {caretAfter, 0});
    }

    const qsizetype lineStart = location->lineStart;
    if (const qsizetype prefix = quotePrefixLength(line); prefix > 0 && !isSpacesAndTabs(QStringView(line).sliced(prefix))) {
        // An empty item inside a quote ends the list as at the top level: its marker goes and the
        // line stays in the quote. Below a line of text a blank quote line comes first, so what
        // the writer types next is a paragraph of its own, not more of the last item.
        const QString quote = line.first(prefix);
        const QStringView above = index > 0 ? QStringView(strippingCR(lines[index - 1]).first) : QStringView();
        if (index > 0 && above.startsWith(quote) && !isSpacesAndTabs(above.sliced(prefix))) {
            const QString ending = hadCR ? QStringLiteral("\r\n") : QStringLiteral("\n");
            const QString blank = trimmedView(quote, TrimSet::spacesAndTabs).toString() + ending + quote;
            return EditorEdit{{lineStart, length}, blank, {lineStart + blank.size(), 0}};
        }
        return EditorEdit{{lineStart + prefix, length - prefix}, QString(), {lineStart + prefix, 0}};
    }
    if (trimmedView(line, TrimSet::spacesAndTabs).startsWith(u'>')) {
        bool crlf = hadCR;
        if (!hadCR && index > 0)
            crlf = lines[index - 1].endsWith(u'\r');
        const QString ending = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
        // Leaving the quote from the line after a blank quote line takes that line too: it only
        // parted the paragraph that was never written.
        qsizetype from = lineStart;
        if (index > 0 && !trimmedView(lines[index - 1], TrimSet::whitespaceAndNewlines).isEmpty()
            && trimmedView(lines[index - 1], TrimSet::whitespaceAndNewlines) == trimmedView(line, TrimSet::spacesAndTabs))
            from -= lines[index - 1].size() + 1;
        return EditorEdit{{from, lineStart + length - from}, ending, {from + ending.size(), 0}};
    }

    // Only an item nested under another moves out a level; an indented item with none above it
    // (a list indented by a space) ends the list like any top-level item.
    const auto nested = [&] {
        const std::optional<ListIndentation::Marker> own = ListIndentation::marker(strippingCR(lines[index]).first);
        for (qsizetype i = index - 1; own && i >= 0; --i) {
            const QString above = strippingCR(lines[i]).first;
            if (const auto marker = ListIndentation::marker(above)) {
                if (marker->indent.size() < own->indent.size())
                    return true;
            } else if (!isSpacesAndTabs(above) && !above.startsWith(u' ') && !above.startsWith(u'\t')) {
                return false;
            }
        }
        return false;
    };
    QList<QString> newLines;
    qsizetype caretLine = index;
    std::optional<QList<QString>> outdented;
    if (nested())
        outdented = ListIndentation::outdented(lines, index);
    if (outdented) {
        newLines = *outdented;
    } else {
        newLines = lines;
        newLines[index] = hadCR ? QStringLiteral("\r") : QString();
        // Below a line of text the list ends with a blank line, as a quote does: what the writer
        // types next is a paragraph of its own, not more of the last item.
        if (index > 0 && !isSpacesAndTabs(strippingCR(lines[index - 1]).first)) {
            if (!hadCR && lines[index - 1].endsWith(u'\r'))
                newLines[index] = QStringLiteral("\r");
            newLines.insert(index + 1, hadCR ? QStringLiteral("\r") : QString());
            caretLine = index + 1;
        }
    }
    newLines = renumberedOrSame(newLines, caretLine);
    qsizetype caretAfter = lineStart;
    for (qsizetype i = index; i < caretLine; ++i)
        caretAfter += newLines[i].size() + 1;
    caretAfter += strippingCR(newLines[caretLine]).first.size();
    return EditorEdit::between(text, newLines.join(u'\n'), {caretAfter, 0});
}

std::optional<EditorEdit> backspace(const QString &text, TextRange selection)
{
    if (selection.length != 0)
        return std::nullopt;
    const qsizetype caret = selection.location;
    {
        const auto [line, column] = caretLine(text, caret);
        // Right after an item's marker in a quote: as at the top level.
        if (const std::optional<QuotedItem> item = quotedItem(line);
            item && column == item->prefix + item->marker.indent.size() + item->marker.text.size())
            return ParagraphEditing::isInFrontMatter(caret, text) ? std::nullopt : inQuote(text, selection, backspace);
        const std::optional<Regex::Match> quote = quotePrefixForBackspace().firstMatch(line);
        const std::optional<ListIndentation::Marker> marker = ListIndentation::marker(line);
        if (column < 0 || (!(quote && quote->range.end() == column)
                           && !(marker && column == marker->indent.size() + marker->text.size())))
            return std::nullopt;
    }
    if (ParagraphEditing::isInFrontMatter(caret, text))
        return std::nullopt;
    const std::optional<Location> location = locate(text, caret);
    if (!location)
        return std::nullopt;
    const QList<QString> &lines = location->lines;
    const qsizetype index = location->lineIndex;
    const qsizetype lineStart = location->lineStart;
    const QString &line = lines[index];

    const std::optional<Regex::Match> quote = quotePrefixForBackspace().firstMatch(line);
    if (quote && quote->range.end() == location->column && !MarkdownEditingContext::isCodeBlock(text, caret)) {
        // On a line that continues a quote, the space after ">" goes first: the bare ">" keeps
        // the line in the quote (an empty quote line), and the next Backspace takes it out.
        if (line.sliced(0, location->column).endsWith(u' ') && index > 0
            && quotePrefixForBackspace().firstMatch(lines[index - 1]))
            return EditorEdit{{caret - 1, 1}, QString(), {caret - 1, 0}};
        QString replacement;
        if (index > 0 && !isBlankWithBreaks(lines[index - 1]))
            replacement = lines[index - 1].endsWith(u'\r') ? QStringLiteral("\r\n") : QStringLiteral("\n");
        // An empty line leaving the quote below a blank quote line takes that line too, as Return does.
        qsizetype from = lineStart;
        const QStringView marks = trimmedView(QStringView(line).first(location->column), TrimSet::spacesAndTabs);
        if (index > 0 && isBlankWithBreaks(QStringView(line).sliced(location->column))
            && trimmedView(lines[index - 1], TrimSet::whitespaceAndNewlines) == marks)
            from -= lines[index - 1].size() + 1;
        return EditorEdit{{from, caret - from}, replacement, {from + replacement.size(), 0}};
    }

    const std::optional<ListIndentation::BackspaceOutcome> outcome =
        ListIndentation::backspace(lines, index, location->column);
    if (!outcome)
        return std::nullopt;
    if (*outcome == ListIndentation::BackspaceOutcome::outdent)
        return indent(text, {caret, 0}, false);

    if (MarkdownEditingContext::isCodeBlock(text, caret))
        return std::nullopt;
    const std::optional<ListIndentation::Marker> marker = ListIndentation::marker(line);
    if (!marker)
        return std::nullopt;
    QList<QString> newLines = lines;
    newLines[index] = line.sliced(marker->indent.size() + marker->text.size());
    newLines = renumberedOrSame(newLines, index);
    return EditorEdit::between(text, newLines.join(u'\n'), {lineStart, 0});
}

std::optional<EditorEdit> indent(const QString &text, TextRange selection, bool deeper)
{
    if (selection.length != 0)
        return std::nullopt;
    const qsizetype caret = selection.location;
    if (quotedItem(caretLine(text, caret).first) && !ParagraphEditing::isInFrontMatter(caret, text))
        return inQuote(text, selection,
                       [deeper](const QString &inner, TextRange at) { return indent(inner, at, deeper); });
    if (const auto [line, column] = caretLine(text, caret); column < 0 || !ListIndentation::marker(line))
        return std::nullopt;
    if (ParagraphEditing::isInFrontMatter(caret, text))
        return std::nullopt;
    const std::optional<Location> location = locate(text, caret);
    if (!location)
        return std::nullopt;
    const qsizetype index = location->lineIndex;
    const std::optional<QList<QString>> moved = deeper ? ListIndentation::indented(location->lines, index)
                                                       : ListIndentation::outdented(location->lines, index);
    if (!moved || (*moved)[index] == location->lines[index])
        return std::nullopt;
    if (MarkdownEditingContext::isCodeBlock(text, caret))
        return std::nullopt;

    QList<QString> lines = *moved;
    // A numbered item that starts a list at its new level counts from 1: kept at its old number,
    // a reader would show the nested list starting at 2. Items after it that counted up count on.
    if (const QList<OrderedListRenumbering::Item> run = OrderedListRenumbering::run(index, lines);
        !run.isEmpty() && run.first().line == index && run.first().number != 1) {
        bool inSequence = true;
        for (qsizetype k = 2; k < run.size(); ++k)
            inSequence = inSequence && run[k].number == run[k - 1].number + 1;
        for (qsizetype k = 0; k < (inSequence ? run.size() : 1); ++k)
            lines[run[k].line] = OrderedListRenumbering::line(run[k], k + 1);
    }
    const qsizetype change = lines[index].size() - location->lines[index].size();
    const qsizetype caretAfter = std::max(caret + change, location->lineStart);
    const QList<QString> newLines = renumberedOrSame(lines, index);
    return EditorEdit::between(text, newLines.join(u'\n'), {caretAfter, 0});
}

void PrintTo(const Continuation &continuation, std::ostream *os)
{
    if (continuation.kind == Continuation::Kind::end)
        *os << "end";
    else
        *os << "marker(\"" << continuation.marker.toStdString() << "\")";
}

} // namespace ListEditing
