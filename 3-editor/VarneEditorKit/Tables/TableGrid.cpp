/*
 * Lays a pipe table out as a grid by writing attributes to an AttributeStore; the source text is
 * only read. apply splits the range into rows, measures each cell's visible text, turns the widths
 * into columns and then writes styles, hidden markers and pads. fit splits and measures the same
 * range again, this time by the fonts and hidden markers stored by then, so it belongs after apply
 * and after the inline styling. Both share tableRows, columnsFor and placeRows, and both treat
 * index 1 of the row list as the delimiter row, whose cells are not measured. Measured widths stay
 * in a per-thread cache between calls.
 */
#include "VarneEditorKit/Tables/TableGrid.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Attributes/TableRowGeometry.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "Themes/PlatformFonts.h"

#include "Platform/Regex.h"
#include "Platform/TextLines.h"

#include <QFontMetricsF>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <vector>

namespace TableGrid {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// A cell of blanks only shrinks to length 0 at `end`, since the first loop uses it up: in `|  | x
// |` the first cell becomes {3, 0}. The gap before it then covers all its blanks, and the gap
// after it starts at the pipe.
TextRange trimmedCell(qsizetype start, qsizetype end, QStringView source)
{
    while (start < end && isBlank(source[start]))
        ++start;
    while (end > start && isBlank(source[end - 1]))
        --end;
    return {start, end - start};
}

// The font stored at `location`, or at the last character when the location lies beyond it;
// `fallback` when the store has none there.
QFont storedFont(const AttributeStore &storage, qsizetype location, const QFont &fallback)
{
    // With an empty store the clamp below would ask for location -1.
    if (storage.length() == 0)
        return fallback;
    return storage.font(std::min(location, storage.length() - 1)).value_or(fallback);
}

// The list can be shorter than `columns` for a row that lacks cells; columnsFor and hideGaps both
// allow for that. Slot k belongs to cell k.
QList<double> measuredCells(const Row &row, int columns, QStringView source, const TextMeasurer &measurer,
                            const std::function<QFont(TextRange)> &fontOf)
{
    QList<double> widths;
    const qsizetype count = std::min<qsizetype>(row.cells.size(), columns);
    widths.reserve(count);
    for (qsizetype k = 0; k < count; ++k) {
        const TextRange cell = row.cells[k];
        // An empty cell still takes a slot, or the widths after it would move to the wrong
        // columns. The measurer is not asked.
        if (cell.length == 0) {
            widths.append(0);
            continue;
        }
        widths.append(measurer(visibleText(source.sliced(cell.location, cell.length).toString()), fontOf(cell)));
    }
    return widths;
}

// Hides the backslash of each `\|` so that the cell shows a plain pipe. Backslashes before other
// characters are left alone here.
void hideEscapes(AttributeStore &storage, const Row &row, QStringView source)
{
    qsizetype i = row.line.location;
    while (i < row.line.end()) {
        if (source[i] == u'\\' && i + 1 < row.line.end() && source[i + 1] == u'|') {
            storage.addAttribute(TextAttributeKey::varneHiddenMarker, true, {i, 1});
            i += 2;
        } else {
            ++i;
        }
    }
}

// Gap k runs from the end of cell k to the start of cell k + 1; gap -1 is what precedes the first
// cell, and the last gap runs to the line's end. The row must have no more cells than there are
// columns, because `columnWidths` and `measured` are indexed by cell.
void hideGaps(AttributeStore &storage, const Row &row, const QList<double> &columnWidths,
              const QList<double> &measured)
{
    const qsizetype n = row.cells.size();
    const qsizetype lineEnd = row.line.end();
    for (qsizetype k = -1; k < n; ++k) {
        const qsizetype start = k < 0 ? row.line.location : row.cells[k].end();
        const qsizetype end = k + 1 < n ? row.cells[k + 1].location : lineEnd;
        // Two neighbours with nothing between them, such as a last cell that ends the line, leave
        // no character to hide or to carry a pad.
        if (end <= start)
            continue;
        const TextRange gap{start, end - start};
        storage.addAttribute(TextAttributeKey::varneHiddenMarker, true, gap);

        std::optional<double> pad;
        // Without a leading pipe the blanks in front are hidden but get no pad: apply insets such
        // a row by its paragraph indent, and a pad would inset it twice.
        if (k < 0) {
            if (row.hasLeadingPipe)
                pad = inset;
        } else {
            // Fills the cell up to its column. With a column of 33 and a cell of 30.2 the pad is
            // 2.8, plus 18 for the gap to the next cell, 20.8 in all.
            pad = std::max(0.0, columnWidths[k] - measured[k]);
            if (k + 1 < n) {
                *pad += columnGap;
            } else {
                // A row that stops early has to reach the table's right edge too, so its last pad
                // spans each missing column and the gap before it. With widths 24, 42 and 24 and
                // one cell of width 5 that makes 19 + 60 + 42 + 8 = 129.
                for (qsizetype j = n; j < columnWidths.size(); ++j)
                    *pad += columnWidths[j] + columnGap;
                *pad += inset;
            }
        }
        if (!pad)
            continue;
        // The pad sits on the gap's separating pipe, or on its first character when the gap holds
        // only blanks, as after a last cell with no trailing pipe.
        qsizetype at = gap.location;
        for (qsizetype pipe : row.pipes) {
            if (gap.contains(pipe)) {
                at = pipe;
                break;
            }
        }
        storage.addAttribute(TextAttributeKey::varneTableCellPad, *pad, {at, 1});
    }
}

// The table's rows: the header, the delimiter row, then the body.
QList<Row> tableRows(TextRange range, const QString &source)
{
    // A line break that ends the range adds no empty row, because the loop stops once `position`
    // reaches `bound`. The row count therefore tells whether a body follows the delimiter.
    QList<Row> rows;
    const qsizetype bound = std::min<qsizetype>(range.end(), source.size());
    qsizetype position = std::max<qsizetype>(range.location, 0);
    while (position < bound) {
        const TextLines::LineBounds bounds = TextLines::lineBounds(source, TextRange{position, 0});
        const qsizetype lineEnd = std::min(bounds.contentsEnd, bound);
        rows.append(TableGrid::row({bounds.start, std::max<qsizetype>(lineEnd - bounds.start, 0)}, source));
        // Moves at least one character on, so the loop ends whatever bounds come back.
        position = std::max(bounds.end, position + 1);
    }
    return rows;
}

// One geometry shared by all rows. There is one divider fewer than there are widths, and
// `tableWidth` includes the inset on both sides.
struct Columns {
    QList<double> widths;
    QList<double> dividers;
    double tableWidth = 0;
};

// A column is as wide as its widest cell, rounded up, plus the slack, and at least the minimum.
// Cells of 30.2 and 10 give 31 + 2 = 33 and 12, raised to 24; the table is then 16 + 18 + 33 + 24
// = 91 wide. No list in `measured` may be longer than `columns`.
Columns columnsFor(const QList<QList<double>> &measured, int columns)
{
    Columns result;
    result.widths = QList<double>(columns, 0.0);
    for (const QList<double> &cells : measured) {
        for (qsizetype k = 0; k < cells.size(); ++k)
            result.widths[k] = std::max(result.widths[k], std::ceil(cells[k]) + measuringSlack);
    }
    result.tableWidth = 2 * inset + columnGap * (columns - 1);
    for (double &width : result.widths) {
        width = std::max(width, minimumColumnWidth);
        result.tableWidth += width;
    }
    double x = inset;
    for (int k = 0; k + 1 < columns; ++k) {
        x += result.widths[k] + columnGap;
        // `x` is already where the next column starts; half a gap back is the middle between the
        // two. For a first column of 33 that is 59 - 9 = 50.
        result.dividers.append(x - columnGap / 2);
    }
    return result;
}

// Each row's geometry and the pads that bring its cells to their columns.
void placeRows(AttributeStore &storage, const QList<Row> &rows, const Columns &columns,
               const QList<QList<double>> &measured, const QColor &lines)
{
    // Needs at least two rows, which both callers check first.
    const auto geometry = [&](bool isFirst, bool isLast, bool isHeader) {
        return QVariant::fromValue(
            TableRowGeometry(columns.dividers, columns.tableWidth, isFirst, isLast, isHeader, lines));
    };
    const qsizetype lastBody = rows.size() - 1;
    if (rows[0].line.length > 0) {
        // With no body rows the header is the last row as well as the first.
        storage.addAttribute(TextAttributeKey::varneTableRow, geometry(true, rows.size() == 2, true), rows[0].line);
        hideGaps(storage, rows[0], columns.widths, measured[0]);
    }
    for (qsizetype r = 2; r < rows.size(); ++r) {
        if (rows[r].line.length == 0)
            continue;
        storage.addAttribute(TextAttributeKey::varneTableRow, geometry(false, r == lastBody, false), rows[r].line);
        hideGaps(storage, rows[r], columns.widths, measured[r]);
    }
    // The delimiter row gets the same dividers and width but no pads, as it has no cell text to
    // align.
    if (rows[1].line.length > 0)
        storage.addAttribute(TextAttributeKey::varneTableRow, geometry(false, false, false), rows[1].line);
}

} // namespace

double measure(const QString &text, const QFont &font)
{
    // A keystroke in a table restyles the whole table, so its cells are measured again and again
    // as they were: their widths are kept per font, a few fonts and some thousands of cells deep.
    struct Widths {
        QFont font;
        QHash<QString, double> ofText;
    };
    // Each thread has its own cache, so no lock is needed.
    thread_local std::vector<Widths> kept;
    auto found = std::find_if(kept.begin(), kept.end(), [&](const Widths &w) { return w.font == font; });
    if (found == kept.end()) {
        // The font added first is dropped, even if it was used a moment ago: a hit does not change
        // the order.
        if (kept.size() >= 8)
            kept.erase(kept.begin());
        kept.push_back({font, {}});
        // push_back may move the elements, so the iterator is taken again rather than reused.
        found = std::prev(kept.end());
    }
    if (const auto width = found->ofText.constFind(text); width != found->ofText.cend())
        return *width;
    // Bounds the memory per font by starting over; the other fonts keep their widths.
    if (found->ofText.size() >= 8192)
        found->ofText.clear();
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    found->ofText.insert(text, width);
    return width;
}

// Collects the separating pipes in one pass, decides whether the outermost two are borders, then
// cuts cells between the rest. The result has at least one cell, even for an empty line, and its
// offsets are those of `source`, not of the line.
Row row(TextRange line, QStringView source)
{
    Row result;
    result.line = line;
    const qsizetype start = line.location;
    const qsizetype end = line.end();

    bool inCode = false;
    for (qsizetype i = start; i < end; ++i) {
        const QChar c = source[i];
        // The character after a backslash is skipped whatever it is, so an escaped backtick does
        // not open a code span either.
        if (c == u'\\') {
            ++i;
        } else if (c == u'`') {
            inCode = !inCode;
        } else if (c == u'|' && !inCode) {
            result.pipes.append(i);
        }
    }

    qsizetype contentStart = start;
    while (contentStart < end && source[contentStart] == u' ')
        ++contentStart;
    qsizetype contentEnd = end;
    while (contentEnd > start && source[contentEnd - 1] == u' ')
        --contentEnd;

    const QList<qsizetype> &pipes = result.pipes;
    // A line holding just `|` would pass both border tests below. Counting its pipe as leading
    // only keeps one pipe from closing the line as well; the row then has one empty cell at offset
    // 1.
    if (pipes.size() == 1 && pipes.first() == contentStart) {
        result.hasLeadingPipe = true;
    } else if (!pipes.isEmpty()) {
        result.hasLeadingPipe = pipes.first() == contentStart;
        result.hasTrailingPipe = pipes.last() + 1 == contentEnd;
    }

    qsizetype cellStart = result.hasLeadingPipe ? pipes.first() + 1 : start;
    const qsizetype innerFirst = result.hasLeadingPipe ? 1 : 0;
    const qsizetype innerEnd = pipes.size() - (result.hasTrailingPipe ? 1 : 0);
    for (qsizetype p = innerFirst; p < innerEnd; ++p) {
        result.cells.append(trimmedCell(cellStart, pipes[p], source));
        cellStart = pipes[p] + 1;
    }
    // The text after the last inner pipe is a cell too, which is why `a | b` has two cells and
    // `abc` has one.
    const qsizetype lastEnd = result.hasTrailingPipe ? pipes.last() : end;
    result.cells.append(trimmedCell(cellStart, std::max(lastEnd, cellStart), source));
    return result;
}

QString visibleText(const QString &text)
{
    // The optional `!` makes an image shrink to its alt text just as a link shrinks to its label.
    static const Regex links = Regex::shared(uR"(!?\[([^\]]*)\]\([^)]*\))");
    // The part up to a pipe is optional and dropped, so `[[t|shown]]` gives `shown` and
    // `[[target]]` gives `target`.
    static const Regex wikiLinks = Regex::shared(uR"(\[\[(?:[^\]|]*\|)?([^\]]*)\]\])");
    static const Regex marks = Regex::shared(uR"((\*\*|__|~~|==|\*|_|`|</?u>))");
    static const Regex escapes = Regex::shared(uR"(\\(.))");

    // Most cells hold no markup at all.
    static const QString markupCharacters = QStringLiteral("[*_~=`<\\");
    // Each pattern above needs one of these characters to match. A new pattern that starts from
    // another character must add it to the set, or this shortcut will skip it.
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return markupCharacters.contains(c); }))
        return text;

    QString result = links.replacingMatches(text, u"$1");
    result = wikiLinks.replacingMatches(result, u"$1");
    result = marks.replacingMatches(result, u"");
    return escapes.replacingMatches(result, u"$1");
}

// All refusals come before the first write, which is what leaves the store untouched on false. A
// new check has to stay above the header's attributes.
bool apply(TextRange range, int columns, AttributeStore &storage, const QString &source, const QFont &bodyFont,
           const QColor &rule, const QColor &lines, std::optional<double> widthLimit, const TextMeasurer &measurer)
{
    // The conditional makes a temporary, and the reference keeps it alive until the function
    // returns.
    const TextMeasurer &measureCell = measurer ? measurer : TextMeasurer(measure);

    const QList<Row> rows = tableRows(range, source);
    if (rows.size() < 2 || columns < 1)
        return false;

    // Only the weight changes, so the header keeps the family and size stored at its start. The
    // same font is measured with and later written.
    QFont headerFont = storedFont(storage, rows[0].line.location, bodyFont);
    headerFont.setWeight(QFont::Bold);

    // The delimiter row is exempt, since its cells are neither measured nor padded. In the other
    // rows an extra cell would have no column width to read.
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (r != 1 && rows[r].cells.size() > columns)
            return false;
    }

    // Measure every cell once.
    QList<QList<double>> measured(rows.size());
    measured[0] = measuredCells(rows[0], columns, source, measureCell, [&](TextRange) { return headerFont; });
    for (qsizetype r = 2; r < rows.size(); ++r) {
        measured[r] = measuredCells(rows[r], columns, source, measureCell,
                                    [&](TextRange cell) { return storedFont(storage, cell.location, bodyFont); });
    }

    const Columns layout = columnsFor(measured, columns);
    // A limit at or below the floor counts as no limit, and a table exactly as wide as the limit
    // still fits.
    if (widthLimit && *widthLimit > widthLimitFloor && *widthLimit < layout.tableWidth)
        return false;

    // Each row is inset by its own leading pipe's pad, or by the paragraph indent when it has none,
    // so rows written with and without leading pipes line up.
    const auto rowStyle = [](const Row &row) {
        ParagraphStyle style;
        style.paragraphSpacingBefore = rowSpacing;
        style.paragraphSpacing = rowSpacing;
        if (!row.hasLeadingPipe) {
            style.firstLineHeadIndent = inset;
            style.headIndent = inset;
        }
        return QVariant::fromValue(style);
    };

    const Row &header = rows[0];
    if (header.line.length > 0) {
        storage.addAttributes({{AttributeKey::paragraphStyle, rowStyle(header)}, {AttributeKey::font, headerFont}},
                              header.line);
        hideEscapes(storage, header, source);
    }
    for (qsizetype r = 2; r < rows.size(); ++r) {
        const Row &body = rows[r];
        if (body.line.length == 0)
            continue;
        storage.addAttribute(AttributeKey::paragraphStyle, rowStyle(body), body.line);
        hideEscapes(storage, body, source);
    }

    const Row &delimiter = rows[1];
    if (delimiter.line.length > 0) {
        // The line is not empty here, so there is a last character to take.
        const TextRange last{delimiter.line.end() - 1, 1};
        storage.addAttribute(TextAttributeKey::varneHiddenMarker, true, delimiter.line);
        storage.addAttributes({{TextAttributeKey::varneEmptyBlockAnchor, true},
                               {TextAttributeKey::varneTableHeaderRule, rule}},
                              last);
        // Equal minimum and maximum pin the line to the height of the rule.
        ParagraphStyle ruleStyle;
        ruleStyle.minimumLineHeight = ruleRow;
        ruleStyle.maximumLineHeight = ruleRow;
        storage.addAttributes({{AttributeKey::paragraphStyle, QVariant::fromValue(ruleStyle)},
                               {AttributeKey::font, PlatformFonts::systemFont(ruleRow)}},
                              delimiter.line);
    }
    placeRows(storage, rows, layout, measured, lines);
    return true;
}

// Relies on apply having accepted the same range and column count: neither the cell count nor the
// width limit is checked again. The pads land on the characters apply chose, because their
// positions depend on the source alone.
void fit(TextRange range, int columns, AttributeStore &storage, const QString &source, const QFont &bodyFont,
         const QColor &lines, const TextMeasurer &measurer)
{
    const TextMeasurer &measureRun = measurer ? measurer : TextMeasurer(measure);
    const QList<Row> rows = tableRows(range, source);
    if (rows.size() < 2 || columns < 1)
        return;
    // A cell as drawn: its characters that are not hidden, each run in the font stored on it.
    const auto drawnWidth = [&](TextRange cell) {
        double width = 0;
        storage.enumerateAttributes(cell, [&](const TextAttributes &attributes, TextRange run) {
            // A run without the key yields an invalid QVariant, which toBool reads as false, so it
            // counts as visible. In `**b**` with its marks hidden only the `b` adds width.
            if (!attributes.value(TextAttributeKey::varneHiddenMarker).toBool()) {
                const QVariant font = attributes.value(AttributeKey::font);
                width += measureRun(source.mid(run.location, run.length),
                                    font.canConvert<QFont>() ? font.value<QFont>() : bodyFont);
            }
            return true;
        });
        return width;
    };
    QList<QList<double>> measured(rows.size());
    for (qsizetype r = 0; r < rows.size(); ++r) {
        // The delimiter's list stays empty but keeps its place, so that `measured` and `rows`
        // share indices.
        if (r == 1)
            continue;
        const qsizetype count = std::min<qsizetype>(rows[r].cells.size(), columns);
        for (qsizetype k = 0; k < count; ++k)
            measured[r].append(drawnWidth(rows[r].cells[k]));
    }
    placeRows(storage, rows, columnsFor(measured, columns), measured, lines);
}

} // namespace TableGrid
