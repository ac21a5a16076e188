/*
 * Checks the caret's geometry, its painting and its blinking separately. The geometry tests feed
 * made-up system rectangles to the style and compare the results, the painting test counts pixels
 * in an image, and the blink test passes explicit times instead of waiting.
 */
#include "EditorLayoutFixture.h"

#include "VarneEditorKit/TextView/EditorCaretStyle.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPainter>

using namespace EditorCaretStyle;

TEST(EditorCaretStyle, RectangleOfEachShapeAndWeight)
{
    EditorLayoutFixture f;
    f.setPlain(QStringLiteral("Wi\nx"));
    const QRectF system(10, 20, 1, 18);
    const double zero = QFontMetricsF(EditorLayoutFixture::body()).horizontalAdvance(QStringLiteral("0"));

    f.edit->setSelectedRange({0, 0});
    // The laid-out width of "W", which block and underline carets standing before it must take.
    const double wide = f.layout().boundingRect({0, 1}).width();
    ASSERT_GT(wide, zero); // "W" is wider than a zero
    struct Case {
        Style style;
        qsizetype caret;
        QRectF expected;
    };
    // Underlines keep the system caret's bottom edge at 20 + 18 = 38, so a thickness of 1.5, 2 or
    // 3 puts their top at 36.5, 36 or 35. In "Wi\nx" offset 2 is the line break and 4 the end,
    // where the width of a zero stands in.
    const QList<Case> cases{
        {{Shape::bar, Weight::thin}, 0, {10, 20, 1, 18}},
        {{Shape::bar, Weight::thick}, 0, {10, 20, 3, 18}},
        {{Shape::block, Weight::thin}, 0, {10, 20, wide, 18}},
        {{Shape::block, Weight::thin}, 2, {10, 20, zero, 18}}, // on a line end
        {{Shape::block, Weight::thin}, 4, {10, 20, zero, 18}}, // at the text's end
        {{Shape::underline, Weight::thin}, 0, {10, 36.5, wide, 1.5}},
        {{Shape::underline, Weight::regular}, 0, {10, 36, wide, 2}},
        {{Shape::underline, Weight::thick}, 2, {10, 35, zero, 3}},
    };
    for (const Case &c : cases) {
        // rect takes no caret offset, so the caret must be moved first for the style to measure
        // the right character.
        f.edit->setSelectedRange({c.caret, 0});
        const QRectF got = c.style.rect(system, *f.edit);
        EXPECT_NEAR(got.x(), c.expected.x(), 0.01);
        EXPECT_NEAR(got.y(), c.expected.y(), 0.01);
        EXPECT_NEAR(got.width(), c.expected.width(), 0.01) << rawValue(c.style.shape).toStdString() << c.caret;
        EXPECT_NEAR(got.height(), c.expected.height(), 0.01);
    }
}

TEST(EditorCaretStyle, WidenedRedrawCoversTheWideCaret)
{
    const QFont font = EditorLayoutFixture::body();
    const QRectF thin(5, 5, 2, 10);
    EXPECT_EQ(Style{Shape::bar}.widened(thin, font).width(), 5);
    EXPECT_EQ(Style{Shape::block}.widened(thin, font).width(), 2 + 1.5 * 15);
    // Without a font the extra width is still 22.5, the same 1.5 × 15 as with the body font above.
    EXPECT_EQ(Style{Shape::underline}.widened(thin, std::nullopt).width(), 2 + 22.5);
    // A rectangle already 10 wide comes back unchanged, where the one 2 wide grew.
    EXPECT_EQ(Style{Shape::block}.widened(QRectF(5, 5, 10, 10), font), QRectF(5, 5, 10, 10));
}

TEST(EditorCaretStyle, BlockDrawsItsCharacterInThePageColour)
{
    EditorLayoutFixture f;
    f.setPlain(QStringLiteral("M"));
    f.edit->setSelectedRange({0, 0});
    const QRectF system = f.layout().caretRect(0);
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    const Style block{Shape::block, Weight::thin, Blink::off};
    // The false result tells the caller that nothing was drawn.
    EXPECT_FALSE(block.draw(painter, system, Qt::red, false, *f.edit, Qt::white));
    EXPECT_EQ(image.pixelColor(system.center().toPoint()), QColor(Qt::white)); // hidden phase paints nothing
    ASSERT_TRUE(block.draw(painter, system, Qt::red, true, *f.edit, Qt::white));
    // Painting has to be finished before the pixels are counted.
    painter.end();
    const QRectF cell = block.rect(system, *f.edit);
    int red = 0, white = 0;
    // Starting a pixel inside the cell and stopping short of its far edges keeps blended borders
    // and the white page around it out of the counts.
    for (int x = int(cell.left()) + 1; x < int(cell.right()); ++x) {
        for (int y = int(cell.top()) + 1; y < int(cell.bottom()); ++y) {
            const QColor c = image.pixelColor(x, y);
            red += c == QColor(Qt::red);
            // Pure red has no green and fails this test, while nearly white pixels at the letter's
            // smoothed edges still pass.
            white += c.red() > 240 && c.green() > 240;
        }
    }
    EXPECT_GT(red, 0);
    EXPECT_GT(white, 10); // the letter cut out of the cell
}

TEST(EditorCaretBlinker, AppearanceOfEachBlink)
{
    EditorLayoutFixture f;
    EditorCaretBlinker blinker;
    const QDateTime start = blinker.start();
    const QColor ink(10, 20, 30);
    // The standard blink passes the given phase through; switched off, the caret shows even when
    // that phase is hidden.
    EXPECT_EQ(blinker.appearance(Blink::standard, false, ink, f.edit.get()), std::pair(false, ink));
    EXPECT_EQ(blinker.appearance(Blink::off, false, ink, f.edit.get()), std::pair(true, ink));
    EXPECT_FALSE(blinker.isRunning());
    // The fade is measured from the blinker's start: 300 ms is halfway between 1.0 and 0.12, and
    // (1.0 + 0.12) / 2 = 0.56.
    for (const auto &[ms, alpha] : QList<std::pair<int, double>>{{0, 1.0}, {300, 0.56}, {600, 0.12}}) {
        const auto [shows, colour] = blinker.appearance(Blink::smooth, false, ink, f.edit.get(), start.addMSecs(ms));
        EXPECT_TRUE(shows);
        EXPECT_NEAR(colour.alphaF(), alpha, 0.01) << ms;
    }
    EXPECT_TRUE(blinker.isRunning());
    // Reduced motion: the smooth caret blinks as the platform's does, with no timer.
    EditorCaretBlinker::reduceMotionOverride = true;
    EXPECT_EQ(blinker.appearance(Blink::smooth, false, ink, f.edit.get()), std::pair(false, ink));
    // The smooth calls above left the timer running, so this also checks that it gets stopped.
    EXPECT_FALSE(blinker.isRunning());
    // The override is static and would otherwise carry over into later tests in the same process.
    EditorCaretBlinker::reduceMotionOverride.reset();
}
