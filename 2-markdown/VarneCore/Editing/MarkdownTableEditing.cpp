/*
 * Finds the pipe table around the caret, changes a parsed copy of it and writes it back into the
 * document's lines with the landing cell selected. locate does the finding and turns the caret
 * into table coordinates; rewrite and exit do the writing back. format, reorder and edit go
 * through rewriteLanding, which runs a step on the copy in between, while apply calls locate and
 * the writers itself. Offsets are counted in UTF-16 units over lines split at "\n", so a kept "\r"
 * counts as part of its line.
 */
#include "VarneCore/Editing/MarkdownTableEditing.h"

#include "Platform/TextLines.h"

#include <algorithm>
#include <ostream>

namespace MarkdownTableEditing {

namespace {

// Indexed by Reorder's enum value, so both have to keep the same order.
const char16_t *const reorderNames[] = {u"moveRowUp", u"moveRowDown", u"moveColumnLeft", u"moveColumnRight"};

// The caret's table within the document, read from the document's lines.
struct Located {
    QStringList lines; // split at "\n"; a line keeps its "\r"
    MarkdownTableBlock::LineRange block;
    MarkdownTable table;
    qsizetype row = 0;
    qsizetype column = 0;
};

qsizetype offsetOfLine(qsizetype index, const QStringList &lines)
{
    qsizetype offset = 0;
    // The extra 1 stands for the "\n" that the split removed and the final join puts back.
    for (qsizetype i = 0; i < index && i < lines.size(); ++i)
        offset += lines[i].size() + 1;
    return offset;
}

qsizetype lineIndex(qsizetype location, const QStringList &lines)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype end = start + lines[i].size();
        if (end >= location)
            return i;
        start = end + 1;
    }
    return lines.size() - 1;
}

// True for an empty cell as well. A "\r" does not count as blank, which is why atLineEnd removes
// it before asking.
bool isBlank(QStringView cell)
{
    return std::all_of(cell.begin(), cell.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

// Whether only blanks follow the caret on its line.
bool atLineEnd(QStringView text, qsizetype caret)
{
    if (caret < 0 || caret > text.size())
        return false;
    const qsizetype newline = text.indexOf(u'\n', caret);
    QStringView rest = text.sliced(caret, (newline < 0 ? text.size() : newline) - caret);
    if (rest.endsWith(u'\r'))
        rest.chop(1);
    return isBlank(rest);
}

// Whether a body line holds text past the table's last column: the rewrite keeps only the
// table's columns, so such a table is left as the writer typed it.
bool overflows(QStringView line, qsizetype columns)
{
    const QStringList cells = MarkdownTable::splitCells(line);
    // The min keeps the start iterator valid when the line has fewer cells than the table has
    // columns. With 2 columns and 4 cells, the cells at index 2 and 3 are examined.
    return std::any_of(cells.begin() + std::min(columns, cells.size()), cells.end(),
                       [](const QString &cell) { return !isBlank(cell); });
}

// Gives nullopt when the caret is in no table block, the block does not parse, or a body row
// overflows. Row and column are filled in last, because the column is limited by the parsed
// table's column count.
std::optional<Located> locate(const QString &text, TextRange selection)
{
    Located found;
    for (QStringView line : TextLines::splitOnLineFeedKeepingCR(text))
        found.lines.append(line.toString());
    const qsizetype caretLine = lineIndex(selection.location, found.lines);
    const auto block = MarkdownTableBlock::range(caretLine, found.lines);
    if (!block)
        return std::nullopt;
    auto table = MarkdownTable::parse(found.lines.mid(block->lowerBound, block->upperBound - block->lowerBound));
    if (!table)
        return std::nullopt;
    // The first two lines of the block are the header and the delimiter, so body rows start at
    // lowerBound + 2.
    for (qsizetype i = block->lowerBound + 2; i < block->upperBound; ++i) {
        if (overflows(found.lines[i], table->columnCount()))
            return std::nullopt;
    }
    found.block = *block;
    found.table = std::move(*table);

    const qsizetype lineStart = offsetOfLine(caretLine, found.lines);
    // A location far past the end (even the not-found marker) stays on the last line.
    const qsizetype caretOffset = selection.location >= lineStart ? selection.location - lineStart : 0;
    found.column = cellIndex(found.lines[caretLine], caretOffset, found.table.columnCount());
    const qsizetype position = caretLine - block->lowerBound;
    found.row = position <= 1 ? 0 : position - 1;
    return found;
}

// One line ending in "\r" is enough for the table to count as using carriage returns.
bool usesCarriageReturns(const Located &located)
{
    for (qsizetype i = located.block.lowerBound; i < located.block.upperBound; ++i) {
        if (located.lines[i].endsWith(u'\r'))
            return true;
    }
    return false;
}

// Where the text of cell `column` starts in a rendered line: just after "| ".
qsizetype cellOffset(QStringView line, qsizetype column)
{
    qsizetype pipes = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        // An escaped pipe is cell text, so the unit after a backslash is skipped and not counted.
        if (line[i] == u'\\') {
            ++i;
            continue;
        }
        // Column n starts after pipe n + 1. In "| a | b |", column 1 is reached at the second
        // pipe, index 4, and its text starts at index 6.
        if (line[i] == u'|' && ++pipes == column + 1)
            return std::min(i + 2, line.size());
    }
    return std::min<qsizetype>(2, line.size());
}

// Puts the table back in place of its lines and selects the text of cell (row, column).
Result rewrite(const MarkdownTable &table, const Located &located, qsizetype row, qsizetype column)
{
    const bool carriageReturns = usesCarriageReturns(located);
    QStringList newLines = table.rendered();
    if (carriageReturns) {
        for (qsizetype i = 0; i + 1 < newLines.size(); ++i)
            newLines[i] += u'\r';
        // The last line gets a "\r" only if the block's last line had one; a table ending the
        // document without a final line break would otherwise gain a stray one.
        if (located.lines[located.block.upperBound - 1].endsWith(u'\r'))
            newLines.last() += u'\r';
    }

    QStringList lines = located.lines;
    lines.remove(located.block.lowerBound, located.block.upperBound - located.block.lowerBound);
    for (qsizetype i = 0; i < newLines.size(); ++i)
        lines.insert(located.block.lowerBound + i, newLines[i]);

    const qsizetype landingLine
        = located.block.lowerBound + std::min<qsizetype>(row == 0 ? 0 : row + 1, newLines.size() - 1);
    // A row or column outside the table leaves this empty, so the result is a caret and not a
    // selection.
    QString cell;
    if (row == 0 && column >= 0 && column < table.header.size())
        cell = table.header[column];
    else if (row >= 1 && row - 1 < table.rows.size() && column >= 0 && column < table.rows[row - 1].size())
        cell = table.rows[row - 1][column];

    const qsizetype start = offsetOfLine(landingLine, lines) + cellOffset(lines[landingLine], column);
    return {lines.join(u'\n'), {start, cell.size()}};
}

// Puts the table back followed by an empty line, and leaves the caret on that line.
Result exit(const MarkdownTable &table, const Located &located)
{
    const bool carriageReturns = usesCarriageReturns(located);
    QStringList newLines = table.rendered();
    if (carriageReturns) {
        // Unlike in rewrite, the last row gets its "\r" too, since the line added below means a
        // line feed now follows it.
        for (QString &line : newLines)
            line += u'\r';
    }
    const bool linesFollow = located.block.upperBound < located.lines.size();
    // The added line takes a "\r" only when other lines come after it; as the document's last line
    // it has no line feed to pair with.
    newLines.append(carriageReturns && linesFollow ? QStringLiteral("\r") : QString());

    QStringList lines = located.lines;
    lines.remove(located.block.lowerBound, located.block.upperBound - located.block.lowerBound);
    for (qsizetype i = 0; i < newLines.size(); ++i)
        lines.insert(located.block.lowerBound + i, newLines[i]);
    const qsizetype addedLine = located.block.lowerBound + newLines.size() - 1;
    return {lines.join(u'\n'), {offsetOfLine(addedLine, lines), 0}};
}

// The step works on a copy of the table and returns the cell to select. If it returns nullopt, the
// copy is dropped and no new text is produced, whatever it had changed.
std::optional<Result> rewriteLanding(const QString &text, TextRange selection,
                                     const std::function<std::optional<Cell>(MarkdownTable &, Cell)> &step)
{
    const auto located = locate(text, selection);
    if (!located)
        return std::nullopt;
    MarkdownTable table = located->table;
    const auto landing = step(table, {located->row, located->column});
    if (!landing)
        return std::nullopt;
    return rewrite(table, *located, landing->row, landing->column);
}

} // namespace

QList<Reorder> Reorder::allCases()
{
    return {moveRowUp, moveRowDown, moveColumnLeft, moveColumnRight};
}

std::optional<Reorder> Reorder::fromRaw(QStringView raw)
{
    for (const Reorder reorder : allCases()) {
        if (raw == QStringView(reorderNames[reorder.value()]))
            return reorder;
    }
    return std::nullopt;
}

QString Reorder::rawValue() const { return QString::fromUtf16(reorderNames[m_value]); }

void PrintTo(Reorder reorder, std::ostream *os) { *os << reorder.rawValue().toStdString(); }

void PrintTo(const Result &result, std::ostream *os)
{
    *os << '"' << result.text.toStdString() << "\" selecting {" << result.selection.location << ", "
        << result.selection.length << '}';
}

// Counts the unescaped pipes before the caret. In "| a | b |", offset 6 has two pipes before it;
// taking off the leading one gives column 1. The clamp turns the -1 of a caret before the first
// pipe into 0, and puts a caret after the closing pipe in the last column.
qsizetype cellIndex(QStringView line, qsizetype caretOffset, qsizetype columnCount)
{
    const qsizetype limit = std::clamp<qsizetype>(caretOffset, 0, line.size());
    qsizetype pipes = 0;
    for (qsizetype i = 0; i < limit; ++i) {
        if (line[i] == u'\\')
            ++i; // the unit after a backslash is literal
        else if (line[i] == u'|')
            ++pipes;
    }
    if (line.startsWith(u'|') || line.startsWith(u" |"))
        --pipes;
    return std::clamp<qsizetype>(pipes, 0, std::max<qsizetype>(columnCount - 1, 0));
}

std::optional<Result> apply(Move move, const QString &text, TextRange selection)
{
    // Return at the end of a row, after its closing pipe or after a row typed without one, starts
    // a new line as typed: the writer typing a table row by row gets exactly the rows typed.
    if (move == Move::nextRow && selection.length == 0 && atLineEnd(text, selection.location))
        return std::nullopt;
    const auto located = locate(text, selection);
    if (!located)
        return std::nullopt;
    MarkdownTable table = located->table;
    const qsizetype row = located->row;
    const qsizetype column = located->column;
    const qsizetype columns = table.columnCount();

    switch (move) {
    case Move::nextCell:
        if (column + 1 < columns)
            return rewrite(table, *located, row, column + 1);
        // The last body row's number equals rows.size(), so with 3 body rows, Tab in the last cell
        // of row 3 appends a row and lands on row 4. A table with only a header gets its first
        // body row in the same way.
        if (row + 1 > table.rows.size())
            table.insertRow(table.rows.size());
        return rewrite(table, *located, row + 1, 0);
    case Move::previousCell:
        if (column >= 1)
            return rewrite(table, *located, row, column - 1);
        // The header's first cell has nothing before it, so it is selected again and the table is
        // still rewritten.
        if (row == 0)
            return rewrite(table, *located, 0, 0);
        return rewrite(table, *located, row - 1, columns - 1);
    case Move::nextRow:
        if (row >= 1) {
            const QStringList &cells = table.rows[row - 1];
            // Return inside a blank body row removes that row and leaves the table through exit. A
            // caret with only blanks after it on its line does not get this far, as the check at
            // the top has already returned.
            if (std::all_of(cells.begin(), cells.end(), [](const QString &cell) { return isBlank(cell); })) {
                table.deleteRow(row - 1);
                return exit(table, *located);
            }
        }
        if (row + 1 > table.rows.size())
            table.insertRow(table.rows.size());
        return rewrite(table, *located, row + 1, column);
    }
    return std::nullopt;
}

std::optional<Result> format(const QString &text, TextRange selection)
{
    // The step changes nothing; the re-alignment comes from rendering the table again in rewrite.
    return rewriteLanding(text, selection, [](MarkdownTable &, Cell caret) { return caret; });
}

std::optional<QSet<Reorder>> availableReorders(const QString &text, TextRange selection)
{
    const auto located = locate(text, selection);
    if (!located)
        return std::nullopt;
    QSet<Reorder> moves;
    // Row 1 has only the header above it and cannot move up, so this starts at 2. Moving down
    // needs a body row that is not the last, whose number is rows.size().
    if (located->row >= 2)
        moves.insert(Reorder::moveRowUp);
    if (located->row >= 1 && located->row < located->table.rows.size())
        moves.insert(Reorder::moveRowDown);
    if (located->column > 0)
        moves.insert(Reorder::moveColumnLeft);
    if (located->column + 1 < located->table.columnCount())
        moves.insert(Reorder::moveColumnRight);
    return moves;
}

std::optional<Result> reorder(Reorder reorder, const QString &text, TextRange selection)
{
    // Checking here first keeps both indexes passed to moveRow and moveColumn inside the table, so
    // the cases below need no bounds tests of their own.
    const auto available = availableReorders(text, selection);
    if (!available || !available->contains(reorder))
        return std::nullopt;
    return rewriteLanding(text, selection, [reorder](MarkdownTable &table, Cell caret) -> std::optional<Cell> {
        const qsizetype index = caret.row - 1; // body rows in the table's own numbering
        switch (reorder.value()) {
        case Reorder::moveRowUp:
            // The landing follows the moved row: body row 2 goes from index 1 to index 0 and is
            // then selected as row 1.
            table.moveRow(index, index - 1);
            return Cell{caret.row - 1, caret.column};
        case Reorder::moveRowDown:
            table.moveRow(index, index + 1);
            return Cell{caret.row + 1, caret.column};
        case Reorder::moveColumnLeft:
            table.moveColumn(caret.column, caret.column - 1);
            return Cell{caret.row, caret.column - 1};
        case Reorder::moveColumnRight:
            table.moveColumn(caret.column, caret.column + 1);
            return Cell{caret.row, caret.column + 1};
        }
        return std::nullopt;
    });
}

std::optional<Result> edit(const QString &text, TextRange selection, const Landing &landing, const Change &change)
{
    return rewriteLanding(text, selection, [&](MarkdownTable &table, Cell caret) -> std::optional<Cell> {
        // The change runs before the landing is worked out, but landing still receives the caret's
        // cell from before it. The clamps therefore use the changed table: after deleting the last
        // of 3 body rows, row 3 becomes row 2, and after deleting the only body row the header is
        // selected.
        change(table, caret.row, caret.column);
        Cell target = landing(caret);
        target.row = std::clamp<qsizetype>(target.row, 0, table.rows.size());
        target.column = std::clamp<qsizetype>(target.column, 0, std::max<qsizetype>(table.columnCount() - 1, 0));
        return target;
    });
}

std::optional<Result> edit(const QString &text, TextRange selection, const Change &change)
{
    return edit(text, selection, [](Cell caret) { return caret; }, change);
}

} // namespace MarkdownTableEditing
