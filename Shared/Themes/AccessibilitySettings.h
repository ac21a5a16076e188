#pragma once
#include <QString>

// The accessibility choices views adapt to. This desktop offers no reduced-motion setting to
// read, so the application keeps its own: the user default "accessibilityReduceMotion"
// (false unless set).
namespace AccessibilitySettings {
inline const QString reduceMotionKey = QStringLiteral("accessibilityReduceMotion");
bool reduceMotion();
}
