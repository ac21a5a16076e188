/*
 * Two widgets that show a toolbar symbol, one plain and one with a colour bar below it. The static
 * glyphSize() and paintGlyph() do the work for both, choosing between the cached template image
 * and a symbol pixmap made in the tint. The swatch places glyph and bar around one middle point,
 * shifting the glyph by a lift that depends on the symbol, while sizeHint() reserves room for
 * both. Setters store the new state and ask for a repaint; theme colours are resolved against the
 * widget while painting.
 */
#include "InterfaceKit/Toolbar/ToolbarSwatchIcon.h"

#include "InterfaceKit/Shared/SystemColors.h"
#include "UIComponents/SymbolImage.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace OrvelKit {

namespace {

bool usesTemplate(const QString &name, bool rendered)
{
    return rendered || ToolbarGlyphMetrics::panelSide(name).has_value();
}

}

ToolbarSymbol::ToolbarSymbol(const QString &name, QFont::Weight weight, bool rendered, QWidget *parent)
    : QWidget(parent), m_name(name), m_weight(weight), m_rendered(rendered), m_foreground(SystemColors::label())
{
    setAccessibleName(name);
}

bool ToolbarSymbol::showsTemplateImage() const
{
    return usesTemplate(m_name, m_rendered);
}

void ToolbarSymbol::setForeground(const Color &colour)
{
    m_foreground = colour;
    update();
}

QSizeF ToolbarSymbol::glyphSize(const QString &name, QFont::Weight weight, bool rendered)
{
    if (usesTemplate(name, rendered))
        return ToolbarGlyphMetrics::templateImage(name, weight)->size();
    // The default QSizeF returned here is minus 1 by minus 1, which isEmpty() counts as empty, so
    // paintGlyph() draws nothing.
    if (!SymbolImage::isAvailable(name))
        return {};
    const double side = ToolbarGlyphMetrics::symbolSide(ToolbarGlyphMetrics::pointSize(name));
    return {side, side};
}

void ToolbarSymbol::paintGlyph(QPainter &painter, QPointF centre, const QString &name, QFont::Weight weight,
                               bool rendered, const QColor &tint)
{
    const QSizeF size = glyphSize(name, weight, rendered);
    if (size.isEmpty())
        return;
    const QRectF rect(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
    if (usesTemplate(name, rendered)) {
        ToolbarGlyphMetrics::templateImage(name, weight)->draw(painter, rect, tint);
        return;
    }
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QPixmap symbol = SymbolImage::pixmap(name, size.width(), tint, dpr);
    painter.drawPixmap(rect, symbol, QRectF(QPointF(0, 0), symbol.size()));
}

QSize ToolbarSymbol::sizeHint() const
{
    const QSizeF size = glyphSize(m_name, m_weight, m_rendered);
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

void ToolbarSymbol::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paintGlyph(painter, QRectF(rect()).center(), m_name, m_weight, m_rendered, m_foreground.resolved(this));
}

// Swatch icon

double ToolbarSwatchIcon::lift(const QString &symbol)
{
    // A positive lift raises the glyph and a negative one lowers it, so the highlighter sits half
    // a unit below the middle.
    return symbol == QLatin1String("highlighter") ? -0.5 : glyphLift;
}

ToolbarSwatchIcon::ToolbarSwatchIcon(const QString &symbol, std::optional<QColor> color, QFont::Weight weight,
                                     QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_color(color), m_weight(weight), m_foreground(SystemColors::label())
{
}

void ToolbarSwatchIcon::setColor(std::optional<QColor> color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void ToolbarSwatchIcon::setForeground(const Color &colour)
{
    m_foreground = colour;
    update();
}

QSizeF ToolbarSwatchIcon::iconSize() const
{
    return ToolbarSymbol::glyphSize(m_symbol, m_weight, false);
}

QColor ToolbarSwatchIcon::barBorder() const
{
    // Without a colour the border is all there is of the bar, so it takes the secondary label
    // colour instead of the separator's.
    return (m_color ? SystemColors::separator() : SystemColors::secondaryLabel()).resolved(this);
}

QSize ToolbarSwatchIcon::sizeHint() const
{
    // Room above and below the middle for the lifted glyph and for the bar.
    const QSizeF glyph = iconSize();
    // For a 13 by 13 glyph lifted by 1.5 the glyph needs 8 and the bar 6.5 + 3 = 9.5, so the hint
    // is 14 wide and 2 × 10 = 20 high.
    const double half = std::max(glyph.height() / 2 + std::abs(lift(m_symbol)),
                                 barTopBelowMiddle + barSize.height());
    return QSize(int(std::ceil(std::max(glyph.width(), barSize.width()))), 2 * int(std::ceil(half)));
}

QPointF ToolbarSwatchIcon::middle() const
{
    return QRectF(rect()).center();
}

QRectF ToolbarSwatchIcon::glyphRect() const
{
    const QSizeF glyph = iconSize();
    // y grows downwards, so subtracting the lift moves the glyph up.
    const QPointF centre = middle() - QPointF(0, lift(m_symbol));
    return QRectF(centre.x() - glyph.width() / 2, centre.y() - glyph.height() / 2, glyph.width(), glyph.height());
}

QRectF ToolbarSwatchIcon::barAt(QPointF middle)
{
    // The centre lies 6.5 + 1.5 = 8 below the middle. The lift plays no part, so the bar stays put
    // whatever the symbol.
    const QPointF centre = middle + QPointF(0, barTopBelowMiddle + barSize.height() / 2);
    return QRectF(centre.x() - barSize.width() / 2, centre.y() - barSize.height() / 2, barSize.width(),
                  barSize.height());
}

QRectF ToolbarSwatchIcon::barRect() const
{
    return barAt(middle());
}

void ToolbarSwatchIcon::paint(QPainter &painter, QPointF at) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Placement follows `at` and not the widget's own middle, so the icon can be painted at
    // another spot; the colours still come from this widget.
    ToolbarSymbol::paintGlyph(painter, at - QPointF(0, lift(m_symbol)), m_symbol, m_weight, false,
                              m_foreground.resolved(this));
    const QRectF bar = barAt(at);
    if (m_color) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*m_color);
        painter.drawRoundedRect(bar, 1, 1);
    }
    // The border lies wholly inside the bar.
    painter.setPen(QPen(barBorder(), 0.5));
    painter.setBrush(Qt::NoBrush);
    // Half of the 0.5 pen falls on each side of the path, so an inset of 0.25 puts the stroke's
    // outer edge on the bar's edge. The radius shrinks by the same amount, from 1 to 0.75, to keep
    // the corners concentric.
    painter.drawRoundedRect(bar.adjusted(0.25, 0.25, -0.25, -0.25), 0.75, 0.75);
    painter.restore();
}

void ToolbarSwatchIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, middle());
}

}
