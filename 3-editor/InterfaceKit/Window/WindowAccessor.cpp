/*
 * Styles the title bar of whichever window a zero-sized widget sits in. Construction and each
 * setOptions queue a pass with its own copy of the options. A pass looks up the window and has the
 * coordinator set the background, button positions, title-bar appearance and overlay, in that
 * order, before dimming is set. The coordinator holds what outlasts a pass: the overlay pointer,
 * the kept centre and the observer connections, which centre the buttons again whenever they move
 * or the window changes.
 */
#include "InterfaceKit/Window/WindowAccessor.h"

#include "Platform/MainQueue.h"
#include "Themes/OrvelTheme.h"
#include "InterfaceKit/Window/KitWindow.h"
#include "InterfaceKit/Window/TrafficLightDimming.h"
#include "InterfaceKit/Shared/LiquidGlassBackground.h"

#include <QEvent>

#include <cmath>

namespace OrvelKit {

namespace {

// A plain fill that keeps the size of its parent.
class AutoresizingView : public QWidget
{
public:
    explicit AutoresizingView(QWidget *parent) : QWidget(parent)
    {
        // Clicks and pointer moves go through the fill to the widget beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAutoFillBackground(true);
        parent->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(watched, event);
    }
};

// The colour goes into the palette's Window role, which a child widget paints only with
// autoFillBackground on; both callers have that set beforehand.
void setFill(QWidget *view, const QColor &colour)
{
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, colour);
    view->setPalette(palette);
}

} // namespace

// The connected steps capture this coordinator and read keptCentre, so the connections must end
// before its members are destroyed.
WindowAccessorCoordinator::~WindowAccessorCoordinator()
{
    for (const QMetaObject::Connection &observer : std::as_const(lightObservers))
        QObject::disconnect(observer);
}

TitlebarContainer *WindowAccessor::titlebarContainer(QWidget *window)
{
    auto *kitWindow = qobject_cast<KitWindow *>(window);
    QWidget *content = kitWindow ? kitWindow->contentView() : nullptr;
    QWidget *frame = content ? content->parentWidget() : nullptr;
    if (!frame)
        return nullptr;
    for (QObject *child : frame->children())
        if (auto *container = qobject_cast<TitlebarContainer *>(child))
            return container;
    return nullptr;
}

void WindowAccessorCoordinator::apply(QWidget *window, const std::optional<QColor> &color,
                                      std::optional<Appearance> appearance, bool titleVisible,
                                      std::optional<double> trafficLightCenterFromTop)
{
    auto *kitWindow = qobject_cast<KitWindow *>(window);
    // The window gets no explicit appearance of its own; an override is set on the title-bar
    // container alone, further down.
    AppearanceScope::setExplicitAppearance(window, std::nullopt);
    if (kitWindow) {
        kitWindow->setTitleVisible(titleVisible);
        kitWindow->setTitlebarAppearsTransparent(true);
        kitWindow->setMovableByWindowBackground(false);
        kitWindow->setBackgroundColor(color ? Color(*color) : OrvelTheme::baseWindowBg());
        kitWindow->setTitlebarSeparatorStyle(color ? TitlebarSeparatorStyle::none : TitlebarSeparatorStyle::automatic);
        kitWindow->update();
    } else {
        // A window the window manager draws: only its background is ours to set.
        window->setAutoFillBackground(true);
        // A palette holds one concrete colour, so the theme's colour is resolved for this window
        // here.
        setFill(window, color ? *color : OrvelTheme::baseWindowBg().resolved(window));
    }

    TitlebarContainer *container = WindowAccessor::titlebarContainer(window);
    if (!container)
        return;
    if (trafficLightCenterFromTop) {
        // The distance is recorded first: a button's move reaches the observers at once, and
        // they must not pull it back to the old distance.
        keepTrafficLightsCentred(window, *trafficLightCenterFromTop);
        centreTrafficLights(window, *trafficLightCenterFromTop);
    }
    AppearanceScope::setExplicitAppearance(container, appearance);
    container->update();

    const QString identifier = QString::fromLatin1(WindowAccessor::overlayIdentifier);
    QWidget *found = container->findChild<QWidget *>(identifier, Qt::FindDirectChildrenOnly);
    // The overlay shows only with both a colour and a visible title. Otherwise it is hidden rather
    // than deleted, and a later pass finds it again by its object name.
    if (color && titleVisible) {
        QWidget *overlay = found;
        if (!overlay) {
            overlay = new AutoresizingView(container);
            overlay->setObjectName(identifier);
            overlay->raise();
        }
        overlayView = overlay;
        overlay->setGeometry(container->rect());
        setFill(overlay, *color);
        overlay->show();
        // Above the container's materials, below everything else in it.
        for (QObject *child : container->children()) {
            // Children run from bottom to top in stacking order, so the first widget that is
            // neither the overlay nor a glass view is the lowest one to cover. stackUnder reorders
            // the list this loop walks, so the loop has to end right after it.
            auto *view = qobject_cast<QWidget *>(child);
            if (!view || view == overlay || qobject_cast<LiquidGlassView *>(view))
                continue;
            overlay->stackUnder(view);
            break;
        }
    } else if (found) {
        // An overlay from an earlier pass can still be alive although this container has none; the
        // next branch hides it where it is.
        found->hide();
    } else if (overlayView) {
        overlayView->hide();
    }
}

void WindowAccessorCoordinator::centreTrafficLights(QWidget *window, double centreFromTop)
{
    // Nothing is moved in full screen; the observer of didExitFullScreen centres the buttons
    // afterwards.
    if (window->isFullScreen())
        return;
    for (WindowButton *button : TrafficLightDimming::buttons(window)) {
        if (!button->parentWidget())
            continue;
        // The parent's coordinates grow downwards from its top edge; frames are whole points.
        const int target = int(std::lround(centreFromTop - button->height() / 2.0));
        // A button already in place is not moved again, which ends the circle of move,
        // frameChanged and step. With a centre of 20 and a button 13 high, the target is
        // lround(13.5) = 14; the call set off by the move finds y at 14 and does nothing.
        if (std::abs(button->y() - target) > WindowAccessor::centringTolerance)
            button->move(button->x(), target);
    }
}

void WindowAccessorCoordinator::keepTrafficLightsCentred(QWidget *window, double centreFromTop)
{
    // Connections are made once. A later distance only replaces this value, which the step reads
    // each time it runs.
    keptCentre = centreFromTop;
    if (!lightObservers.isEmpty())
        return;
    auto *kitWindow = qobject_cast<KitWindow *>(window);
    if (!kitWindow)
        return;
    // A queued step can run after the window is gone, so the window is held weakly.
    const QPointer<QWidget> weakWindow = window;
    const auto step = [this, weakWindow] {
        if (weakWindow && keptCentre)
            centreTrafficLights(weakWindow, *keptCentre);
    };
    QObject *context = observerContext.get();
    for (WindowButton *button : TrafficLightDimming::buttons(window))
        lightObservers.append(QObject::connect(button, &WindowButton::frameChanged, context, step));
    // Each window change centres at once and once more after the platform's own layout.
    const auto twice = [step, context] {
        step();
        MainQueue::async(context, step);
    };
    for (auto signal : {&KitWindow::didResize, &KitWindow::didEnterFullScreen, &KitWindow::didExitFullScreen,
                        &KitWindow::didChangeScreen, &KitWindow::didBecomeKey, &KitWindow::didDeminiaturize})
        lightObservers.append(QObject::connect(kitWindow, signal, context, twice));
}

WindowAccessor::WindowAccessor(WindowAccessorOptions options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_coordinator(std::make_unique<WindowAccessorCoordinator>())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    resize(0, 0);
    // By the next turn the widget can have been placed in its window. The copy keeps this pass on
    // the values from construction even if setOptions is called before it runs.
    MainQueue::async(this, [this, made = m_options] { pass(made, true); });
}

WindowAccessor::~WindowAccessor() = default;

void WindowAccessor::setOptions(WindowAccessorOptions options)
{
    m_options = std::move(options);
    MainQueue::async(this, [this, current = m_options] { pass(current, false); });
}

void WindowAccessor::pass(const WindowAccessorOptions &options, bool first)
{
    // window() returns the widget itself while it has no parent.
    QWidget *host = window();
    if (!host || host == this)
        return; // not in a window yet
    WindowAccessorCoordinator &c = *m_coordinator;
    if (first) {
        // The callback gets the window before this pass has styled it, and the flag is set first
        // so that it runs once.
        if (!c.announcedWindow) {
            c.announcedWindow = true;
            if (options.onWindowAvailable)
                options.onWindowAvailable(host);
        }
        if (auto *kitWindow = qobject_cast<KitWindow *>(host))
            kitWindow->setStyleMask(kitWindow->styleMask() | KitWindow::fullSizeContentView);
    }
    c.apply(host, options.overrideBackgroundColor, options.overrideAppearance, options.titleVisible,
            options.trafficLightCenterFromTop);
    // Dimming comes after the centring because the rectangle it follows the pointer over is
    // measured from the buttons' positions.
    c.dimming->setDimmed(options.dimsTrafficLights, host, true);
}

}
