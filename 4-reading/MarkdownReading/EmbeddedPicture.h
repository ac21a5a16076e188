#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

// Pictures a document names, read to be put into an exported page or a PDF. Only a regular file
// (a symbolic link is followed to one) of at most maxBytes that decodes as a picture of at most
// maxPixels is taken: a FIFO, a device or a folder is never opened for reading. An SVG is made
// self-contained first (SelfContainedSvg), so what it names is held to the same rule at every
// depth, and its bytes here are those.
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
// The size a picture's header gives, read the same way (an SVG's relative references against
// the folder of `file`); none when the bytes are no picture.
std::optional<QSize> headerSize(const QByteArray &bytes, const std::optional<QString> &file);
// The files one page names, each read and decoded once however often the page names it.
class ReadOnce
{
public:
    std::optional<File> read(const QString &path);

private:
    QHash<QString, std::optional<File>> m_read;
};

// The picture's size in points: its pixels at the density the file records, else one pixel a
// point.
QSizeF pointSize(const QImage &image);
// "data:" + type + ";base64," + the bytes.
QString dataURI(const QByteArray &bytes, const QString &mimeType);
// The MIME type of a decoder's format name ("image/png"); none for one it does not know.
std::optional<QString> mimeType(const QByteArray &format);

} // namespace EmbeddedPicture
