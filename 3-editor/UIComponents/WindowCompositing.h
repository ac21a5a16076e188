#pragma once

#include <optional>

// Whether a compositing manager draws the desktop, so that a window's translucent edges (a
// drawn shadow) blend with what is under them instead of showing black.
namespace WindowCompositing {
bool isRunning();
// Tests set the answer; none asks the display.
inline std::optional<bool> runningOverride;
}
