#include "Tolm/Controls/TolmRoundedFill.h"

#include <QPainter>

TolmRoundedFill::TolmRoundedFill(QColor fill, double radius, QWidget *parent)
    : QWidget(parent), m_fill(fill), m_radius(radius)
{
}

void TolmRoundedFill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}
