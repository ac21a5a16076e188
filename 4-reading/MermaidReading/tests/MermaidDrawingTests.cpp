/*
 * Checks what scenes look like once painted: bitmap sizes and their limits, the bytes and density
 * of PNG files, and the colours found at chosen points. Scenes are either built by hand, so that
 * positions are known, or laid out from diagram text. The small helpers turn scene points into
 * pixels, compare colours with some tolerance and read the density out of a PNG. Several tests
 * paint the same scene in two ways, on other devices or threads, and require equal pixels.
 */
#include "QtPrinting.h"
#include "FixedMeasurer.h"
#include "MermaidReading/Mermaid.h"
#include "MermaidReading/MermaidPNG.h"
#include "MermaidReading/MermaidScene.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

const MermaidStyle &print()
{
    return MermaidStyle::print();
}

QColor pixel(const QImage &image, double x, double y, double scale = 1)
{
    return image.pixelColor(int(x * scale), int(y * scale));
}

// The style's components run from 0 to 1 and are scaled to 255 here. The tolerance covers rounding
// in the colours alone: the pixel must be fully opaque, so a faint edge of the right colour does
// not pass.
bool sameRgb(const QColor &a, const MermaidColour &b, int tolerance = 2)
{
    return std::abs(a.red() - int(std::round(b.red * 255))) <= tolerance
        && std::abs(a.green() - int(std::round(b.green * 255))) <= tolerance
        && std::abs(a.blue() - int(std::round(b.blue * 255))) <= tolerance && a.alpha() == 255;
}

// The pHYs chunk of a PNG: pixels per unit on x and y, and the unit (1 = metre).
std::optional<std::tuple<quint32, quint32, int>> physicalDensity(const QByteArray &png)
{
    // Skips the 8 signature bytes; chunks follow directly after them.
    qsizetype at = 8;
    while (at + 8 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        const QByteArray type = png.mid(at + 4, 4);
        // 17 bytes are the length and type, 8 together, plus the 9 of data, so the reads below
        // stay inside the array even when the file is cut short.
        if (type == "pHYs" && length == 9 && at + 17 <= png.size())
            return std::tuple(qFromBigEndian<quint32>(png.constData() + at + 8),
                              qFromBigEndian<quint32>(png.constData() + at + 12), int(png[at + 16]));
        // A chunk is 4 bytes of length, 4 of type, its data and 4 of checksum. A header chunk with
        // 13 bytes of data at 8 thus leads to 8 + 12 + 13 = 33. The step is at least 12, so the
        // loop ends.
        at += 12 + qsizetype(length);
    }
    return std::nullopt;
}

void saveArtifact(const QImage &image, const QString &name)
{
    if (TestSupport::artifactsEnabled())
        image.save(TestSupport::artifactPath(name));
}

} // namespace

TEST(MermaidPicture, PixelSizes)
{
    const MermaidScene empty(QSizeF(0, 0));
    const auto picture = empty.image(print(), 2);
    // An empty scene keeps its size of zero but still gets one clear pixel, because a null bitmap
    // means that the picture could not be made.
    EXPECT_EQ(picture.size, QSizeF(0, 0));
    ASSERT_FALSE(picture.bitmap.isNull());
    EXPECT_EQ(picture.bitmap.size(), QSize(1, 1));
    EXPECT_EQ(picture.bitmap.pixelColor(0, 0).alpha(), 0);

    const auto odd = MermaidScene(QSizeF(100.2, 50)).image(print(), 2);
    // Pixels are rounded up so that no part is cut off: 100.2 x 2 = 200.4 gives 201. The picture's
    // size stays that of the scene, unrounded.
    EXPECT_EQ(odd.bitmap.size(), QSize(201, 100));
    EXPECT_EQ(odd.size, QSizeF(100.2, 50));
}

TEST(MermaidPicture, PngRecordsTheDensityOfTheScale)
{
    const auto scene = Mermaid::scene(u"pie title Pets\n\"Dogs\": 386\n\"Cats\": 85\n\"Rats\": 15"_qs, print());
    ASSERT_TRUE(scene);
    const auto png = scene->png(print(), 3);
    ASSERT_TRUE(png);
    // 216 pixels per inch divided by 0.0254 metres per inch is 8503.9, which is stored as the
    // whole number 8504.
    const auto density = physicalDensity(*png);
    ASSERT_TRUE(density);
    // 3 x 72 pixels per inch, in pixels per metre.
    EXPECT_EQ(std::get<0>(*density), 8504u);
    EXPECT_EQ(std::get<1>(*density), 8504u);
    EXPECT_EQ(std::get<2>(*density), 1);
    const QImage decoded = QImage::fromData(*png, "PNG");
    EXPECT_EQ(decoded.size(), QSize(int(std::ceil(scene->size.width() * 3)), int(std::ceil(scene->size.height() * 3))));
    // The first wedge covers the pie's upper right; the corner outside the disc stays clear.
    EXPECT_TRUE(sameRgb(pixel(decoded, 130, scene->wedges[0].centre.y() - 40, 3), MermaidStyle::seriesColour(0)));
    EXPECT_EQ(pixel(decoded, 2, 2, 3).alpha(), 0);
    saveArtifact(decoded, u"pie-pets.png"_qs);
}

TEST(MermaidPicture, TooLargeOrNotFiniteCannotBeMade)
{
    const MermaidScene huge(QSizeF(40'001, 1000));
    // This asks for 40,001,000 pixels. A refusal shows as a null bitmap with the scene's size
    // kept, and as no value from png.
    EXPECT_TRUE(huge.image(print(), 1).bitmap.isNull());
    EXPECT_EQ(huge.image(print(), 1).size, QSizeF(40'001, 1000));
    EXPECT_FALSE(huge.png(print(), 1).has_value());
    EXPECT_TRUE(MermaidScene(QSizeF(3000, 3000)).image(print(), 3).bitmap.isNull()); // 81 megapixels
    EXPECT_TRUE(MermaidScene(QSizeF(qInf(), 10)).image(print(), 1).bitmap.isNull());
    // NaN makes ordinary comparisons false, so a plain test for "too large" would let it through.
    EXPECT_TRUE(MermaidScene(QSizeF(10, 10)).image(print(), qQNaN()).bitmap.isNull());
    EXPECT_FALSE(MermaidScene(QSizeF(2000, 2000)).image(print(), 1).bitmap.isNull());
}

TEST(MermaidPicture, ShownPicturesHoldWhatIsShown)
{
    // A shownWidth of 0 stands for the scene's own width, and ratio is the number of screen pixels
    // per point.
    struct Case {
        QSizeF scene;
        double shownWidth;
        double ratio;
        QSize pixels;
    };
    // The 44,000 wide scene is scaled by 700 x 2 / 44,000, which gives 1400 by 4.8, rounded up to
    // 5. For 6000 x 4000 the bare factor to 8 megapixels would give 3464.1 by 2309.4, and rounding
    // that up makes 8,004,150 pixels, over the bound; 3461 x 2308 is 7,987,988.
    const Case cases[] = {
        {{300, 100}, 700, 2, {600, 200}},    // narrower than the column: the screen's pixels
        {{300, 100}, 0, 1.5, {450, 150}},    // shown at its own width
        {{1400, 100}, 700, 2, {1400, 100}},  // scaled down to the column
        {{44'000, 150}, 700, 2, {1400, 5}},  // a very wide diagram: no more than is shown
        {{6000, 4000}, 0, 2, {3461, 2308}},  // shown whole: lowered to 8 megapixels
        {{6000, 4000}, 0, qQNaN(), {3461, 2308}},
    };
    for (const Case &c : cases) {
        const MermaidScene scene(c.scene);
        const MermaidScene::Picture picture = scene.shownImage(print(), c.shownWidth, c.ratio);
        ASSERT_FALSE(picture.bitmap.isNull()) << c.scene.width();
        EXPECT_EQ(picture.bitmap.size(), c.pixels) << c.scene.width() << " shown " << c.shownWidth;
        EXPECT_LE(double(picture.bitmap.width()) * picture.bitmap.height(), MermaidScene::maxShownPixels);
        // Whatever its pixels, the picture measures the scene.
        EXPECT_EQ(picture.size, c.scene);
        // Whole pixels can miss the scene's width by up to one pixel, and one pixel is 1 / ratio
        // points wide.
        EXPECT_NEAR(picture.bitmap.deviceIndependentSize().width(), c.scene.width(), 1 / picture.bitmap.devicePixelRatio());
    }
    // Export keeps its own, larger bound.
    EXPECT_FALSE(MermaidScene(QSizeF(6000, 4000)).image(print(), 1).bitmap.isNull());
}

TEST(MermaidPicture, BoxesLinesAndLabels)
{
    WithFixedMetrics fixed;
    MermaidScene scene(QSizeF(200, 120));
    MermaidScene::Box dot;
    dot.frame = {10, 10, 20, 20};
    dot.isDot = true;
    // The label and the fill index must have no effect on a dot, whose centre is checked for plain
    // ink below.
    dot.label = u"ignored"_qs;
    dot.fillIndex = 3;
    scene.boxes.append(dot);
    MermaidScene::Box group;
    group.frame = {40, 10, 40, 30};
    group.isGroup = true;
    group.fillIndex = 2;
    scene.boxes.append(group);
    MermaidScene::Line coloured;
    coloured.points = {{10, 60}, {190, 60}};
    // An index beyond the series colours wraps round: 9 is expected to give the colour of 1 below.
    coloured.colourIndex = 9;
    scene.lines.append(coloured);
    MermaidScene::Line labelled;
    labelled.points = {{10, 100}, {190, 100}};
    labelled.label = u"hi"_qs;
    labelled.arrowAtEnd = false;
    scene.lines.append(labelled);

    const QImage image = scene.image(print(), 2).bitmap;
    saveArtifact(image, u"boxes-lines.png"_qs);
    EXPECT_TRUE(sameRgb(pixel(image, 20, 20, 2), print().ink));
    // Only the dot: the ellipse leaves the frame's corner clear.
    EXPECT_EQ(pixel(image, 11, 11, 2).alpha(), 0);
    EXPECT_TRUE(sameRgb(pixel(image, 60, 25, 2), MermaidStyle::seriesColour(2)));
    EXPECT_TRUE(sameRgb(pixel(image, 100, 60, 2), MermaidStyle::seriesColour(1)));
    // 2 points wide: the stroke covers y 59 to 61.
    EXPECT_EQ(pixel(image, 100, 61.6, 2).alpha(), 0);
    // The label's plate is page-coloured 4 points beyond the text ("hi" is 16 wide): x 88 to 112.
    EXPECT_TRUE(sameRgb(pixel(image, 88.5, 100, 2), print().page));
    // Just left of the plate the line itself shows again. Its edge may be blended there, so a
    // strong alpha is enough.
    EXPECT_EQ(pixel(image, 87.5, 100, 2).red(), 0);
    EXPECT_GT(pixel(image, 87.5, 100, 2).alpha(), 100);
}

TEST(MermaidPicture, DrawsOntoOtherDevicesInSceneUnits)
{
    // Text and shapes keep their scene size on a device of another resolution.
    const auto scene = Mermaid::scene(u"pie\n\"Only\": 1"_qs, print());
    ASSERT_TRUE(scene);
    QImage screen(int(scene->size.width()), int(scene->size.height()), QImage::Format_ARGB32_Premultiplied);
    // A font sized in points grows with the device's resolution, so text left to the painter would
    // come out 96 / 72 = 1.33 times too large here, while shapes would not.
    screen.setDotsPerMeterX(3780); // 96 dpi
    screen.setDotsPerMeterY(3780);
    screen.fill(Qt::transparent);
    {
        QPainter painter(&screen);
        scene->draw(painter, print());
    }
    // QImage equality also looks at the format, so both sides have to share one.
    const QImage reference = scene->image(print(), 1).bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage comparable = screen;
    comparable.setDotsPerMeterX(reference.dotsPerMeterX());
    comparable.setDotsPerMeterY(reference.dotsPerMeterY());
    EXPECT_EQ(comparable, reference);
}

TEST(MermaidPicture, SameResultOnSeveralThreadsAtOnce)
{
    const QString text = u"pie title Pets\n\"Dogs\": 386\n\"Cats\": 85\n\"Rats\": 15"_qs;
    const auto scene = Mermaid::scene(text, print());
    ASSERT_TRUE(scene);
    const QByteArray png = scene->png(print(), 2).value_or(QByteArray());
    const QString svg = scene->svg(print());
    ASSERT_FALSE(png.isEmpty());

    constexpr int threadCount = 6;
    QList<QByteArray> pngs(threadCount);
    QList<QString> svgs(threadCount);
    QList<QThread *> threads;
    for (int i = 0; i < threadCount; ++i) {
        // The index is copied because the loop variable changes while the threads run. Each thread
        // writes only its own element of lists that already have their full length, so neither
        // list is resized or shared meanwhile.
        threads.append(QThread::create([&, i] {
            for (int round = 0; round < 5; ++round) {
                const auto own = Mermaid::scene(text, print());
                pngs[i] = own ? own->png(print(), 2).value_or(QByteArray()) : QByteArray();
                svgs[i] = own ? own->svg(print()) : QString();
            }
        }));
    }
    // Started after they have been created, so that their rounds overlap.
    for (QThread *thread : threads)
        thread->start();
    // A QThread must have finished before it is deleted, and the results may be read only once
    // their writers have ended.
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }
    for (int i = 0; i < threadCount; ++i) {
        EXPECT_EQ(pngs[i], png) << i;
        EXPECT_EQ(svgs[i], svg) << i;
    }
}

TEST(MermaidPicture, PngHoldsExactlyTheBitmapsPixels)
{
    // Semi-transparent ink over clear ground: every alpha, straightened as Qt straightens it.
    const auto ramp = [](int width, int height, QImage::Format format) {
        QImage image(width, height, format);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // 40 bars, each half as wide as its slot, with alpha from 10 to 244 and green from 60 to
        // 216.
        for (int i = 0; i < 40; ++i)
            painter.fillRect(QRectF(i * width / 40.0, 0, width / 80.0, height), QColor::fromRgb(200, 60 + 4 * i, 30, 6 * i + 10));
        painter.setPen(QPen(QColor(20, 20, 20, 180), 2.4));
        painter.drawLine(QPointF(0, 0.5), QPointF(width, height - 0.5));
        return image;
    };
    const auto diagram = Mermaid::scene(u"flowchart TD\nA[Start] -->|yes| B(Round)\nA -.-> C{Choice}\nC ==> D"_qs, print());
    ASSERT_TRUE(diagram);
    struct Case {
        const char *name;
        QImage image;
    };
    // The formats ask for different work: premultiplied colours must be divided by their alpha,
    // straight ones are stored as they are, opaque ones have no alpha, and 16-bit channels must
    // come down to 8.
    const Case cases[] = {
        {"diagram", diagram->image(print(), 2).bitmap},
        {"one pixel", ramp(1, 1, QImage::Format_ARGB32_Premultiplied)},
        {"rows in several bands", ramp(3001, 400, QImage::Format_ARGB32_Premultiplied)},
        {"past the full-effort size", ramp(3000, 2700, QImage::Format_ARGB32_Premultiplied)},
        {"straight alpha", ramp(97, 31, QImage::Format_ARGB32)},
        {"opaque", ramp(64, 16, QImage::Format_RGB32)},
        {"other format", ramp(50, 20, QImage::Format_RGBA64)},
    };
    for (const Case &c : cases) {
        const std::optional<QByteArray> png = MermaidPNG::encoded(c.image);
        ASSERT_TRUE(png) << c.name;
        const QImage decoded = QImage::fromData(*png, "PNG");
        ASSERT_EQ(decoded.size(), c.image.size()) << c.name;
        // The painted colour cannot serve as the expected value. A red of 200 at alpha 10 is held
        // premultiplied as about 8, which straightens to 8 x 255 / 10 = 204, so Qt's own
        // conversion sets the value.
        const QImage expected = c.image.convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(decoded.convertToFormat(QImage::Format_ARGB32), expected) << c.name;
        // The same pixels as Qt's own writer gives.
        QByteArray qtBytes;
        QBuffer buffer(&qtBytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImageWriter(&buffer, "png").write(c.image));
        // Pixels are compared and not the files, since two encoders may compress the same image
        // into different bytes.
        EXPECT_EQ(decoded.convertToFormat(QImage::Format_ARGB32),
                  QImage::fromData(qtBytes, "PNG").convertToFormat(QImage::Format_ARGB32)) << c.name;
    }
    EXPECT_FALSE(MermaidPNG::encoded(QImage()));
}

TEST(MermaidPicture, DrawnWithTheCallersMetrics)
{
    // Pictures are painted on a thread of the global pool; the text is still placed by the asking
    // thread's measurer, as it is when the scene is drawn here.
    const WithFixedMetrics fixed;
    const auto scene = Mermaid::scene(u"flowchart LR\nA[Wide label here] --> B[Other]\nB -->|says| C"_qs, print());
    ASSERT_TRUE(scene);
    // The size follows the same rounding up as the picture's, because images of different sizes
    // never compare equal.
    QImage reference(int(std::ceil(scene->size.width() * 2)), int(std::ceil(scene->size.height() * 2)),
                     QImage::Format_ARGB32_Premultiplied);
    reference.fill(Qt::transparent);
    {
        QPainter painter(&reference);
        painter.scale(2, 2);
        scene->draw(painter, print());
    }
    QImage drawn = scene->image(print(), 2).bitmap;
    // The pixel ratio and resolution are brought in line with the reference, which leaves the
    // pixels to be compared.
    drawn.setDevicePixelRatio(1);
    drawn.setDotsPerMeterX(reference.dotsPerMeterX());
    drawn.setDotsPerMeterY(reference.dotsPerMeterY());
    EXPECT_EQ(drawn, reference);
}

TEST(MermaidPicture, JoinsStayWithinTheLine)
{
    // Sharp turns are bevelled as the SVG's default joins are, not drawn as long spikes: the
    // loop of a sequence self-message (whose rounded corners meet head on), and straight lines
    // that turn back.
    const QList<std::pair<QList<QPointF>, bool>> shapes{
        {{{20, 20}, {54, 20}, {54, 38}, {24, 38}}, true},
        {{{20, 20}, {54, 20}, {54, 38}, {24, 38}}, false},
        {{{20, 30}, {60, 30}, {20, 31}}, false},
        {{{20, 20}, {60, 24}, {20, 28}}, false},
    };
    for (const auto &[points, smooth] : shapes) {
        MermaidScene scene(QSizeF(100, 60));
        MermaidScene::Line line;
        line.points = points;
        line.smooth = smooth;
        line.arrowAtEnd = false;
        line.thick = true; // 2.4 wide: the widest pen a line has
        scene.lines.append(line);
        const QImage image = scene.image(print(), 4).bitmap;
        // Starts as an empty rectangle on the first point and grows to the bounds of the points.
        // In the third shape the line turns back at about 1.4 degrees, where a full miter would
        // run 1.2 / sin(0.7 degrees), some 96 points, past the joint and far outside these bounds.
        QRectF reach(points.first(), points.first());
        for (const QPointF &p : points) {
            reach.setLeft(std::min(reach.left(), p.x()));
            reach.setRight(std::max(reach.right(), p.x()));
            reach.setTop(std::min(reach.top(), p.y()));
            reach.setBottom(std::max(reach.bottom(), p.y()));
        }
        // Half the pen and a bevel's corner, with a pixel to spare.
        reach.adjust(-2, -2, 2, 2);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Adding 0.5 takes the pixel's centre, and dividing by the scale of 4 brings it
                // back to scene units.
                if (image.pixelColor(x, y).alpha() > 0 && !reach.contains(QPointF(x + 0.5, y + 0.5) / 4)) {
                    ADD_FAILURE() << "ink at " << x / 4.0 << ", " << y / 4.0 << " (smooth " << smooth << ")";
                    // Stops at the first stray pixel, since a spike would otherwise report a
                    // failure for each pixel it covers.
                    return;
                }
            }
        }
    }

    // A corner of 35 degrees is within the SVG's limit (a miter of 3.3 widths): its tip reaches
    // 4 points past the joint along the bisector, where a bevel would reach 0.4.
    MermaidScene scene(QSizeF(100, 60));
    MermaidScene::Line line;
    const double angle = 35 * std::numbers::pi / 180;
    // The second leg runs back from the joint at 35 degrees to the first and ends near (27.2,
    // 52.9), still inside the scene.
    line.points = {{20, 30}, {60, 30}, {60 - 40 * std::cos(angle), 30 + 40 * std::sin(angle)}};
    line.smooth = false;
    line.arrowAtEnd = false;
    line.thick = true;
    scene.lines.append(line);
    const QImage image = scene.image(print(), 4).bitmap;
    // Points away from both legs. The directions from the joint along them are (-1, 0) and (-cos,
    // sin); their sum, negated and brought to length 1, is about (0.95, -0.30).
    const QPointF bisector =
        QPointF(1 + std::cos(angle), -std::sin(angle)) / std::hypot(1 + std::cos(angle), std::sin(angle));
    // 3.2 lies between the bevel's reach of 0.4 and the miter's of 4, so ink here shows that the
    // corner was mitred.
    const QPointF tip = QPointF(60, 30) + 3.2 * bisector;
    EXPECT_GT(pixel(image, tip.x(), tip.y(), 4).alpha(), 0);
}
