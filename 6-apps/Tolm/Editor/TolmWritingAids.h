#pragma once

// The writing aids in the document windows' editors: every editor text view gets its own
// controller through the editor hooks, reading the "tolm.writingAids" settings.
namespace TolmWritingAids {

// Installs the hooks every new editor starts with. Call once before the first window opens.
void install();

} // namespace TolmWritingAids
