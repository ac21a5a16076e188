/*
 * Exercises the fitted pop-up button and the face it draws on a toolbar. The chrome, set by apply,
 * decides between a self-drawn title with chevrons and an ordinary bordered button, and with it
 * the font and where the displayed title comes from. The title and its font then determine the
 * fitted width, the geometry and finally the pixels, and the tests follow that path in the same
 * order. Expected sizes are computed from the same font metrics, with the pinned DejaVu face
 * wherever a width or a picture is compared.
 */
#include "InterfaceKit/Pickers/ToolbarPopUpChrome.h"

#include "PinnedDejaVu.h"
#include "Platform/FontPoints.h"
#include "Themes/Appearance.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <cmath>

using namespace OrvelKit;

namespace {

// Rounds up before any margin is added, as the button does: a title 30.2 wide counts as 31, and
// with 19 more the toolbar button is 50 wide.
double advance(const QFont &font, const QString &text)
{
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

// The font is set after apply, which sets one itself (13 points for toolbar, 11 for bordered). In
// the other order the pinned face would be replaced and the widths would not match.
std::unique_ptr<FittedPopUpButton> button(ToolbarPopUpChrome chrome, const QStringList &items)
{
    auto result = std::make_unique<FittedPopUpButton>();
    apply(chrome, result.get());
    result->setFont(dejaVu(13));
    for (const QString &item : items)
        PopUpItems::add(result.get(), item);
    return result;
}

// The most opaque pixel of a region, unpremultiplied: the colour a thin stroke was drawn in.
QColor strongest(const QImage &image, const QRect &region)
{
    // Starts fully transparent, so a region where nothing was drawn returns alpha 0. Among equally
    // opaque pixels the first one found is kept.
    QColor best(0, 0, 0, 0);
    // QRect's bottom and right are the last row and column inside the region, hence the inclusive
    // bounds.
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > best.alpha())
                best = pixel;
        }
    return best;
}

// Compares the hue alone; callers check alpha themselves. The tolerance allows for rounding in
// premultiplied pixels: at alpha 153 one stored step stands for 255 / 153, about 1.7 levels.
void expectNear(const QColor &actual, const QColor &expected, int tolerance = 3)
{
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << actual.name().toStdString();
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << actual.name().toStdString();
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << actual.name().toStdString();
}

}

TEST(ToolbarPopUpChrome, ApplySetsTheLookAndTheDisplayTitle)
{
    auto toolbar = std::make_unique<FittedPopUpButton>();
    apply(ToolbarPopUpChrome::toolbar, toolbar.get());
    EXPECT_TRUE(toolbar->drawsMockFace);
    EXPECT_FALSE(toolbar->usesSelectedItemForDisplay);
    EXPECT_FALSE(toolbar->hasFrame());
    EXPECT_DOUBLE_EQ(FontPoints::points(toolbar->font()), 13);

    auto bordered = std::make_unique<FittedPopUpButton>();
    apply(ToolbarPopUpChrome::bordered, bordered.get());
    EXPECT_FALSE(bordered->drawsMockFace);
    EXPECT_TRUE(bordered->usesSelectedItemForDisplay);
    EXPECT_TRUE(bordered->hasFrame());
    EXPECT_DOUBLE_EQ(FontPoints::points(bordered->font()), 11);

    // The toolbar button's own title follows its selection through syncTitle only.
    PopUpItems::add(toolbar.get(), QStringLiteral("One"));
    PopUpItems::add(toolbar.get(), QStringLiteral("Two"));
    PopUpItems::select(toolbar.get(), QStringLiteral("Two"));
    // Selecting an item does not touch the display title; it has no value until the first
    // syncTitle.
    EXPECT_EQ(toolbar->displayTitle, std::nullopt);
    syncTitle(toolbar.get());
    EXPECT_EQ(toolbar->displayTitle, QStringLiteral("Two"));
    PopUpItems::select(toolbar.get(), QStringLiteral("Missing"));
    syncTitle(toolbar.get());
    // With nothing selected the title becomes an empty string, not an absent value, so the earlier
    // "Two" is cleared.
    EXPECT_EQ(toolbar->displayTitle, QString());

    // A bordered button displays its selected item: syncTitle leaves it alone.
    PopUpItems::add(bordered.get(), QStringLiteral("One"));
    syncTitle(bordered.get());
    EXPECT_EQ(bordered->displayTitle, std::nullopt);
}

TEST(ToolbarPopUpChrome, FittedWidthsFollowTheTitle)
{
    // Toolbar: title rounded up + 4 + 15; bordered: title rounded up + 20; nothing selected
    // measures the empty title.
    const QFont font = dejaVu(13);
    const struct {
        ToolbarPopUpChrome chrome;
        QString title;
        double extra;
    } cases[] = {{ToolbarPopUpChrome::toolbar, QStringLiteral("Heading 1"), 19},
                 {ToolbarPopUpChrome::toolbar, QStringLiteral("W"), 19},
                 {ToolbarPopUpChrome::toolbar, QString(), 19},
                 {ToolbarPopUpChrome::bordered, QStringLiteral("Heading 1"), 20},
                 {ToolbarPopUpChrome::bordered, QString(), 20}};
    for (const auto &c : cases) {
        // The case without a title still gets an item, which is then deselected. This measures a
        // menu with no selection rather than an empty menu.
        auto b = button(c.chrome, c.title.isEmpty() ? QStringList{QStringLiteral("Other")} : QStringList{c.title});
        if (c.title.isEmpty())
            b->setCurrentIndex(-1);
        EXPECT_EQ(fittedWidth(b.get()), advance(font, c.title) + c.extra) << c.title.toStdString();
        // Both terms are whole numbers, so the conversion to int cuts nothing off.
        EXPECT_EQ(b->sizeHint().width(), int(advance(font, c.title) + c.extra));
    }
    EXPECT_EQ(ToolbarPopUpFace::width(QString(), font), 19);
}

TEST(ToolbarPopUpChrome, TitleFontRules)
{
    const QString dejaVuFamily = pinnedDejaVu();
    ASSERT_FALSE(dejaVuFamily.isEmpty());
    auto b = button(ToolbarPopUpChrome::toolbar, {});
    b->setFont(FontPoints::make(QStringLiteral("monospace"), 13));
    // The family that the name monospace really resolves to, since QFontInfo reports the matched
    // face and not the requested name.
    const QString baseFamily = QFontInfo(b->font()).family();
    b->drawsTitleInItsFace = true;

    const struct {
        QString title;
        bool ownFace;
    } cases[] = {
        {dejaVuFamily, true},
        {QStringLiteral("  ") + dejaVuFamily + QStringLiteral("\t"), true}, // spaces and tabs are trimmed
        {QStringLiteral("Symbol"), false},
        {QStringLiteral(" Wingdings 2 "), false},
        {QString(), false},
        {QStringLiteral(" \t "), false},
        {QStringLiteral("Qzxv Not Installed"), false},
        // Generic names the font database answers with a stand-in are not families of their own.
        {QStringLiteral("sans-serif"), false},
        {QStringLiteral("serif"), false},
    };
    for (const auto &c : cases) {
        const QFont font = b->titleFont(c.title);
        EXPECT_EQ(QFontInfo(font).family(), c.ownFace ? dejaVuFamily : baseFamily) << c.title.toStdString();
        // Changing the face must never change the size, whichever way the title is decided.
        EXPECT_DOUBLE_EQ(FontPoints::points(font), 13);
    }

    // A transform wins over drawing the title in its face.
    b->titleFontTransform = [](const QString &, const QFont &base) { return FontPoints::sized(base, 20); };
    // The title names an installed family, yet the result is the base family at 20 points: the
    // transform receives the button's own font, not the title's face.
    EXPECT_DOUBLE_EQ(FontPoints::points(b->titleFont(dejaVuFamily)), 20);
    EXPECT_EQ(QFontInfo(b->titleFont(dejaVuFamily)).family(), baseFamily);

    // The face's width follows the title's own face.
    b->titleFontTransform = nullptr;
    PopUpItems::add(b.get(), dejaVuFamily);
    // The button's font is still monospace, but the width matches DejaVu at 13 points. Measuring
    // in the button's font would give room for the wrong text.
    EXPECT_EQ(fittedWidth(b.get()), advance(dejaVu(13), dejaVuFamily) + 19);
}

TEST(ToolbarPopUpChrome, AFaceMustShowItsOwnName)
{
    const QFont font = dejaVu(12);
    EXPECT_TRUE(ToolbarPopUpFace::coversName(font, QStringLiteral("DejaVu Sans")));
    // DejaVu Sans has no glyphs for the two Chinese characters. One missing character is enough to
    // refuse the whole name, even though the rest is covered.
    EXPECT_FALSE(ToolbarPopUpFace::coversName(font, QStringLiteral("DejaVu \u6F22\u5B57")));
    EXPECT_EQ(ToolbarPopUpFace::symbolFamilies().size(), 10);
}

TEST(ToolbarPopUpChrome, FaceGeometry)
{
    const QFont font = dejaVu(13);
    const QFontMetricsF metrics(font);
    // Runs from y 4 to 28, so the middle line is at 16.
    const QRectF rect(10, 4, 120, 24);
    const QString title = QStringLiteral("Body");
    // The last argument says that y grows downwards, as in Qt's own coordinates; the baseline then
    // lies below the middle line by half the cap height.
    const auto flipped = ToolbarPopUpFace::geometry(title, font, rect, true);
    // The cap height is centred on the middle line.
    EXPECT_NEAR(flipped.baseline.y() - metrics.capHeight() / 2, rect.center().y(), 1e-9);
    // The text origin is the top of the line, one ascent above the baseline.
    EXPECT_NEAR(flipped.textOrigin.y(), rect.center().y() + metrics.capHeight() / 2 - metrics.ascent(), 1e-9);
    EXPECT_EQ(flipped.baseline.x(), 10);

    // Two open strokes, 4.3 wide, from 2.45 to 4.55 off the middle line, centred on the column.
    const double centre = 10 + advance(font, title) + 4 + 7.5, middle = rect.center().y();
    const QPainterPath &path = flipped.chevrons;
    // Two strokes of three points each. Closing either one would add an element.
    ASSERT_EQ(path.elementCount(), 6);
    // With the middle at 16 the upper stroke rises from 13.55 to its tip at 11.45, and the lower
    // one falls from 18.45 to 20.55. The horizontal offset of 2.15 is half of 4.3.
    const QPointF expected[] = {{centre - 2.15, middle - 2.45}, {centre, middle - 4.55}, {centre + 2.15, middle - 2.45},
                                {centre - 2.15, middle + 2.45}, {centre, middle + 4.55}, {centre + 2.15, middle + 2.45}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(path.elementAt(i).x, expected[i].x(), 1e-9) << i;
        EXPECT_NEAR(path.elementAt(i).y, expected[i].y(), 1e-9) << i;
        // Elements 0 and 3 begin a new stroke, and the others are lines.
        EXPECT_EQ(path.elementAt(i).isMoveTo(), i % 3 == 0);
    }

    // Unflipped, every part sits at the mirror image: the face looks the same.
    const auto unflipped = ToolbarPopUpFace::geometry(title, font, rect, false);
    // Here 4 + 28 = 32, and reflecting y about the middle line gives 32 - y: the upper tip at
    // 11.45 becomes 20.55. Only y is reflected, so x stays as it was.
    const double mirror = rect.top() + rect.bottom();
    EXPECT_NEAR(mirror - unflipped.baseline.y(), flipped.baseline.y(), 1e-9);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(unflipped.chevrons.elementAt(i).x, path.elementAt(i).x, 1e-9);
        EXPECT_NEAR(mirror - unflipped.chevrons.elementAt(i).y, path.elementAt(i).y, 1e-9);
    }

    // Drawn into a flipped and an unflipped system, the pictures match.
    QImage a(140, 32, QImage::Format_ARGB32_Premultiplied), b = a;
    // A new QImage has undefined contents, and the comparison at the end covers every pixel.
    a.fill(Qt::transparent);
    b.fill(Qt::transparent);
    {
        // Each painter has its own block, so it has finished with its image before the two are
        // compared.
        QPainter painter(&a);
        ToolbarPopUpFace::draw(painter, title, font, true, rect, true, nullptr);
    }
    {
        QPainter painter(&b);
        // Together with the scale this maps y to 32 - y. The order matters: scaling first would
        // move the picture out of the image.
        painter.translate(0, 32);
        painter.scale(1, -1);
        // The rectangle's top in the flipped system is 32 - 28 = 4, the same as before, because
        // the image is as high as the rectangle's two margins of 4 and its 24 together.
        ToolbarPopUpFace::draw(painter, title, font, true, QRectF(10, 32 - 28, 120, 24), false, nullptr);
    }
    EXPECT_EQ(a, b);
}

TEST(ToolbarPopUpChrome, FaceColoursFollowStateAndAppearance)
{
    QWidget host;
    // Owned by the host widget, which deletes it.
    auto *b = new FittedPopUpButton(&host);
    apply(ToolbarPopUpChrome::toolbar, b);
    b->setFont(dejaVu(13));
    PopUpItems::add(b, QStringLiteral("Body"));
    // The button is never shown, so no layout gives it a size; the regions below rely on this
    // fitted one.
    b->resize(b->sizeHint());
    const int textEnd = int(advance(b->font(), QStringLiteral("Body")));
    // The same 4 and 15 as in the width. Keeping the two regions apart lets each colour be read
    // without the other.
    const QRect chevronColumn(textEnd + 4, 0, 15, b->height());
    const QRect text(0, 0, textEnd, b->height());

    const struct {
        Appearance appearance;
        bool enabled;
        QColor chevron;
        QColor text;
    } cases[] = {{Appearance::light, true, QColor(110, 110, 115), QColor(0, 0, 0, 217)},
                 {Appearance::dark, true, QColor(152, 152, 157), QColor(255, 255, 255, 217)},
                 {Appearance::light, false, QColor(0, 0, 0, 63), QColor(0, 0, 0, 63)},
                 {Appearance::dark, false, QColor(255, 255, 255, 63), QColor(255, 255, 255, 63)}};
    for (const auto &c : cases) {
        // The appearance is set on the host only: the button resolves its colours when drawn.
        AppearanceScope::setExplicitAppearance(&host, c.appearance);
        b->setEnabled(c.enabled);
        QImage image(b->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Leaving out the window background flag keeps untouched pixels transparent, which the
        // corner checks below depend on.
        b->render(&image, {}, {}, QWidget::DrawChildren);
        image = image.convertToFormat(QImage::Format_ARGB32);
        const QColor chevron = strongest(image, chevronColumn), glyphs = strongest(image, text);
        expectNear(chevron, c.chevron);
        EXPECT_LE(chevron.alpha(), c.chevron.alpha());
        // The chevrons are thin, smoothed strokes that may cover no pixel entirely, so their alpha
        // gets a range: 153 to 255 for a solid colour, 38 to 63 for the disabled one. The title's
        // stems are held to the full alpha within 3.
        EXPECT_GE(chevron.alpha(), c.chevron.alpha() * 0.6);
        expectNear(glyphs, c.text);
        EXPECT_NEAR(glyphs.alpha(), c.text.alpha(), 3);
        // Nothing else is drawn: no bezel, background or focus ring.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1).alpha(), 0);
    }
}
