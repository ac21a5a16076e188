#pragma once

#include "Platform/TextRange.h"
#include "VarneCore/Editing/MarkdownTableEditing.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>

#include <iosfwd>
#include <optional>

// The fourteen commands on the pipe table under the caret, with their menu titles and groups.
class MarkdownTableCommand
{
public:
    enum Value : quint8 {
        rowAbove, rowBelow, deleteRow, moveRowUp, moveRowDown,
        columnLeft, columnRight, deleteColumn, moveColumnLeft, moveColumnRight,
        alignLeft, alignCentre, alignRight, alignNone,
    };

    constexpr MarkdownTableCommand(Value value = rowAbove) : m_value(value) {}
    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

    static QList<MarkdownTableCommand> allCases();
    // Exact, case-sensitive case name.
    static std::optional<MarkdownTableCommand> fromRaw(QStringView raw);
    QString rawValue() const;

    QString title() const;
    // The move of the same name, for the move commands.
    std::optional<MarkdownTableEditing::Reorder> reorder() const;
    // Rows, columns, alignment; menus put a separator between groups.
    static QList<QList<MarkdownTableCommand>> groups();

    // The whole new text and selection after running the command on the caret's table; none
    // outside a table or when the command cannot run there.
    std::optional<MarkdownTableEditing::Result> apply(const QString &text, TextRange selection) const;

private:
    Value m_value;
};

inline size_t qHash(MarkdownTableCommand command, size_t seed = 0) { return qHash(int(command.value()), seed); }
void PrintTo(MarkdownTableCommand command, std::ostream *os);
