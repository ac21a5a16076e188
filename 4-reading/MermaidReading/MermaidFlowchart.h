#pragma once

#include "MermaidReading/MermaidGraph.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The flowchart reader ("graph", "flowchart"), and the label cleaning every diagram reader shares.
namespace MermaidFlowchart {

// The graph of the normalised lines (keyword line first), or none when no node is named or the
// diagram is over the graph limits (MermaidGraph::maxNodes and the others).
std::optional<MermaidGraph> parse(const QStringList &lines);

// Trims; strips one pair of surrounding double quotes, then one pair of backticks; turns
// "<br/>", "<br />", "<br>", "<BR>" and a backslash-n into line feeds; removes "**"; turns
// "&quot;" and "#quot;" into double quotes. Not trimmed again afterwards.
QString clean(QStringView text);

// Splits a line at the semicolons outside double quotes and brackets. Always at least one
// statement; a trailing ";" leaves an empty one.
QStringList splitStatements(QStringView line);

// "LR" is right, "RL" left, "BT" up, any other word down (trimmed, any case).
MermaidGraph::Direction direction(QStringView word);

// One link read at the start of a text, in one of its two written forms. `end` is the UTF-16
// length of the link; `body` its line characters without marks or text.
struct LinkMatch {
    qsizetype end = 0;
    std::optional<QChar> startCharacter; // "<", or "x" / "o" before a dash
    QString body;
    std::optional<QChar> endCharacter;   // ">", "x" or "o"
    std::optional<QString> text;         // the spaced form's text, or the text between pipes

    friend bool operator==(const LinkMatch &, const LinkMatch &) = default;
};

// The spaced form, as ^\s*(<)?(--|==|-\.)\s+(.+?)\s+(-{2,}|={2,}|\.-+|-{2,}\.?)(>|x|o)? reads it
// ("-- text -->"), in linear time.
std::optional<LinkMatch> spacedLink(QStringView text);
// The plain form, as ^\s*(<|x(?=-)|o(?=-))?(-{2,}|={2,}|-\.+-|~{3,})(>|x|o)?(\|([^|]*)\|)? reads it
// ("-->", "-.->", "==>", "~~~", "--o", "-->|text|").
std::optional<LinkMatch> plainLink(QStringView text);

} // namespace MermaidFlowchart
