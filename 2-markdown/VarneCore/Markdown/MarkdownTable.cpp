/*
 * Reads a pipe table from its lines, edits its rows and columns, and writes it back with the
 * columns lined up. The delimiter check and the parse both build on the cell splitting, and the
 * block search uses the delimiter check to recognise a table. The column edits and the rendering
 * first bring the alignments and rows to the header's length, so that indexing by column stays in
 * bounds.
 */
#include "VarneCore/Markdown/MarkdownTable.h"

#include "Platform/CharacterClass.h"
#include "Platform/Graphemes.h"
#include "Platform/TextTrim.h"
#include "VarneCore/Markdown/MarkdownEditingContext.h"

#include <algorithm>
#include <ostream>

namespace {

QStringView trimSpacesAndTabs(QStringView text) { return trimmedView(text, TrimSet::spacesAndTabs); }

// Has to come before trimming: in "| a |\r" a remaining "\r" would stand as text after the closing
// pipe and make an extra cell.
QStringView dropCarriageReturn(QStringView line)
{
    return line.endsWith(u'\r') ? line.chopped(1) : line;
}

bool hasPipe(QStringView line) { return trimSpacesAndTabs(dropCarriageReturn(line)).contains(u'|'); }

bool isWide(char32_t c)
{
    static constexpr std::pair<char32_t, char32_t> ranges[] = {
        {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x4DBF}, {0x4E00, 0xA4CF},
        {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
        {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1FAFF}, {0x20000, 0x3FFFD},
    };
    for (const auto &[from, to] : ranges) {
        if (c >= from && c <= to)
            return true;
    }
    return false;
}

template <typename T>
void moveElement(QList<T> &list, qsizetype from, qsizetype to)
{
    // `to` is the index in the finished list: moving 0 to 2 in a, b, c first leaves b, c and then
    // gives b, c, a. Both indexes must be valid, which the callers check.
    T item = list.takeAt(from);
    list.insert(to, std::move(item));
}

// Brings a table built by hand to the shape parse gives: one alignment and one cell per column.
void normalise(MarkdownTable &table)
{
    const qsizetype columns = table.header.size();
    table.alignments.resize(columns, MarkdownTable::Alignment::none);
    for (QStringList &row : table.rows)
        row.resize(columns);
}

} // namespace

QString MarkdownTable::withoutCarriageReturn(QStringView line) { return dropCarriageReturn(line).toString(); }

QStringList MarkdownTable::splitCells(QStringView line)
{
    const QStringView text = trimSpacesAndTabs(dropCarriageReturn(line));
    QStringList cells;
    QString current;
    // A backslash is held back until the next character is known. In a run of them the last stays
    // pending, so a pipe after one or more backslashes never splits: "a\\|b" is one cell, "a|b" is
    // two.
    bool pendingBackslash = false;
    for (QChar c : text) {
        if (!pendingBackslash) {
            if (c == u'\\') {
                pendingBackslash = true;
            } else if (c == u'|') {
                cells.append(current);
                current.clear();
            } else {
                current.append(c);
            }
        } else {
            current.append(u'\\');
            if (c == u'\\') {
                continue; // this one is pending now
            }
            current.append(c); // an escaped pipe stays in the cell as "\|"
            pendingBackslash = false;
        }
    }
    if (pendingBackslash)
        current.append(u'\\');
    cells.append(current);

    // The line was trimmed, so a blank cell at either end comes from an outer pipe or an empty
    // line. One at most is dropped per end, which keeps real empty cells: "| a | |" gives "a" and
    // "".
    if (!cells.isEmpty() && trimSpacesAndTabs(cells.first()).isEmpty())
        cells.removeFirst();
    if (!cells.isEmpty() && trimSpacesAndTabs(cells.last()).isEmpty())
        cells.removeLast();
    for (QString &cell : cells)
        cell = trimSpacesAndTabs(cell).toString();
    return cells;
}

bool MarkdownTable::isDelimiterRow(QStringView line)
{
    const QStringList cells = splitCells(line);
    if (cells.isEmpty())
        return false;
    for (const QString &cell : cells) {
        if (cell.isEmpty())
            return false;
        bool dashesOnly = true;
        bool hasDash = false;
        for (QChar c : cell) {
            if (c == u'-')
                hasDash = true;
            else if (c == u':')
                dashesOnly = false;
            else
                return false;
        }
        if (!hasDash)
            return false;
        // Dashes alone may be as short as "-", but a cell with a colon needs three characters:
        // ":--" passes, ":-" does not.
        if (cell.size() <= 2 && !dashesOnly)
            return false;
    }
    return true;
}

bool MarkdownTable::isTableRow(QStringView line) { return hasPipe(line); }

qsizetype MarkdownTable::displayWidth(QStringView text)
{
    qsizetype width = 0;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = Graphemes::next(text, start);
        bool wide = false;
        for (qsizetype i = start; i < end;) {
            const char32_t c = CharacterClass::codePointAt(text, i);
            if (isWide(c)) {
                // One wide code point makes the whole cluster wide, so a cluster of several emoji
                // code points adds 2 once, not 2 for each.
                wide = true;
                break;
            }
            i += CharacterClass::utf16Length(c);
        }
        width += wide ? 2 : 1;
        start = end;
    }
    return width;
}

std::optional<MarkdownTable> MarkdownTable::parse(const QStringList &lines)
{
    if (lines.size() < 2 || !isDelimiterRow(lines[1]))
        return std::nullopt;
    MarkdownTable table;
    table.header = splitCells(lines[0]);
    if (table.header.isEmpty())
        return std::nullopt;
    const qsizetype columns = table.header.size();
    for (const QString &cell : splitCells(lines[1])) {
        if (table.alignments.size() == columns)
            break;
        const bool leading = cell.startsWith(u':');
        const bool trailing = cell.endsWith(u':');
        table.alignments.append(leading && trailing ? Alignment::centre
                                : leading           ? Alignment::left
                                : trailing          ? Alignment::right
                                                    : Alignment::none);
    }
    table.alignments.resize(columns, Alignment::none);
    // Every line from the third on becomes a row, with or without a pipe, so the caller must pass
    // one table's lines only. Under a two-column header "a|b|c" loses c, and "a" gains an empty
    // second cell.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        QStringList row = splitCells(lines[i]);
        row.resize(columns);
        table.rows.append(row);
    }
    return table;
}

QStringList MarkdownTable::rendered() const
{
    MarkdownTable table = *this;
    normalise(table);
    const qsizetype columns = table.header.size();
    // Three is the least width at which each alignment can be written: a centred column needs
    // ":-:", and the delimiter check refuses shorter cells with a colon.
    QList<qsizetype> widths(columns, 3);
    for (qsizetype c = 0; c < columns; ++c) {
        widths[c] = std::max(widths[c], displayWidth(table.header[c]));
        for (const QStringList &row : table.rows)
            widths[c] = std::max(widths[c], displayWidth(row[c]));
    }
    // One long cell over many rows would pad every row to it and multiply the text: past four
    // times the unpadded table, or past a million characters, the cells stay unpadded. Tables
    // that stay small when padded are always aligned.
    constexpr qsizetype paddedLimit = qsizetype(1) << 20;
    constexpr qsizetype alwaysPadded = 100'000;
    const qsizetype lineCount = table.rows.size() + 2;
    // Each line costs 3 * columns + 2 for pipes, spaces and line break, so 8 with two columns. The
    // last term is the delimiter row's dashes at the least width.
    qsizetype unpadded = lineCount * (3 * columns + 2) + 3 * columns;
    qsizetype padded = lineCount * (3 * columns + 2);
    for (qsizetype c = 0; c < columns; ++c)
        padded += widths[c];
    const auto addCells = [&](const QStringList &cells) {
        for (qsizetype c = 0; c < columns; ++c) {
            unpadded += cells[c].size();
            padded += cells[c].size() + std::max<qsizetype>(0, widths[c] - displayWidth(cells[c]));
        }
    };
    addCells(table.header);
    for (const QStringList &row : table.rows)
        addCells(row);
    // With one column, a one-character header, 999 one-character rows and one row of 1,000
    // characters, the unpadded size is 7,013 and the padded one 1,007,010. That is over 100,000
    // and over four times 7,013, so the cells stay unpadded.
    const bool pads = padded <= alwaysPadded || (padded <= 4 * unpadded && padded <= paddedLimit);
    if (!pads)
        widths.fill(3);

    const auto line = [&](const QStringList &cells, bool pad) {
        QString out = QStringLiteral("| ");
        for (qsizetype c = 0; c < columns; ++c) {
            if (c > 0)
                out += u" | ";
            out += cells[c];
            if (pad && pads)
                out += QString(std::max<qsizetype>(0, widths[c] - displayWidth(cells[c])), u' ');
        }
        out += u" |";
        return out;
    };
    QStringList delimiters;
    // For width 5 the forms are "-----", ":----", ":---:" and "----:". They fill the column
    // themselves, so this line is written without padding.
    for (qsizetype c = 0; c < columns; ++c) {
        const qsizetype w = widths[c];
        switch (table.alignments[c]) {
        case Alignment::none: delimiters.append(QString(w, u'-')); break;
        case Alignment::left: delimiters.append(u':' + QString(w - 1, u'-')); break;
        case Alignment::centre: delimiters.append(u':' + QString(w - 2, u'-') + u':'); break;
        case Alignment::right: delimiters.append(QString(w - 1, u'-') + u':'); break;
        }
    }
    QStringList result;
    result.append(line(table.header, true));
    result.append(line(delimiters, false));
    for (const QStringList &row : table.rows)
        result.append(line(row, true));
    return result;
}

void MarkdownTable::insertRow(qsizetype index)
{
    // An index out of range is pulled to the nearest end, so a row is always added; deleting and
    // moving ignore such an index instead.
    rows.insert(std::clamp<qsizetype>(index, 0, rows.size()), QStringList(header.size()));
}

void MarkdownTable::deleteRow(qsizetype index)
{
    if (index >= 0 && index < rows.size())
        rows.removeAt(index);
}

void MarkdownTable::moveRow(qsizetype from, qsizetype to)
{
    if (from >= 0 && from < rows.size() && to >= 0 && to < rows.size())
        moveElement(rows, from, to);
}

void MarkdownTable::insertColumn(qsizetype index)
{
    // Rows of a table built by hand may be shorter than the header; without this step, inserting
    // at `at` could run past a row's end.
    normalise(*this);
    const qsizetype at = std::clamp<qsizetype>(index, 0, header.size());
    header.insert(at, QString());
    alignments.insert(at, Alignment::none);
    for (QStringList &row : rows)
        row.insert(at, QString());
}

void MarkdownTable::deleteColumn(qsizetype index)
{
    // The last column stays, since a table without header cells is one that parse refuses too.
    if (header.size() <= 1 || index < 0 || index >= header.size())
        return;
    normalise(*this);
    header.removeAt(index);
    alignments.removeAt(index);
    for (QStringList &row : rows)
        row.removeAt(index);
}

void MarkdownTable::moveColumn(qsizetype from, qsizetype to)
{
    if (from < 0 || from >= header.size() || to < 0 || to >= header.size())
        return;
    normalise(*this);
    moveElement(header, from, to);
    moveElement(alignments, from, to);
    for (QStringList &row : rows)
        moveElement(row, from, to);
}

void MarkdownTable::setAlignment(Alignment alignment, qsizetype column)
{
    if (column >= 0 && column < alignments.size())
        alignments[column] = alignment;
}

namespace MarkdownTableBlock {

std::optional<LineRange> range(qsizetype line, const QStringList &lines)
{
    if (line < 0 || line >= lines.size())
        return std::nullopt;
    // Grows the block over neighbouring pipe lines both ways, so each line of the run leads to the
    // same start. The delimiter row must be the run's second line.
    qsizetype start = line;
    while (start > 0 && hasPipe(lines[start - 1]))
        --start;
    qsizetype last = line;
    while (last + 1 < lines.size() && hasPipe(lines[last + 1]))
        ++last;
    if (!hasPipe(lines[line]) || start + 1 > last || !MarkdownTable::isDelimiterRow(lines[start + 1]))
        return std::nullopt;

    // Joining all the lines waits until the cheaper checks have passed. `position` adds one per
    // line for the "\n" of the join, and the code test is made at the first character past the
    // indent.
    const QString text = lines.join(u'\n');
    qsizetype position = 0;
    for (qsizetype i = 0; i < start; ++i)
        position += lines[i].size() + 1;
    const QString &first = lines[start];
    qsizetype indent = 0;
    while (indent < first.size() && (first[indent] == u' ' || first[indent] == u'\t'))
        ++indent;
    if (MarkdownEditingContext::isCodeBlock(text, position + indent))
        return std::nullopt;
    return LineRange{start, last + 1};
}

void PrintTo(const LineRange &range, std::ostream *os)
{
    *os << range.lowerBound << "..<" << range.upperBound;
}

} // namespace MarkdownTableBlock

void PrintTo(MarkdownTable::Alignment alignment, std::ostream *os)
{
    // Indexed by the enumerator's value, so the order here must follow the enum.
    static const char *const names[] = {"none", "left", "centre", "right"};
    *os << names[int(alignment)];
}

void PrintTo(const MarkdownTable &table, std::ostream *os)
{
    for (const QString &line : table.rendered())
        *os << line.toStdString() << "\n";
}
