/*
 * Looks both choices up in the standard user defaults at each call, keeping no copy here.
 */
#include "Themes/AccessibilitySettings.h"

#include "Platform/UserDefaults.h"

namespace AccessibilitySettings {
bool reduceMotion()
{
    return UserDefaults::standard().boolValue(reduceMotionKey, false);
}

bool increaseContrast()
{
    return UserDefaults::standard().boolValue(increaseContrastKey, false);
}
}
