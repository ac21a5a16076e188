/*
 * Decides how large and how heavy a toolbar glyph is from its symbol name, and supplies it as an
 * image that can be drawn in a given colour. Table lookups give a point size and a weight, from
 * which font() builds the system font and symbolSide() the square a symbol takes. templateImage()
 * picks a drawing by name, marks it as a template and keeps it in a static cache. What is cached
 * is the way to draw the glyph, not its pixels: draw() calls rendered() again for the scale and
 * tint at hand.
 */
#include "InterfaceKit/Toolbar/ToolbarGlyphMetrics.h"

#include "Themes/PlatformFonts.h"
#include "UIComponents/SymbolImage.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace OrvelKit {

ToolbarTemplateImage::ToolbarTemplateImage(QSizeF size, Drawing drawing) : m_size(size), m_drawing(std::move(drawing))
{
}

QImage ToolbarTemplateImage::rendered(const QColor &tint, double devicePixelRatio) const
{
    // Rounding up keeps the last partial row and column: 14.5 at a ratio of 1.5 is 21.75, so 22
    // pixels. The floor of 1 keeps the image valid for an empty size.
    const QSize pixels(std::max(1, int(std::ceil(m_size.width() * devicePixelRatio))),
                       std::max(1, int(std::ceil(m_size.height() * devicePixelRatio))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // Must come before the painter is opened, which then works in the image's own units, so a
    // rectangle of m_size covers it at any ratio.
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds uninitialised memory, and the tint step below relies on zero alpha
    // wherever nothing was drawn.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_drawing)
        m_drawing(painter, QRectF(QPointF(0, 0), m_size));
    if (m_template) {
        // SourceIn keeps the alpha already drawn and takes the colour from the fill, so
        // antialiased edges stay soft in the tint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(0, 0), m_size), tint);
    }
    return image;
}

void ToolbarTemplateImage::draw(QPainter &painter, const QRectF &rect, const QColor &tint) const
{
    if (m_size.isEmpty() || rect.isEmpty())
        return;
    // Rendered at the scale it lands at, so it stays sharp when drawn larger than its size.
    const double device = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    // The larger ratio gives enough pixels on both axes: a 16 by 16 image drawn into 32 by 16
    // gives 2. The check above keeps both divisors above zero.
    const double scale = std::max(rect.width() / m_size.width(), rect.height() / m_size.height());
    painter.drawImage(rect, rendered(tint, device * scale * painter.worldTransform().m11()));
}

namespace ToolbarGlyphMetrics {

const QHash<QString, double> &pointSizes()
{
    static const QHash<QString, double> table = {
        {QStringLiteral("plus"), 12.5},
        {QStringLiteral("eye"), 12.5},
        {QStringLiteral("sidebar.leading"), 12.5},
        {QStringLiteral("sidebar.trailing"), 12.5},
        {QStringLiteral("bold"), 15},
        {QStringLiteral("italic"), 16},
        {QStringLiteral("underline"), 14},
        {QStringLiteral("character"), 13.5},
        {QStringLiteral("highlighter"), 10.5},
        {QStringLiteral("drop.fill"), 10.5},
        {QStringLiteral("squareshape.split.2x2"), 14},
        {QStringLiteral("arrow.up.arrow.down"), 12},
        {QStringLiteral("line.3.horizontal.decrease"), 12.5},
        {QStringLiteral("dravel.number.format"), 11},
    };
    return table;
}

const QHash<QString, QFont::Weight> &weights()
{
    static const QHash<QString, QFont::Weight> table = {{QStringLiteral("arrow.up.arrow.down"), QFont::Light}};
    return table;
}

double pointSize(const QString &name)
{
    return pointSizes().value(name, defaultPointSize);
}

QFont::Weight weight(const QString &name, QFont::Weight requested)
{
    if (requested == defaultWeight) {
        // A request for the default weight reads as no request: arrow.up.arrow.down comes out
        // Light for Normal, while Bold stays Bold.
        if (auto it = weights().constFind(name); it != weights().constEnd())
            return *it;
    }
    return requested;
}

QFont font(const QString &name, QFont::Weight requested)
{
    return PlatformFonts::systemFont(pointSize(name), weight(name, requested));
}

std::optional<Qt::Edge> panelSide(const QString &name)
{
    if (name == QLatin1String("sidebar.leading") || name == QLatin1String("sidebar.left"))
        return Qt::LeftEdge;
    if (name == QLatin1String("sidebar.trailing") || name == QLatin1String("sidebar.right"))
        return Qt::RightEdge;
    return std::nullopt;
}

double symbolSide(double points)
{
    return points * 16 / 13;
}

namespace {

std::shared_ptr<ToolbarTemplateImage> panelGlyph(Qt::Edge side)
{
    return std::make_shared<ToolbarTemplateImage>(QSizeF(14.5, 14.5), [side](QPainter &painter, const QRectF &rect) {
        painter.save();
        painter.translate(rect.topLeft());
        painter.scale(rect.width() / 14.5, rect.height() / 14.5);
        const QRectF frame(1.5, 1.5, 11.5, 11.5);
        QPainterPath path;
        path.addRoundedRect(frame, 2, 2);
        // The divider stands 3.4 in from the chosen edge, at x = 4.9 for the left and 9.6 for the
        // right on the 14.5 grid.
        const double x = side == Qt::LeftEdge ? frame.left() + 3.4 : frame.right() - 3.4;
        path.moveTo(x, frame.bottom());
        path.lineTo(x, frame.top());
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        painter.restore();
    });
}

std::shared_ptr<ToolbarTemplateImage> configuredSymbol(const QString &name, const std::optional<QImage> &custom)
{
    // Theme symbols come in one weight; the weight picks the cache entry and the font only.
    if (custom && !custom->isNull()) {
        // The closure holds its own QImage, which shares the pixels and keeps them alive for as
        // long as the template image exists.
        const QImage base = *custom;
        const QSizeF size = base.deviceIndependentSize();
        return std::make_shared<ToolbarTemplateImage>(size, [base](QPainter &painter, const QRectF &rect) {
            painter.drawImage(rect, base);
        });
    }
    if (SymbolImage::isAvailable(name)) {
        const double side = symbolSide(pointSize(name));
        return std::make_shared<ToolbarTemplateImage>(QSizeF(side, side), [name](QPainter &painter, const QRectF &rect) {
            const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1;
            const QPixmap symbol = SymbolImage::pixmap(name, rect.width(), Qt::black, dpr);
            painter.drawPixmap(rect, symbol, QRectF(QPointF(0, 0), symbol.size()));
        });
    }
    // A name without a symbol gets an empty drawing, which rendered() skips, so callers receive a
    // blank 16 by 16 image and not a null pointer.
    return std::make_shared<ToolbarTemplateImage>(QSizeF(16, 16), ToolbarTemplateImage::Drawing());
}

}

std::shared_ptr<const ToolbarTemplateImage> templateImage(const QString &name, QFont::Weight requested,
                                                          const std::optional<QImage> &customImage)
{
    // Used from the interface thread only, like the views that ask for it.
    static QHash<QString, std::shared_ptr<const ToolbarTemplateImage>> cache;
    const QString key = name + u'|' + QString::number(int(requested));
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    std::shared_ptr<ToolbarTemplateImage> image;
    if (const auto side = panelSide(name))
        image = panelGlyph(*side);
    else
        image = configuredSymbol(name, customImage);
    // Both properties are set before the image enters the cache, because later holders get it as
    // const.
    image->setTemplate(true);
    image->setAccessibilityDescription(name);
    cache.insert(key, image);
    return image;
}

}

void toolbarGlyph(QWidget *view, const QString &name, QFont::Weight weight)
{
    if (!view)
        return;
    view->setFont(ToolbarGlyphMetrics::font(name, weight));
    if (auto *button = qobject_cast<QAbstractButton *>(view)) {
        // Icon sizes are whole numbers: plus at 12.5 points gives 15.38 and so 15, bold at 15
        // points gives 18.46 and so 18.
        const int side = int(std::lround(ToolbarGlyphMetrics::symbolSide(ToolbarGlyphMetrics::pointSize(name))));
        button->setIconSize(QSize(side, side));
    }
}

}
