/*
 * Paints the host's top-level window in the page colour and reports pointer movement across the
 * application. An event filter on the application object, held from construction to destruction,
 * sees events before their receivers do.
 */
#include "Tolm/TolmWindowChrome.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

TolmWindowChrome::TolmWindowChrome(QWidget *host, std::function<void()> onPointerMoved)
    : QObject(host), m_host(host), m_onPointerMoved(std::move(onPointerMoved))
{
    QCoreApplication::instance()->installEventFilter(this);
}

TolmWindowChrome::~TolmWindowChrome()
{
    // instance() is null once the application object is gone, so a later destruction skips this.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void TolmWindowChrome::apply(const QColor &page)
{
    if (!m_host)
        return;
    QWidget *window = m_host->window();
    if (window->palette().color(QPalette::Window) == page)
        return;
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, page);
    window->setPalette(palette);
}

bool TolmWindowChrome::eventFilter(QObject *watched, QEvent *event)
{
    // A movement reaches the platform window first (widgets without tracking never see it);
    // counting it there counts each movement once.
    if (event->type() == QEvent::MouseMove && watched->isWindowType() && m_onPointerMoved)
        m_onPointerMoved();
    // False lets the event go on to its receiver.
    return false;
}
