// tolm-render: draws a Markdown file the way the editor shows it into a PNG: the styling passes
// (Markdown styling, block typography) and the editor's layout, on a page of the chosen theme.
//
//   tolm-render [--theme paper|white|grey|black] [--mode write|source] [--width 512]
//               [--margin 32] [--font "DejaVu Sans"] [--font-size 15] [--scale 1]
//               [-o out.png] file.md
//
// --width is the text column (the layout's container) in points; the picture adds the margin on
// every side. Mermaid fences are drawn by the diagram engine; formulas, for want of a typesetter
// here, as boxes holding their LaTeX. Without -o the PNG goes beside the input. Exit status 2
// means a usage or file error.

#include "Tolm/Preferences/TolmTheme.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Styling/BlockTypography.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/Styling/MarkdownHighlighter.h"

#include "VarneCore/Support/TextFileEncoding.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include "Platform/FontPoints.h"
#include "Platform/Paths.h"

#ifdef TOLM_RENDER_HAS_MERMAID
#include "MermaidReading/Mermaid.h"
#include "MermaidReading/MermaidStyle.h"
#endif

#include <QApplication>
#include <QCommandLineParser>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include <cstdio>
#include <optional>

namespace {

// Returns the status so that main can report and leave in one statement.
int fail(const QString &message)
{
    std::fprintf(stderr, "tolm-render: %s\n", qPrintable(message));
    return 2;
}

// Gives nothing for text that is not wholly a number, such as "12pt" or an empty string, and for
// zero, negative numbers and "nan", which fails the comparison. "1.5" gives 1.5.
std::optional<double> positiveNumber(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && value > 0 ? std::optional<double>(value) : std::nullopt;
}

// A formula as a framed box of its LaTeX, so its place and size can be seen.
QImage mathPlaceholder(const QString &latex, bool display, const QFont &body, const QColor &ink, double scale)
{
    // Relative to the body size: with a 15-point body a display formula is set at 16.5 points and
    // an inline one at 13.5.
    QFont font = FontPoints::sized(body, FontPoints::points(body) * (display ? 1.1 : 0.9));
    font.setItalic(true);
    const QFontMetricsF metrics(font);
    // Rounded up to whole points, with 8 points added across and 4 down. The text is drawn from 4
    // points in and 2 down, so the padding is even on both sides.
    const QSizeF size(std::ceil(metrics.horizontalAdvance(latex)) + 8, std::ceil(metrics.height()) + 4);
    // The bitmap is sized in pixels: a box of 100 by 24 points at scale 2 takes 200 by 48. With
    // the ratio set before the painter is opened, the drawing below can stay in points.
    QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // A new QImage holds uninitialised memory, so it has to be cleared before drawing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(QColor(ink.red(), ink.green(), ink.blue(), 90));
    // The pen is one point wide and centred on the path, so the half-point inset keeps the whole
    // stroke inside the image.
    painter.drawRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1));
    painter.setPen(ink);
    painter.setFont(font);
    // drawText takes the baseline, hence the ascent on top of the 2 points of padding.
    painter.drawText(QPointF(4, 2 + metrics.ascent()), latex);
    return image;
}

#ifdef TOLM_RENDER_HAS_MERMAID
// QColor's floating-point components already run from 0 to 1, so they are passed on unscaled.
MermaidColour mermaidColour(const QColor &colour)
{
    return {colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF()};
}
#endif

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Both this attribute and the platform variable take effect only if set before QApplication is
    // constructed. Fixing 96 dpi keeps the conversion from font points to pixels independent of
    // the screen's reported resolution.
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolm-render"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Draws a Markdown file as the editor shows it into a PNG."));
    parser.addHelpOption();
    const QCommandLineOption themeOption(QStringLiteral("theme"), QStringLiteral("paper (default), white, grey or black."),
                                         QStringLiteral("name"), QStringLiteral("paper"));
    const QCommandLineOption modeOption(QStringLiteral("mode"),
                                        QStringLiteral("write (default: markers hidden) or source (markers shown)."),
                                        QStringLiteral("mode"), QStringLiteral("write"));
    const QCommandLineOption widthOption(QStringLiteral("width"), QStringLiteral("Text column width in points (512)."),
                                         QStringLiteral("points"), QStringLiteral("512"));
    const QCommandLineOption marginOption(QStringLiteral("margin"), QStringLiteral("Room around the column (32)."),
                                          QStringLiteral("points"), QStringLiteral("32"));
    const QCommandLineOption fontOption(QStringLiteral("font"), QStringLiteral("Body font family (DejaVu Sans)."),
                                        QStringLiteral("family"), QStringLiteral("DejaVu Sans"));
    const QCommandLineOption sizeOption(QStringLiteral("font-size"), QStringLiteral("Body size in points (15)."),
                                        QStringLiteral("points"), QStringLiteral("15"));
    const QCommandLineOption scaleOption(QStringLiteral("scale"), QStringLiteral("Pixels per point (1)."),
                                         QStringLiteral("factor"), QStringLiteral("1"));
    const QCommandLineOption outputOption({QStringLiteral("o"), QStringLiteral("output")},
                                          QStringLiteral("The PNG to write."), QStringLiteral("file"));
    parser.addOptions({themeOption, modeOption, widthOption, marginOption, fontOption, sizeOption, scaleOption,
                       outputOption});
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The Markdown file."));
    parser.process(app);

    if (parser.positionalArguments().size() != 1)
        return fail(QStringLiteral("one Markdown file expected (see --help)"));
    const QString input = parser.positionalArguments().first();
    const std::optional<TolmTheme> theme = TolmTheme::fromRaw(parser.value(themeOption));
    if (!theme)
        return fail(QStringLiteral("unknown theme \"%1\"").arg(parser.value(themeOption)));
    const QString mode = parser.value(modeOption);
    if (mode != QLatin1String("write") && mode != QLatin1String("source"))
        return fail(QStringLiteral("unknown mode \"%1\"").arg(mode));
    // Each of the three is empty when its text is no positive number, and they are tested together
    // below before being dereferenced. The margin is parsed separately because zero is allowed for
    // it.
    const std::optional<double> width = positiveNumber(parser.value(widthOption));
    const std::optional<double> size = positiveNumber(parser.value(sizeOption));
    const std::optional<double> scale = positiveNumber(parser.value(scaleOption));
    bool marginOk = false;
    const double margin = parser.value(marginOption).toDouble(&marginOk);
    if (!width || !size || !scale || !marginOk || margin < 0)
        return fail(QStringLiteral("--width, --font-size and --scale take positive numbers, --margin zero or more"));

    std::optional<QString> read = TextFileEncoding::textOf(input);
    if (!read)
        return fail(QStringLiteral("cannot read %1").arg(input));
    // The editor holds line feeds only.
    QString text = *read;
    // Pairs go first. If lone carriage returns were replaced first, "\r\n" would become two line
    // feeds and add an empty line. This must also come before the document, the store and the
    // parser get the text, since they share its offsets.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');

    const bool write = mode == QLatin1String("write");
    const OrvelWritingPalette palette = theme->palette();
    const QFont body = FontPoints::make(parser.value(fontOption), *size);

    QTextDocument document;
    document.setDefaultFont(body);
    document.setPlainText(text);
    // Sized to the same text as the document and starting with the body font and ink throughout,
    // so text that the styling passes leave alone still has both.
    AttributeStore store(text.size(), {{AttributeKey::font, body}, {AttributeKey::foregroundColor, palette.ink}});
    // Not deleted here: the document takes ownership once setDocumentLayout installs it.
    auto *layout = new EditorLayoutManager(&document, &store);
    layout->setPaintsCodeBackgrounds(true);
    // Goes with renderMarkdown below; both follow the mode, so source mode keeps the markers
    // visible.
    layout->setHidesMarkers(write);
    layout->setContainerWidth(*width);
    layout->setContainerInset(QSizeF(margin, margin));
    document.setDocumentLayout(layout);
    // The page is the column plus a margin on both sides: 512 + 2 * 32 = 576 points by default.
    // The height of -1 leaves it unbounded, so the text is not split into pages.
    document.setPageSize(QSizeF(*width + 2 * margin, -1));

    MarkdownHighlighter::Options options;
    options.renderMarkdown = write;
    options.linkAttributesAreSafe = true;
    options.accent = palette.accent;
    options.tiers = theme->tiers();
    options.bodyFont = body;
    options.followsBodyFamily = true;
    options.heading = MarkdownHighlighter::HeadingStyle::proportional(*size, {34, 28, 20}, 3, 6);
    options.tableWidthLimit = *width;
    // A destination that QUrl finds invalid, the empty one included, gives no URL.
    options.link = [](const QString &destination) -> std::optional<QUrl> {
        const QUrl url(destination);
        return url.isValid() ? std::optional<QUrl>(url) : std::nullopt;
    };
    // The lambda captures by reference, so body, palette and scale must outlive the options.
    // Passing the output scale gives the box the same pixel density as the page.
    options.mathImage = [&](const QString &latex, bool display) -> std::optional<QImage> {
        return mathPlaceholder(latex, display, body, palette.ink, *scale);
    };
#ifdef TOLM_RENDER_HAS_MERMAID
    // Takes the print style and replaces its four colours with the theme's, so that diagrams match
    // the page they are drawn on. Without the macro diagramImage is not set.
    MermaidStyle diagramStyle = MermaidStyle::print();
    diagramStyle.ink = mermaidColour(palette.ink);
    diagramStyle.secondary = mermaidColour(palette.secondary);
    diagramStyle.page = mermaidColour(palette.page);
    diagramStyle.accent = mermaidColour(palette.accent);
    // Gives no image when the source yields no scene or the bitmap comes out null. diagramStyle is
    // captured by reference, so it has to stay alive until the highlighter has run.
    options.diagramImage = [&](const QString &source) -> std::optional<QImage> {
        const std::optional<MermaidScene> scene = Mermaid::scene(source, diagramStyle);
        if (!scene)
            return std::nullopt;
        const MermaidScene::Picture picture = scene->image(diagramStyle, *scale);
        return picture.bitmap.isNull() ? std::nullopt : std::optional<QImage>(picture.bitmap);
    };
#endif

    // Both styling passes write to the store between this call and endEditing, so a new early
    // return in between would leave the pair open. Source mode runs only the first pass.
    store.beginEditing();
    MarkdownHighlighter::apply(VarneMarkdown::parse(text), store, text, options);
    if (write)
        BlockTypography::apply(store, text, {0, text.size()}, body, palette.tertiary, palette.accent, palette.secondary,
                               palette.ink, false, BlockTypography::Profile::markdownEditor);
    store.endEditing();
    // The passes have changed attributes since the layout was attached, so it is invalidated
    // before the full layout is asked for.
    layout->invalidateAll();
    // The layout is lazy (a view lays out what it shows); the picture shows everything.
    layout->ensureLayout();

    // Read after ensureLayout, when all the text has been laid out. The size is in points: 576 by
    // 300 at scale 2 gives an image of 1152 by 600 pixels.
    const QSizeF pageSize = layout->documentSize();
    QImage image((pageSize * *scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(*scale);
    image.fill(palette.page);
    {
        // The block ends the painter's life before the image is saved.
        QPainter painter(&image);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, palette.ink);
        context.palette.setColor(QPalette::Highlight, palette.accentLight);
        // A position of -1 means no text cursor is drawn.
        context.cursorPosition = -1;
        context.clip = QRectF(QPointF(0, 0), pageSize);
        layout->draw(&painter, context);
    }

    // Without -o the input's extension is swapped, so "notes.md" gives "notes.png" in the same
    // folder.
    QString output = parser.value(outputOption);
    if (output.isEmpty())
        output = Paths::appendingPathExtension(Paths::deletingPathExtension(input), QStringLiteral("png"));
    // The format is named, so the output is a PNG even if the path given with -o ends otherwise.
    if (!image.save(output, "PNG"))
        return fail(QStringLiteral("cannot write %1").arg(output));
    return 0;
}
