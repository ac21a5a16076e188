#pragma once
#include "InterfaceKit/Shared/ToolbarControls.h"
#include "InterfaceKit/Window/TrafficLightDimming.h"

#include <QWidget>

#include <memory>

namespace OrvelKit {

class TitlebarContainer;

// What the accessor keeps from one pass to the next.
struct WindowAccessorCoordinator {
    QPointer<QWidget> overlayView;
    bool announcedWindow = false;
    const std::unique_ptr<TrafficLightDimming> dimming = std::make_unique<TrafficLightDimming>();
    QList<QMetaObject::Connection> lightObservers;
    std::optional<double> keptCentre;
    // Ends the observers' deferred steps when the coordinator goes.
    const std::unique_ptr<QObject> observerContext = std::make_unique<QObject>();

    WindowAccessorCoordinator() = default;
    ~WindowAccessorCoordinator();
    // Styles the window's title bar (WindowAccessor.cpp).
    void apply(QWidget *window, const std::optional<QColor> &color, std::optional<Appearance> appearance,
               bool titleVisible, std::optional<double> trafficLightCenterFromTop);
    void keepTrafficLightsCentred(QWidget *window, double centreFromTop);
    static void centreTrafficLights(QWidget *window, double centreFromTop);
};

// An invisible view that, placed anywhere in a window's content, styles the title bar of the
// window it sits in: hands the window once to a callback, runs the content under a transparent
// title bar, lays an optional colour behind the title-bar content, gives the bar an optional
// appearance, keeps the window buttons centred at a chosen distance from the top and dims them.
//
// The styling needs the kit's own title bar (KitWindow); a window that the window manager
// decorates only takes the background colour.
class WindowAccessor : public QWidget
{
    Q_OBJECT
public:
    static constexpr char overlayIdentifier[] = "dunmo-titlebar-overlay";
    static constexpr double centringTolerance = 0.01;

    explicit WindowAccessor(WindowAccessorOptions options, QWidget *parent = nullptr);
    ~WindowAccessor() override;

    const WindowAccessorOptions &options() const { return m_options; }
    // The host's values of an update; applied on the next turn of the main queue.
    void setOptions(WindowAccessorOptions options);

    WindowAccessorCoordinator &coordinator() { return *m_coordinator; }

    QSize sizeHint() const override { return {0, 0}; }

    // The kit window's title-bar container: among the children of the content view's parent,
    // in their order, the first title-bar container. None for a window without one.
    static TitlebarContainer *titlebarContainer(QWidget *window);

private:
    void pass(const WindowAccessorOptions &options, bool first);

    WindowAccessorOptions m_options;
    std::unique_ptr<WindowAccessorCoordinator> m_coordinator;
};

}
