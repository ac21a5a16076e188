// tolm-dump: prints what the editor styles a Markdown file into, one line per run of equal
// attributes, once every slice is styled and every picture has come; or, with --export-html, the
// page HTML export writes for it. For comparing two builds byte for byte.
//
//   tolm-dump [--mode write|source] FILE
//   tolm-dump --export-html [--theme paper|white|grey|black] FILE
//
// Exit status 2 means a usage or file error, 1 that the styling never finished.

#include "AttributeDump.h"

#include "Tolm/App/TolmExport.h"
#include "Tolm/Editor/TolmEditor.h"
#include "Tolm/Editor/TolmEditorCoordinator.h"
#include "Tolm/Editor/TolmTextView.h"
#include "Tolm/Files/TolmDocumentObject.h"

#include "VarneEditorKit/BlockImages/BlockImageSource.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"

#include "VarneCore/Support/TextFileEncoding.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QThread>

#include <cstdio>
#include <optional>

namespace {

// Hands the status back instead of exiting, so main can report and leave in one return statement.
// The default 2 serves the usage and file errors, and the styling timeout passes 1. The message
// goes to stderr, so it never mixes with a dump redirected from stdout.
int fail(const QString &message, int status = 2)
{
    std::fprintf(stderr, "tolm-dump: %s\n", qPrintable(message));
    return status;
}

// Pictures by size and a digest of their pixels, so a changed formula or diagram shows.
QString valueText(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<BlockImageSource>()) {
        const auto source = value.value<BlockImageSource>();
        return QStringLiteral("BlockImageSource{kind %1, span %2+%3, latex %4+%5, source %6+%7, %8, %9}")
            .arg(int(source.kind))
            .arg(source.span.location)
            .arg(source.span.length)
            .arg(source.latex.location)
            .arg(source.latex.length)
            .arg(source.source.location)
            .arg(source.source.length)
            .arg(source.display ? QStringLiteral("display") : QStringLiteral("inline"), source.target);
    }
    if (value.metaType() == QMetaType::fromType<QImage>()) {
        // One fixed format makes every pixel four bytes, so the digest depends on the colours and
        // not on the format the picture happened to be stored in.
        const QImage image = value.value<QImage>().convertToFormat(QImage::Format_ARGB32);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // Hashes row by row and takes just width * 4 bytes of each, so anything past the last
        // pixel of a row stays out of the digest. An empty image adds no rows and gets the digest
        // of empty input.
        for (int y = 0; y < image.height(); ++y)
            hash.addData(QByteArrayView(reinterpret_cast<const char *>(image.constScanLine(y)), image.width() * 4));
        // The digest is cut to 16 hex digits, which is 8 of its 32 bytes, to keep the line short.
        // Size and pixel ratio are printed beside it, so a change in scale alone shows too.
        return QStringLiteral("QImage %1x%2@%3 %4")
            .arg(image.width())
            .arg(image.height())
            .arg(image.devicePixelRatio())
            .arg(QString::fromLatin1(hash.result().toHex().left(16)));
    }
    return AttributeDump::value(value);
}

// The store as AttributeDump prints it, with pictures and block sources spelled out.
QString dump(const AttributeStore &store, const QString &text)
{
    QString out;
    // The store's ranges index into text, so both must come from the same view at the same moment;
    // sliced() needs each range to lie inside the string.
    store.enumerateAttributes({0, store.length()}, [&](const TextAttributes &attributes, TextRange range) {
        QStringList entries;
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            entries.append(it.key() + u'=' + valueText(it.value()));
        QString shown = text.sliced(range.location, range.length);
        // Keeps a run on one output line. One character replaces one character, so the shown text
        // still has the length of its range.
        shown.replace(u'\n', u'⏎');
        // The text and the entries go in through a single two-argument arg() call, which fills
        // both places in one pass. With two chained calls, a "%4" in the document's own text would
        // be taken for a place to fill.
        out += QStringLiteral("[%1,%2) \"%3\" %4\n").arg(range.location).arg(range.end()).arg(shown,
                                                                                              entries.join(u"; "));
        return true;
    });
    return out;
}

// Runs the event loop until done() holds and returns true, or returns false once timeoutMs has
// passed. done() is asked first, so a condition that already holds costs no event processing. The
// time is checked between rounds, so one slow event handler can overrun the limit.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() returns at once when nothing is pending; the short sleep keeps the wait
        // from using a whole core.
        QThread::msleep(1);
    }
    return true;
}

// Writes the UTF-8 bytes by count, so the locale plays no part and a NUL character in the text
// does not cut the output short.
void print(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before QApplication, whose constructor loads the platform plugin. Offscreen lets
    // the tool run without a display; a platform already named in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt reads this attribute while the application object is built, so it must be set first. A
    // fixed 96 dpi keeps point sizes from following the screen.
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolm-dump"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Prints the editor's styled attributes of a Markdown file, or its HTML export."));
    parser.addHelpOption();
    const QCommandLineOption modeOption(QStringLiteral("mode"), QStringLiteral("write (default) or source."),
                                        QStringLiteral("mode"), QStringLiteral("write"));
    const QCommandLineOption exportOption(QStringLiteral("export-html"), QStringLiteral("Print the HTML export."));
    const QCommandLineOption themeOption(QStringLiteral("theme"), QStringLiteral("The export's theme (paper)."),
                                         QStringLiteral("name"), QStringLiteral("paper"));
    parser.addOptions({modeOption, exportOption, themeOption});
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The Markdown file."));
    parser.process(app);

    if (parser.positionalArguments().size() != 1)
        return fail(QStringLiteral("one Markdown file expected (see --help)"));
    const QString input = QFileInfo(parser.positionalArguments().first()).absoluteFilePath();
    std::optional<QString> read = TextFileEncoding::textOf(input);
    if (!read)
        return fail(QStringLiteral("cannot read %1").arg(input));
    QString text = *read;
    // The pair goes before the lone carriage return. The other way round, "a\r\nb" would become
    // "a\n\nb" and gain an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');

    if (parser.isSet(exportOption)) {
        const std::optional<TolmTheme> theme = TolmTheme::fromRaw(parser.value(themeOption));
        if (!theme)
            return fail(QStringLiteral("unknown theme \"%1\"").arg(parser.value(themeOption)));
        // completeBaseName() drops just the last suffix, so "notes.v2.md" gives "notes.v2". This
        // branch returns before --mode is looked at and before an editor exists.
        print(TolmExport::html(text, QFileInfo(input).completeBaseName(), *theme, input));
        return 0;
    }

    const std::optional<EditorViewMode> mode = EditorViewMode::fromRaw(parser.value(modeOption));
    // read is a mode the editor knows, but this tool accepts write and source alone, so it is
    // turned down like an unknown name.
    if (!mode || *mode == EditorViewMode::read)
        return fail(QStringLiteral("unknown mode \"%1\"").arg(parser.value(modeOption)));

    // Declared before the editor, which is given its address: locals are destroyed in reverse
    // order, so the document outlives the editor.
    TolmDocumentObject document(TolmDocument{text}, input, QString(), nullptr);
    TolmEditorInputs inputs;
    inputs.mode = *mode;
    inputs.face = TolmFace::sans;
    inputs.fontSize = 15;
    inputs.fileURL = input;
    TolmEditor editor(&document, inputs);
    editor.resize(1000, 700);
    editor.show();
    TolmTextView &view = *editor.textView();
    // All three must hold in the same check: no slice left to style, no picture awaited and the
    // layout complete. The dump below reads the attributes right after this turns true.
    const auto styled = [&] {
        return !editor.coordinator()->stylesInSlices() && !editor.coordinator()->awaitsPictures()
               && view.layoutManager()->isFullyLaidOut();
    };
    // Waits at most 120000 ms, two minutes. On a timeout nothing has been printed to stdout, so a
    // partial dump cannot be mistaken for a full one.
    if (!waitUntil(styled, 120000))
        return fail(QStringLiteral("not styled through: in slices %1, pictures awaited %2")
                        .arg(editor.coordinator()->stylesInSlices())
                        .arg(editor.coordinator()->awaitsPictures()),
                    1);
    print(dump(view.attributes(), view.text()));
    return 0;
}
