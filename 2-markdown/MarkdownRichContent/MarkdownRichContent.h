#pragma once

#include "VarneCore/Markdown/MarkdownNode.h"

#include "MarkdownSyntax/MarkdownMathSyntax.h"

#include "Platform/TextRange.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The rich objects of a Markdown text: the constructs an editor may show as one object instead of
// as source (tables, equations, diagrams, pictures, callouts, code blocks, task items, definition
// lists and footnote references), and tables as a model whose cells keep their Markdown and their
// place in the source. Ranges are UTF-16 offsets into the document text.
namespace MarkdownRichContent {

enum class Kind {
    table,
    equation,
    mermaidDiagram,
    image,
    callout,
    codeBlock,
    taskItem,
    definitionList,
    footnoteReference,
};

inline constexpr std::array<Kind, 9> allKinds = {
    Kind::table, Kind::equation, Kind::mermaidDiagram, Kind::image, Kind::callout,
    Kind::codeBlock, Kind::taskItem, Kind::definitionList, Kind::footnoteReference,
};

// The case name.
QString rawValue(Kind kind);
// Exactly the nine case names.
std::optional<Kind> fromRaw(QStringView raw);

inline size_t qHash(Kind kind, size_t seed = 0) noexcept
{
    return ::qHash(rawValue(kind), seed);
}

struct Occurrence {
    Kind kind;
    TextRange range;
    bool operator==(const Occurrence &) const = default;
};

struct Table {
    enum class Alignment { none, left, center, right };

    struct Cell {
        QString markdown; // the cell's source, spaces and tabs trimmed at both ends
        TextRange range;  // the cell node's range, not narrowed by the trimming
        bool operator==(const Cell &) const = default;
    };

    struct Row {
        bool isHeader = false;
        QList<Cell> cells; // not normalised to the column count
        bool operator==(const Row &) const = default;
    };

    TextRange range;
    QList<Alignment> alignments; // one per column of the delimiter row
    QList<Row> rows;             // in source order, header included
    bool operator==(const Table &) const = default;
};

// Parses the text and scans its tree, equations sought in the same text.
QList<Occurrence> scan(const QString &markdown);
// The tree's ranges are taken as document positions; equations are sought in `body`, and
// `bodyOffset` moves them into the document. Sorted by location, then by kind name.
QList<Occurrence> scan(const MarkdownNode &tree, QStringView body, qsizetype bodyOffset);

// The formulas of a Markdown text, found in the text as written, before Markdown takes its
// backslashes as escapes: every math span outside code and raw HTML that stays inside one block
// (no blank line in it) and, when it holds a pipe, outside tables, whose cells the pipe divides.
// The one rule every view of a document finds its math by. The tree's ranges are document
// positions; spans are sought in `body` and moved by `bodyOffset`.
QList<MarkdownMathSyntax::Span> mathSpans(const MarkdownNode &tree, QStringView body, qsizetype bodyOffset = 0);
QList<MarkdownMathSyntax::Span> mathSpans(const QString &markdown);

// Every table of the text that has a header row with cells, in document order.
QList<Table> tables(const QString &markdown);
// The model of a table node parsed from `source`; none for another node, a source too short for
// it, or a table without a header row that has cells.
std::optional<Table> table(const MarkdownNode &node, QStringView source);

} // namespace MarkdownRichContent
