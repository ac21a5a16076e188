/*
 * Builds each curve once, on its first use, and hands out copies, so a caller cannot change the
 * shared one.
 */
#include "Tolm/Controls/TolmMotion.h"

namespace TolmMotion {

Animation pill()
{
    static const Animation a = Animation::spring(0.28, 0.82, 0);
    return a;
}

Animation quick()
{
    static const Animation a = Animation::easeOut(0.2);
    return a;
}

Animation hover()
{
    static const Animation a = Animation::easeOut(0.15);
    return a;
}

Animation viewSwap()
{
    static const Animation a = Animation::easeInOut(0.18);
    return a;
}

}
