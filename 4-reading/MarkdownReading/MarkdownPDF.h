#pragma once

#include "VarneCore/Markdown/MarkdownTable.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QPagedPaintDevice;
class QTextDocument;

// A Markdown document as paginated pages: a title, the document's reading blocks set as text,
// pictures and rules, and the page number at the foot of every page. Lengths are PDF points,
// one point of a font size being one point on the page. Runs on its caller's thread, any thread.
namespace MarkdownPDF {

struct Page {
    double width = 595;
    double height = 842;
    double margin = 56;

    double contentWidth() const { return width - 2 * margin; }
    // The 18 points above the bottom margin are the footer's band.
    double contentHeight() const { return height - 2 * margin - 18; }

    static Page a4() { return {595, 842, 56}; }
    static Page letter() { return {612, 792, 56}; }
    bool operator==(const Page &) const = default;
};

// Rewrites a body text (paragraphs, list and callout bodies, details summaries, the text of a
// missing picture) after its fonts and paragraph style are set. One for each thread: a caller sets
// it, makes one PDF on that thread and clears it, so PDFs made on other threads are not touched.
// While it is set, the math spans of the document are marked in the texts it is given
// (MarkdownMath::sourceProperty), as written in the Markdown.
using MathSubstitution = std::function<std::shared_ptr<QTextDocument>(const std::shared_ptr<QTextDocument> &)>;
MathSubstitution &mathSubstitution();

// How far a PDF has come, from 0 to 1, told now and then on the thread that makes it; answering
// false stops it, and nothing is made.
using Progress = std::function<bool(double done)>;

// The complete PDF; empty when it cannot be made or was stopped. Pictures given by a relative
// path are looked up in `imageSearchPaths`, in order. Without `drawsTitle` the title is only the
// file's.
QByteArray pdf(const QString &title, const QString &markdown, const QString &creator,
               const QStringList &imageSearchPaths, const Page &page, bool drawsTitle = true,
               const Progress &progress = {});

// The same pages drawn on a device that is ready to paint (a printer, whose document name and
// creator are the caller's to set): its page layout is set to `page` without margins. The
// device must draw at MarkdownPDFText::resolution, the resolution the pages are measured at.
// False when nothing could be painted or it was stopped.
bool print(QPagedPaintDevice &device, const QString &title, const QString &markdown,
           const QStringList &imageSearchPaths, const Page &page, bool drawsTitle = true,
           const Progress &progress = {});

// The text items of the A4 pages as one flowing text, each with its space above and below.
std::shared_ptr<QTextDocument> attributedDocument(const QString &title, const QString &markdown,
                                                  const QStringList &imageSearchPaths);

// One finished item of a page, measured once.
struct Item {
    enum class Kind { text, image, rule };
    Kind kind = Kind::text;
    std::shared_ptr<QTextDocument> text; // laid out at the width it was measured at
    QImage image;
    // A picture past the budget of pictures kept in memory (pictureBudget) is read again from
    // this file when it is drawn, and `image` stays empty.
    QString imageFile;
    double height = 0; // whole points
    double spaceBefore = 0;
    double spaceAfter = 0;
    bool breakable = false;
    bool keepWithNext = false;
    // The document's characters with block ends as "\n" (for tests and the flowing text).
    QString plainText() const;
};

// The bytes of decoded pictures one PDF keeps between measuring and drawing them (those of one
// block mostly, as each block is drawn once measured).
inline constexpr qint64 pictureBudget = 32LL * 1024 * 1024;

// The title's and the blocks' items, in order (what pdf() lays on pages).
QList<Item> items(const QString &title, const QString &markdown, const QStringList &imageSearchPaths,
                  const Page &page);

// The picture a path names: web addresses never, "/" paths as files, and every path inside each
// search folder in turn; only regular files that decode as pictures.
std::optional<QImage> loadImage(const QString &path, const QStringList &searching);

// A table as monospaced text: the header row first, cells filled up with spaces to their
// column's width in characters, joined by two spaces.
QString plainText(const MarkdownTable &table);

} // namespace MarkdownPDF
