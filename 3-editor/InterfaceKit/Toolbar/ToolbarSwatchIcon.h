#pragma once
#include "Themes/Color.h"
#include "InterfaceKit/Toolbar/ToolbarGlyphMetrics.h"

#include <QWidget>

#include <optional>

namespace OrvelKit {

// One toolbar glyph by symbol name, in the foreground colour. `rendered` shows the cached
// template image; the sidebar names always show the kit's own panel glyph.
class ToolbarSymbol : public QWidget {
public:
    ToolbarSymbol(const QString &name, QFont::Weight weight = ToolbarGlyphMetrics::defaultWeight, bool rendered = false,
                  QWidget *parent = nullptr);

    QString name() const { return m_name; }
    QFont::Weight weight() const { return m_weight; }
    bool rendered() const { return m_rendered; }
    // Whether the glyph comes from the template-image cache.
    bool showsTemplateImage() const;
    void setForeground(const Color &colour);

    // The glyph's size; empty for a name the theme has no symbol for (shown as nothing).
    static QSizeF glyphSize(const QString &name, QFont::Weight weight, bool rendered);
    // Draws the glyph centred on `centre`.
    static void paintGlyph(QPainter &painter, QPointF centre, const QString &name, QFont::Weight weight, bool rendered,
                           const QColor &tint);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_name;
    QFont::Weight m_weight;
    bool m_rendered;
    Color m_foreground;
};

// A glyph with a thin colour bar beneath it: the icon of a colour control. Without a colour the
// bar is an empty outline.
class ToolbarSwatchIcon : public QWidget {
public:
    static constexpr QSizeF barSize{14, 3};
    static constexpr double barTopBelowMiddle = 6.5;
    static constexpr double glyphLift = 1.5;
    static double lift(const QString &symbol);

    ToolbarSwatchIcon(const QString &symbol, std::optional<QColor> color,
                      QFont::Weight weight = ToolbarGlyphMetrics::defaultWeight, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    std::optional<QColor> color() const { return m_color; }
    void setColor(std::optional<QColor> color);
    void setForeground(const Color &colour);

    // The icon's own size, the glyph's; the bar hangs below it without taking room. The widget
    // is taller than this, so the bar is not cut off.
    QSizeF iconSize() const;
    // Where the glyph and the bar are drawn, in the widget's coordinates.
    QRectF glyphRect() const;
    QRectF barRect() const;
    // The bar's fill (absent: none) and its 0.5-point inner border.
    std::optional<QColor> barFill() const { return m_color; }
    QColor barBorder() const;

    // Draws the icon with its glyph's middle on `middle`.
    void paint(QPainter &painter, QPointF middle) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QPointF middle() const;
    // The bar for an icon whose glyph's middle is `middle`.
    static QRectF barAt(QPointF middle);

    QString m_symbol;
    std::optional<QColor> m_color;
    QFont::Weight m_weight;
    Color m_foreground;
};

}
