/*
 * Builds a frameless window that draws its own title bar, buttons and resize grips. The window
 * holds the state, and the bar and its title read it back when they paint, so the setters store a
 * value and ask for a repaint. Changes that affect sizes go through layoutChildren(), which places
 * the bar, the content view and the grips; the bar then places its title, toolbar and buttons in
 * its own resize event. Changes of window state, activation and screen come out as the window's
 * signals.
 */
#include "InterfaceKit/Window/KitWindow.h"

#include "Themes/OrvelTheme.h"
#include "Themes/PlatformFonts.h"
#include "UIComponents/FramelessWindowParts.h"
#include "UIComponents/KeyboardAccess.h"
#include "InterfaceKit/Window/VisualEffectBackground.h"

#include <QAction>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolBar>
#include <QWindow>

namespace OrvelKit {

namespace {

QColor discColour(WindowButtonKind kind)
{
    switch (kind) {
    case WindowButtonKind::close:
        return {255, 95, 87};
    case WindowButtonKind::miniaturize:
        return {254, 188, 46};
    case WindowButtonKind::zoom:
        return {40, 200, 64};
    }
    return {};
}

// The window's title, centred in the bar, above whatever the bar lays behind it.
class TitleView : public QWidget
{
public:
    explicit TitleView(QWidget *bar) : QWidget(bar)
    {
        setObjectName(QStringLiteral("titleView"));
        // The title covers the whole bar, so presses have to pass through it for the bar to drag
        // or zoom the window.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QWidget *w = window();
        auto *kitWindow = qobject_cast<const KitWindow *>(w);
        if (!kitWindow || !kitWindow->isTitleVisible() || !(kitWindow->styleMask() & KitWindow::titled))
            return;
        QPainter p(this);
        p.setFont(PlatformFonts::systemFont(13, QFont::DemiBold));
        p.setPen(OrvelTheme::textPrimary().resolved(this));
        // The width of the button group is kept free on both sides, so the centred text stays
        // clear of the buttons: 2 * (8 + 3 * 20) = 136, which leaves 344 in a bar 480 wide. Longer
        // titles end in an ellipsis.
        const int room = width() - 2 * (TitlebarContainer::buttonLeading + 3 * TitlebarContainer::buttonSpacing);
        p.drawText(rect(), Qt::AlignCenter, p.fontMetrics().elidedText(kitWindow->windowTitle(), Qt::ElideRight, room));
    }
};

constexpr int gripThickness = 4;

} // namespace

WindowButton::WindowButton(WindowButtonKind kind, QWidget *parent) : QAbstractButton(parent), m_kind(kind)
{
    markWindowChrome(this);
    setAttribute(Qt::WA_Hover);
    resize(side, side);
    // Both tables are indexed by the kind, so their order must stay that of WindowButtonKind.
    static const char *const names[] = {"closeButton", "miniaturizeButton", "zoomButton"};
    static const char *const labels[] = {"Close", "Minimise", "Zoom"};
    setObjectName(QString::fromLatin1(names[int(kind)]));
    setAccessibleName(QString::fromLatin1(labels[int(kind)]));
}

// The shown opacity jumps along with the set one. A caller that wants a fade has to put the old
// shown value back and animate shownAlpha from there.
void WindowButton::setAlphaValue(double alpha)
{
    m_alpha = alpha;
    setShownAlpha(alpha);
}

void WindowButton::setShownAlpha(double alpha)
{
    if (alpha == m_shownAlpha)
        return;
    m_shownAlpha = alpha;
    update();
}

void WindowButton::setShowsGlyph(bool shows)
{
    if (shows == m_showsGlyph)
        return;
    m_showsGlyph = shows;
    update();
}

void WindowButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_shownAlpha);
    const QRectF disc = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QColor fill = isEnabled() ? discColour(m_kind) : OrvelTheme::dividerColor().resolved(this);
    p.setPen(QPen(fill.darker(isDown() ? 135 : 115), 0.5));
    p.setBrush(isDown() ? fill.darker(115) : fill);
    p.drawEllipse(disc);
    if (!m_showsGlyph || !isEnabled())
        return;
    p.setPen(QPen(QColor(0, 0, 0, 140), 1.2, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = disc.center();
    // The strokes scale with the disc. A button of 14 has a disc 12 wide, so r = 2.64: the cross
    // reaches that far on each axis, the straight strokes 1.3 times as far, about 3.4.
    const double r = disc.width() * 0.22;
    switch (m_kind) {
    case WindowButtonKind::close:
        p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
        p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
        break;
    case WindowButtonKind::miniaturize:
        p.drawLine(c + QPointF(-r * 1.3, 0), c + QPointF(r * 1.3, 0));
        break;
    case WindowButtonKind::zoom:
        p.drawLine(c + QPointF(-r * 1.3, 0), c + QPointF(r * 1.3, 0));
        p.drawLine(c + QPointF(0, -r * 1.3), c + QPointF(0, r * 1.3));
        break;
    }
}

void WindowButton::moveEvent(QMoveEvent *event)
{
    QAbstractButton::moveEvent(event);
    emit frameChanged();
}

void WindowButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    emit frameChanged();
}

TitlebarContainer::TitlebarContainer(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("titlebarContainer"));
    m_material = new VisualEffectView(this); // opaque: no blur behind windows here
    m_material->setMaterial(LiquidGlassView::Material::titlebar);
    // Siblings stack in the order they are made: the title lies over the material and the buttons
    // over the title.
    m_title = new TitleView(this);
    for (WindowButtonKind kind : {WindowButtonKind::close, WindowButtonKind::miniaturize, WindowButtonKind::zoom}) {
        auto *button = new WindowButton(kind, this);
        button->installEventFilter(this);
        // The slot is the kind's number, which button() and layoutButtons() rely on: close comes
        // first, zoom last.
        m_buttons[size_t(kind)] = button;
    }
    connect(button(WindowButtonKind::close), &QAbstractButton::clicked, this, [this] { window()->close(); });
    connect(button(WindowButtonKind::miniaturize), &QAbstractButton::clicked, this, [this] { window()->showMinimized(); });
    connect(button(WindowButtonKind::zoom), &QAbstractButton::clicked, this, [this] { toggleZoom(window()); });
    layoutButtons();
}

void TitlebarContainer::layoutButtons()
{
    // This gives (28 - 14) / 2 = 7 in the standard bar and 19 in the unified one of 52. The
    // buttons start at x = 8, 28 and 48.
    const int y = (height() - WindowButton::side) / 2;
    for (size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->move(buttonLeading + int(i) * buttonSpacing, y);
}

bool TitlebarContainer::eventFilter(QObject *watched, QEvent *event)
{
    // The glyphs show on all three buttons while the pointer is over any of them.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        const bool over = event->type() == QEvent::Enter;
        for (WindowButton *b : m_buttons)
            b->setShowsGlyph(over);
    }
    return QWidget::eventFilter(watched, event);
}

void TitlebarContainer::paintEvent(QPaintEvent *)
{
    auto *kitWindow = qobject_cast<KitWindow *>(parentWidget());
    if (!kitWindow)
        return;
    // The automatic style draws the line only while the bar is not transparent; line draws it in
    // either case, none in neither.
    const TitlebarSeparatorStyle separator = kitWindow->titlebarSeparatorStyle();
    if (separator == TitlebarSeparatorStyle::line
        || (separator == TitlebarSeparatorStyle::automatic && !kitWindow->titlebarAppearsTransparent())) {
        QPainter p(this);
        p.fillRect(QRectF(0, height() - 1, width(), 1), OrvelTheme::dividerColor().resolved(this));
    }
}

void TitlebarContainer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_title->setGeometry(rect());
    if (m_toolbar) {
        // The toolbar starts to the right of the buttons, at 8 + 3 * 20 + 8 = 76. In a bar
        // narrower than that its width stops at 0 instead of going negative.
        const int leading = buttonLeading + 3 * buttonSpacing + 8;
        m_toolbar->setGeometry(leading, 0, qMax(0, width() - leading), height());
    }
    layoutButtons();
}

void TitlebarContainer::mousePressEvent(QMouseEvent *event)
{
    m_drag.press(event);
}

void TitlebarContainer::mouseMoveEvent(QMouseEvent *event)
{
    m_drag.move(this, event);
}

void TitlebarContainer::mouseReleaseEvent(QMouseEvent *)
{
    m_drag.release();
}

void TitlebarContainer::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        toggleZoom(window());
}

KitWindow::KitWindow(StyleMask style, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_style(style), m_background(OrvelTheme::baseWindowBg())
{
    m_contentView = new QWidget(this);
    m_contentView->setObjectName(QStringLiteral("contentView"));
    m_titlebar = new TitlebarContainer(this);
    // The corner grips come last on purpose: layoutChildren() raises the grips in this order, so
    // the corners end up above the edges they overlap.
    for (Qt::Edges edges : {Qt::Edges(Qt::LeftEdge), Qt::Edges(Qt::RightEdge), Qt::Edges(Qt::BottomEdge),
                            Qt::Edges(Qt::TopEdge), Qt::BottomEdge | Qt::RightEdge, Qt::BottomEdge | Qt::LeftEdge})
        m_grips.append(new WindowResizeGrip(edges, this));
    m_toggleToolbar = new QAction(tr("Hide Toolbar"), this);
    m_toggleToolbar->setProperty("kitAction", QString::fromLatin1(toggleToolbarShownAction));
    connect(m_toggleToolbar, &QAction::triggered, this, [this] {
        if (validateMenuItem(m_toggleToolbar))
            toggleToolbarShown();
    });
    // This runs after the children are made because it reaches into the bar, its buttons, the
    // grips and the content view.
    setStyleMask(style);
    resize(480, 320);
}

void KitWindow::setStyleMask(StyleMask style)
{
    m_style = style;
    const bool titled = style & KitWindow::titled;
    m_titlebar->setVisible(titled);
    // A missing flag disables the button instead of removing it, so the group keeps its three
    // places.
    m_titlebar->button(WindowButtonKind::close)->setEnabled(style & closable);
    m_titlebar->button(WindowButtonKind::miniaturize)->setEnabled(style & miniaturizable);
    m_titlebar->button(WindowButtonKind::zoom)->setEnabled(style & resizable);
    for (QWidget *grip : std::as_const(m_grips))
        grip->setVisible(style & resizable);
    layoutChildren();
}

void KitWindow::setContentView(QWidget *view)
{
    if (view == m_contentView)
        return;
    delete m_contentView;
    m_contentView = view;
    view->setParent(this);
    // Reparenting hides a widget and puts it on top of its siblings, hence the restacking under
    // the bar and the explicit show. The view must not be null.
    view->stackUnder(m_titlebar);
    view->show();
    layoutChildren();
}

WindowButton *KitWindow::standardWindowButton(WindowButtonKind kind) const
{
    return (m_style & titled) ? m_titlebar->button(kind) : nullptr;
}

void KitWindow::setTitleVisible(bool visible)
{
    m_titleVisible = visible;
    m_titlebar->update();
    m_titlebar->m_title->update();
}

void KitWindow::setTitlebarAppearsTransparent(bool transparent)
{
    m_titlebarTransparent = transparent;
    m_titlebar->material()->setVisible(!transparent);
    m_titlebar->update();
    m_titlebar->m_title->update();
}

void KitWindow::setTitlebarSeparatorStyle(TitlebarSeparatorStyle style)
{
    m_separator = style;
    m_titlebar->update();
}

void KitWindow::setBackgroundColor(const Color &colour)
{
    if (colour == m_background)
        return;
    m_background = colour;
    update();
}

QToolBar *KitWindow::toolbar() const
{
    return m_titlebar->m_toolbar;
}

void KitWindow::setToolbar(QToolBar *toolbar)
{
    if (m_titlebar->m_toolbar == toolbar)
        return;
    // The window owns its toolbar: the former one is deleted, and passing null just removes it.
    // The member is a QPointer, so it also turns null when the toolbar is deleted elsewhere.
    delete m_titlebar->m_toolbar;
    m_titlebar->m_toolbar = toolbar;
    if (toolbar) {
        toolbar->setParent(m_titlebar);
        toolbar->setMovable(false);
        toolbar->setFloatable(false);
        toolbar->setAutoFillBackground(false);
        toolbar->setStyleSheet(QStringLiteral("QToolBar { background: transparent; border: none; }"));
        toolbar->show();
    }
    refreshToolbarItem();
    layoutChildren();
}

bool KitWindow::isToolbarShown() const
{
    // isHidden() tells whether the toolbar itself was hidden. isVisible() would also be false
    // while the window is not yet on screen, and the layout would then pick the lower bar.
    return toolbar() && !toolbar()->isHidden();
}

void KitWindow::toggleToolbarShown()
{
    if (QToolBar *bar = toolbar()) {
        bar->setVisible(bar->isHidden());
        refreshToolbarItem();
        layoutChildren();
    }
}

// An item is recognised by its property, not by its pointer, so a host's own action with the same
// value is judged alike. Other items may always be chosen here.
bool KitWindow::validateMenuItem(const QAction *item) const
{
    if (item && item->property("kitAction").toString() == QLatin1String(toggleToolbarShownAction))
        return toolbar() != nullptr;
    return true;
}

void KitWindow::refreshToolbarItem()
{
    m_toggleToolbar->setText(isToolbarShown() ? tr("Hide Toolbar") : tr("Show Toolbar"));
    m_toggleToolbar->setEnabled(validateMenuItem(m_toggleToolbar));
}

void KitWindow::layoutChildren()
{
    const int bar = isToolbarShown() ? TitlebarContainer::unifiedToolbarHeight : TitlebarContainer::standardHeight;
    const bool titled = m_style & KitWindow::titled;
    m_titlebar->setGeometry(0, 0, width(), bar);
    // In a titled window 320 high the content starts at 28 and is 292 high, or starts at 52 and is
    // 268 high with a toolbar shown. Without a title bar, or with fullSizeContentView, it takes
    // all 320.
    const int top = titled && !(m_style & fullSizeContentView) ? bar : 0;
    m_contentView->setGeometry(0, top, width(), qMax(0, height() - top));
    // The bar has to lie over content that fills the window, and the grips are raised after it so
    // that they lie over the bar in turn.
    m_titlebar->raise();
    const int t = gripThickness;
    for (WindowResizeGrip *grip : std::as_const(m_grips)) {
        const Qt::Edges edges = grip->edges();
        QRect r;
        // Edge grips are 4 thick and stop 4 short of both ends. The two bottom corner grips are 12
        // square.
        if (edges == Qt::LeftEdge)
            r = QRect(0, t, t, height() - 2 * t);
        else if (edges == Qt::RightEdge)
            r = QRect(width() - t, t, t, height() - 2 * t);
        else if (edges == Qt::TopEdge)
            r = QRect(t, 0, width() - 2 * t, t);
        else if (edges == Qt::BottomEdge)
            r = QRect(t, height() - t, width() - 2 * t, t);
        else if (edges & Qt::RightEdge)
            r = QRect(width() - 3 * t, height() - 3 * t, 3 * t, 3 * t);
        else
            r = QRect(0, height() - 3 * t, 3 * t, 3 * t);
        grip->setGeometry(r);
        grip->raise();
    }
}

void KitWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_background.resolved(this));
}

void KitWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
    emit didResize();
}

void KitWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        const auto old = static_cast<QWindowStateChangeEvent *>(event)->oldState();
        const Qt::WindowStates now = windowState();
        // The event also comes for other state changes, such as maximising, so old and new states
        // are compared and a signal goes out only when its own flag flips.
        if (!(old & Qt::WindowFullScreen) && (now & Qt::WindowFullScreen))
            emit didEnterFullScreen();
        if ((old & Qt::WindowFullScreen) && !(now & Qt::WindowFullScreen))
            emit didExitFullScreen();
        if ((old & Qt::WindowMinimized) && !(now & Qt::WindowMinimized))
            emit didDeminiaturize();
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // Activation changes are reported on gain and on loss; the test above lets only the gain
        // through.
        emit didBecomeKey();
    } else if (event->type() == QEvent::WindowTitleChange) {
        m_titlebar->m_title->update();
    }
}

void KitWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The native window may not exist before the first show, so the connection waits until now.
    // The flag keeps later shows from connecting a second time.
    if (!m_screenWatched && windowHandle()) {
        m_screenWatched = true;
        connect(windowHandle(), &QWindow::screenChanged, this, &KitWindow::didChangeScreen);
    }
    refreshToolbarItem();
}

void KitWindow::mousePressEvent(QMouseEvent *event)
{
    if (m_movableByBackground)
        m_drag.press(event);
}

void KitWindow::mouseMoveEvent(QMouseEvent *event)
{
    m_drag.move(this, event);
}

void KitWindow::mouseReleaseEvent(QMouseEvent *)
{
    m_drag.release();
}

}
