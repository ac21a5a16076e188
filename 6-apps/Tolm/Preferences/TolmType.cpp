/*
 * Moves a font size along the ladder by index, so the uneven gaps count as one step each.
 */
#include "Tolm/Preferences/TolmType.h"

#include <algorithm>
#include <cmath>

namespace TolmType {

double step(double size, int steps)
{
    // NaN counts as 13. From 40 the clamp gives 32; from 19, which is not on the ladder, one step
    // up gives 16.
    const double clamped = std::isnan(size) ? sizes.first() : std::clamp(size, sizes.first(), sizes.last());
    qsizetype index = sizes.indexOf(clamped);
    if (index < 0)
        index = sizes.indexOf(15.0);
    const qsizetype next = std::clamp<qsizetype>(index + steps, 0, sizes.size() - 1);
    return sizes[next];
}

}
