/*
 * Sets the paragraph styles that make manuscript text look like a book page: a first-line indent
 * where prose follows prose, collapsed blank lines between paragraphs, and centred scene breaks.
 * The rules depend on neighbouring paragraphs, so reach widens an edited range to the paragraphs
 * whose look may change with it. apply then walks whole paragraphs, takes the style already in the
 * store and overrides some of its fields, so base styles must be in place before it runs. Text is
 * only read; the paragraph style attribute is all that is written.
 */
#include "VarneEditorKit/Styling/BookParagraphs.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Focus/EditorFocusPainter.h"

#include "VarneCore/Editing/ParagraphEditing.h"

#include "Platform/FontPoints.h"
#include "Platform/TextLines.h"

#include <cmath>

namespace BookParagraphs {

namespace {

QStringView trimmingLineEndings(QStringView text)
{
    while (!text.isEmpty() && (text.back() == u'\n' || text.back() == u'\r'))
        text.chop(1);
    while (!text.isEmpty() && (text.front() == u'\n' || text.front() == u'\r'))
        text = text.sliced(1);
    return text;
}

// One and a half times the body size, rounded to a whole number: 12 points give 18, 11 points give
// 17 (from 16.5).
double indentSize(const QFont &body)
{
    return std::round(FontPoints::points(body) * 1.5);
}

// Whether the nearest non-blank paragraph before `location` is prose and not a scene break.
bool previousIsProse(qsizetype location, QStringView text)
{
    qsizetype p = std::min(location, text.size());
    while (p > 0) {
        const TextRange paragraph = TextLines::paragraphRange(text, p - 1);
        const QStringView content = text.sliced(paragraph.location, paragraph.length);
        // Blank paragraphs are stepped over, so the first one with text decides, however many
        // blank lines lie between.
        if (!isBlank(content)) {
            if (isSceneBreak(trimmingLineEndings(content)))
                return false;
            return EditorFocusPainter::isProse(content);
        }
        p = paragraph.location;
    }
    return false;
}

// The hard-break rule of `indent`: answers true when the line before the run of line endings that
// ends at `location` ends with a hard break.
bool followsHardBreak(qsizetype location, QStringView text)
{
    if (location <= 0 || location > text.size())
        return false;
    const QChar before = text[location - 1];
    if (before != u'\n' && before != u'\r')
        return false;
    // Steps back over the whole run of line endings, so a hard break still counts when empty lines
    // follow it.
    qsizetype runStart = location;
    while (runStart > 0 && (text[runStart - 1] == u'\n' || text[runStart - 1] == u'\r'))
        --runStart;
    if (runStart == 0)
        return false;
    const qsizetype lineStart = TextLines::lineRange(text, runStart - 1).location;
    const QStringView line = text.sliced(lineStart, runStart - lineStart);
    return line.endsWith(u"  ") || line.endsWith(u'\\');
}

// Visits whole paragraphs, so the first and last may reach beyond the range. An empty range at a
// paragraph start visits nothing.
template<class Visit>
void forEachParagraph(TextRange range, QStringView text, Visit &&visit)
{
    const qsizetype limit = std::min(range.end(), text.size());
    qsizetype position = std::min(range.location, text.size());
    // The paragraph holding the range start comes first, even when it begins before the range.
    position = TextLines::paragraphRange(text, position).location;
    while (position < limit) {
        const TextRange paragraph = TextLines::paragraphRange(text, position);
        // A zero-length paragraph would leave the position unchanged and loop forever.
        if (paragraph.length == 0)
            break;
        visit(paragraph);
        position = paragraph.end();
    }
}

} // namespace

// Empty text counts as blank. Only these four characters do, so a no-break space makes a line
// non-blank.
bool isBlank(QStringView text)
{
    for (QChar c : text) {
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            return false;
    }
    return true;
}

// At least three of the same mark, with spaces and tabs ignored: "* * *" and "###" pass, "**" and
// "*_*" do not. A line ending counts as a differing character, so callers trim it first.
bool isSceneBreak(QStringView text)
{
    QChar first;
    qsizetype count = 0;
    for (QChar c : text) {
        if (c == u' ' || c == u'\t')
            continue;
        if (count == 0)
            first = c;
        else if (c != first)
            return false;
        ++count;
    }
    return count >= 3 && (first == u'*' || first == u'_' || first == u'#');
}

double indent(qsizetype location, QStringView text, const QFont &body, bool indentFirst)
{
    // Tested first, so text continuing after a hard break stays flush even when indentFirst is
    // set.
    if (followsHardBreak(location, text))
        return 0;
    return indentFirst || previousIsProse(location, text) ? indentSize(body) : 0;
}

// Goes back over blank paragraphs, then forward over blank ones up to and including the first with
// text, whose indent depends on what precedes it. With "A\n\nB\n", the range 0 to 2 grows to 0 to
// 5. A range ending inside a paragraph with text stops at that paragraph's end.
TextRange reach(TextRange range, QStringView text)
{
    qsizetype start = std::clamp<qsizetype>(range.location, 0, text.size());
    qsizetype end = std::clamp<qsizetype>(range.end(), start, text.size());
    while (start > 0) {
        const TextRange paragraph = TextLines::paragraphRange(text, start - 1);
        if (!isBlank(text.sliced(paragraph.location, paragraph.length)))
            break;
        start = paragraph.location;
    }
    while (end < text.size()) {
        const TextRange paragraph = TextLines::paragraphRange(text, end);
        if (paragraph.length == 0)
            break;
        end = paragraph.end();
        if (!isBlank(text.sliced(paragraph.location, paragraph.length)))
            break;
    }
    return {start, std::max<qsizetype>(0, end - start)};
}

// Replaces the whole style of blank paragraphs. apply zeroes the spacing of a collapsed line but
// does not restore it when the line later holds its height, so that has to come from the style
// given here.
void resetBlankLines(TextRange range, QStringView source, AttributeStore &storage, const ParagraphStyle &style)
{
    forEachParagraph(range, source, [&](TextRange paragraph) {
        if (isBlank(source.sliced(paragraph.location, paragraph.length)))
            storage.addAttribute(AttributeKey::paragraphStyle, QVariant::fromValue(style), paragraph);
    });
}

// Expects the range of a blank paragraph. Apart from the hard-break case, it needs a blank
// paragraph on both sides: in "A\n\n\n\nB" the blank lines start at 2, 3 and 4, and only the one
// at 3 holds its height.
bool holdsALine(TextRange range, QStringView text)
{
    const qsizetype p = range.location;
    if (p <= 0 || p > text.size())
        return false;
    const ParagraphEditing::EndingsBefore endings = ParagraphEditing::endingsBefore(p, text);
    if (endings.count == 1 && endings.start > 0 && text[endings.start - 1] == u'\\'
        && ParagraphEditing::breakMarker(endings.start, text))
        return true; // an empty line after a hard line break keeps its height
    const TextRange before = TextLines::paragraphRange(text, p - 1);
    if (!isBlank(text.sliced(before.location, before.length)))
        return false;
    const qsizetype afterStart = std::min(range.end(), text.size());
    if (afterStart >= text.size())
        return false;
    const TextRange after = TextLines::paragraphRange(text, afterStart);
    return after.length > 0 && isBlank(text.sliced(after.location, after.length));
}

void apply(AttributeStore &storage, const QString &source, TextRange scope, const QFont &body,
           bool indentFirst, double pitch)
{
    if (source.isEmpty())
        return;
    const QStringView text = source;
    forEachParagraph(scope, text, [&](TextRange paragraph) {
        const QStringView content = text.sliced(paragraph.location, paragraph.length);
        ParagraphStyle style = storage.paragraphStyle(paragraph.location).value_or(ParagraphStyle{});
        // Blank is tested before scene break, and scene break before prose, the same order as in
        // previousIsProse, so both classify a paragraph alike.
        if (isBlank(content)) {
            // A blank line gets the indent that a paragraph starting at this place would have.
            style.firstLineHeadIndent = indent(paragraph.location, text, body, indentFirst);
            if (paragraph.end() < text.size()) {
                if (holdsALine(paragraph, text)) {
                    style.minimumLineHeight = 0;
                    style.maximumLineHeight = 0;
                } else {
                    style.minimumLineHeight = blankHeight;
                    style.maximumLineHeight = blankHeight;
                    style.lineSpacing = 0;
                    style.paragraphSpacing = 0;
                    style.paragraphSpacingBefore = 0;
                }
            } else {
                // The last paragraph of the text is never collapsed.
                style.minimumLineHeight = 0;
                style.maximumLineHeight = 0;
            }
        } else if (isSceneBreak(trimmingLineEndings(content))) {
            style.alignment = ParagraphStyle::Alignment::center;
            // Clears any indent, which would push the centred marks off the middle.
            style.firstLineHeadIndent = 0;
            style.paragraphSpacingBefore = pitch;
            style.paragraphSpacing = pitch;
        } else if (EditorFocusPainter::isProse(content)) {
            style.firstLineHeadIndent = indent(paragraph.location, text, body, indentFirst);
        } else {
            return; // headings, lists, quotes, tables and code keep their style
        }
        storage.addAttribute(AttributeKey::paragraphStyle, QVariant::fromValue(style), paragraph);
    });
}

} // namespace BookParagraphs
