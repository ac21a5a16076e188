#pragma once

#include <QStringView>

// Dotted version strings compared part by part as numbers: "1.2" < "1.10", "1.2" == "1.2.0".
namespace VersionOrder {

// Parts split at ".", empty parts dropped; a part counts as the decimal number its digits make
// ("2b3" is 23, "beta" is 0); a missing part counts as 0.
bool isVersion(QStringView a, QStringView olderThan);

} // namespace VersionOrder
