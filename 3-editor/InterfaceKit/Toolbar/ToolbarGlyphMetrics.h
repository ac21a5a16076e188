#pragma once
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QWidget;

namespace OrvelKit {

// A resolution-independent picture drawn on demand by a handler, in black; a template image is
// shown in the colour it is drawn with (the foreground of the view that shows it).
class ToolbarTemplateImage {
public:
    using Drawing = std::function<void(QPainter &, const QRectF &)>;
    ToolbarTemplateImage(QSizeF size, Drawing drawing);

    QSizeF size() const { return m_size; }
    bool isTemplate() const { return m_template; }
    void setTemplate(bool isTemplate) { m_template = isTemplate; }
    QString accessibilityDescription() const { return m_description; }
    void setAccessibilityDescription(const QString &text) { m_description = text; }

    // Draws the image into `rect`; a template takes `tint`, other images keep their colours.
    void draw(QPainter &painter, const QRectF &rect, const QColor &tint) const;
    // The image at its own size for a device pixel ratio.
    QImage rendered(const QColor &tint, double devicePixelRatio) const;

private:
    QSizeF m_size;
    Drawing m_drawing;
    bool m_template = false;
    QString m_description;
};

// Per-symbol sizes and weights of the toolbar's glyphs: symbols of different shapes look equal
// only at sizes of their own.
namespace ToolbarGlyphMetrics {

inline constexpr double defaultPointSize = 13;
// The weight that states no preference, so the table's weight applies.
inline constexpr QFont::Weight defaultWeight = QFont::Normal;

const QHash<QString, double> &pointSizes();
const QHash<QString, QFont::Weight> &weights();

double pointSize(const QString &name);
// The table's weight when `requested` is the default one, else `requested`.
QFont::Weight weight(const QString &name, QFont::Weight requested);
// The system font at the symbol's size and weight.
QFont font(const QString &name, QFont::Weight weight);

// The symbol drawn as a cached template image, rendered once per name and weight. A custom
// image stands in for the theme's symbol; it is not part of the cache key. The four sidebar
// names give the kit's own panel glyph.
std::shared_ptr<const ToolbarTemplateImage> templateImage(const QString &name, QFont::Weight weight,
                                                          const std::optional<QImage> &customImage = std::nullopt);

// Which side of the panel glyph carries its divider: the left edge for the leading sidebar
// names, the right edge for the trailing ones.
std::optional<Qt::Edge> panelSide(const QString &name);

// Theme symbols are drawn on a 16-pixel grid for a 13-point glyph; the square a symbol of a
// point size takes.
double symbolSide(double pointSize);

}

// Gives a label or button the glyph's font and, for a button, its icon size.
void toolbarGlyph(QWidget *view, const QString &name, QFont::Weight weight = ToolbarGlyphMetrics::defaultWeight);

}
