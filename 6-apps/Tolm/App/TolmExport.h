#pragma once

#include "Tolm/Preferences/TolmTheme.h"

#include "MarkdownReading/EmbeddedPicture.h"
#include "MarkdownReading/MarkdownPDF.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

class QPrinter;
class QWidget;

// The front document as one self-contained HTML page, as an A4 PDF, or printed; and the File
// menu's flows around them (save panel, writing the file, the print dialog). Main thread.
namespace TolmExport {

struct FrontDocument {
    QString markdown;
    QString name; // the file's name without its extension, else "Untitled"
    std::optional<QString> filePath;
    TolmTheme theme;
};

// The key window's document, else the main window's; none when that window has no text view.
std::optional<FrontDocument> frontDocument();
std::optional<FrontDocument> frontDocument(QWidget *window);

QString html(const QString &markdown, const QString &title, TolmTheme theme, const std::optional<QString> &filePath);
// Runs on any thread, one PDF at a time per thread; empty when it cannot be made or `progress`
// stopped it.
QByteArray pdf(const QString &markdown, const QString &title, const std::optional<QString> &filePath,
               const MarkdownPDF::Progress &progress = {});
// Whether the document (after its front matter) opens with a level-1 heading: its own title,
// which the PDF's pages then show instead of the name.
bool opensWithItsOwnTitle(const QString &markdown);
// The PDF's pages drawn on a printer that is set up and not yet painted on.
bool print(QPrinter &printer, const QString &markdown, const QString &title, const std::optional<QString> &filePath,
           const MarkdownPDF::Progress &progress = {});

QString stylesheet(TolmTheme theme);
// "#" and six upper-case hex digits of the colour in sRGB.
QString hex(const QColor &colour);
// A picture a page names, as a data address: "/" paths as they are, others inside `base`; through
// `files`, each file is read once for one page.
std::optional<QString> dataURI(const QString &source, const std::optional<QString> &base,
                               EmbeddedPicture::ReadOnce *files = nullptr);

// The path with the format's extension (".pdf") added unless it already ends with it.
QString withExtension(const QString &path, const QString &extension);

// Writes an exported file in place; the error names the file and the reason.
std::expected<void, QString> write(const QString &path, const QByteArray &bytes);

// The menu commands. Export as PDF and Print ask first (the panel, the print dialog) and make the
// pages off the main thread, with a progress window for a long document whose Cancel stops them.
void exportHTML();
void exportPDF();
void printFront();

// Tests stand in for the save panel (answers the chosen path, none for cancel) and the alert.
using SavePanel = std::function<std::optional<QString>(QWidget *parent, const QString &suggestedName,
                                                       const QString &filter, const QString &folder)>;
void setSavePanelForTesting(SavePanel panel);
using Alert = std::function<void(QWidget *parent, const QString &message, const QString &detail)>;
void setAlertForTesting(Alert alert);
// How many PDFs and print runs are being made off the main thread (for tests to wait on).
int pendingForTesting();

} // namespace TolmExport
