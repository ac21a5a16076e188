#pragma once

#include <QString>

#include <optional>

// The statement lines of the line-by-line diagrams (gantt, journey, timeline, sequence, git graph)
// as their readers take them.
namespace MermaidStatements {

// A statement: the line trimmed, and its lower-cased form for matching keywords.
struct Statement {
    QString line;
    QString lower;
};

// `raw` as a statement; none for a blank line or a "%%" comment.
std::optional<Statement> read(const QString &raw);

// The rest of a statement after its keyword's `count` units, trimmed.
QString after(const QString &line, qsizetype count);

} // namespace MermaidStatements
