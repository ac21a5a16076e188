/*
 * Lays out child widgets from top to bottom without a QLayout. The height query and the placement
 * walk the same list with the same inner width and spacing, and must stay in step, or the space
 * asked for would not match the space used. A resize places the children again; a layout request
 * from a child does so too and also tells the parent that the height may differ.
 */
#include "Tolm/Reading/TolmBlockStack.h"

#include "MarkdownReading/ReadingText.h"
#include "Themes/Color.h"
#include "Themes/PlatformFonts.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

QSizePolicy TolmBlockStack::heightForWidthPolicy()
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    return policy;
}

TolmBlockStack::TolmBlockStack(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(heightForWidthPolicy());
}

void TolmBlockStack::add(QWidget *child)
{
    // A widget given a new parent is hidden until shown again.
    child->setParent(this);
    // Qt's parent now owns the child. Its position is not set here but by the next resize or
    // layout request.
    child->show();
    m_children.append(child);
}

double TolmBlockStack::contentLeft() const
{
    return leading + (bar ? barWidth + barGap : 0);
}

int TolmBlockStack::heightForWidth(int width) const
{
    // Padding can exceed the width: 20 with 12 on each side would leave -4, so children are asked
    // for width 0 instead.
    const int inner = std::max(0, int(width - contentLeft() - trailing));
    double h = top + bottom;
    for (qsizetype i = 0; i < m_children.size(); ++i) {
        if (i > 0)
            h += spacing;
        // A child must answer for a width. QWidget's own version returns -1 without a layout that
        // can, which would shorten the sum.
        h += m_children[i]->heightForWidth(inner);
    }
    // Rounded up so that a fraction does not cut the last child; a negative bottom could also take
    // the sum below zero.
    return std::max(0, int(std::ceil(h)));
}

QSize TolmBlockStack::sizeHint() const
{
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

void TolmBlockStack::place()
{
    const int inner = std::max(0, int(width() - contentLeft() - trailing));
    double y = top;
    for (qsizetype i = 0; i < m_children.size(); ++i) {
        if (i > 0)
            y += spacing;
        const int h = m_children[i]->heightForWidth(inner);
        // y keeps its fraction and is rounded for the geometry alone, so errors do not add up:
        // heights of 10 with spacing 1.5 start at 0, 12 and 23.
        m_children[i]->setGeometry(int(std::ceil(contentLeft())), int(std::round(y)), inner, h);
        y += h;
    }
}

bool TolmBlockStack::event(QEvent *event)
{
    // A child changed its size: place again and tell the row above.
    if (event->type() == QEvent::LayoutRequest) {
        // Placed here as well because the stack may keep its size, and then no resize event
        // follows.
        place();
        updateGeometry();
        update();
    }
    return QWidget::event(event);
}

void TolmBlockStack::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void TolmBlockStack::paintEvent(QPaintEvent *)
{
    if (!fill && !edge && !bar)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    if (fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*fill);
        painter.drawRoundedRect(frame, radius, radius);
    }
    if (edge) {
        painter.setPen(QPen(*edge, 1));
        painter.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so half a point inwards keeps its outer half within the
        // widget.
        painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    if (bar) {
        // As tall as the row, the last child's gap taken back.
        painter.fillRect(QRectF(leading, 0, barWidth, height()), *bar);
    }
}

TolmBlockStack *TolmBlockStack::codeBox(const QString &code, double fontSize, const QColor &ink, QWidget *parent)
{
    ReadingText::Style style;
    style.font = PlatformFonts::monospacedSystemFont(std::round(fontSize - 2));
    style.textColor = ink;
    style.linkColor = ink;
    auto *box = new TolmBlockStack(parent);
    box->top = box->bottom = box->leading = box->trailing = 12;
    box->fill = withOpacity(ink, 0.05);
    box->add(new ReadingText(AttributedString(code), style, box));
    return box;
}
