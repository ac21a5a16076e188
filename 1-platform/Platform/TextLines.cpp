/*
 * Works out where lines and paragraphs start and end around a location or range of UTF-16 text.
 * The line and paragraph queries all go through bounds(), which clamps the range, scans back for
 * the previous separator and forward for the next, and takes CR LF as one terminator; its flag
 * decides whether U+2028 counts. The scans skip eight units at a time and look at single units
 * only where a block may hold a separator. The line-feed splitters stand apart and look for "\n"
 * alone.
 */
#include "Platform/TextLines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>

namespace TextLines {

namespace {

bool isSeparator(char16_t c, bool lines)
{
    if (c > 0x0D && c < 0x0085)
        return false;
    return c == 0x0A || c == 0x0D || c == 0x0085 || c == 0x2029 || (lines && c == 0x2028);
}

// Eight units at a time: whether any of them may end a line (a unit below 0x0E, U+0085, U+2028 or
// U+2029). A long line is scanned on every key, so its units are not looked at one by one.
using Units = std::uint16_t __attribute__((vector_size(16)));
constexpr qsizetype unitsAtOnce = 8;

bool mayHoldSeparator(const char16_t *at)
{
    Units v;
    std::memcpy(&v, at, sizeof v);
    // This may say yes too often but does not miss a separator: a tab passes v < 0x0E and
    // isSeparator() then refuses it. Setting the low bit lets one comparison cover both U+2028 and
    // U+2029.
    const Units maybe = (v < 0x0E) | (v == 0x85) | ((v | 1) == 0x2029);
    std::uint64_t halves[2];
    std::memcpy(halves, &maybe, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// The last separator before `end` (exclusive), or -1.
qsizetype lastSeparatorBefore(QStringView text, qsizetype end, bool lines)
{
    const char16_t *units = text.utf16();
    qsizetype i = end - 1;
    for (;;) {
        // The block tested is the eight units ending at i: with i = 20 it covers 13 to 20, and i
        // moves to 12 when nothing is there.
        while (i >= unitsAtOnce - 1 && !mayHoldSeparator(units + i - (unitsAtOnce - 1)))
            i -= unitsAtOnce;
        // A flagged block may hold no real separator, so after checking its units the outer loop
        // goes back to skipping blocks. With fewer than eight units left, stop is 0 and i runs
        // down to -1.
        const qsizetype stop = std::max<qsizetype>(i - (unitsAtOnce - 1), 0);
        for (; i >= stop; --i) {
            if (isSeparator(units[i], lines))
                return i;
        }
        if (i < 0)
            return -1;
    }
}

// The first separator at or after `from`, or the text's size.
qsizetype firstSeparatorFrom(QStringView text, qsizetype from, bool lines)
{
    const char16_t *units = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = from;
    for (;;) {
        while (i + unitsAtOnce <= n && !mayHoldSeparator(units + i))
            i += unitsAtOnce;
        const qsizetype stop = std::min(i + unitsAtOnce, n);
        for (; i < stop; ++i) {
            if (isSeparator(units[i], lines))
                return i;
        }
        // bounds() passes size + 1 for an empty range at the end of the text; that too ends here
        // with the size.
        if (i >= n)
            return n;
    }
}

// The unit at i, or 0 outside the text.
char16_t unitAt(QStringView text, qsizetype i)
{
    return i >= 0 && i < text.size() ? text[i].unicode() : u'\0';
}

TextRange clamped(QStringView text, TextRange range)
{
    const qsizetype n = text.size();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, n);
    // The length is cut to what remains after the clamped start: {3, 10} in a text of 5 becomes
    // {3, 2}. A notFound range becomes the empty range at the end.
    const qsizetype length = std::clamp<qsizetype>(range.length, 0, n - start);
    return {start, length};
}

LineBounds bounds(QStringView text, TextRange range, bool lines)
{
    range = clamped(text, range);
    const qsizetype n = text.size();
    LineBounds result;

    // Start: scan back from the location; a location on the LF of a CRLF
    // starts its scan before the CR.
    if (range.location > 0) {
        qsizetype i = range.location - 1;
        // For "a\r\nb" at location 2, the scan must begin before the CR and gives start 0;
        // otherwise the CR itself would be found and the line would start at 2.
        if (unitAt(text, range.location) == u'\n' && unitAt(text, i) == u'\r')
            --i;
        result.start = lastSeparatorBefore(text, i + 1, lines) + 1;
    }

    // End: the last unit of the range (the unit after an empty range).
    qsizetype i = range.end() - (range.length > 0 ? 1 : 0);
    const char16_t c = unitAt(text, i);
    qsizetype separatorLength = 1;
    qsizetype contentsEnd = 0;
    if (c == u'\n') {
        contentsEnd = i;
        if (unitAt(text, i - 1) == u'\r') {
            separatorLength = 2;
            --contentsEnd;
        }
    } else if (c == u'\r') {
        contentsEnd = i;
        if (unitAt(text, i + 1) == u'\n')
            separatorLength = 2;
    } else if (i < n && isSeparator(c, lines)) {
        contentsEnd = i;
    } else {
        i = firstSeparatorFrom(text, i + 1, lines);
        // The last line has no terminator, so contentsEnd and end are both the text's size.
        if (i >= n) {
            contentsEnd = n;
            separatorLength = 0;
        } else {
            contentsEnd = i;
            if (text[i] == u'\r' && unitAt(text, i + 1) == u'\n')
                separatorLength = 2;
        }
    }
    result.contentsEnd = contentsEnd;
    result.end = contentsEnd + separatorLength;
    return result;
}

} // namespace

void PrintTo(const LineBounds &b, std::ostream *os)
{
    *os << "{start " << b.start << ", end " << b.end << ", contentsEnd " << b.contentsEnd << '}';
}

bool isLineTerminator(char16_t unit) { return isSeparator(unit, true); }
bool isParagraphTerminator(char16_t unit) { return isSeparator(unit, false); }

LineBounds lineBounds(QStringView text, TextRange range) { return bounds(text, range, true); }
LineBounds lineBounds(QStringView text, qsizetype location) { return bounds(text, {location, 0}, true); }
LineBounds paragraphBounds(QStringView text, TextRange range) { return bounds(text, range, false); }
LineBounds paragraphBounds(QStringView text, qsizetype location) { return bounds(text, {location, 0}, false); }

TextRange lineRange(QStringView text, qsizetype location) { return lineBounds(text, location).range(); }
TextRange lineRange(QStringView text, TextRange range) { return lineBounds(text, range).range(); }
TextRange paragraphRange(QStringView text, qsizetype location) { return paragraphBounds(text, location).range(); }
TextRange paragraphRange(QStringView text, TextRange range) { return paragraphBounds(text, range).range(); }

TextRange lineContentsRange(QStringView text, TextRange range) { return lineBounds(text, range).contentsRange(); }
TextRange paragraphContentsRange(QStringView text, TextRange range)
{
    return paragraphBounds(text, range).contentsRange();
}

QList<TextRange> lineFeedLineRanges(QStringView text)
{
    QList<TextRange> lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype lf = text.indexOf(u'\n', start);
        if (lf < 0) {
            // The piece after the last LF is added even when empty, so the result has at least one
            // range: "a\nb\n" gives {0, 1}, {2, 1}, {4, 0}.
            lines.append({start, text.size() - start});
            return lines;
        }
        lines.append({start, lf - start});
        start = lf + 1;
    }
}

// The views point into the caller's text, which must outlive them.
QList<QStringView> splitOnLineFeedKeepingCR(QStringView text)
{
    QList<QStringView> lines;
    const QList<TextRange> ranges = lineFeedLineRanges(text);
    lines.reserve(ranges.size());
    for (const TextRange &r : ranges)
        lines.append(text.sliced(r.location, r.length));
    return lines;
}

} // namespace TextLines
