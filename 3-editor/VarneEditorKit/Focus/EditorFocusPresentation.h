#pragma once

// Whether a piece of window chrome shows: only outside focus mode, and only when it would show
// anyway.
namespace EditorFocusPresentation {

constexpr bool shows(bool visible, bool inFocusMode)
{
    return visible && !inFocusMode;
}

constexpr bool shows(bool inFocusMode)
{
    return shows(true, inFocusMode);
}

} // namespace EditorFocusPresentation
