/*
 * Draws the card behind panel content and runs the one drop-down panel of a window. show() closes
 * what is open, remembers the keyboard focus, builds and places the content by the anchor, and
 * installs an event filter on the application. That filter turns outside presses and Escape into
 * close() and keeps Tab inside the panel. close() works in a fixed order: filter off, m_panel
 * cleared, focus handed back, then the widget is faded out or hidden at once. So m_panel is
 * already null while an old panel is still fading.
 */
#include "Tolm/Window/TolmPagePanel.h"

#include "Themes/AccessibilitySettings.h"
#include "UIComponents/KeyboardAccess.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QVBoxLayout>

TolmArrowCursorView::TolmArrowCursorView(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_TranslucentBackground);
}

void tolmArrowCursor(QWidget *widget)
{
    widget->setCursor(Qt::ArrowCursor);
}

TolmPanelCard::TolmPanelCard(TolmTheme theme, QWidget *content, QWidget *parent) : QWidget(parent), m_theme(theme)
{
    setObjectName(QStringLiteral("panelCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(0);
    content->setParent(this);
    content->setFixedWidth(contentWidth);
    column->addWidget(content);
    // 218 + 2 * 16 = 250, the width TolmPagePanel gives its panel; the constants have to change
    // together.
    setFixedWidth(contentWidth + 2 * margin);
    setCursor(Qt::ArrowCursor);
}

void TolmPanelCard::setTheme(TolmTheme theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    update();
}

void TolmPanelCard::paintEvent(QPaintEvent *)
{
    const OrvelWritingPalette palette = m_theme.palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(margin, margin, -margin, -margin);
    // A soft shadow (black at 22 %, radius 12, 6 points down) built from widening rings.
    p.setPen(Qt::NoPen);
    constexpr int rings = 12;
    // The rings overlap, so the shade adds up towards the card: ring 12 has an alpha of about
    // 0.002, ring 1 about 0.027. The corner radius grows with the ring, which keeps the corners
    // concentric.
    for (int i = rings; i >= 1; --i) {
        QColor shade(0, 0, 0);
        shade.setAlphaF(0.22 / rings * 1.6 * (1.0 - double(i) / (rings + 1)));
        p.setBrush(shade);
        p.drawRoundedRect(card.translated(0, 6).adjusted(-i, -i, i, i), 9 + i, 9 + i);
    }
    p.setBrush(palette.page);
    p.drawRoundedRect(card, 9, 9);
    QColor border = palette.ink;
    border.setAlphaF(0.16);
    p.setPen(QPen(border, 0.5));
    p.setBrush(Qt::NoBrush);
    // Inset by half the 0.5 pen, so the stroke stays within the card's edge.
    p.drawRoundedRect(card.adjusted(0.25, 0.25, -0.25, -0.25), 9, 9);
}

// The card comes back without a parent; the caller has to place it in a widget or layout that will
// own it.
QWidget *drawnPanelCard(TolmTheme theme, QWidget *content)
{
    return new TolmPanelCard(theme, content);
}

TolmPagePanel::TolmPagePanel(QObject *parent) : QObject(parent) {}

TolmPagePanel::~TolmPagePanel()
{
    if (m_monitoring)
        qApp->removeEventFilter(this);
    // Deleted directly, with no fade, as nothing is left to run one. The QPointer is null if the
    // window has already destroyed the panel, and deleting null does nothing.
    delete m_panel.data();
}

void TolmPagePanel::toggle(QWidget *anchor, const std::function<QWidget *()> &content)
{
    if (!m_panel)
        show(anchor, content);
    else
        close();
}

void TolmPagePanel::show(QWidget *anchor, const std::function<QWidget *()> &content)
{
    if (!anchor)
        return;
    QWidget *window = anchor->window();
    if (!window || window == anchor)
        return;
    // Closed before the focus is read, so the place the old panel hands the keyboard back to is
    // what gets remembered, not a control about to go away.
    close();
    m_returnFocus = QApplication::focusWidget();
    QWidget *built = content();
    auto *panel = new TolmArrowCursorView(window);
    panel->setObjectName(QStringLiteral("pagePanel"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(built);
    built->setParent(panel);
    // heightForWidth() is -1 when the content's height does not depend on its width; the size hint
    // then decides.
    const int height = std::max(built->heightForWidth(width), built->sizeHint().height());
    // The card's right edge on the anchor's right edge, its bottom 6 points above the anchor's
    // top; inside the window, and below the anchor when there is no room above (a chip at the
    // top of the window).
    const QRect a(anchor->mapTo(window, QPoint(0, 0)), anchor->size());
    // The 16 is the card's transparent margin. An anchor from x 700, 80 wide, ends at 780: x =
    // 546, the panel ends at 796 and the card at 780.
    int x = a.right() + 1 - width + 16;
    // The panel's bottom lies 10 points below the anchor's top; less the margin of 16, the card
    // ends 6 above it. The other branch mirrors this below the anchor.
    int y = a.top() + 10 - height;
    if (y < 0)
        y = a.bottom() + 1 - 10;
    // The inner max keeps the upper bound at 0 or more when the window is smaller than the panel;
    // std::clamp needs its bounds in order.
    x = std::clamp(x, 0, std::max(0, window->width() - width));
    y = std::clamp(y, 0, std::max(0, window->height() - height));
    panel->setGeometry(x, y + 4, width, height);
    panel->show();
    panel->raise();
    m_panel = panel;

    const bool animated = !AccessibilitySettings::reduceMotion();
    if (animated) {
        auto *effect = new QGraphicsOpacityEffect(panel);
        effect->setOpacity(0);
        panel->setGraphicsEffect(effect);
        auto *group = new QParallelAnimationGroup(panel);
        // Neither animation has a start value, so they run from the state set above: opacity 0 and
        // 4 points below the final place.
        auto *fade = new QPropertyAnimation(effect, "opacity", group);
        fade->setDuration(150);
        fade->setEndValue(1.0);
        fade->setEasingCurve(QEasingCurve::OutCubic);
        auto *rise = new QPropertyAnimation(panel, "pos", group);
        rise->setDuration(150);
        rise->setEndValue(QPoint(x, y));
        rise->setEasingCurve(QEasingCurve::OutCubic);
        connect(group, &QAbstractAnimation::finished, panel, [panel] { panel->setGraphicsEffect(nullptr); });
        group->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        panel->move(x, y);
    }
    if (!m_monitoring) {
        // Set on the application because the presses that close the panel go to widgets outside
        // it.
        qApp->installEventFilter(this);
        m_monitoring = true;
    }
    // The panel takes the keyboard in its first field, so what is typed next goes there and not
    // into the text behind it.
    const QList<QWidget *> controls = OrvelKit::tabChain(panel);
    if (!controls.isEmpty())
        controls.first()->setFocus(Qt::PopupFocusReason);
}

void TolmPagePanel::close()
{
    if (m_monitoring) {
        qApp->removeEventFilter(this);
        m_monitoring = false;
    }
    QPointer<TolmArrowCursorView> panel = m_panel;
    // Cleared before the focus moves, so isOpen() is already false for whatever reacts to that,
    // and a nested close() stops early.
    m_panel = nullptr;
    if (!panel)
        return;
    QWidget *focused = QApplication::focusWidget();
    // Focus goes back only from inside the panel or from nowhere; a widget elsewhere that already
    // has the keyboard keeps it.
    if (m_returnFocus && (!focused || panel->isAncestorOf(focused)))
        m_returnFocus->setFocus(Qt::PopupFocusReason);
    m_returnFocus = nullptr;
    if (AccessibilitySettings::reduceMotion() || !panel->isVisible()) {
        panel->hide();
        // Deferred, since close() can run while an event for one of the panel's own controls is
        // being delivered.
        panel->deleteLater();
        return;
    }
    // While it fades, the panel lets clicks through to what lies beneath.
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *effect = new QGraphicsOpacityEffect(panel);
    effect->setOpacity(1);
    panel->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", panel);
    fade->setDuration(120);
    fade->setEndValue(0.0);
    connect(fade, &QAbstractAnimation::finished, panel, [panel] {
        if (panel) {
            panel->hide();
            panel->deleteLater();
        }
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

bool TolmPagePanel::eventFilter(QObject *watched, QEvent *event)
{
    // The window may have destroyed the panel without close(), leaving the filter installed;
    // events then pass untouched.
    if (!m_panel)
        return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        const auto button = static_cast<QMouseEvent *>(event)->button();
        // An application filter also sees events for objects that are not widgets, such as native
        // window objects, so the type is checked before the cast.
        if ((button == Qt::LeftButton || button == Qt::RightButton) && watched->isWidgetType()) {
            auto *target = static_cast<QWidget *>(watched);
            // A press on a part of the card that takes no click (a title, a value) goes on to
            // the window behind it: it still lies inside the card.
            const QPoint at = m_panel->mapFromGlobal(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
            if (target != m_panel.data() && !m_panel->isAncestorOf(target) && !m_panel->rect().contains(at))
                close(); // the click goes on to its target
        }
    } else if (type == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
               watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == m_panel->window()) {
        close();
        // Consumed, so Escape does not also reach the focused widget. Another window's Escape
        // fails the window test and passes on.
        return true;
    } else if (type == QEvent::KeyPress && watched->isWidgetType() &&
               m_panel->isAncestorOf(static_cast<QWidget *>(watched))) {
        // Tab and Shift+Tab go round the panel's controls and never out into the text.
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Shift+Tab can arrive as Key_Backtab or as Key_Tab with the Shift modifier; both go
        // backwards.
        const bool back = key == Qt::Key_Backtab ||
                          (key == Qt::Key_Tab && (static_cast<QKeyEvent *>(event)->modifiers() & Qt::ShiftModifier));
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            OrvelKit::cycleFocus(m_panel, !back);
            return true;
        }
    }
    return false;
}
