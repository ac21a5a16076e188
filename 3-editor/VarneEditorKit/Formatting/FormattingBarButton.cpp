/*
 * Paints a formatting button in layers and keeps its look tied to a presence that only
 * setPresence() changes. A click runs the given action and leaves the checked state alone, so the
 * owner has to report the new presence back. Hover is tracked in m_hovering by the enter, leave
 * and enabled-change events and read by the next paint.
 */
#include "VarneEditorKit/Formatting/FormattingBarButton.h"

#include "VarneEditorKit/Formatting/FormattingButtonStyle.h"

#include "UIComponents/SymbolImage.h"

#include <QEnterEvent>
#include <QPainter>

FormattingBarButton::FormattingBarButton(const QString &symbol, const QString &title, const QString &help,
                                         FormattingPresence presence, const QColor &tint, const QColor &accent,
                                         std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_tint(tint), m_accent(accent)
{
    setFixedSize(width, height);
    // Without this a click would take the keyboard focus away from the text being formatted.
    setFocusPolicy(Qt::NoFocus);
    setToolTip(help);
    setAccessibleName(title);
    // Checked carries the selected trait for accessibility; clicks never toggle it.
    setCheckable(true);
    setAttribute(Qt::WA_Hover);
    setPresence(presence);
    // Calling an empty std::function throws, so a button without an action is left unconnected.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void FormattingBarButton::setPresence(FormattingPresence presence)
{
    m_presence = presence;
    setChecked(presence == FormattingPresence::on);
    // Off and mixed are both unchecked, so the description tells them apart. For the same reason
    // update() is called here: going from off to mixed does not alter the checked state.
    setAccessibleDescription(presence.rawValue());
    update();
}

QColor FormattingBarButton::accent() const
{
    return m_accent.isValid() ? m_accent : palette().color(QPalette::Highlight);
}

QColor FormattingBarButton::symbolColour() const
{
    return m_presence == FormattingPresence::off ? m_tint : accent();
}

void FormattingBarButton::paintEvent(QPaintEvent *)
{
    // The order is the layering: chip, hover or press backing, symbol, then outline or bar on top.
    // The opacity is set first so that it dims all of them.
    QPainter painter(this);
    if (!isEnabled())
        painter.setOpacity(FormattingButtonStyle::disabledOpacity);
    const QRectF frame = rect();
    FormattingPresenceMark::paintBehind(painter, frame, m_presence, accent());
    FormattingButtonStyle{m_tint}.paintBacking(painter, frame, isEnabled(), isDown(), m_hovering);
    const double ratio = devicePixelRatioF();
    const QPixmap symbol = SymbolImage::pixmap(m_symbol, symbolPoints, symbolColour(), ratio);
    if (!symbol.isNull()) {
        // The pixmap is measured in device pixels and drawn in logical ones: at a ratio of 2, one
        // of 26 by 26 covers 13 by 13 around the centre.
        const QSizeF size = QSizeF(symbol.size()) / ratio;
        painter.drawPixmap(QRectF(frame.center() - QPointF(size.width(), size.height()) / 2, size), symbol,
                           QRectF(symbol.rect()));
    }
    FormattingPresenceMark::paintOver(painter, frame, m_presence, accent());
}

void FormattingBarButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FormattingBarButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FormattingBarButton::changeEvent(QEvent *event)
{
    // A button that becomes disabled forgets the hover until the pointer enters again.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        m_hovering = false;
    QAbstractButton::changeEvent(event);
}
