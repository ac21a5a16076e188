#pragma once

#include <QtGlobal>

namespace VaultLimits {
// The largest file a vault reads; a larger one is left out as unreadable.
inline constexpr qint64 maxFileBytes = 64 * 1024 * 1024;
} // namespace VaultLimits
