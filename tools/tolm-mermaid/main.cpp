// tolm-mermaid: draws one Mermaid diagram file as SVG and PNG with the diagram engine.
//
//   tolm-mermaid [--style print|dark] [--scale 2] [--font-size 13] [--ink #RRGGBB] ...
//                [--svg out.svg] [--png out.png] [--kind] diagram.mmd
//
// Without --svg or --png both are written beside the input (diagram.svg, diagram.png); "-"
// reads the diagram from standard input and then needs --svg or --png. Exit status 1 means the
// text gave no diagram ("nothing rendered"), 2 a usage or file error.

#include "MermaidReading/Mermaid.h"
#include "MermaidReading/MermaidScene.h"
#include "MermaidReading/MermaidStyle.h"
#include "Platform/Files.h"
#include "Platform/Paths.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Far more than a diagram within the readers' bounds takes.
constexpr qint64 maxDiagramBytes = 16 * 1024 * 1024;

// Hands the status back so that a caller can report and leave in one statement, as in "return
// fail(...)". The default covers usage and file errors; the caller passes 1 when the text gives no
// diagram.
int fail(const QString &message, int status = 2)
{
    std::fprintf(stderr, "tolm-mermaid: %s\n", qPrintable(message));
    return status;
}

// Turns six or eight hex digits after "#" into components from 0 to 1, and gives nothing for other
// forms such as colour names or "#FFF". For example "#FF800080" gives red 1, green 128/255 (about
// 0.502), blue 0 and alpha 128/255.
std::optional<MermaidColour> colour(const QString &text)
{
    // Static, so the pattern is built on the first call only. It admits nothing but hex digits,
    // which is why the conversions below pass no success flag.
    static const QRegularExpression pattern(QStringLiteral("^#([0-9A-Fa-f]{6})([0-9A-Fa-f]{2})?$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const uint rgb = match.captured(1).toUInt(nullptr, 16);
    // Testing for the capture tells a missing alpha from a written "00": the first gives 1
    // (opaque), the second 0 (transparent).
    const double alpha = match.hasCaptured(2) ? match.captured(2).toUInt(nullptr, 16) / 255.0 : 1.0;
    return MermaidColour{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
}

// A dark page to look at diagrams the way a dark reading theme shows them.
MermaidStyle darkStyle()
{
    // Starting from the print style means that the fields not set here keep their print values.
    MermaidStyle style = MermaidStyle::print();
    style.ink = {0.90, 0.90, 0.90, 1};
    style.secondary = {0.63, 0.63, 0.63, 1};
    style.page = {0.12, 0.12, 0.12, 1};
    return style;
}

} // namespace

int main(int argc, char **argv)
{
    // Must run before the application object is constructed, which reads the variable to pick its
    // platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt takes "--style NAME" for its widget style and drops it from the arguments: this
    // program's --style is kept away from Qt and handed to the parser below.
    QStringList styleArguments;
    // Holds pointers into argv, not copies. QGuiApplication needs its argument array and count to
    // stay valid for as long as it lives, so the vector and qtCount are declared before the
    // application and are destroyed after it.
    std::vector<char *> qtArguments;
    for (int i = 0; i < argc; ++i) {
        // The check on i + 1 keeps the read of the value inside argv: a last "--style" with
        // nothing after it goes on to Qt like any other argument. The increment below consumes the
        // value, which would otherwise be taken for a diagram file.
        if ((std::strcmp(argv[i], "--style") == 0 || std::strcmp(argv[i], "-style") == 0) && i + 1 < argc) {
            styleArguments << QStringLiteral("--style") << QString::fromLocal8Bit(argv[++i]);
        } else if (std::strncmp(argv[i], "--style=", 8) == 0 || std::strncmp(argv[i], "-style=", 7) == 0) {
            // The comparison above has matched an "=", so strchr finds one. It splits at the
            // first, so "--style=dark" gives "dark".
            styleArguments << QStringLiteral("--style") << QString::fromLocal8Bit(std::strchr(argv[i], '=') + 1);
        } else {
            qtArguments.push_back(argv[i]);
        }
    }
    // Counted before the closing null pointer is added, since argc leaves that terminator out.
    int qtCount = int(qtArguments.size());
    qtArguments.push_back(nullptr);
    QGuiApplication app(qtCount, qtArguments.data());
    QCoreApplication::setApplicationName(QStringLiteral("tolm-mermaid"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Draws a Mermaid diagram file as SVG and PNG."));
    parser.addHelpOption();
    const QCommandLineOption styleOption(QStringLiteral("style"), QStringLiteral("print (default) or dark."),
                                         QStringLiteral("name"), QStringLiteral("print"));
    const QCommandLineOption scaleOption(QStringLiteral("scale"), QStringLiteral("PNG pixels per point (default 2)."),
                                         QStringLiteral("factor"), QStringLiteral("2"));
    const QCommandLineOption fontSizeOption(QStringLiteral("font-size"), QStringLiteral("Base font size in points."),
                                            QStringLiteral("points"));
    const QCommandLineOption inkOption(QStringLiteral("ink"), QStringLiteral("Ink colour, #RRGGBB[AA]."),
                                       QStringLiteral("colour"));
    const QCommandLineOption secondaryOption(QStringLiteral("secondary"), QStringLiteral("Secondary colour."),
                                             QStringLiteral("colour"));
    const QCommandLineOption pageOption(QStringLiteral("page"), QStringLiteral("Page colour."), QStringLiteral("colour"));
    const QCommandLineOption svgOption(QStringLiteral("svg"), QStringLiteral("Write the SVG here."), QStringLiteral("file"));
    const QCommandLineOption pngOption(QStringLiteral("png"), QStringLiteral("Write the PNG here."), QStringLiteral("file"));
    const QCommandLineOption kindOption(QStringLiteral("kind"), QStringLiteral("Print the diagram's keyword and stop."));
    parser.addOptions({styleOption, scaleOption, fontSizeOption, inkOption, secondaryOption, pageOption, svgOption,
                       pngOption, kindOption});
    parser.addPositionalArgument(QStringLiteral("diagram"), QStringLiteral("The diagram file, or - for standard input."));
    // Read back from Qt, so the options Qt handled itself are already gone, while the program name
    // is still first, as the parser expects. The style goes on the end, which works because the
    // parser accepts options after positional arguments.
    QStringList arguments = QCoreApplication::arguments();
    arguments.append(styleArguments);
    // For --help or an unknown option this prints its text and ends the process, so the code below
    // sees only options the parser knows.
    parser.process(arguments);

    const QStringList inputs = parser.positionalArguments();
    if (inputs.size() != 1)
        return fail(QStringLiteral("give one diagram file (see --help)"));
    const QString input = inputs.first();

    QByteArray bytes;
    if (input == u"-") {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read standard input"));
        bytes = in.readAll();
    } else {
        // A regular file only: a FIFO or a device named here would never end.
        auto read = Files::readRegularFile(input, maxDiagramBytes);
        if (!read)
            return fail(read.error().message);
        bytes = *read;
    }
    const QString text = QString::fromUtf8(bytes);

    // Answered before the style, colour and scale values are checked, so a bad value there does
    // not stop --kind, and no file is written.
    if (parser.isSet(kindOption)) {
        QTextStream(stdout) << Mermaid::kind(text) << '\n';
        return 0;
    }

    // The named style replaces the whole object, so it has to be chosen before the font size and
    // colours are applied, or it would wipe them out.
    MermaidStyle style;
    const QString styleName = parser.value(styleOption);
    if (styleName == u"print")
        style = MermaidStyle::print();
    else if (styleName == u"dark")
        style = darkStyle();
    else
        return fail(QStringLiteral("unknown style \"%1\" (print or dark)").arg(styleName));
    if (parser.isSet(fontSizeOption)) {
        bool ok = false;
        style.fontSize = parser.value(fontSizeOption).toDouble(&ok);
        if (!ok || !(style.fontSize > 0))
            return fail(QStringLiteral("--font-size needs a positive number"));
    }
    // The pairs hold addresses, so the assignment through target changes the style itself. An
    // option that was not given leaves the colour of the chosen style in place.
    for (const auto &[option, target] : {std::pair{&inkOption, &style.ink}, std::pair{&secondaryOption, &style.secondary},
                                         std::pair{&pageOption, &style.page}}) {
        if (!parser.isSet(*option))
            continue;
        const auto parsed = colour(parser.value(*option));
        if (!parsed)
            return fail(QStringLiteral("--%1 needs a colour #RRGGBB or #RRGGBBAA").arg(option->names().first()));
        *target = *parsed;
    }
    bool scaleOk = false;
    const double scale = parser.value(scaleOption).toDouble(&scaleOk);
    if (!scaleOk || !(scale > 0))
        return fail(QStringLiteral("--scale needs a positive number"));

    // An option that was not given yields an empty path, and an empty path means that format is
    // not written. With --svg alone no PNG is made; the default names are used only when both are
    // empty.
    QString svgPath = parser.value(svgOption);
    QString pngPath = parser.value(pngOption);
    if (svgPath.isEmpty() && pngPath.isEmpty()) {
        if (input == u"-")
            return fail(QStringLiteral("reading standard input needs --svg or --png"));
        const QString base = Paths::deletingPathExtension(input);
        svgPath = Paths::appendingPathExtension(base, QStringLiteral("svg"));
        pngPath = Paths::appendingPathExtension(base, QStringLiteral("png"));
    }

    // The style must be complete by now: the scene is built with it, and the SVG and PNG calls
    // below are given the same one.
    const auto scene = Mermaid::scene(text, style);
    if (!scene)
        return fail(QStringLiteral("nothing rendered (%1)").arg(Mermaid::kind(text)), 1);

    if (!svgPath.isEmpty()) {
        if (auto written = Files::writeAtomically(svgPath, scene->svg(style).toUtf8()); !written)
            return fail(written.error());
    }
    if (!pngPath.isEmpty()) {
        // Made after the SVG is written, so a failure here leaves the finished SVG on disk and
        // still returns 2.
        const auto png = scene->png(style, scale);
        if (!png)
            return fail(QStringLiteral("the picture cannot be made at this scale"));
        if (auto written = Files::writeAtomically(pngPath, *png); !written)
            return fail(written.error());
    }
    return 0;
}
