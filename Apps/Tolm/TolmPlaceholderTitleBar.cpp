/*
 * Draws a frameless window's top row and does the work a system title bar would: closing,
 * minimising, zooming and moving. Painting and mouse handling share one set of button rectangles,
 * so what is drawn is also what reacts. A press on a button is remembered and acted on at release,
 * while a press elsewhere hands the window move to the platform.
 */
#include "Tolm/TolmPlaceholderTitleBar.h"

#include "Themes/PlatformFonts.h"
#include "UIComponents/SymbolImage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

TolmPlaceholderTitleBar::TolmPlaceholderTitleBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("topRow"));
    setFixedHeight(height);
    // Without tracking, move events would arrive only while a mouse button is held, and hovering
    // would not show.
    setMouseTracking(true);
}

void TolmPlaceholderTitleBar::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    update();
}

void TolmPlaceholderTitleBar::setTheme(TolmTheme theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    update();
}

// Places are counted back from the right edge: a 12 margin, then buttons 24 wide with gaps of 6.
// At width 800 close starts at 764, zoom at 734 and minimise at 704, all at y 11.
QRectF TolmPlaceholderTitleBar::buttonRect(Button button) const
{
    const double size = 24;
    const double y = (height - size) / 2;
    const double right = width() - 12;
    switch (button) {
    case Button::close: return QRectF(right - size, y, size, size);
    case Button::zoom: return QRectF(right - 2 * size - 6, y, size, size);
    case Button::minimise: return QRectF(right - 3 * size - 12, y, size, size);
    case Button::none: break;
    }
    return {};
}

TolmPlaceholderTitleBar::Button TolmPlaceholderTitleBar::buttonAt(QPointF point) const
{
    for (Button button : {Button::minimise, Button::zoom, Button::close}) {
        if (buttonRect(button).contains(point))
            return button;
    }
    return Button::none;
}

void TolmPlaceholderTitleBar::paintEvent(QPaintEvent *)
{
    const OrvelWritingPalette palette = m_theme.palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette.page);
    p.setFont(PlatformFonts::systemFont(13, QFont::Medium));
    p.setPen(palette.secondary);
    // Equal margins of 120 keep the title centred in the window and clear of the buttons, which
    // take up the rightmost 96. Below a width of 240 the title's room is clamped to 0.
    const QRectF titleRect(120, 0, std::max(0, width() - 240), height);
    p.drawText(titleRect, Qt::AlignCenter, p.fontMetrics().elidedText(m_title, Qt::ElideMiddle, int(titleRect.width())));
    const struct { Button button; const char *symbol; } buttons[] = {
        {Button::minimise, "minus"}, {Button::zoom, "plus.square"}, {Button::close, "xmark"}};
    for (const auto &b : buttons) {
        const QRectF r = buttonRect(b.button);
        if (m_hovered == b.button) {
            QColor wash = palette.ink;
            // The darker wash needs the pointer over the pressed button, so sliding off removes it
            // and shows that a release there does nothing.
            wash.setAlphaF(m_pressed == b.button ? 0.14 : 0.08);
            p.setPen(Qt::NoPen);
            p.setBrush(wash);
            p.drawEllipse(r);
        }
        const double symbol = 14;
        const QPixmap image = SymbolImage::pixmap(QString::fromLatin1(b.symbol), symbol, palette.secondary, devicePixelRatioF());
        p.drawPixmap(QPointF(r.center().x() - symbol / 2, r.center().y() - symbol / 2), image);
    }
}

void TolmPlaceholderTitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = buttonAt(event->position());
    if (m_pressed != Button::none) {
        update();
        return;
    }
    // The window handle is null until the native window exists.
    if (QWindow *handle = window()->windowHandle())
        handle->startSystemMove();
}

void TolmPlaceholderTitleBar::mouseMoveEvent(QMouseEvent *event)
{
    const Button hovered = buttonAt(event->position());
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
}

void TolmPlaceholderTitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    const Button pressed = m_pressed;
    m_pressed = Button::none;
    update();
    // A release counts only on the button that was pressed, so dragging off cancels the click.
    if (pressed == Button::none || buttonAt(event->position()) != pressed)
        return;
    switch (pressed) {
    case Button::close: window()->close(); break;
    case Button::zoom: toggleZoom(); break;
    case Button::minimise: window()->showMinimized(); break;
    case Button::none: break;
    }
}

void TolmPlaceholderTitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double-click on a button is ignored here and sets no pressed button, so its second release
    // does nothing and the button acts once.
    if (event->button() == Qt::LeftButton && buttonAt(event->position()) == Button::none)
        toggleZoom();
}

void TolmPlaceholderTitleBar::leaveEvent(QEvent *)
{
    if (m_hovered != Button::none) {
        m_hovered = Button::none;
        update();
    }
}

void TolmPlaceholderTitleBar::toggleZoom()
{
    QWidget *w = window();
    if (w->isMaximized())
        w->showNormal();
    else
        w->showMaximized();
}
