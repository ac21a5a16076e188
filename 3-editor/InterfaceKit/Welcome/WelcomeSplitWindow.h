#pragma once
#include "Themes/Animation.h"
#include "InterfaceKit/Window/KitWindow.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <limits>
#include <optional>

// The kit's two-column welcome window: a fixed-size window with a hidden title, a transparent
// title bar and an empty unified toolbar over a sidebar card on the left and a content column
// on the right. Named inside the kit's namespace, apart from the application's own welcome
// window.
namespace OrvelKit {

struct EdgeInsets {
    double top = 0, leading = 0, bottom = 0, trailing = 0;
    friend bool operator==(const EdgeInsets &, const EdgeInsets &) = default;
};

// Where the two columns lie in the window, in the content view's coordinates (origin top left).
// Starts with an estimate and follows every measurement of the split view.
class WelcomeWindowLayout : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QRectF sidebarFrame READ sidebarFrame NOTIFY sidebarFrameChanged)
    Q_PROPERTY(QRectF contentFrame READ contentFrame NOTIFY contentFrameChanged)
    Q_PROPERTY(QSizeF windowSize READ windowSize NOTIFY windowSizeChanged)
public:
    enum class Column { sidebar, content };

    WelcomeWindowLayout(QSizeF windowSize, double columnWidth, QObject *parent = nullptr);

    QRectF sidebarFrame() const { return m_sidebarFrame; }
    QRectF contentFrame() const { return m_contentFrame; }
    QSizeF windowSize() const { return m_windowSize; }

    // Takes measured frames; an empty one leaves everything as it was, and only values that
    // change are written (and announced).
    void update(const QRectF &sidebar, const QRectF &content, QSizeF windowSize);

    // The insets that place `rect` inside the column's frame, never below 0.
    EdgeInsets padding(const QRectF &rect, Column column) const;
    static EdgeInsets padding(const QRectF &rect, const QRectF &frame);

signals:
    void sidebarFrameChanged(const QRectF &frame);
    void contentFrameChanged(const QRectF &frame);
    void windowSizeChanged(QSizeF size);

private:
    QRectF m_sidebarFrame;
    QRectF m_contentFrame;
    QSizeF m_windowSize;
};

// One column of the split view and the rules it is laid out by.
struct WelcomeSplitViewItem {
    QPointer<QWidget> viewController;
    bool canCollapse = false;
    double minimumThickness = 0;
    double maximumThickness = std::numeric_limits<double>::infinity();
    int holdingPriority = 250;
    bool allowsFullHeightLayout = false;
    TitlebarSeparatorStyle titlebarSeparatorStyle = TitlebarSeparatorStyle::automatic;
};

// The welcome window's split view: a fixed-width sidebar card, inset from the window's edges,
// beside a content column that takes the rest. The divider does not move and neither column
// collapses. Every layout and every change of a column's frame is measured into the layout.
class WelcomeSplitViewController : public QWidget
{
    Q_OBJECT
public:
    WelcomeSplitViewController(QWidget *sidebar, QWidget *content, double columnWidth, WelcomeWindowLayout *layout);

    const WelcomeSplitViewItem &sidebarItem() const { return m_sidebarItem; }
    const WelcomeSplitViewItem &contentItem() const { return m_contentItem; }
    WelcomeWindowLayout *layout() const { return m_layout; }

    // The divider's draggable rectangle: none.
    QRectF effectiveDividerRect() const { return {}; }
    bool canCollapse(const QWidget *) const { return false; }

    // The view's frame in the container, origin top left.
    static QRectF frame(const QWidget *view, const QWidget *container);

    void measureColumns();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    WelcomeSplitViewItem m_sidebarItem;
    WelcomeSplitViewItem m_contentItem;
    QPointer<WelcomeWindowLayout> m_layout;
};

// A window of the kit that keeps its toolbar on screen: the toolbar cannot be hidden, and the
// menu item that would hide it is disabled.
class WelcomeWindow : public KitWindow
{
    Q_OBJECT
public:
    using KitWindow::KitWindow;
    void toggleToolbarShown() override {}
    bool validateMenuItem(const QAction *item) const override;
};

namespace WelcomeSplitWindow {
inline constexpr double sidebarInset = 8;
inline constexpr char toolbarIdentifier[] = "WelcomeWindowToolbar";
inline const KitWindow::StyleMask styleMask =
    KitWindow::titled | KitWindow::closable | KitWindow::miniaturizable | KitWindow::fullSizeContentView;

// The column width less twice the inset, never below 0.
double cardWidth(double column);
// A host for a view that neither sizes the window from its content nor is sized by it.
QWidget *hosting(QWidget *view);
// The welcome window, unshown; the caller shows it and keeps it (closing does not delete it).
WelcomeWindow *makeWindow(const QString &title, QSizeF contentSize, WelcomeSplitViewController *controller);
}

// Runs `body` with the animation to make its change under, or with none (at once) when the
// user asks for reduced motion.
void withWelcomeMotionSafe(const Animation &animation, const std::function<void(std::optional<Animation>)> &body);

}
