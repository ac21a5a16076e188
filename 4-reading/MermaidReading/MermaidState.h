#pragma once

#include "MermaidReading/MermaidGraph.h"

#include <QStringList>

#include <optional>

// The state diagram reader ("stateDiagram", "stateDiagram-v2"): states as rounded boxes, "[*]" as
// one start and one end dot per composite scope, transitions as arrows, composite states as groups.
namespace MermaidState {

// The graph of the normalised lines (keyword line first), or none when no state is named or the
// diagram is over the graph limits.
std::optional<MermaidGraph> parse(const QStringList &lines);

} // namespace MermaidState
