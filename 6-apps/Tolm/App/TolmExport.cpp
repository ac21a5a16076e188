/*
 * Turns the text in the front window's editor into HTML, PDF or printed pages and carries the
 * result to a file or printer. A menu command takes a snapshot of the document, and the builders
 * work from that copy, so later typing does not change a running export. HTML is built at once on
 * the main thread; PDF and print go through offMainThread(), which runs the work on the pool and
 * brings the answer back by a queued call. PdfJob surrounds the PDF writer with its hook and
 * temporary diagrams and must outlive the writer's call. Failures end in alert(), while a
 * cancelled run ends silently.
 */
#include "Tolm/App/TolmExport.h"

#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/App/TolmDocumentWindow.h"
#include "Tolm/Reading/TolmFrontmatter.h"
#include "Tolm/Reading/TolmMermaid.h"
#include "Tolm/Editor/TolmTextView.h"

#include "MarkdownReading/EmbeddedPicture.h"
#include "MarkdownReading/MarkdownHTMLPage.h"
#include "MarkdownReading/MarkdownPDF.h"
#include "MarkdownReading/MarkdownPDFText.h"
#include "MarkdownReading/MarkdownRenderer.h"
#include "MathReading/MarkdownMath.h"
#include "VarneCore/Markdown/TableAlignmentStyle.h"
#include "MermaidReading/MermaidFences.h"
#include "Platform/Files.h"
#include "Platform/Paths.h"
#include "UIComponents/MainWindowChoice.h"
#include "VarneCore/Editing/ProseExclusions.h"
#include "VarneCore/Markdown/CalloutPalette.h"
#include "VarneCore/Markdown/HighlightColour.h"
#include "VarneCore/Markdown/MarkdownHTMLRenderer.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QThreadPool>
#include <QUuid>

#include <atomic>
#include <cmath>

namespace TolmExport {

namespace {

SavePanel &savePanelOverride()
{
    static SavePanel panel;
    return panel;
}

Alert &alertOverride()
{
    static Alert alert;
    return alert;
}

std::optional<QString> folderOf(const std::optional<QString> &filePath)
{
    // A missing path and an empty one both mean an unsaved document, which has no folder to look
    // for pictures in.
    if (!filePath || filePath->isEmpty())
        return std::nullopt;
    return Paths::deletingLastPathComponent(*filePath);
}

// What one PDF needs around the writer: the math hook, and the document's diagrams drawn into a
// private temporary folder; both go when it ends.
class PdfJob
{
public:
    PdfJob(const QString &markdown, const std::optional<QString> &filePath)
    {
        // Set before the writer runs and taken away in the destructor. Formulas are drawn in black
        // here, since a PDF takes no theme.
        MarkdownPDF::mathSubstitution() = [](const std::shared_ptr<QTextDocument> &text) {
            return MarkdownMath::substituting(text, 11, Qt::black);
        };
        // A fresh UUID gives each job its own folder, so jobs on several threads do not overwrite
        // or delete one another's diagrams.
        m_folder = QDir::tempPath() + u"/tolm-pdf-"_qs
                   + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        // If the folder cannot be made, the job goes on with the text as it is: the diagram fences
        // stay unconverted and the folder is not searched.
        const bool made = Files::makePrivateFolderExclusive(m_folder).has_value();
        const QString text = ProseExclusions::withoutFrontmatter(markdown);
        m_markdown = made ? MermaidFences::pictures(text, m_folder, MermaidStyle::print()) : text;
        // The diagrams' folder first, so a picture of the same name beside the document never
        // stands in for a diagram.
        if (made)
            m_searchPaths << m_folder;
        if (const auto folder = folderOf(filePath))
            m_searchPaths << *folder;
    }
    // Runs when pdf() or print() returns, also after a cancelled run, so the drawn diagrams do not
    // pile up in the temporary folder.
    ~PdfJob()
    {
        if (!m_folder.isEmpty())
            QDir(m_folder).removeRecursively();
        MarkdownPDF::mathSubstitution() = nullptr;
    }
    // A copy would remove the folder while the first job still needs it.
    PdfJob(const PdfJob &) = delete;
    PdfJob &operator=(const PdfJob &) = delete;

    // The text can name pictures that lie in the temporary folder, so it is of use just as long as
    // the job lives.
    const QString &markdown() const { return m_markdown; }
    const QStringList &searchPaths() const { return m_searchPaths; }

private:
    QString m_folder;
    QString m_markdown;
    QStringList m_searchPaths;
};

QWidget *frontWindow()
{
    // There is no active window while another application is in front; the main window then stands
    // in. An active window without a text view is still returned, and frontDocument() then gives
    // none.
    if (QWidget *active = QApplication::activeWindow())
        return active;
    return MainWindowChoice::onScreen(QApplication::topLevelWidgets());
}

std::optional<QString> chooseTarget(QWidget *parent, const QString &title, const QString &suggested,
                                    const QString &filter, const std::optional<QString> &filePath)
{
    // An unsaved document gives an empty folder, which leaves the starting place to the panel.
    const QString folder = folderOf(filePath).value_or(QString());
    if (savePanelOverride())
        return savePanelOverride()(parent, suggested, filter, folder);
    QFileDialog panel(parent, title, folder, filter);
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Export"));
    panel.selectFile(suggested);
    // None stands for a cancelled panel, and the callers then write nothing.
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return std::nullopt;
    return panel.selectedFiles().constFirst();
}

void alert(QWidget *parent, const QString &message, const QString &detail)
{
    // The parent may be null when the window was closed during a long export; the message box then
    // stands by itself.
    if (alertOverride()) {
        alertOverride()(parent, message, detail);
        return;
    }
    QMessageBox box(QMessageBox::Warning, message, message, QMessageBox::Ok, parent);
    box.setInformativeText(detail);
    box.exec();
}

// The result goes no further than this: a failed write is told to the writer here, and the callers
// have nothing left to do.
void save(QWidget *parent, const QString &path, const QByteArray &bytes)
{
    if (const auto written = write(path, bytes); !written)
        alert(parent, u"The file \u201C"_qs + Paths::lastPathComponent(path) + u"\u201D couldn\u2019t be exported."_qs,
              written.error());
}

} // namespace

std::optional<FrontDocument> frontDocument(QWidget *window)
{
    if (!window)
        return std::nullopt;
    // The text comes from the editor and not from the file, so edits not yet saved are exported
    // too.
    auto *view = window->findChild<TolmTextView *>();
    if (!view)
        return std::nullopt;
    FrontDocument front;
    front.markdown = view->text();
    front.theme = view->theme();
    front.name = u"Untitled"_qs;
    // Other windows with a text view can be exported as well. They, and untitled documents, keep
    // the name "Untitled" and no path, so relative pictures cannot be found for them.
    if (auto *documentWindow = qobject_cast<TolmDocumentWindow *>(window);
        documentWindow && documentWindow->document() && !documentWindow->document()->isUntitled()) {
        front.filePath = documentWindow->document()->filePath();
        front.name = Paths::deletingPathExtension(Paths::lastPathComponent(*front.filePath));
    }
    return front;
}

std::optional<FrontDocument> frontDocument()
{
    return frontDocument(frontWindow());
}

QString hex(const QColor &colour)
{
    // The colour may be stored in another model, such as HSV, so it is converted before its
    // channels are read.
    const QColor rgb = colour.toRgb();
    const auto channel = [](float value) { return int(std::lround(double(value) * 255)); };
    // Red 1.0, green 0.5 and blue 0 become 255, 128 and 0, which gives "#FF8000". Padding keeps
    // the leading zeros: pure blue is "FF" as a number and "#0000FF" as a result.
    const int value = channel(rgb.redF()) * 65536 + channel(rgb.greenF()) * 256 + channel(rgb.blueF());
    return u'#' + QString::number(value, 16).toUpper().rightJustified(6, u'0');
}

QString stylesheet(TolmTheme theme)
{
    const OrvelWritingPalette palette = theme.palette();
    // These are six-digit colours, so two more hex digits added in the rules below act as the
    // alpha: "1F" is 31/255, about 12 percent, "33" is 20 percent and "38" about 22 percent.
    const QString page = hex(palette.page), ink = hex(palette.ink), secondary = hex(palette.secondary),
                  accent = hex(palette.accent), wash = hex(palette.wash);
    const bool dark = theme.appearance() == Appearance::dark;
    // The order matters, because of two rules of equal weight CSS takes the later one. The
    // alignment rules therefore follow the one for th and td, and the print rule comes last so
    // that its white page replaces the theme's.
    QStringList lines{
        u"body {"_qs,
        u"  margin: 0; padding: 60px 24px 96px;"_qs,
        u"  background: "_qs + page + u"; color: "_qs + ink + u';',
        u"  font: 16px/1.62 -apple-system, BlinkMacSystemFont, \"SF Pro Text\", \"Helvetica Neue\", sans-serif;"_qs,
        u"  -webkit-font-smoothing: antialiased;"_qs,
        u"}"_qs,
        u"article { max-width: 34em; margin: 0 auto; }"_qs,
        u"h1, h2, h3, h4, h5, h6 { font-weight: 600; line-height: 1.3; margin: 1.8rem 0 0.6rem; }"_qs,
        u"h1 { font-size: 1.85rem; } h2 { font-size: 1.45rem; } h3 { font-size: 1.2rem; }"_qs,
        u"p { margin: 0 0 1rem; }"_qs,
        u"ul, ol { margin: 0 0 1rem; padding-left: 1.3rem; }"_qs,
        u"li { margin: 0.2rem 0; }"_qs,
        // A task shows its box in the bullet's place, and a done one is struck through, as Read
        // mode shows them.
        u"li:has(> input[type=\"checkbox\"]) { list-style: none; }"_qs,
        u"li > input[type=\"checkbox\"] { margin: 0 0.4em 0 -1.3rem; accent-color: "_qs + accent + u"; }"_qs,
        u"li:has(> input[type=\"checkbox\"]:checked) { text-decoration: line-through; color: "_qs + secondary + u"; }"_qs,
        u"blockquote {"_qs,
        u"  margin: 0 0 1rem; padding-left: 14px;"_qs,
        u"  border-left: 3px solid "_qs + accent + u"; color: "_qs + secondary + u';',
        u"}"_qs,
        u"hr { border: 0; border-top: 1px solid "_qs + secondary + u"; opacity: 0.3; margin: 2rem 0; }"_qs,
        u"a { color: "_qs + accent + u"; text-decoration: none; }"_qs,
        u"a:hover { text-decoration: underline; }"_qs,
        u"code {"_qs,
        u"  font: 0.88em/1.5 ui-monospace, SFMono-Regular, Menlo, monospace;"_qs,
        u"  background: "_qs + wash + u"1F; padding: 0.12em 0.35em; border-radius: 4px;"_qs,
        u"}"_qs,
        u"pre {"_qs,
        u"  background: "_qs + wash + u"1F; padding: 14px 16px; border-radius: 8px;"_qs,
        u"  overflow-x: auto; margin: 0 0 1rem;"_qs,
        u"}"_qs,
        u"pre code { background: none; padding: 0; }"_qs,
        u".tok-comment { color: "_qs + secondary + u"; font-style: italic; }"_qs,
        u"table { border-collapse: collapse; margin: 0 0 1rem; width: 100%; }"_qs,
        u"th, td { text-align: left; padding: 6px 9px; border-bottom: 1px solid "_qs + secondary + u"33; }"_qs,
        u"th { font-weight: 600; }"_qs,
        // A column's own alignment wins over the default left.
        TableAlignmentStyle::rules().join(u'\n'),
        u"del { color: "_qs + secondary + u';',
        u"}"_qs,
        HighlightColour::css(HighlightColour::current(), dark, QString(accent + u"38"_qs)),
        u"img { max-width: 100%; height: auto; border-radius: 6px; margin: 0.5rem 0; }"_qs,
        u"sup.footnote-ref { line-height: 0; }"_qs,
        u"section.footnotes { font-size: 0.88em; color: "_qs + secondary + u"; }"_qs,
        u"figure.tolm-diagram { margin: 0.5rem 0 1rem; overflow-x: auto; }"_qs,
        u"figure.tolm-diagram svg { display: block; max-width: 100%; height: auto; }"_qs,
        CalloutPalette::stylesheet(),
        u"@media print { body { background: #fff; color: #000; padding: 0; } }"_qs,
    };
    return lines.join(u'\n');
}

std::optional<QString> dataURI(const QString &source, const std::optional<QString> &base,
                               EmbeddedPicture::ReadOnce *files)
{
    // Markdown often writes a space as "%20", so "my%20cat.png" is looked up as "my cat.png". A
    // source that does not decode is taken as a plain file name.
    const QString path = Files::percentDecodedStrict(source).value_or(source);
    QString file;
    if (path.startsWith(u'/'))
        file = path;
    else if (base)
        file = Paths::appendingPathComponent(*base, path);
    else
        return std::nullopt;
    // Only a regular file that decodes as a picture, typed by what it holds.
    const std::optional<EmbeddedPicture::File> read = files ? files->read(file) : EmbeddedPicture::read(file);
    // None covers a missing file, one that is no picture and a format without a type; html() then
    // shows the alternative text in its place.
    if (!read)
        return std::nullopt;
    const std::optional<QString> type = EmbeddedPicture::mimeType(read->format);
    if (!type)
        return std::nullopt;
    return EmbeddedPicture::dataURI(read->bytes, *type);
}

QString html(const QString &markdown, const QString &title, TolmTheme theme, const std::optional<QString> &filePath)
{
    // Relative pictures are looked up from the document's own folder; without a path they fall
    // back to their alternative text.
    const std::optional<QString> base = folderOf(filePath);
    QStringList origins;
    // A picture named many times is read and decoded once.
    EmbeddedPicture::ReadOnce files;
    MarkdownHTMLPage::Body body;
    // The class name has to match the "figure.tolm-diagram" rules in stylesheet().
    body.diagram = MermaidFences::figure(TolmMermaid::style(theme, 15), u"tolm-diagram"_qs);
    body.darkCallouts = theme.appearance() == Appearance::dark;
    // Captures the locals by reference, so it must not be called after this function returns. Web
    // pictures keep their address and add their origin to the list, while local ones are built
    // into the page.
    body.picture = [&](const QString &source, const QString &) {
        if (source.startsWith(u"http")) {
            if (const auto origin = MarkdownHTMLRenderer::pictureOrigin(source))
                origins.append(*origin);
            return MarkdownHTMLRenderer::ImageOutput::makeSource(source);
        }
        if (const auto data = dataURI(source, base, &files))
            return MarkdownHTMLRenderer::ImageOutput::makeSource(*data);
        return MarkdownHTMLRenderer::ImageOutput::altTextOnly();
    };
    body.formula = MarkdownHTMLPage::typeset(16, theme.palette().ink);
    // Rendering calls the picture hook and so fills `origins`; it must come before the page that
    // takes the list.
    const QString rendered = MarkdownHTMLPage::body(ProseExclusions::withoutFrontmatter(markdown), body);
    // A title in the front matter wins over the given name. It is read from the whole text, since
    // the rendered part has the front matter cut off.
    return MarkdownHTMLPage::html({.title = TolmFrontmatter::title(markdown).value_or(title),
                                   .stylesheet = stylesheet(theme),
                                   .body = rendered,
                                   .pictureOrigins = origins});
}

bool opensWithItsOwnTitle(const QString &markdown)
{
    // Just the first block counts: a paragraph followed by "# Title" gives false, as do a document
    // opening with "## Part" and an empty one.
    const QList<MarkdownRenderer::Block> blocks = MarkdownRenderer::blocks(ProseExclusions::withoutFrontmatter(markdown));
    const auto *heading = blocks.isEmpty() ? nullptr : blocks.first().as<MarkdownRenderer::Block::Heading>();
    return heading && heading->level == 1;
}

QByteArray pdf(const QString &markdown, const QString &title, const std::optional<QString> &filePath,
               const MarkdownPDF::Progress &progress)
{
    // A named local, because its destructor deletes the diagrams: they must be there until the
    // writer has returned.
    const PdfJob job(markdown, filePath);
    // The name stays the file's title; a document that opens with its own gets no second one.
    return MarkdownPDF::pdf(title, job.markdown(), u"Tolm"_qs, job.searchPaths(), MarkdownPDF::Page::a4(),
                            !opensWithItsOwnTitle(markdown), progress);
}

bool print(QPrinter &printer, const QString &markdown, const QString &title, const std::optional<QString> &filePath,
           const MarkdownPDF::Progress &progress)
{
    const PdfJob job(markdown, filePath);
    // The printer's settings have to be in place before painting begins, as Qt does not let them
    // change during a print job.
    printer.setDocName(title);
    printer.setCreator(u"Tolm"_qs);
    // With the full page on, positions count from the paper's corner and not from the printable
    // area, which differs between printers.
    printer.setFullPage(true);
    // The pages are measured at the writer's resolution; the printer draws at the same one.
    printer.setResolution(MarkdownPDFText::resolution);
    return MarkdownPDF::print(printer, title, job.markdown(), job.searchPaths(), MarkdownPDF::Page::a4(),
                              !opensWithItsOwnTitle(markdown), progress);
}

std::expected<void, QString> write(const QString &path, const QByteArray &bytes)
{
    // Whole or not at all, as every save: a failure half way leaves the chosen file as it was.
    return Files::writeAtomically(path, bytes);
}

namespace {

std::atomic<int> &pending()
{
    // Goes up before the work is queued and down when the answer reaches the main thread, so a
    // cancelled job still counts until its worker has returned.
    static std::atomic<int> count{0};
    return count;
}

// Runs `work` on the thread pool after the writer has chosen, so the window stays responsive;
// `done` gets its answer on the main thread unless the writer cancelled. A progress window shows
// when the work takes more than a moment; its Cancel stops the work.
void offMainThread(QWidget *window, const QString &label, std::function<bool(const MarkdownPDF::Progress &)> work,
                   std::function<void(bool made)> done)
{
    // Written on one thread and read on another, hence the atomics. Shared ownership keeps it
    // alive after this function returns, for as long as the worker or a connection holds it.
    struct Shared {
        std::atomic<bool> cancelled{false};
        std::atomic<int> permille{0};
    };
    auto shared = std::make_shared<Shared>();
    // Lives on the main thread until the work is done, whatever becomes of the window.
    auto *relay = new QObject;
    // The dialog belongs to the window and goes with it. The weak pointer lets the work finish in
    // that case, with later progress simply not shown.
    QPointer<QProgressDialog> dialog = new QProgressDialog(label, u"Cancel"_qs, 0, 1000, window);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setMinimumDuration(400);
    // Without these two lines the dialog would hide or reset itself at 1000, although the worker
    // may still be finishing; it is the answer below that removes it.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setValue(0);
    // The worker is not interrupted. It sees the flag the next time it reports progress and stops
    // there.
    QObject::connect(dialog, &QProgressDialog::canceled, relay, [shared] { shared->cancelled = true; });
    // Quitting stops the work rather than waiting for it.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, relay, [shared] { shared->cancelled = true; });
    ++pending();
    MarkdownPDF::Progress progress = [shared, relay, dialog](double fraction) {
        // Thousandths match the dialog's range: 0.4567 becomes 456, and a fraction outside 0 to 1
        // is held at the nearer end.
        const int permille = std::clamp(int(fraction * 1000), 0, 1000);
        // The exchange both stores the value and tells whether it changed, so reports of 0.4561
        // and 0.4567 post one event and do not flood the main thread.
        if (shared->permille.exchange(permille) != permille) {
            QMetaObject::invokeMethod(
                relay, [dialog, permille] {
                    // Checked on the main thread when the event arrives, since the writer may have
                    // cancelled or closed the window after it was posted.
                    if (dialog && !dialog->wasCanceled())
                        dialog->setValue(permille);
                },
                Qt::QueuedConnection);
        }
        // False tells the maker of the pages to stop.
        return !shared->cancelled.load();
    };
    QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done), progress, shared, relay,
                                          dialog] {
        const bool made = work(progress);
        // Widgets may be touched on the main thread alone, so the answer is queued to the relay,
        // which lives there.
        QMetaObject::invokeMethod(
            relay,
            [made, done, shared, relay, dialog] {
                if (dialog)
                    dialog->deleteLater();
                // Deleted later, because this very call is being delivered through it.
                relay->deleteLater();
                --pending();
                // Cancel may come after the work has ended but before this runs. The result is
                // then dropped too, so nothing is written after a Cancel.
                if (!shared->cancelled)
                    done(made);
            },
            Qt::QueuedConnection);
    });
}

// Builds the file before the panel shows, then writes it where the writer chooses.
void exportFront(const QString &title, const QString &extension, const QString &filter,
                 const std::function<QByteArray(const FrontDocument &)> &build)
{
    // Looked up once, so that the document, the panel and a possible alert concern the same window
    // even if another one comes to the front.
    QWidget *window = frontWindow();
    const std::optional<FrontDocument> front = frontDocument(window);
    if (!front)
        return;
    const QByteArray bytes = build(*front);
    if (const auto target = chooseTarget(window, title, front->name + extension, filter, front->filePath))
        save(window, withExtension(*target, extension), bytes);
}

} // namespace

// `extension` must start with its dot, which sliced(1) drops for the comparison. For ".pdf",
// "Notes.PDF" stays as it is, "Notes" becomes "Notes.pdf" and "v1.2" becomes "v1.2.pdf", since "2"
// is another extension.
QString withExtension(const QString &path, const QString &extension)
{
    // A name typed without the format's extension gets it, as the panel's filter promises.
    if (Paths::pathExtension(path).compare(QStringView(extension).sliced(1), Qt::CaseInsensitive) == 0)
        return path;
    return path + extension;
}

void exportHTML()
{
    exportFront(u"Export as HTML"_qs, u".html"_qs, u"HTML (*.html)"_qs, [](const FrontDocument &front) {
        return html(front.markdown, front.name, front.theme, front.filePath).toUtf8();
    });
}

void exportPDF()
{
    QWidget *window = frontWindow();
    const std::optional<FrontDocument> front = frontDocument(window);
    if (!front)
        return;
    const std::optional<QString> target =
        chooseTarget(window, u"Export as PDF"_qs, front->name + u".pdf"_qs, u"PDF (*.pdf)"_qs, front->filePath);
    if (!target)
        return;
    const QString path = withExtension(*target, u".pdf"_qs);
    // Filled by the worker and read by the answer. The answer is queued after the work has
    // returned, so the two do not overlap and need no lock.
    auto bytes = std::make_shared<QByteArray>();
    offMainThread(
        window, u"Exporting \u201C"_qs + front->name + u"\u201D as PDF\u2026"_qs,
        [front = *front, bytes](const MarkdownPDF::Progress &progress) {
            *bytes = pdf(front.markdown, front.name, front.filePath, progress);
            // An empty result is how pdf() reports failure.
            return !bytes->isEmpty();
        },
        [window = QPointer<QWidget>(window), path, bytes](bool made) {
            // A PDF that could not be made is said so; no empty file stands for it.
            if (!made)
                alert(window, u"The file \u201C"_qs + Paths::lastPathComponent(path) + u"\u201D couldn\u2019t be exported."_qs,
                      u"The PDF could not be made."_qs);
            else
                save(window, path, *bytes);
        });
}

void printFront()
{
    QWidget *window = frontWindow();
    const std::optional<FrontDocument> front = frontDocument(window);
    if (!front)
        return;
    // Shared, because the worker still draws on it after this function has returned.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(front->name);
    {
        // The dialog holds a plain pointer to the printer, so it is closed and gone before the
        // worker starts using it.
        QPrintDialog dialog(printer.get(), window);
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    offMainThread(
        window, u"Printing \u201C"_qs + front->name + u"\u201D\u2026"_qs,
        [front = *front, printer](const MarkdownPDF::Progress &progress) {
            // Wraps the progress callback so that a Cancel also aborts the printer before print()
            // is told to stop.
            return print(*printer, front.markdown, front.name, front.filePath, [&](double done) {
                if (progress(done))
                    return true;
                printer->abort(); // nothing of a cancelled run reaches the printer
                return false;
            });
        },
        [window = QPointer<QWidget>(window), name = front->name](bool made) {
            // A cancelled run does not get here, so false means that the printing itself failed.
            if (!made)
                alert(window, u"\u201C"_qs + name + u"\u201D couldn\u2019t be printed."_qs,
                      u"The pages could not be drawn for the printer."_qs);
        });
}

void setSavePanelForTesting(SavePanel panel)
{
    // An empty function brings the real panel back; the same holds for the alert below.
    savePanelOverride() = std::move(panel);
}

void setAlertForTesting(Alert alert)
{
    alertOverride() = std::move(alert);
}

int pendingForTesting()
{
    return pending().load();
}

} // namespace TolmExport
