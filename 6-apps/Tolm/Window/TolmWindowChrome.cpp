/*
 * Keeps the host window's background in the page colour and passes pointer movement to a callback
 * through a monitor it owns.
 */
#include "Tolm/Window/TolmWindowChrome.h"

#include "VarneEditorKit/Focus/FocusPointerMonitor.h"

#include <QWidget>

TolmWindowChrome::TolmWindowChrome(QWidget *host, std::function<void()> onPointerMoved)
    : QObject(host), m_host(host)
{
    new FocusPointerMonitor(std::move(onPointerMoved), this);
}

void TolmWindowChrome::apply(const QColor &page)
{
    if (!m_host)
        return;
    QWidget *window = m_host->window();
    // Setting a palette notifies the window's widgets, so an unchanged colour stops here.
    if (window->palette().color(QPalette::Window) == page)
        return;
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, page);
    window->setPalette(palette);
}
