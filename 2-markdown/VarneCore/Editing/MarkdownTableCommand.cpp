/*
 * Maps each table command to its names and to an edit of the table under the caret. apply first
 * tries the command as a Reorder and otherwise passes MarkdownTableEditing::edit a change to the
 * table, plus a landing rule where the caret's own cell is not the one to select. Finding the
 * table, rewriting the text and clamping the landing cell are left to that function.
 */
#include "VarneCore/Editing/MarkdownTableCommand.h"

#include <algorithm>
#include <ostream>

namespace {

struct Entry {
    const char16_t *name;
    const char16_t *title;
};

// Indexed by the command's enum value, so the order here has to match the enum. The names double
// as raw values, and the four move names have to equal those of MarkdownTableEditing::Reorder,
// because reorder() looks them up by text.
const Entry entries[] = {
    {u"rowAbove", u"Insert Row Above"},
    {u"rowBelow", u"Insert Row Below"},
    {u"deleteRow", u"Delete Row"},
    {u"moveRowUp", u"Move Row Up"},
    {u"moveRowDown", u"Move Row Down"},
    {u"columnLeft", u"Insert Column Left"},
    {u"columnRight", u"Insert Column Right"},
    {u"deleteColumn", u"Delete Column"},
    {u"moveColumnLeft", u"Move Column Left"},
    {u"moveColumnRight", u"Move Column Right"},
    {u"alignLeft", u"Align Column Left"},
    {u"alignCentre", u"Align Column Centre"},
    {u"alignRight", u"Align Column Right"},
    {u"alignNone", u"Remove Column Alignment"},
};

using MarkdownTableEditing::Cell;

} // namespace

QList<MarkdownTableCommand> MarkdownTableCommand::allCases()
{
    QList<MarkdownTableCommand> cases;
    // Relies on the enum values being contiguous, with rowAbove first and alignNone last; a
    // command added after alignNone would be left out here and in fromRaw.
    for (int i = rowAbove; i <= alignNone; ++i)
        cases.append(Value(i));
    return cases;
}

std::optional<MarkdownTableCommand> MarkdownTableCommand::fromRaw(QStringView raw)
{
    for (const MarkdownTableCommand command : allCases()) {
        if (raw == QStringView(entries[command.value()].name))
            return command;
    }
    return std::nullopt;
}

QString MarkdownTableCommand::rawValue() const { return QString::fromUtf16(entries[m_value].name); }

QString MarkdownTableCommand::title() const { return QString::fromUtf16(entries[m_value].title); }

std::optional<MarkdownTableEditing::Reorder> MarkdownTableCommand::reorder() const
{
    return MarkdownTableEditing::Reorder::fromRaw(rawValue());
}

QList<QList<MarkdownTableCommand>> MarkdownTableCommand::groups()
{
    return {
        {rowAbove, rowBelow, deleteRow, moveRowUp, moveRowDown},
        {columnLeft, columnRight, deleteColumn, moveColumnLeft, moveColumnRight},
        {alignLeft, alignCentre, alignRight, alignNone},
    };
}

std::optional<MarkdownTableEditing::Result> MarkdownTableCommand::apply(const QString &text, TextRange selection) const
{
    // The four moves leave here, including when the move is not possible at the caret and the
    // answer is nullopt.
    if (const auto move = reorder())
        return MarkdownTableEditing::reorder(*move, text, selection);

    using Alignment = MarkdownTable::Alignment;
    const auto aligning = [&](Alignment alignment) {
        return MarkdownTableEditing::edit(text, selection, [alignment](MarkdownTable &table, qsizetype, qsizetype column) {
            table.setAlignment(alignment, column);
        });
    };

    switch (m_value) {
    // Row 0 is the header, so body row 3 is rows[2]. Inserting at index 2 gives the new row the
    // caret's old number, and landing on the unchanged cell selects it. On the header the index is
    // held at 0, so the row goes in below the header and the caret stays there.
    case rowAbove:
        return MarkdownTableEditing::edit(
            text, selection, [](Cell caret) { return caret; },
            [](MarkdownTable &table, qsizetype row, qsizetype) { table.insertRow(std::max<qsizetype>(row - 1, 0)); });
    // The caret's row number is already the index after it in rows: from body row 2 the new row
    // goes in at index 2 and becomes row 3, hence the landing on row + 1.
    case rowBelow:
        return MarkdownTableEditing::edit(
            text, selection, [](Cell caret) { return Cell{caret.row + 1, caret.column}; },
            [](MarkdownTable &table, qsizetype row, qsizetype) { table.insertRow(row); });
    case deleteRow:
        return MarkdownTableEditing::edit(text, selection, [](MarkdownTable &table, qsizetype row, qsizetype) {
            // The header has no index in rows, so row - 1 would be -1 there.
            if (row >= 1)
                table.deleteRow(row - 1);
        });
    // The new column takes the caret's index, so the default landing selects the new cell and not
    // the one that was pushed right.
    case columnLeft:
        return MarkdownTableEditing::edit(text, selection, [](MarkdownTable &table, qsizetype, qsizetype column) {
            table.insertColumn(column);
        });
    case columnRight:
        return MarkdownTableEditing::edit(
            text, selection, [](Cell caret) { return Cell{caret.row, caret.column + 1}; },
            [](MarkdownTable &table, qsizetype, qsizetype column) { table.insertColumn(column + 1); });
    case deleteColumn:
        return MarkdownTableEditing::edit(text, selection, [](MarkdownTable &table, qsizetype, qsizetype column) {
            table.deleteColumn(column);
        });
    case alignLeft:
        return aligning(Alignment::left);
    case alignCentre:
        return aligning(Alignment::centre);
    case alignRight:
        return aligning(Alignment::right);
    case alignNone:
        return aligning(Alignment::none);
    case moveRowUp:
    case moveRowDown:
    case moveColumnLeft:
    case moveColumnRight:
        break; // handled as reorders above
    }
    return std::nullopt;
}

void PrintTo(MarkdownTableCommand command, std::ostream *os) { *os << command.rawValue().toStdString(); }
