#pragma once
#include <QList>
#include <functional>
#include <optional>

class QWidget;

// Which window to bring forward when the application is asked for its main window.
//
// A window is document-shaped when it is an ordinary top-level window (not a dialog, tool
// window, popup or other panel) with a title bar: one the window manager decorates, or a
// frameless one that draws its own (it carries the property drawsTitleBar = true).
namespace MainWindowChoice {

inline constexpr const char *drawsTitleBarProperty = "drawsTitleBar";

bool isDocumentShaped(const QWidget *window);
// The first document-shaped window, in the given order, that is visible and not minimised.
QWidget *onScreen(const QList<QWidget *> &windows);
// The first document-shaped window that is minimised.
QWidget *miniaturised(const QList<QWidget *> &windows);
// Activates the on-screen window and raises it; else restores the minimised one; else calls
// openFrontDoor.
void showMainWindow(const QList<QWidget *> &windows, const std::function<void()> &openFrontDoor);

}
