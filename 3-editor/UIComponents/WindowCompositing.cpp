/*
 * Finds out whether the desktop blends translucent windows and picks a pop-up's corner radius from
 * that. The override is looked at first, then the application and platform name, and the X server
 * is asked last. A missing application, connection or atom reply counts as no compositing.
 */
#include "UIComponents/WindowCompositing.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace WindowCompositing {

bool isRunning()
{
    if (runningOverride)
        return *runningOverride;
    if (!qGuiApp)
        return false;
    // A Wayland desktop always composites.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return true;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    // On X11 a compositing manager owns the selection _NET_WM_CM_S<screen>.
    const QByteArray name = QByteArrayLiteral("_NET_WM_CM_S0");
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    const bool running = owner && owner->owner != XCB_NONE;
    // xcb replies are heap blocks the caller must free; a null owner reply is fine here, as free
    // ignores null.
    std::free(owner);
    std::free(atom);
    return running;
}

double popupCornerRadius(double rounded)
{
    return isRunning() ? rounded : 0;
}

}
