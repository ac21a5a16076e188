#pragma once

#include "MermaidReading/MermaidScene.h"
#include "MermaidReading/MermaidStyle.h"

#include <QStringList>

#include <optional>

// Pie charts: a disc of wedges from twelve o'clock, clockwise, with a legend of swatches, names,
// optional values and percentages to its right and an optional bold title above.
namespace MermaidPie {

// The scene for the normalised lines (keyword line first); none when no slice is accepted.
// Only style.fontSize is read.
std::optional<MermaidScene> scene(const QStringList &lines, const MermaidStyle &style);

} // namespace MermaidPie
