// Files, pictures and Markdown from the clipboard and from drops: files and pictures are copied
// beside the document and their Markdown goes in through the view's one replacement road.
#include "Tolm/Editor/TolmTextView.h"

#include "VarneCore/Editing/BlockFormatCommand.h"

#include "Tolm/Files/TolmAttachments.h"

#include "VarneEditorKit/RichText/MarkdownRichText.h"

#include <QBuffer>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace {

const QString pastePictureNotice = QStringLiteral("Save the file first to paste a picture.");
const QString dropPictureNotice = QStringLiteral("Save the file first to drop a picture.");

} // namespace

std::optional<QStringList> TolmTextView::fileURLs(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    QStringList files;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            return std::nullopt;
        files << url.toLocalFile();
    }
    return files;
}

std::optional<QByteArray> TolmTextView::pngFromPasteboard(const QMimeData *data)
{
    if (!data || !data->hasImage())
        return std::nullopt;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull())
        return std::nullopt;
    // Too many pixels: not encoded at all; the import refuses the empty data.
    if (qint64(image.width()) * image.height() > TolmAttachments::maxPicturePixels)
        return QByteArray();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return png;
}

bool TolmTextView::isAcceptableDrop(const QMimeData *data)
{
    if (!data)
        return false;
    const std::optional<QStringList> files = fileURLs(data);
    return (files && !files->isEmpty()) || data->hasImage() || data->hasText();
}

void TolmTextView::insertAsBlock(const QString &markdown, TextRange range, const QString &actionName)
{
    // A blank line on each side: a picture on a line next to a paragraph's would be part of
    // that paragraph, shown as its Markdown and read as its alternative text.
    const QString &current = text();
    const QString block = BlockFormatCommand::blockGap(range.location, current) + markdown
                          + BlockFormatCommand::blockGapAfter(range.end(), current);
    replace(range, block, TextRange{range.location + block.size(), 0}, actionName);
}

QString TolmTextView::importFiles(const QStringList &files) const
{
    QStringList made;
    for (const QString &file : files) {
        if (const std::optional<QString> markdown = TolmAttachments::markdown(file, documentURL()))
            made << *markdown;
    }
    return made.join(u'\n');
}

std::optional<QString> TolmTextView::importPicture(const QByteArray &png) const
{
    return png.isEmpty() ? std::nullopt : TolmAttachments::markdown(png, documentURL());
}

bool TolmTextView::pasteFilesOrPicture(const QMimeData *data)
{
    if (!isEditable() || !data)
        return false;
    if (const std::optional<QStringList> files = fileURLs(data); files && !files->isEmpty()) {
        const QString markdown = importFiles(*files);
        if (!markdown.isEmpty()) {
            insertAsBlock(markdown, selectedRange());
            return true;
        }
    }
    // A picture counts only when no text comes with it (a browser's rich text with an image is
    // pasted as text).
    if (data->hasText())
        return false;
    const std::optional<QByteArray> png = pngFromPasteboard(data);
    if (!png)
        return false;
    if (const std::optional<QString> markdown = importPicture(*png))
        insertAsBlock(*markdown, selectedRange());
    else
        notice(pastePictureNotice);
    return true;
}

bool TolmTextView::dropFilesOrPicture(const QMimeData *data, qsizetype at)
{
    if (!data)
        return false;
    if (const std::optional<QStringList> files = fileURLs(data); files && !files->isEmpty()) {
        // Accepted even when nothing could be imported.
        if (const QString markdown = importFiles(*files); !markdown.isEmpty() && isEditable())
            insertAsBlock(markdown, {std::clamp<qsizetype>(at, 0, text().size()), 0});
        return true;
    }
    // A picture handed over as data (a browser's image) stands in for a file written on request.
    if (data->hasText())
        return false;
    const std::optional<QByteArray> png = pngFromPasteboard(data);
    if (!png)
        return false;
    const std::optional<QString> markdown = documentURL() ? importPicture(*png) : std::nullopt;
    if (markdown && isEditable())
        insertAsBlock(*markdown, {std::clamp<qsizetype>(at, 0, text().size()), 0});
    else if (!markdown)
        notice(dropPictureNotice);
    return true;
}

void TolmTextView::pasteAsMarkdown()
{
    const QMimeData *data = pasteboard();
    std::optional<QString> converted = data ? MarkdownRichText::markdown(data) : std::nullopt;
    if ((!converted || converted->isEmpty()) && data && data->hasText())
        converted = normalizedText(data);
    if (!isEditable() || !converted || converted->isEmpty()) {
        pasteFromClipboard();
        return;
    }
    const TextRange selection = selectedRange();
    replace(selection, *converted, TextRange{selection.location + converted->size(), 0}, QStringLiteral("Paste as Markdown"));
}

void TolmTextView::insertImageOrFile()
{
    if (!isEditable())
        return;
    // Opens in the document's folder, under a title that names the command.
    const std::optional<QString> documentURL = this->documentURL();
    const QString folder = documentURL && !documentURL->isEmpty() ? QFileInfo(*documentURL).absolutePath() : QString();
    QFileDialog panel(window(), QStringLiteral("Insert Image or File"), folder);
    panel.setFileMode(QFileDialog::ExistingFiles);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Insert"));
    if (panel.exec() != QDialog::Accepted)
        return;
    insertImportedFiles(panel.selectedFiles());
}

void TolmTextView::insertImportedFiles(const QStringList &files)
{
    const QString markdown = importFiles(files);
    if (markdown.isEmpty() || !isEditable())
        return;
    insertAsBlock(markdown, selectedRange(), QStringLiteral("Insert"));
}
