#pragma once

#include "MermaidReading/MermaidScene.h"
#include "MermaidReading/MermaidSequence.h"

// The layout of a sequence diagram: columns spaced until every message text fits between its
// lifelines, events as rows from top to bottom, blocks as frames behind everything, and a second
// row of header boxes under the lifelines.
namespace MermaidSequenceLayout {

// The scene of a reading with at least one participant, in the system font at fontSize.
MermaidScene scene(const MermaidSequence::Reading &reading, double fontSize);

} // namespace MermaidSequenceLayout
