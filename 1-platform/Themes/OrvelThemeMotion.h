#pragma once
#include "Themes/Animation.h"

#include <QList>
#include <optional>

// The shared motion vocabulary: durations (seconds), named animations and the adaptations to
// reduced motion.
namespace OrvelTheme::Motion {

inline constexpr double instant = 0.08;
inline constexpr double fast = 0.14;
inline constexpr double base = 0.2;
inline constexpr double slow = 0.3;
inline constexpr double settleDuration = 0.28;
inline constexpr double settleBounce = 0.1; // a bounce amount, not a duration

// instant, fast, base, slow, settleDuration.
QList<double> allDurations();

Animation arriving();  // ease-out over base
Animation leaving();   // ease-in over fast
Animation moving();    // ease-in-out over base
Animation settle();    // spring: response settleDuration, damping 0.9
Animation hover();     // ease-out over fast
Animation crossfade(); // ease-out over fast

// Something travels: under reduced motion it cross-fades instead.
Animation movement(const Animation &animation, bool reduceMotion);
// An ornament: under reduced motion there is none.
std::optional<Animation> decoration(const Animation &animation, bool reduceMotion);
// A view comes or goes: under reduced motion it only fades.
Transition transition(const Transition &transition, bool reduceMotion);

}

namespace OrvelTheme {
// Ease-in-out over panelDuration.
Animation panelMotion();
std::optional<Animation> panelMotion(bool reduceMotion);
}
