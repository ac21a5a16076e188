/*
 * Draws the focus button from the state last given to setState(). The painter reads the on flag
 * and the theme each time it runs, so setState() only has to store them and ask for a repaint. The
 * button does not flip itself on a click; its look follows the host's next setState().
 */
#include "Tolm/Window/TolmFocusButton.h"

#include "UIComponents/SymbolImage.h"

#include <QKeySequence>
#include <QPainter>

TolmFocusButton::TolmFocusButton(QWidget *parent) : TolmDrawnButton(parent)
{
    setObjectName(QStringLiteral("focusButton"));
    setFixedHint(QSize(28, 28));
    setPainter([this](QPainter &p, const QRectF &r, const TolmDrawnButton &) {
        const OrvelWritingPalette palette = m_theme.palette();
        // Being on wins over hovering, so the two washes never add up; at 0 no background is
        // drawn.
        const double wash = m_on ? 0.12 : (isHovered() ? 0.07 : 0);
        if (wash > 0) {
            QColor fill = palette.ink;
            fill.setAlphaF(wash);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(r, 6, 6);
        }
        QColor tint = m_on ? palette.accent : palette.ink;
        tint.setAlphaF(isEnabled() ? 1.0 : 0.35);
        const double size = 14;
        const QPixmap image = SymbolImage::pixmap(QStringLiteral("rays"), size, tint, devicePixelRatioF());
        p.drawPixmap(QPointF(r.center().x() - size / 2, r.center().y() - size / 2), image);
    });
    // Gives the button a tool tip and an accessible name before the host sets a real state.
    setState(false, TolmTheme(), true);
}

void TolmFocusButton::setState(bool isOn, TolmTheme theme, bool enabled)
{
    m_on = isOn;
    m_theme = theme;
    setEnabled(enabled);
    const QString keys = QKeySequence(QStringLiteral("Ctrl+Shift+F")).toString(QKeySequence::NativeText);
    setToolTip((isOn ? QStringLiteral("Leave Focus (%1)") : QStringLiteral("Focus (%1)")).arg(keys));
    setAccessibleName(isOn ? QStringLiteral("Leave Focus") : QStringLiteral("Enter Focus"));
    update();
}
