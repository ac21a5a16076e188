#pragma once

#include <optional>

// Whether a compositing manager draws the desktop, so that a window's translucent edges (a
// drawn shadow) blend with what is under them instead of showing black.
namespace WindowCompositing {
bool isRunning();
// A pop-up window's corner radius: `rounded` where the desktop composites, square otherwise, as
// the corners outside a rounded card would show black or white. Asks the display: call it when a
// pop-up is made, not per paint.
double popupCornerRadius(double rounded);
// Tests set the answer; none asks the display.
inline std::optional<bool> runningOverride;
}
