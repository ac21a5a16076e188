/*
 * Draws the inspector's card and the grouped, labelled rows that go in it. InspectorCard paints a
 * soft shadow itself and lays two children over it: a surface that holds the content and a ring on
 * top. Both are placed from cardRect on each resize, which therefore decides where everything
 * sits. InspectorGroupBox stacks rows and works out the hairlines between them from their current
 * geometry whenever it paints. InspectorRow pairs a label with a control and refits the label's
 * text to the width left for it.
 */
#include "InterfaceKit/Inspector/InspectorCard.h"

#include "Platform/FontPoints.h"
#include "Themes/OrvelTheme.h"
#include "InterfaceKit/Toolbar/ToolbarComposer.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace OrvelKit {

namespace {
// Rounds to the nearest whole pixel, halves away from zero: 7.5 becomes 8.
int px(double length)
{
    return int(std::lround(length));
}

QColor faded(QColor colour, double alpha)
{
    // Scales the colour's own alpha rather than replacing it: 0.5 faded by 0.08 gives 0.04.
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}

QPainterPath rounded(const QRectF &rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The ring over the card's content; clicks go through it.
class CardRing : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on its path, so the path moves in by half the line width to keep the
        // whole stroke inside the widget. The radius shrinks by the same half, so the outer edge
        // keeps the card's corner radius.
        const double half = InspectorCardMetrics::hairlineWidth / 2;
        painter.setPen(QPen(InspectorCardMetrics::ring().resolved(this), InspectorCardMetrics::hairlineWidth,
                            Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPath(rounded(QRectF(rect()).adjusted(half, half, -half, -half),
                                 InspectorCardMetrics::cornerRadius - half));
    }
};

class CardSurface : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Fills the plain rectangle; the mask set in InspectorCard::resizeEvent rounds its
        // corners.
        QPainter painter(this);
        painter.fillRect(rect(), InspectorCardMetrics::fill().resolved(this));
    }
};
}

Color InspectorCardMetrics::fill()
{
    return Color(QColor(251, 251, 252), QColor(40, 40, 42));
}

Color InspectorCardMetrics::ring()
{
    return Color(QColor::fromRgbF(0, 0, 0, 0.08f), QColor::fromRgbF(1, 1, 1, 0.1f));
}

Transition InspectorCardMetrics::transition()
{
    // The shared transition has no combined kind; a move from the trailing edge is the nearest.
    return Transition::move(Qt::RightEdge);
}

// The content function is called once, here, and must return a widget, since sizeHint later reads
// it; an empty function gives a blank widget. The layout then makes the content a child of the
// surface.
InspectorCard::InspectorCard(double scale, const std::function<QWidget *()> &content, QWidget *parent)
    : QWidget(parent), m_scale(scale)
{
    // The width is held to sizeHint while the height takes whatever the parent gives.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_surface = new CardSurface(this);
    auto *stack = new QVBoxLayout(m_surface);
    stack->setContentsMargins(0, 0, 0, 0);
    m_content = content ? content() : new QWidget;
    stack->addWidget(m_content, 0, Qt::AlignTop);
    // Takes up the spare height, so short content stays at the top.
    stack->addStretch(1);
    m_ring = new CardRing(this);
    m_ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The card ends the column a toolbar composer centres over.
    new ToolbarComposerAnchor(ToolbarComposerRegion::card, this);
}

QRect InspectorCard::cardRect() const
{
    const int top = px(InspectorCardMetrics::topInset * m_scale);
    const int bottom = px(InspectorCardMetrics::bottomInset * m_scale);
    const int width = px(InspectorCardMetrics::cardWidth * m_scale);
    const int trailing = px(InspectorCardMetrics::trailingInset * m_scale);
    // The card hangs from the right edge, and extra width stays free on its left. With a height of
    // 10 and insets of 8 and 8 the difference is -6, so the height becomes 0 rather than negative.
    return {this->width() - trailing - width, top, width, std::max(0, height() - top - bottom)};
}

QSize InspectorCard::sizeHint() const
{
    const int width = px((InspectorCardMetrics::cardWidth + InspectorCardMetrics::trailingInset) * m_scale);
    const int insets = px((InspectorCardMetrics::topInset + InspectorCardMetrics::bottomInset) * m_scale);
    return {width, m_content->sizeHint().height() + insets};
}

void InspectorCard::resizeEvent(QResizeEvent *)
{
    const QRect card = cardRect();
    m_surface->setGeometry(card);
    // Content is cut at the rounded edges.
    m_surface->setMask(QRegion(rounded(QRectF(QPointF(0, 0), card.size()), InspectorCardMetrics::cornerRadius)
                                   .toFillPolygon()
                                   .toPolygon()));
    m_ring->setGeometry(card);
    // Keeps the ring above the surface, whose fill would otherwise hide it.
    m_ring->raise();
}

void InspectorCard::paintEvent(QPaintEvent *)
{
    // A soft shadow, blur approximated by layered outlines, outside the card's clip.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(cardRect()).translated(0, InspectorCardMetrics::shadowY);
    const int layers = int(InspectorCardMetrics::shadowRadius);
    painter.setPen(Qt::NoPen);
    // Each layer carries an equal share of the opacity. With a radius of 8 there are 8 layers, the
    // widest reaching 4 beyond the card on each side; they add up near the card and thin out to a
    // single layer at the rim. A radius below 1 gives no layers, so the division is never reached.
    for (int i = layers; i >= 1; --i) {
        const double grow = i;
        painter.setBrush(QColor::fromRgbF(0, 0, 0, float(InspectorCardMetrics::shadowOpacity / layers)));
        painter.drawPath(rounded(card.adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2),
                                 InspectorCardMetrics::cornerRadius + grow / 2));
    }
}

// Group box

InspectorGroupBox::InspectorGroupBox(QWidget *parent) : QWidget(parent)
{
    auto *stack = new QVBoxLayout(this);
    stack->setSpacing(0);
    // Room for the half-point hairlines between rows is taken from the rows' own gap.
    stack->setContentsMargins(px(sidePadding), 0, px(sidePadding), 0);
}

void InspectorGroupBox::addRow(QWidget *row)
{
    // The cast relies on the constructor having installed a QVBoxLayout. Repainting is asked for
    // because a new row also adds a divider.
    static_cast<QVBoxLayout *>(layout())->addWidget(row);
    update();
}

QList<QWidget *> InspectorGroupBox::rows() const
{
    QList<QWidget *> result;
    for (int i = 0; i < layout()->count(); ++i)
        if (QWidget *w = layout()->itemAt(i)->widget())
            result.append(w);
    return result;
}

QList<QRect> InspectorGroupBox::dividerRects() const
{
    QList<QRect> result;
    const QList<QWidget *> all = rows();
    // One divider fewer than rows: three rows give two, and one or none gives an empty list.
    for (qsizetype i = 0; i + 1 < all.size(); ++i) {
        const QRect row = all[i]->geometry();
        // QRect::bottom is the last pixel line inside the row. A row at 0 with height 30 gets its
        // divider at 29, so dividers add no height to the box.
        result.append(QRect(px(sidePadding), row.bottom(), width() - 2 * px(sidePadding), 1));
    }
    return result;
}

void InspectorGroupBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = OrvelTheme::textPrimary().resolved(this);
    painter.fillPath(rounded(QRectF(rect()), cornerRadius), faded(primary, 0.035));
    for (const QRect &divider : dividerRects())
        painter.fillRect(QRectF(divider.left(), divider.top() + 0.5, divider.width(), 0.5), faded(primary, 0.08));
}

// Row

InspectorRow::InspectorRow(const QString &label, const std::function<QWidget *()> &control, QWidget *parent)
    : QWidget(parent), m_text(label)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *text = new QLabel(label, this);
    text->setTextFormat(Qt::PlainText);
    text->setFont(FontPoints::sized(QApplication::font(), 13));
    text->setMinimumWidth(0);
    // The label's text has no say in the row's width, so a long label cannot push the control out,
    // and changing the text in fitLabel does not change the width it was fitted to.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_label = text;
    // The control function must return a widget when there is one; the row becomes its parent.
    m_control = control ? control() : new QWidget;
    m_control->setParent(this);
    // The row's label names its control for assistive technology, as a form's label does.
    if (m_control->accessibleName().isEmpty())
        m_control->setAccessibleName(label);
    row->addWidget(text, 1, Qt::AlignVCenter);
    // Two gaps of 8 and the flexible space's least 8 (a box layout adds no gap beside a spacing).
    row->addSpacing(16);
    row->addWidget(m_control, 0, Qt::AlignVCenter);
    setMinimumHeight(px(InspectorCardMetrics::rowHeight));
}

void InspectorRow::resizeEvent(QResizeEvent *)
{
    // The layout handles the resize before this runs, so the label already has its new width.
    fitLabel();
}

void InspectorRow::fitLabel()
{
    // Shrink towards 10 points before cutting the label to one line.
    auto *text = static_cast<QLabel *>(m_label);
    const int room = text->width();
    double points = 13;
    QFont font = FontPoints::sized(QApplication::font(), points);
    // Starts again from 13 points and measures the full label, not the text now shown, so a
    // widened row gets back its size and its cut letters. Steps of 0.5 give 13, 12.5 and so on,
    // down to 10 at the least.
    while (points > 10 && QFontMetricsF(font).horizontalAdvance(m_text) > room) {
        points = std::max(10.0, points - 0.5);
        font = FontPoints::sized(font, points);
    }
    text->setFont(font);
    // A text that fits comes back whole; one still too wide at 10 points ends in an ellipsis.
    text->setText(QFontMetrics(font).elidedText(m_text, Qt::ElideRight, room));
}

}
