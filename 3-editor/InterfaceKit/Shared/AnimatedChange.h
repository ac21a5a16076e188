#pragma once
#include "Themes/Animation.h"

#include <functional>
#include <optional>

namespace OrvelKit {

// A change to a host's state made inside an animation. While one is open, the views that the
// change reaches, the kit's and the host's, read `current()` and animate with it; a change made
// outside one takes effect at once. Main thread only; scopes nest.
class AnimatedChange {
public:
    explicit AnimatedChange(std::optional<Animation> animation);
    ~AnimatedChange();
    AnimatedChange(const AnimatedChange &) = delete;
    AnimatedChange &operator=(const AnimatedChange &) = delete;

    // The animation of the innermost open change; absent outside any, or when it asked for none.
    static std::optional<Animation> current();
    // Runs `change` inside an animated change.
    static void perform(std::optional<Animation> animation, const std::function<void()> &change);

private:
    std::optional<Animation> m_outer;
};

}
