/*
 * Pins down how toolbar glyphs are sized, weighted, drawn and cached, and how the widgets built on
 * them lay themselves out. A symbol name is looked up exactly as written to give a point size, a
 * weight and, for sidebar names, an edge. Template images are shared between callers that ask for
 * the same name and weight, so the order of requests for one name matters. The later tests check
 * that these metrics reach a QToolButton, a ToolbarSymbol and a ToolbarSwatchIcon, reading pixels
 * back where a size alone would not prove what was drawn.
 */
#include "InterfaceKit/Shared/SystemColors.h"
#include "InterfaceKit/Toolbar/ToolbarGlyphMetrics.h"
#include "InterfaceKit/Toolbar/ToolbarSwatchIcon.h"

#include "Platform/FontPoints.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QToolButton>

using namespace OrvelKit;

TEST(ToolbarGlyphMetrics, SizesAndWeightsFollowTheTables)
{
    // The first fourteen rows have a size of their own; the last three miss the table and get 13
    // points, so "Italic" gives 13 where "italic" gives 16.
    const struct {
        const char *name;
        double points;
    } sizes[] = {{"plus", 12.5},          {"eye", 12.5},        {"sidebar.leading", 12.5},
                 {"sidebar.trailing", 12.5}, {"bold", 15},       {"italic", 16},
                 {"underline", 14},       {"character", 13.5},  {"highlighter", 10.5},
                 {"drop.fill", 10.5},     {"squareshape.split.2x2", 14}, {"arrow.up.arrow.down", 12},
                 {"line.3.horizontal.decrease", 12.5}, {"dravel.number.format", 11},
                 // Names without an entry, keys compared exactly.
                 {"doc.text", 13},        {"Italic", 13},       {"", 13}};
    for (const auto &c : sizes) {
        EXPECT_EQ(ToolbarGlyphMetrics::pointSize(QString::fromUtf8(c.name)), c.points) << c.name;
        // The font carries the size whatever family the desktop gives it.
        EXPECT_DOUBLE_EQ(FontPoints::points(ToolbarGlyphMetrics::font(QString::fromUtf8(c.name), QFont::Normal)),
                         c.points)
            << c.name;
    }
    // Equals the number of rows above with their own entry, so a name added to the table without a
    // row here is noticed.
    EXPECT_EQ(ToolbarGlyphMetrics::pointSizes().size(), 14);

    const QString arrows = QStringLiteral("arrow.up.arrow.down");
    // QFont::Normal counts as no particular request, so the table may replace it: Normal becomes
    // Light for the arrows, while Bold and Thin are kept as asked.
    const struct {
        QString name;
        QFont::Weight requested, expected;
    } weights[] = {{arrows, QFont::Normal, QFont::Light},
                   {arrows, QFont::Bold, QFont::Bold},
                   // An explicit request wins over the table, even one lighter than it.
                   {arrows, QFont::Thin, QFont::Thin},
                   {QStringLiteral("plus"), QFont::Normal, QFont::Normal},
                   {QStringLiteral("plus"), QFont::DemiBold, QFont::DemiBold}};
    for (const auto &c : weights) {
        EXPECT_EQ(ToolbarGlyphMetrics::weight(c.name, c.requested), c.expected) << c.name.toStdString();
        EXPECT_EQ(ToolbarGlyphMetrics::font(c.name, c.requested).weight(), c.expected) << c.name.toStdString();
    }
}

TEST(ToolbarGlyphMetrics, PanelSides)
{
    EXPECT_EQ(ToolbarGlyphMetrics::panelSide(QStringLiteral("sidebar.leading")), Qt::LeftEdge);
    EXPECT_EQ(ToolbarGlyphMetrics::panelSide(QStringLiteral("sidebar.left")), Qt::LeftEdge);
    EXPECT_EQ(ToolbarGlyphMetrics::panelSide(QStringLiteral("sidebar.trailing")), Qt::RightEdge);
    EXPECT_EQ(ToolbarGlyphMetrics::panelSide(QStringLiteral("sidebar.right")), Qt::RightEdge);
    // A bare "sidebar" names no side and gives no value rather than a default edge; the capital S
    // below shows that case matters.
    EXPECT_EQ(ToolbarGlyphMetrics::panelSide(QStringLiteral("sidebar")), std::nullopt);
    EXPECT_EQ(ToolbarGlyphMetrics::panelSide(QStringLiteral("Sidebar.left")), std::nullopt);
}

TEST(ToolbarGlyphMetrics, TemplateImagesAreMadeOncePerNameAndWeight)
{
    const QString name = QStringLiteral("plus");
    const auto first = ToolbarGlyphMetrics::templateImage(name, QFont::Normal);
    // Equality here means that the same image object came back, not one that looks alike. The
    // weight is part of the key, so Bold gets another object.
    EXPECT_EQ(ToolbarGlyphMetrics::templateImage(name, QFont::Normal), first);
    const auto bold = ToolbarGlyphMetrics::templateImage(name, QFont::Bold);
    EXPECT_NE(bold, first);
    EXPECT_TRUE(first->isTemplate());
    EXPECT_EQ(first->accessibilityDescription(), name);
    const double side = ToolbarGlyphMetrics::symbolSide(12.5);
    EXPECT_EQ(first->size(), QSizeF(side, side));

    // A custom image for a cached key is ignored; for a new key it is the picture.
    QImage red(20, 10, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // This relies on the request above having stored plus at Normal; as a first request it would
    // have made the red picture the cached image.
    EXPECT_EQ(ToolbarGlyphMetrics::templateImage(name, QFont::Normal, red), first);
    // The name must not have been requested at this weight before, or the red image would be
    // ignored. The picture keeps its own 20 × 10 size instead of a square derived from the table's
    // 11 points.
    const auto custom = ToolbarGlyphMetrics::templateImage(QStringLiteral("dravel.number.format"), QFont::Normal, red);
    EXPECT_EQ(custom->size(), QSizeF(20, 10));
    EXPECT_EQ(custom->rendered(Qt::blue, 1).pixelColor(5, 5), QColor(Qt::blue)); // a template takes the tint

    // A name the theme has no symbol for: an empty 16 × 16 image, cached all the same.
    const auto unknown = ToolbarGlyphMetrics::templateImage(QStringLiteral("no.such.symbol"), QFont::Normal);
    EXPECT_EQ(unknown->size(), QSizeF(16, 16));
    EXPECT_EQ(ToolbarGlyphMetrics::templateImage(QStringLiteral("no.such.symbol"), QFont::Normal), unknown);
}

TEST(ToolbarGlyphMetrics, PanelGlyphsCarryTheirDividerOnTheirSide)
{
    // The two positions mirror each other in the 14.5-point square, 4.9 + 9.6 = 14.5, so a glyph
    // drawn the wrong way round fails both probes.
    const struct {
        const char *name;
        double lineX, otherX;
    } cases[] = {{"sidebar.left", 4.9, 9.6}, {"sidebar.right", 9.6, 4.9}, {"sidebar.leading", 4.9, 9.6}};
    for (const auto &c : cases) {
        const auto image = ToolbarGlyphMetrics::templateImage(QString::fromUtf8(c.name), QFont::Bold);
        // The size table gives sidebar.leading 12.5 points and sidebar.left the fallback 13, yet
        // both images measure 14.5: panel glyphs do not take their size from that table.
        EXPECT_EQ(image->size(), QSizeF(14.5, 14.5)) << c.name;
        EXPECT_TRUE(image->isTemplate());
        EXPECT_EQ(image->accessibilityDescription(), QString::fromUtf8(c.name));
        // Drawn 10 pixels a point: ink where the divider is, none where the other side's would be.
        const QImage pixels = image->rendered(Qt::black, 10);
        // A mismatch ends the test, because the probes below would then miss their strokes or fall
        // outside the image.
        ASSERT_EQ(pixels.size(), QSize(145, 145));
        // Row 72 is the middle of the 145 rows, clear of the frame's top and bottom. A divider at
        // 4.9 is probed in column 49 and its mirror place in column 96.
        EXPECT_GT(pixels.pixelColor(int(c.lineX * 10), 72).alpha(), 200) << c.name;
        EXPECT_EQ(pixels.pixelColor(int(c.otherX * 10), 72).alpha(), 0) << c.name;
        EXPECT_GT(pixels.pixelColor(15, 72).alpha(), 200) << c.name; // the frame's left edge at x = 1.5
    }
}

TEST(ToolbarGlyphMetrics, GlyphFontsOnViews)
{
    QToolButton button;
    toolbarGlyph(&button, QStringLiteral("italic"));
    EXPECT_DOUBLE_EQ(FontPoints::points(button.font()), 16);
    // QSize holds whole numbers, so the side is rounded to the nearest one before comparing.
    const int side = int(std::lround(ToolbarGlyphMetrics::symbolSide(16)));
    EXPECT_EQ(button.iconSize(), QSize(side, side));
}

TEST(ToolbarSymbol, SidebarNamesAlwaysShowThePanelGlyph)
{
    // The flag decides for plus, but sidebar names show the template image even when it is false.
    const struct {
        const char *name;
        bool rendered, templated;
    } cases[] = {{"sidebar.trailing", false, true}, {"sidebar.left", false, true}, {"plus", false, false},
                 {"plus", true, true}};
    for (const auto &c : cases) {
        ToolbarSymbol symbol(QString::fromUtf8(c.name), QFont::Normal, c.rendered);
        EXPECT_EQ(symbol.showsTemplateImage(), c.templated) << c.name;
    }
    EXPECT_EQ(ToolbarSymbol(QStringLiteral("sidebar.trailing")).sizeHint(), QSize(15, 15)); // 14.5, rounded up
    EXPECT_TRUE(ToolbarSymbol(QStringLiteral("no.such.symbol")).sizeHint().isEmpty());
}

TEST(ToolbarSwatchIcon, BarSitsBelowTheMiddleAndTheGlyphIsLifted)
{
    // A positive lift raises the glyph while widget y grows downward, so the sign flips below:
    // -0.5 puts the centre at middle + 0.5, and 1.5 puts it at middle - 1.5.
    EXPECT_EQ(ToolbarSwatchIcon::lift(QStringLiteral("highlighter")), -0.5);
    EXPECT_EQ(ToolbarSwatchIcon::lift(QStringLiteral("drop.fill")), 1.5);

    // Highlighter without a colour: glyph half a point low, an empty outline 8 points below the middle.
    ToolbarSwatchIcon empty(QStringLiteral("highlighter"), std::nullopt);
    // The widget is neither shown nor in a layout, so it needs its preferred size before its
    // rectangles are read.
    empty.resize(empty.sizeHint());
    const QPointF middle = QRectF(empty.rect()).center();
    const double side = ToolbarGlyphMetrics::symbolSide(10.5);
    EXPECT_EQ(empty.iconSize(), QSizeF(side, side));
    EXPECT_DOUBLE_EQ(empty.glyphRect().center().y(), middle.y() + 0.5);
    EXPECT_EQ(empty.barRect().size(), QSizeF(14, 3));
    // Being 3 high, the bar spans 6.5 to 9.5 points below the middle, so the widget must be at
    // least 19 high to contain it.
    EXPECT_DOUBLE_EQ(empty.barRect().center().y(), middle.y() + 8);
    EXPECT_DOUBLE_EQ(empty.barRect().center().x(), middle.x());
    EXPECT_EQ(empty.barFill(), std::nullopt);
    EXPECT_EQ(empty.barBorder(), SystemColors::secondaryLabel().resolved(&empty));
    EXPECT_TRUE(QRectF(empty.rect()).contains(empty.barRect())); // the bar is not cut off

    // Another symbol with a colour: raised 1.5 points, the bar filled and edged with the separator.
    ToolbarSwatchIcon filled(QStringLiteral("drop.fill"), QColor(Qt::red));
    filled.resize(filled.sizeHint());
    const QPointF centre = QRectF(filled.rect()).center();
    EXPECT_DOUBLE_EQ(filled.glyphRect().center().y(), centre.y() - 1.5);
    EXPECT_EQ(filled.barBorder(), SystemColors::separator().resolved(&filled));
    // Painting into a pixmap checks the fill as drawn. The probe is a widget position used as a
    // pixel position, which agrees at a device pixel ratio of 1.
    const QImage picture = filled.grab().toImage();
    const QPoint probe = filled.barRect().center().toPoint();
    const QColor bar = picture.pixelColor(probe);
    EXPECT_GT(bar.alpha(), 240);
    EXPECT_GT(bar.red(), 240);
    EXPECT_LT(bar.green() + bar.blue(), 20);
}
