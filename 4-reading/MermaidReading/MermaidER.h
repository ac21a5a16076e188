#pragma once

#include "MermaidReading/MermaidGraph.h"

#include <QStringList>
#include <QStringView>

#include <optional>

// The entity-relationship reader ("erDiagram"): entities as attribute tables, relationships with
// crow's-foot cardinalities at both ends, written with symbols or with words.
namespace MermaidER {

inline constexpr qsizetype maxEntities = 600;
inline constexpr qsizetype maxRelationships = 1500;

// The graph of the normalised lines (keyword line first), or none when no entity is named.
std::optional<MermaidGraph> parse(const QStringList &lines);

// A two-character symbol ("||", "|o", "}|", "o{" ...): many with a brace, zero with an "o".
MermaidScene::Line::EndMark crowsFoot(QStringView symbol);
// A cardinality phrase ("zero or more", "1+", "only one" ...), any case.
MermaidScene::Line::EndMark crowsFootOfWords(QStringView words);

} // namespace MermaidER
