/*
 * Turns the bytes of a text file into text that uses line feeds only, and turns such text back
 * into bytes. Reading checks the path with stat, loads the bytes, decodes them, and keeps the
 * encoding and the line ending beside the text. Writing puts that ending back and encodes with
 * that encoding, so both must stay with the text from load to save. A failure comes back as an
 * Error carrying the path, from which message() builds its sentence.
 */
#include "Tolm/TolmDocument.h"

#include "Platform/Paths.h"
#include "Tolm/TolmOpenableTypes.h"
#include "Tolm/TolmSaveFormat.h"

#include <QFile>
#include <cerrno>
#include <sys/stat.h>

QString TolmDocument::Error::message() const
{
    const QString name = Paths::lastPathComponent(path);
    const QString quoted = QStringLiteral("\u201C") + name + QStringLiteral("\u201D");
    switch (code) {
    case corruptFile:
        return QStringLiteral("The file %1 couldn\u2019t be opened because it isn\u2019t in the correct format.").arg(quoted);
    case inapplicableStringEncoding:
        return QStringLiteral("The file %1 couldn\u2019t be opened because the text encoding of its contents can\u2019t "
                              "be determined.")
            .arg(quoted);
    case noSuchFile:
        return QStringLiteral("The file %1 couldn\u2019t be opened because there is no such file.").arg(quoted);
    case noPermission:
        return QStringLiteral("The file %1 couldn\u2019t be opened because you don\u2019t have permission to view it.")
            .arg(quoted);
    case unknown:
        break;
    }
    return QStringLiteral("The file %1 couldn\u2019t be opened.").arg(quoted);
}

QStringList TolmDocument::readableContentTypes()
{
    return TolmSaveFormat::current().leading(TolmOpenableTypes::forOpenPanel());
}

QStringList TolmDocument::writableContentTypes()
{
    return TolmSaveFormat::current().leading({TolmSaveFormat::markdownType, TolmSaveFormat::plainTextType});
}

std::expected<TolmDocument, TolmDocument::Error> TolmDocument::read(const QString &path, QByteArray *bytesOut)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        // Copied at once, because later library calls may overwrite errno.
        const int error = errno;
        // ENOTDIR means that a parent in the path is itself a file, as in "notes.md/x", so nothing
        // can exist there.
        if (error == ENOENT || error == ENOTDIR)
            return std::unexpected(Error{Error::noSuchFile, path});
        // stat needs search permission on the parent folders, not read permission on the file. An
        // unreadable file therefore gets past this check and is caught when open() fails.
        if (error == EACCES || error == EPERM)
            return std::unexpected(Error{Error::noPermission, path});
        return std::unexpected(Error{Error::unknown, path});
    }
    // Folders, FIFOs, sockets and devices have no regular contents (and a FIFO would block).
    if (!S_ISREG(info.st_mode))
        return std::unexpected(Error{Error::corruptFile, path});
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (file.error() == QFileDevice::PermissionsError)
            return std::unexpected(Error{Error::noPermission, path});
        return std::unexpected(Error{Error::unknown, path});
    }
    // A failed read can still return some bytes, so the error state is checked; an empty result
    // alone is just an empty file.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(Error{Error::unknown, path});
    // Filled before decoding, so the caller has the raw bytes even when the encoding can't be
    // determined. Earlier failures leave it untouched.
    if (bytesOut)
        *bytesOut = bytes;
    return fromContents(bytes, path);
}

std::expected<TolmDocument, TolmDocument::Error> TolmDocument::fromContents(const QByteArray &bytes, const QString &path)
{
    const std::optional<TextFileEncoding::Decoded> decoded = TextFileEncoding::decode(bytes);
    if (!decoded)
        return std::unexpected(Error{Error::inapplicableStringEncoding, path});
    TolmDocument document;
    // Must be measured on the decoded text, since withLineFeeds wipes out the difference.
    document.lineEnding = dominantLineEnding(decoded->text);
    document.text = withLineFeeds(decoded->text);
    document.encoding = decoded->encoding;
    return document;
}

QByteArray TolmDocument::fileContents() const
{
    return encoding.encode(withLineEnding(text, lineEnding));
}

// Counts each kind of ending; LF wins its ties and is the answer for text without line breaks.
// CRLF wins a tie with CR. With 2 CRLF and 1 LF the result is crlf; with 1 of each it is lf.
TolmDocument::LineEnding TolmDocument::dominantLineEnding(QStringView text)
{
    qsizetype lf = 0, crlf = 0, cr = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] == u'\r') {
            if (i + 1 < n && text[i + 1] == u'\n') {
                ++crlf;
                // Skips the LF of the pair, which would otherwise be counted again as a lone LF.
                ++i;
            } else {
                ++cr;
            }
        } else if (text[i] == u'\n') {
            ++lf;
        }
    }
    if (crlf > lf && crlf >= cr)
        return LineEnding::crlf;
    if (cr > lf && cr > crlf)
        return LineEnding::cr;
    return LineEnding::lf;
}

QString TolmDocument::withLineFeeds(QStringView text)
{
    if (!text.contains(u'\r'))
        return text.toString();
    QString result;
    result.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] == u'\r') {
            result.append(u'\n');
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
        } else {
            result.append(text[i]);
        }
    }
    return result;
}

// Expects text with line feeds only: a CRLF already present would come out as CR CR LF. A file
// with mixed endings is therefore saved with one ending throughout.
QString TolmDocument::withLineEnding(QStringView text, LineEnding ending)
{
    switch (ending) {
    case LineEnding::lf: return text.toString();
    case LineEnding::cr: {
        QString result = text.toString();
        result.replace(u'\n', u'\r');
        return result;
    }
    case LineEnding::crlf: {
        QString result = text.toString();
        result.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        return result;
    }
    }
    return text.toString();
}
