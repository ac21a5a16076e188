// tolm-math: typesets one LaTeX formula into a PNG with the math typesetter.
//
//   tolm-math 'LATEX' --png out.png [--display] [--size 17] [--colour #RRGGBB] [--ratio 2]
//            [--ground #RRGGBB]
//
// Prints the picture's size, ascent and descent in points. Exit status 1 means the typesetter
// reported an error (printed with its position), 2 a usage or file error.

#include "MathReading/MathTypesetter.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QPainter>

#include <cstdio>

// The options are checked before anything is typeset, so a usage error leaves with status 2 and
// prints no measurements.
int main(int argc, char **argv)
{
    // The platform is chosen before QGuiApplication is constructed, because the constructor reads
    // this variable. A value already set is kept; unset and empty both become offscreen, which
    // needs no display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("latex"), QStringLiteral("The formula"));
    const QCommandLineOption png(QStringLiteral("png"), QStringLiteral("Write the picture here."), QStringLiteral("file"));
    const QCommandLineOption display(QStringLiteral("display"), QStringLiteral("Display style."));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Font size in points."), QStringLiteral("points"),
                                  QStringLiteral("17"));
    const QCommandLineOption colour(QStringLiteral("colour"), QStringLiteral("Ink colour."), QStringLiteral("colour"),
                                    QStringLiteral("#000000"));
    const QCommandLineOption ratio(QStringLiteral("ratio"), QStringLiteral("Pixels per point."), QStringLiteral("ratio"),
                                   QStringLiteral("2"));
    const QCommandLineOption ground(QStringLiteral("ground"), QStringLiteral("Paint this ground under the formula."),
                                    QStringLiteral("colour"));
    parser.addOptions({png, display, size, colour, ratio, ground});
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "tolm-math: give one formula\n");
        return 2;
    }
    const QString latex = parser.positionalArguments().front();
    MathTypesetter::Request request;
    // Both conversions below overwrite this flag, so each result has to be tested before the next
    // call.
    bool ok = false;
    request.fontSize = parser.value(size).toDouble(&ok);
    if (!ok) {
        std::fprintf(stderr, "tolm-math: bad --size\n");
        return 2;
    }
    request.pixelRatio = parser.value(ratio).toDouble(&ok);
    if (!ok) {
        std::fprintf(stderr, "tolm-math: bad --ratio\n");
        return 2;
    }
    request.colour = QColor::fromString(parser.value(colour));
    request.display = parser.isSet(display);
    const auto picture = MathTypesetter::typeset(latex, request);
    if (!picture) {
        // The cast makes the argument match %lld whatever integer type the position has.
        std::fprintf(stderr, "tolm-math: %s at %lld\n", qPrintable(picture.error().message),
                     static_cast<long long>(picture.error().position));
        return 1;
    }
    // Printed before the picture is saved, so the measurements appear without --png too, and even
    // when writing the file then fails.
    std::printf("width %.2f height %.2f ascent %.3f descent %.3f\n", picture->width, picture->height, picture->ascent,
                picture->descent);
    QImage image = picture->image;
    if (parser.isSet(ground)) {
        // RGB32 has no alpha channel, so the result is opaque.
        QImage filled(image.size(), QImage::Format_RGB32);
        filled.fill(QColor::fromString(parser.value(ground)));
        // The ratio must be copied before painting. A 200-pixel-wide picture at ratio 2 is 100
        // points wide, and on a ground left at ratio 1 it would cover only 100 of the 200 pixels.
        filled.setDevicePixelRatio(image.devicePixelRatio());
        // The temporary painter is destroyed at the end of this statement, which finishes painting
        // before the image is assigned.
        QPainter(&filled).drawImage(0, 0, image);
        image = filled;
    }
    // The format is named, so the file holds a PNG whatever its extension.
    if (parser.isSet(png) && !image.save(parser.value(png), "PNG")) {
        std::fprintf(stderr, "tolm-math: cannot write %s\n", qPrintable(parser.value(png)));
        return 2;
    }
    return 0;
}
