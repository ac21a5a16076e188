#pragma once

// Which edition this build is. Linux builds are distributed directly, never through a store, so
// they look for updates themselves.
namespace AppChannel {

bool isMacAppStore();
bool offersItsOwnUpdates();

} // namespace AppChannel
