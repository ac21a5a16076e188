#pragma once

// The type of a document's title and path in a window header, in points.
namespace VarneDocumentTitle {
inline constexpr double size = 30;
inline constexpr double tracking = -0.66;
inline constexpr double pathSize = 11;
}
