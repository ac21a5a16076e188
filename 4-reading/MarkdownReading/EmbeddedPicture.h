#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <optional>

// Pictures a document names, read to be put into an exported page or a PDF. Only a regular file
// (a symbolic link is followed to one) of at most maxBytes that decodes as a picture of at most
// maxPixels is taken: a FIFO, a device or a folder is never opened for reading.
namespace EmbeddedPicture {

inline constexpr qint64 maxBytes = 20LL * 1024 * 1024;
inline constexpr qint64 maxPixels = 40'000'000;

struct File {
    QByteArray bytes;
    QByteArray format; // as the decoder names it: "png", "jpeg", "svg", …
};

// The file's bytes when they are a picture within the bounds; none otherwise.
std::optional<File> read(const QString &path);
// The decoded picture of such a file.
std::optional<QImage> image(const QString &path);
// The picture's size in points: its pixels at the density the file records, else one pixel a
// point.
QSizeF pointSize(const QImage &image);
// "data:" + type + ";base64," + the bytes.
QString dataURI(const QByteArray &bytes, const QString &mimeType);
// The MIME type of a decoder's format name ("image/png"); none for one it does not know.
std::optional<QString> mimeType(const QByteArray &format);

} // namespace EmbeddedPicture
