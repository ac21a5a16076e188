/*
 * Builds the two-column welcome window and records where its columns lie. makeWindow installs the
 * split view as the window's content view; a resize of that view places the columns, and
 * measureColumns then maps both frames into the content view and hands them to the layout object.
 * An event filter on the columns leads to the same measurement when one moves or resizes by
 * itself. The layout object starts from the same arithmetic, so its signals fire only where a
 * measurement differs.
 */
#include "InterfaceKit/Welcome/WelcomeSplitWindow.h"

#include "Themes/AccessibilitySettings.h"

#include <QAction>
#include <QEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace OrvelKit {

WelcomeWindowLayout::WelcomeWindowLayout(QSizeF windowSize, double columnWidth, QObject *parent)
    : QObject(parent), m_windowSize(windowSize)
{
    // For a window of 800 x 500 and a column of 280 the card is 280 - 16 = 264 wide and 500 - 16 =
    // 484 high; the content starts at 264 + 8 = 272 and takes the remaining 528.
    const double card = WelcomeSplitWindow::cardWidth(columnWidth);
    const double inset = WelcomeSplitWindow::sidebarInset;
    const double w = windowSize.width(), h = windowSize.height();
    m_sidebarFrame = QRectF(inset, inset, card, std::max(0.0, h - 2 * inset));
    m_contentFrame = QRectF(card + inset, 0, std::max(0.0, w - inset - card), h);
}

void WelcomeWindowLayout::update(const QRectF &sidebar, const QRectF &content, QSizeF windowSize)
{
    // One empty frame discards the other frame and the window size too, so a half-finished layout
    // changes nothing.
    if (sidebar.isEmpty() || content.isEmpty())
        return;
    // Each value is stored before its signal, but the later ones are still old at that moment: a
    // slot on sidebarFrameChanged reads the previous content frame and window size.
    if (m_sidebarFrame != sidebar) {
        m_sidebarFrame = sidebar;
        emit sidebarFrameChanged(sidebar);
    }
    if (m_contentFrame != content) {
        m_contentFrame = content;
        emit contentFrameChanged(content);
    }
    // Comparing the two doubles is exact, where QSizeF's own == tolerates small differences.
    if (m_windowSize.width() != windowSize.width() || m_windowSize.height() != windowSize.height()) {
        m_windowSize = windowSize;
        emit windowSizeChanged(windowSize);
    }
}

EdgeInsets WelcomeWindowLayout::padding(const QRectF &rect, Column column) const
{
    return padding(rect, column == Column::sidebar ? m_sidebarFrame : m_contentFrame);
}

EdgeInsets WelcomeWindowLayout::padding(const QRectF &rect, const QRectF &frame)
{
    // The order is that of EdgeInsets: top, leading, bottom, trailing. A rect (20, 30, 200, 100)
    // in the frame (8, 8, 264, 484) gives 22, 12, 492 - 130 = 362 and 272 - 220 = 52.
    return {std::max(0.0, rect.top() - frame.top()), std::max(0.0, rect.left() - frame.left()),
            std::max(0.0, frame.bottom() - rect.bottom()), std::max(0.0, frame.right() - rect.right())};
}

WelcomeSplitViewController::WelcomeSplitViewController(QWidget *sidebar, QWidget *content, double columnWidth,
                                                       WelcomeWindowLayout *layout)
    : m_layout(layout)
{
    setObjectName(QStringLiteral("welcomeSplitView"));
    const double thickness = WelcomeSplitWindow::cardWidth(columnWidth);
    m_sidebarItem.viewController = sidebar;
    // Equal limits fix the card's width; resizeEvent reads the minimum as that width.
    m_sidebarItem.minimumThickness = thickness;
    m_sidebarItem.maximumThickness = thickness;
    m_sidebarItem.holdingPriority = 750;
    m_sidebarItem.allowsFullHeightLayout = true;
    m_sidebarItem.titlebarSeparatorStyle = TitlebarSeparatorStyle::none;
    m_contentItem.viewController = content;
    m_contentItem.titlebarSeparatorStyle = TitlebarSeparatorStyle::none;
    for (QWidget *column : {sidebar, content}) {
        // Reparenting makes this view the owner of both columns, and the filter lets it see their
        // moves and resizes.
        column->setParent(this);
        column->installEventFilter(this);
    }
}

QRectF WelcomeSplitViewController::frame(const QWidget *view, const QWidget *container)
{
    // mapTo needs the container to be an ancestor of the view.
    return QRectF(view->mapTo(container, QPoint(0, 0)), QSizeF(view->size()));
}

void WelcomeSplitViewController::measureColumns()
{
    // Until the view sits in a KitWindow the cast gives null and the estimate stands. The guarded
    // pointers also read null once a column or the layout object has been deleted.
    auto *window = qobject_cast<KitWindow *>(this->window());
    QWidget *container = window ? window->contentView() : nullptr;
    if (!container || !m_layout || !m_sidebarItem.viewController || !m_contentItem.viewController)
        return;
    m_layout->update(frame(m_sidebarItem.viewController, container), frame(m_contentItem.viewController, container),
                     QSizeF(container->size()));
}

bool WelcomeSplitViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Qt stores the new geometry before it delivers these events, so the column can be measured
    // here already.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize)
        && (watched == m_sidebarItem.viewController || watched == m_contentItem.viewController))
        measureColumns();
    return QWidget::eventFilter(watched, event);
}

void WelcomeSplitViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The sidebar floats inset in its column, under the title bar; the content runs from the
    // sidebar's trailing edge to the window's, full height. The divider lies in the inset.
    const double inset = WelcomeSplitWindow::sidebarInset;
    // toRect() below rounds to whole pixels, so a fractional column width can measure slightly
    // differently from the constructor's estimate.
    const double card = m_sidebarItem.minimumThickness;
    if (m_sidebarItem.viewController)
        m_sidebarItem.viewController->setGeometry(
            QRectF(inset, inset, card, std::max(0.0, height() - 2 * inset)).toRect());
    if (m_contentItem.viewController)
        m_contentItem.viewController->setGeometry(
            QRectF(card + inset, 0, std::max(0.0, width() - card - inset), height()).toRect());
    // Qt holds back move and resize events while a widget is hidden, so the filter alone could
    // miss these placements before the first show.
    measureColumns();
}

bool WelcomeWindow::validateMenuItem(const QAction *item) const
{
    // The item is recognised by its "kitAction" property, not by its text; anything else, a null
    // item included, is left to KitWindow.
    if (item && item->property("kitAction").toString() == QLatin1String(toggleToolbarShownAction))
        return false;
    return KitWindow::validateMenuItem(item);
}

namespace WelcomeSplitWindow {

double cardWidth(double column)
{
    return std::max(0.0, column - 2 * sidebarInset);
}

QWidget *hosting(QWidget *view)
{
    auto *host = new QWidget;
    // The ignored policy makes a parent layout disregard the view's size hint, and SetNoConstraint
    // below keeps the view's minimum size from becoming the host's.
    host->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(view);
    return host;
}

WelcomeWindow *makeWindow(const QString &title, QSizeF contentSize, WelcomeSplitViewController *controller)
{
    auto *window = new WelcomeWindow(styleMask);
    const QSize size = contentSize.toSize();
    window->resize(size);
    window->setWindowTitle(title);
    window->setTitleVisible(false);
    window->setTitlebarAppearsTransparent(true);
    window->setTitlebarSeparatorStyle(TitlebarSeparatorStyle::none);

    auto *toolbar = new QToolBar;
    toolbar->setObjectName(QString::fromLatin1(toolbarIdentifier));
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu); // not customisable
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    window->setToolbar(toolbar);

    window->setMovableByWindowBackground(true);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setContentView(controller);
    window->setFixedSize(size); // not resizable
    // Focus set before the window is shown is remembered by Qt and takes effect when the window
    // becomes active.
    if (QWidget *content = controller->contentItem().viewController)
        content->setFocus();
    return window;
}

}

void withWelcomeMotionSafe(const Animation &animation, const std::function<void(std::optional<Animation>)> &body)
{
    // Either way `body` is called once, before this function returns.
    if (AccessibilitySettings::reduceMotion())
        body(std::nullopt);
    else
        body(animation);
}

}
