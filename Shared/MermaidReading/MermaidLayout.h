#pragma once

#include "MermaidReading/MermaidFont.h"
#include "MermaidReading/MermaidScene.h"

// Layout steps shared by the diagram builders. For now the final fitting of a scene.
namespace MermaidLayout {

// Moves the content so that it keeps a 16-point margin at the top and left (never moving it
// up or left, and never moving wedges) and grows the size to the content plus 16 on the right
// and bottom; the size never shrinks. Line labels and free labels count with their measured
// text in `font` (bold labels in its semibold face). A scene without content is unchanged.
MermaidScene fitted(MermaidScene scene, const MermaidFont &font);

} // namespace MermaidLayout
