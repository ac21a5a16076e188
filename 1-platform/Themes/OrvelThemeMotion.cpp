/*
 * Builds the shared animations and swaps them out under reduced motion. Each named animation is a
 * function-local static made on the first call and handed back by value. The adapters keep no
 * state: the caller passes reduceMotion on every call, travel becomes crossfade(), ornaments and
 * the panel become nullopt, and a view transition becomes a fade.
 */
#include "Themes/OrvelThemeMotion.h"
#include "Themes/OrvelTheme.h"

namespace OrvelTheme::Motion {

QList<double> allDurations()
{
    static const QList<double> durations = {instant, fast, base, slow, settleDuration};
    return durations;
}

Animation arriving()
{
    static const Animation a = Animation::easeOut(base);
    return a;
}

Animation leaving()
{
    static const Animation a = Animation::easeIn(fast);
    return a;
}

Animation moving()
{
    static const Animation a = Animation::easeInOut(base);
    return a;
}

Animation settle()
{
    // The 0.9 is a literal, not computed from settleBounce, so changing that constant leaves this
    // spring as it is.
    static const Animation a = Animation::spring(settleDuration, 0.9, 0);
    return a;
}

Animation hover()
{
    static const Animation a = Animation::easeOut(fast);
    return a;
}

Animation crossfade()
{
    static const Animation a = Animation::easeOut(fast);
    return a;
}

Animation movement(const Animation &animation, bool reduceMotion)
{
    return reduceMotion ? crossfade() : animation;
}

std::optional<Animation> decoration(const Animation &animation, bool reduceMotion)
{
    if (reduceMotion)
        return std::nullopt;
    return animation;
}

Transition transition(const Transition &transition, bool reduceMotion)
{
    return reduceMotion ? Transition::opacity() : transition;
}

}

namespace OrvelTheme {

Animation panelMotion()
{
    static const Animation a = Animation::easeInOut(panelDuration);
    return a;
}

std::optional<Animation> panelMotion(bool reduceMotion)
{
    if (reduceMotion)
        return std::nullopt;
    return panelMotion();
}

}
