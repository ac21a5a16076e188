#include "UIComponents/MainWindowChoice.h"

#include <QWidget>

namespace MainWindowChoice {

bool isDocumentShaped(const QWidget *window)
{
    if (!window || !window->isWindow())
        return false;
    if (window->windowType() != Qt::Window)
        return false;
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return window->property(drawsTitleBarProperty).toBool();
    return true;
}

QWidget *onScreen(const QList<QWidget *> &windows)
{
    for (QWidget *window : windows) {
        if (isDocumentShaped(window) && window->isVisible() && !window->isMinimized())
            return window;
    }
    return nullptr;
}

QWidget *miniaturised(const QList<QWidget *> &windows)
{
    for (QWidget *window : windows) {
        if (isDocumentShaped(window) && window->isMinimized())
            return window;
    }
    return nullptr;
}

void showMainWindow(const QList<QWidget *> &windows, const std::function<void()> &openFrontDoor)
{
    if (QWidget *window = onScreen(windows)) {
        window->raise();
        window->activateWindow();
        return;
    }
    if (QWidget *window = miniaturised(windows)) {
        window->showNormal();
        window->raise();
        window->activateWindow();
        return;
    }
    if (openFrontDoor)
        openFrontDoor();
}

}
