#pragma once

#include "Platform/Regex.h"

// A task item's marker at the start of a line, as the styling, the check boxes and the previews
// read it: the indent (group 1), a bullet, the box with its mark (group 2: " ", "x" or "X") and
// the spaces or tabs after it. A box with nothing after it on its line is no task ("- [ ]" alone
// reads as a list item whose text is "[ ]").
namespace TaskMarker {

// Anchored at the start of the text (one line).
const Regex &pattern();
// Anchored at the start of every line of a longer text.
const Regex &patternOnEveryLine();

} // namespace TaskMarker
