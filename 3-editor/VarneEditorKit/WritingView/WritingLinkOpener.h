#pragma once

#include <QUrl>

#include <functional>

// Opens a link clicked in written text with the desktop, under the one rule for document links:
// http, https and mailto as they are; a local file only when it is a regular, non-executable
// file that is not a launcher; nothing else.
namespace WritingLinkOpener {

// Whether `url` may be handed to the desktop.
bool opens(const QUrl &url);
// Hands `url` to the desktop when it opens; true when it did.
bool open(const QUrl &url);

using DesktopOpener = std::function<void(const QUrl &)>;
// Tests put a recorder in the desktop's place; an empty function restores the desktop.
void setDesktopOpener(DesktopOpener opener);

}
