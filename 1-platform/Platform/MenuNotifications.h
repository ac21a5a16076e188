#pragma once

#include <QString>

// What the platform's menus announce after running a command, through NotificationCenter.
namespace MenuNotifications {

// A menu item or a context menu's item ran Copy; posted after the copy, so the clipboard
// already holds what was copied. The object is the widget copied from, or none.
inline const QString didSendCopy = QStringLiteral("menuDidSendCopy");

} // namespace MenuNotifications
