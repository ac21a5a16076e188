/*
 * Paints a swatch of the theme's page colour and a label over a faint wash of its ink. The painter
 * reads the stored label and theme at each paint, so setChip stores them, refits the size and
 * repaints.
 */
#include "Tolm/Window/TolmAppearanceChip.h"

#include "Themes/PlatformFonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

TolmAppearanceChip::TolmAppearanceChip(QWidget *parent) : TolmDrawnButton(parent)
{
    setObjectName(QStringLiteral("appearanceChip"));
    setPainter([this](QPainter &p, const QRectF &r, const TolmDrawnButton &) {
        const OrvelWritingPalette palette = m_theme.palette();
        QColor wash = palette.ink;
        wash.setAlphaF(0.09);
        p.setPen(Qt::NoPen);
        p.setBrush(wash);
        p.drawRoundedRect(r, 4, 4);
        const QRectF swatch(7, r.center().y() - 4.5, 9, 9);
        QColor border = palette.ink;
        border.setAlphaF(0.3);
        p.setBrush(palette.page);
        p.setPen(QPen(border, 1));
        // The half-unit inset keeps the 1-wide border, centred on its path, inside the 9 by 9
        // swatch.
        p.drawRoundedRect(swatch.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        p.setFont(PlatformFonts::systemFont(10.5, QFont::DemiBold));
        p.setPen(palette.ink);
        p.drawText(QRectF(7 + 9 + 6, 0, r.width() - 22 - 7, r.height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    });
    setChip(m_theme.label(), m_theme);
}

void TolmAppearanceChip::setChip(const QString &label, TolmTheme theme)
{
    m_label = label;
    m_theme = theme;
    setAccessibleName(label);
    const QFontMetricsF metrics(PlatformFonts::systemFont(10.5, QFont::DemiBold));
    // Adds up the painter's own offsets: an advance of 40.2 gives 69.2, rounded up to 70 so the
    // label keeps its room.
    const int width = int(std::ceil(7 + 9 + 6 + metrics.horizontalAdvance(label) + 7));
    const int height = int(std::ceil(std::max(metrics.height(), 9.0) + 4));
    setFixedHint(QSize(width, height));
    update();
}
