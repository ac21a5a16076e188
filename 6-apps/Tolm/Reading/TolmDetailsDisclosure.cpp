/*
 * Shows a label beside a chevron and, while expanded, a content widget below it, both indented by
 * the triangle's width. A press on the chevron goes through setExpanded(), which shows or hides
 * the content, places both and asks the parent for a new height. The content stays alive while
 * collapsed and is merely left out of the height and the placement.
 */
#include "Tolm/Reading/TolmDetailsDisclosure.h"

#include "Tolm/Reading/TolmBlockStack.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

TolmDetailsDisclosure::TolmDetailsDisclosure(bool isExpanded, QWidget *label, QWidget *content, QWidget *parent)
    : QWidget(parent), m_expanded(isExpanded), m_label(label), m_content(content)
{
    setSizePolicy(TolmBlockStack::heightForWidthPolicy());
    // Both widgets must exist: they are used without a test from here on, and are deleted with
    // this view as its children.
    label->setParent(this);
    content->setParent(this);
    label->show();
    content->setVisible(isExpanded);
    // Read once, so a later palette change does not recolour the chevron; setTriangleColour()
    // does.
    m_triangle = palette().color(QPalette::WindowText);
}

void TolmDetailsDisclosure::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_content->setVisible(expanded);
    // The content was skipped while collapsed and may still have the geometry of an older width,
    // so it is placed now.
    place();
    updateGeometry();
    update();
}

int TolmDetailsDisclosure::heightForWidth(int width) const
{
    const int inner = std::max(0, int(width - triangleWidth));
    int h = m_label->heightForWidth(inner);
    // With an inner width of 200, a label 20 high and content 50 high give 20 collapsed and 70
    // expanded.
    if (m_expanded)
        h += m_content->heightForWidth(inner);
    return h;
}

QSize TolmDetailsDisclosure::sizeHint() const
{
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

void TolmDetailsDisclosure::place()
{
    const int inner = std::max(0, int(width() - triangleWidth));
    const int labelHeight = m_label->heightForWidth(inner);
    m_label->setGeometry(int(triangleWidth), 0, inner, labelHeight);
    if (m_expanded)
        m_content->setGeometry(int(triangleWidth), labelHeight, inner, m_content->heightForWidth(inner));
}

bool TolmDetailsDisclosure::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        place();
        updateGeometry();
    }
    return QWidget::event(event);
}

void TolmDetailsDisclosure::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void TolmDetailsDisclosure::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Keeps the chevron beside the first line of a long summary: for a label 60 high its centre is
    // at 11, not 30.
    const double lineHeight = std::min<double>(m_label->height(), 22);
    const QPointF centre(triangleWidth / 2 - 2, lineHeight / 2);
    QPainterPath chevron;
    if (m_expanded) {
        chevron.moveTo(centre + QPointF(-4, -2));
        chevron.lineTo(centre + QPointF(0, 2));
        chevron.lineTo(centre + QPointF(4, -2));
    } else {
        chevron.moveTo(centre + QPointF(-2, -4));
        chevron.lineTo(centre + QPointF(2, 0));
        chevron.lineTo(centre + QPointF(-2, 4));
    }
    painter.setPen(QPen(m_triangle, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(chevron);
}

void TolmDetailsDisclosure::mousePressEvent(QMouseEvent *event)
{
    // The triangle toggles; the summary's own text keeps its selection.
    if (event->button() == Qt::LeftButton && event->position().x() < triangleWidth
        && event->position().y() < m_label->height()) {
        // Returning without the base call leaves the press accepted; other presses go to QWidget,
        // which ignores them so that the parent can have them.
        setExpanded(!m_expanded);
        return;
    }
    QWidget::mousePressEvent(event);
}
