/*
 * Draws and drives two flat toolbar buttons, one with a symbol and one with a short text. Enter
 * and leave events change a small hover state and ask for a repaint, and painting works out the
 * colours anew from that state. Clicks reach the action given at construction through
 * QAbstractButton's clicked signal, so key presses that click the button run it too.
 */
#include "InterfaceKit/Toolbar/ToolbarButtons.h"

#include "Themes/OrvelTheme.h"
#include "Themes/PlatformFonts.h"
#include "UIComponents/KeyboardAccess.h"
#include "InterfaceKit/Shared/SystemColors.h"
#include "InterfaceKit/Toolbar/ToolbarGlyphMetrics.h"
#include "UIComponents/SymbolImage.h"

#include <QFontMetricsF>
#include <QEvent>
#include <QPainter>

#include <cmath>

namespace OrvelKit {

namespace {

// The grey fill shared by both buttons while the pointer is over them.
QColor hoverFill(const QWidget *button)
{
    return withOpacity(SystemColors::gray().resolved(button), 0.15);
}

void fillBackground(QPainter &painter, const QRectF &rect, const QColor &fill, double radius)
{
    // An idle button has a transparent fill and returns here, leaving the painter's pen, brush and
    // hints untouched.
    if (fill.alpha() == 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, radius, radius);
}

}

TbHoverButton::TbHoverButton(const QString &icon, const QString &label, bool isActive, std::function<void()> action,
                             QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_action(std::move(action))
{
    m_state.isActive = isActive;
    setToolTip(label);
    setAccessibleName(label);
    setFixedSize(buttonSize);
    takeKeyboardFocus(this, 5, Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a button made without an action needs this
        // check.
        if (m_action)
            m_action();
    });
}

void TbHoverButton::setActive(bool active)
{
    if (m_state.isActive == active)
        return;
    m_state.isActive = active;
    update();
}

QColor TbHoverButton::backgroundFill() const
{
    // Tested before hovering, so an active button keeps its blue fill while the pointer is over
    // it.
    if (m_state.isActive)
        return withOpacity(OrvelTheme::accentBlue().resolved(this), 0.15);
    if (m_state.isHovering)
        return hoverFill(this);
    return Qt::transparent;
}

QColor TbHoverButton::symbolColor() const
{
    return (m_state.isActive ? OrvelTheme::accentBlue() : OrvelTheme::textPrimary()).resolved(this);
}

void TbHoverButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    fillBackground(painter, QRectF(rect()), backgroundFill(), cornerRadius);
    const double side = ToolbarGlyphMetrics::symbolSide(symbolPointSize);
    const QPixmap symbol = SymbolImage::pixmap(m_icon, side, symbolColor(), devicePixelRatioF());
    const QRectF target(QRectF(rect()).center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The source rectangle is in the pixmap's own pixels and the target in widget units. With a
    // side of 16 on a screen of ratio 2, a symbol of 32 pixels is drawn into 16 units and stays
    // sharp.
    painter.drawPixmap(target, symbol, QRectF(QPointF(0, 0), symbol.size()));
}

void TbHoverButton::enterEvent(QEnterEvent *event)
{
    m_state.isHovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TbHoverButton::leaveEvent(QEvent *event)
{
    m_state.isHovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Text button

TbTextButton::TbTextButton(const QString &text, const QString &label, std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent), m_action(std::move(action))
{
    setText(text);
    // Has to come after setText, which sets a shortcut from an ampersand in the text.
    setShortcut(QKeySequence()); // the text is shown verbatim: an ampersand in it is no mnemonic
    setToolTip(label);
    setAccessibleName(label);
    setFont(PlatformFonts::systemFont(11, QFont::Medium));
    takeKeyboardFocus(this, 5, Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

QColor TbTextButton::backgroundFill() const
{
    return m_state.isHovering ? hoverFill(this) : QColor(Qt::transparent);
}

// Rounds up so that a fractional text size is not cut off: a width of 30.2 becomes 31. Neither
// side falls below minimumSide, so a very short text still gets a usable button.
QSize TbTextButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const double width = std::ceil(metrics.horizontalAdvance(text()));
    const double height = std::ceil(metrics.height());
    return QSize(int(std::max(minimumSide, width)), int(std::max(minimumSide, height)));
}

void TbTextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    fillBackground(painter, QRectF(rect()), backgroundFill(), TbHoverButton::cornerRadius);
    painter.setPen(OrvelTheme::textPrimary().resolved(this));
    painter.setFont(font());
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void TbTextButton::enterEvent(QEnterEvent *event)
{
    m_state.isHovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TbTextButton::leaveEvent(QEvent *event)
{
    m_state.isHovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TbTextButton::changeEvent(QEvent *event)
{
    // The size hint depends on the font and the size policy is fixed, so the layout must be told
    // to ask for the hint again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

}
