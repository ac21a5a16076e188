/*
 * Re-wraps the top-level paragraphs touched by a selection and returns the new text with the
 * selection carried into it. apply parses the text, has reflow rebuild each qualifying paragraph
 * from its words, and collects the results that differ as replacements in old-text coordinates.
 * protectedSpans tells reflow which stretches may hold white space without being split there. The
 * replacements have to be in ascending order before use, because they are spliced in from the back
 * while mapped walks them from the front to move both selection ends.
 */
#include "VarneCore/Editing/MarkdownHardWrap.h"

#include "VarneCore/Markdown/MarkdownNode.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include "Platform/Graphemes.h"
#include "Platform/TextTrim.h"

#include <QStringList>

#include <algorithm>
#include <ostream>

namespace MarkdownHardWrap {

namespace {

struct Replacement {
    TextRange range; // in the old text
    QString text;
};

// Reflow treats a hard break's white space like any other separator and would join the two lines,
// so apply skips paragraphs for which this is true.
bool hasHardLineBreak(const MarkdownNode &paragraph)
{
    bool found = false;
    paragraph.forEachNode([&](const MarkdownNode &node) {
        if (node.is(MarkdownNode::Type::lineBreak))
            found = true;
    });
    return found;
}

// The spans that must stay on one line, relative to the paragraph, sorted and merged.
QList<TextRange> protectedSpans(const MarkdownNode &paragraph, QStringView text)
{
    using Type = MarkdownNode::Type;
    const TextRange whole = paragraph.range;
    QList<TextRange> spans;
    paragraph.forEachNode([&](const MarkdownNode &node) {
        TextRange range = node.range;
        switch (node.type()) {
        case Type::link:
        case Type::image:
        case Type::wikilink:
        case Type::tag:
        case Type::htmlInline:
        case Type::footnoteReference:
            break;
        // The backticks next to the code node are added to its range, so a word break cannot fall
        // between the delimiters and the code. Both loops stop at the paragraph's edges, which
        // keeps the indexing into the text in bounds.
        case Type::code: {
            qsizetype start = range.location;
            qsizetype end = range.end();
            while (start > whole.location && text[start - 1] == u'`')
                --start;
            while (end < whole.end() && text[end] == u'`')
                ++end;
            range = TextRange{start, end - start};
            break;
        }
        // Other node types, such as plain text or emphasis, add no span themselves; protected
        // nodes nested in them are still visited on their own.
        default:
            return;
        }
        // Clipping to the paragraph and subtracting its start gives offsets that reflow can use
        // directly on its slice.
        if (const auto cut = whole.intersection(range))
            spans.append(TextRange{cut->location - whole.location, cut->length});
    });
    std::stable_sort(spans.begin(), spans.end(),
                     [](TextRange a, TextRange b) { return a.location < b.location; });
    QList<TextRange> merged;
    for (const TextRange span : spans) {
        // Nested, overlapping and touching spans become one: {3, 4} ends at 7, so a following {7,
        // 2} yields {3, 6}. Reflow relies on this order, since it goes through the list once with
        // a single index.
        if (!merged.isEmpty() && span.location <= merged.last().end())
            merged.last() = merged.last().united(span);
        else
            merged.append(span);
    }
    return merged;
}

bool isSeparator(char16_t unit)
{
    // Surrogate units are never white space.
    return !QChar::isSurrogate(unit) && isInTrimSet(char32_t(unit), TrimSet::whitespaceAndNewlines);
}

// Splits the paragraph into words, then fills lines greedily. Runs of separators, old line breaks
// included, collapse to one space or one new break, and white space at the paragraph's edges is
// dropped.
QString reflow(const MarkdownNode &paragraph, const QString &text, int column)
{
    const QStringView p = QStringView(text).sliced(paragraph.range.location, paragraph.range.length);
    // A single CRLF in the paragraph is enough for all the new breaks in it to be CRLF.
    const QString lineBreak = p.contains(u"\r\n") ? QStringLiteral("\r\n") : QStringLiteral("\n");
    const QList<TextRange> spans = protectedSpans(paragraph, text);

    QStringList words;
    QString word;
    qsizetype nextSpan = 0;
    for (qsizetype i = 0; i < p.size();) {
        // A protected span is copied whole into the current word, white space included. The word
        // is not closed before or after it, so a bracket or full stop touching a link stays
        // attached to it.
        if (nextSpan < spans.size() && spans[nextSpan].location <= i) {
            const TextRange span = spans[nextSpan++];
            if (span.end() > i) {
                word += p.sliced(i, span.end() - i);
                i = span.end();
            }
            continue;
        }
        if (isSeparator(p[i].unicode())) {
            if (!word.isEmpty())
                words.append(std::exchange(word, QString()));
            ++i;
            continue;
        }
        word += p[i++];
    }
    if (!word.isEmpty())
        words.append(word);
    // A paragraph of separators only comes back unchanged, which also keeps words.first() below
    // from running on an empty list.
    if (words.isEmpty())
        return p.toString();

    QStringList lines;
    QString line = words.first();
    qsizetype lineLength = Graphemes::count(line);
    for (qsizetype i = 1; i < words.size(); ++i) {
        const qsizetype wordLength = Graphemes::count(words[i]);
        // The 1 is the joining space. With column 10, a line of 5 takes a word of 4 (5 + 1 + 4 =
        // 10), but a word of 5 makes 11 and starts a new line. A word longer than the column is
        // not split and gets a line to itself.
        if (lineLength + 1 + wordLength > column) {
            lines.append(line);
            line = words[i];
            lineLength = wordLength;
        } else {
            line += u' ' + words[i];
            lineLength += 1 + wordLength;
        }
    }
    lines.append(line);
    return lines.join(lineBreak);
}

// A position inside a rewrapped paragraph keeps its offset there, held to the new paragraph.
qsizetype mapped(qsizetype position, const QList<Replacement> &replacements)
{
    // The shift sums the length changes of the paragraphs lying wholly before the position. If a
    // paragraph at 10 shrinks from 20 to 18 units, position 35 becomes 33, while position 30, at
    // its old end, is held to offset 18 and becomes 28.
    qsizetype shift = 0;
    for (const Replacement &replacement : replacements) {
        if (replacement.range.location > position)
            break;
        if (position <= replacement.range.end())
            return replacement.range.location + shift
                + std::min(position - replacement.range.location, replacement.text.size());
        shift += replacement.text.size() - replacement.range.length;
    }
    return position + shift;
}

} // namespace

std::optional<Result> apply(const QString &text, TextRange selection, int column)
{
    if (text.isEmpty() || column < 10)
        return std::nullopt;
    const qsizetype length = text.size();
    // The location is clamped first, so the length can then be limited to what remains after it
    // and the selection cannot reach past the text.
    selection.location = std::clamp<qsizetype>(selection.location, 0, length);
    selection.length = std::clamp<qsizetype>(selection.length, 0, length - selection.location);

    const MarkdownNode document = VarneMarkdown::parse(text);
    QList<Replacement> replacements;
    for (const MarkdownNode &child : document.children) {
        const TextRange range = child.range;
        if (!child.is(MarkdownNode::Type::paragraph) || range.location < 0 || range.length < 0
            || range.end() > length)
            continue;
        // An empty selection is tested with inclusive bounds, so a caret directly after the
        // paragraph's last character still counts as touching it.
        const bool touched = selection.length > 0
            ? range.intersection(selection).has_value()
            : range.location <= selection.location && selection.location <= range.end();
        if (!touched || hasHardLineBreak(child))
            continue;
        QString wrapped = reflow(child, text, column);
        // Keeping only real differences lets an already wrapped text end in nullopt below instead
        // of an identical result.
        if (wrapped != QStringView(text).sliced(range.location, range.length))
            replacements.append(Replacement{range, std::move(wrapped)});
    }
    if (replacements.isEmpty())
        return std::nullopt;

    std::stable_sort(replacements.begin(), replacements.end(), [](const Replacement &a, const Replacement &b) {
        return a.range.location < b.range.location;
    });
    QString result = text;
    // Working from the back leaves the ranges of earlier paragraphs valid, as they still refer to
    // the old text.
    for (auto it = replacements.crbegin(); it != replacements.crend(); ++it)
        result.replace(it->range.location, it->range.length, it->text);

    const qsizetype start = mapped(selection.location, replacements);
    const qsizetype end = mapped(selection.end(), replacements);
    return Result{result, TextRange{start, std::max<qsizetype>(0, end - start)}};
}

} // namespace MarkdownHardWrap

void PrintTo(const MarkdownHardWrap::Result &result, std::ostream *os)
{
    *os << "{text: \"" << result.text.toStdString() << "\", selection: {" << result.selection.location << ", "
        << result.selection.length << "}}";
}
