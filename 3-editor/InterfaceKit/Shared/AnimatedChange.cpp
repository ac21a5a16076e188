/*
 * Keeps the current animation in one static slot; a scope saves the outer value and restores it on
 * destruction, so nested scopes must close in reverse order.
 */
#include "InterfaceKit/Shared/AnimatedChange.h"

namespace OrvelKit {

namespace {
std::optional<Animation> &innermost()
{
    static std::optional<Animation> animation;
    return animation;
}
}

AnimatedChange::AnimatedChange(std::optional<Animation> animation) : m_outer(innermost())
{
    innermost() = animation;
}

AnimatedChange::~AnimatedChange()
{
    innermost() = m_outer;
}

std::optional<Animation> AnimatedChange::current()
{
    return innermost();
}

void AnimatedChange::perform(std::optional<Animation> animation, const std::function<void()> &change)
{
    // The destructor restores the slot even if `change` throws.
    const AnimatedChange scope(animation);
    change();
}

}
