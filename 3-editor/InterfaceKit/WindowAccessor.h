#pragma once
#include "InterfaceKit/ToolbarControls.h"

#include <QWidget>

#include <memory>

namespace OrvelKit {

class TitlebarContainer;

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
