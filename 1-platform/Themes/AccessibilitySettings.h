#pragma once
#include <QString>

// The accessibility choices views adapt to. This desktop offers no reduced-motion or
// increased-contrast setting to read, so the application keeps its own: the user defaults
// "accessibilityReduceMotion" and "accessibilityIncreaseContrast" (false unless set).
namespace AccessibilitySettings {
inline const QString reduceMotionKey = QStringLiteral("accessibilityReduceMotion");
inline const QString increaseContrastKey = QStringLiteral("accessibilityIncreaseContrast");
bool reduceMotion();
bool increaseContrast();
}
