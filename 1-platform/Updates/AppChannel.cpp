/*
 * Answers with constants: not a Mac App Store build, hence self-updating.
 */
#include "Updates/AppChannel.h"

namespace AppChannel {

bool isMacAppStore()
{
    return false;
}

bool offersItsOwnUpdates()
{
    return !isMacAppStore();
}

} // namespace AppChannel
