/*
 * Renders a text widget off screen and checks where its ink lands. The widget is painted onto a
 * white image, the image is reduced to its first and last dark columns, and these are compared
 * with the 300-pixel width for each alignment.
 */
#include "MarkdownReading/MarkdownLinkText.h"
#include "MarkdownReading/ReadingText.h"

#include "Platform/FontPoints.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

ReadingText::Style style(Qt::Alignment alignment = Qt::AlignLeft)
{
    ReadingText::Style s;
    s.font = FontPoints::make(QStringLiteral("DejaVu Sans"), 15);
    s.textColor = Qt::black;
    s.linkColor = Qt::blue;
    s.alignment = alignment;
    return s;
}

QImage grab(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so without the fill stray values could count as
    // ink.
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

// The leftmost and rightmost columns holding a dark pixel; (-1, -1) for none.
std::pair<int, int> inkColumns(const QImage &image, QRgb (*test)(QRgb) = nullptr)
{
    int left = -1, right = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            const bool inked = test ? test(c.rgb()) != 0 : c.lightness() < 128;
            if (inked) {
                if (left < 0)
                    left = x;
                right = x;
                // One inked pixel settles the column; since columns run left to right, the last
                // inked one stays in `right`.
                break;
            }
        }
    }
    return {left, right};
}

} // namespace

TEST(ReadingText, DrawsAtEachAlignment)
{
    for (const Qt::Alignment alignment : {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight}) {
        ReadingText text(AttributedString(QStringLiteral("word")), style(alignment));
        text.resize(300, text.heightForWidth(300));
        const auto [left, right] = inkColumns(grab(text));
        // Must stop the test here: the -1 of a blank image would pass the left-alignment check
        // below.
        ASSERT_GE(left, 0) << int(alignment);
        if (alignment == Qt::AlignLeft)
            EXPECT_LT(left, 5);
        else if (alignment == Qt::AlignRight)
            EXPECT_GT(right, 294);
        else
            EXPECT_NEAR((left + right) / 2.0, 150, 4);
    }
}
