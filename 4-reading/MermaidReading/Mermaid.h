#pragma once

#include "MermaidReading/MermaidScene.h"
#include "MermaidReading/MermaidStyle.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The diagram kinds the front door recognises by their keyword.
enum class MermaidKind {
    flowchart,          // "graph", "flowchart", "flowchart-elk"
    state,              // "statediagram", "statediagram-v2"
    classDiagram,       // "classdiagram", "classdiagram-v2"
    entityRelationship, // "erdiagram"
    sequence,           // "sequencediagram"
    pie,                // "pie"
    gantt,              // "gantt"
    gitGraph,           // "gitgraph"
    mindmap,            // "mindmap"
    timeline,           // "timeline"
    journey,            // "journey"
};

// The front door of the diagram engine: from the text of one Mermaid diagram (a fence's body) to
// a scene, or to nothing when the text is not a diagram this engine draws.
namespace Mermaid {

// More diagram lines than this are refused before any builder runs.
inline constexpr qsizetype maxLines = 5000;

// A diagram text made ready for its builder: the kind, and the lines with tabs as four spaces,
// "%%" lines, leading blank lines and front matter dropped, the keyword line trimmed first.
struct Diagram {
    MermaidKind kind;
    QStringList lines;
};

// Normalises the text and recognises its kind; none for an empty text, comments or front matter
// only, an unclosed front matter, an unknown keyword or more than maxLines lines.
std::optional<Diagram> recognise(QStringView text);

// The kind a lower-cased keyword (one trailing ":" already removed) names.
std::optional<MermaidKind> kindForKeyword(QStringView keyword);

// The scene of the diagram, or none. Only style.fontSize is passed to the builders.
std::optional<MermaidScene> scene(QStringView text, const MermaidStyle &style);

// The first word of the first meaningful line, as written, or "diagram".
QString kind(QStringView text);

// Whether a fence's info string names a Mermaid diagram.
bool isMermaid(QStringView language);

} // namespace Mermaid
