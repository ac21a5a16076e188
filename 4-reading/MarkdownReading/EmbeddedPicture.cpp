/*
 * Reads picture files for embedding and accepts one only if it decodes within the size limits. A
 * path is resolved and read as bytes, Reader prepares a QImageReader over them, and decode()
 * checks the dimensions and reads the pixels; read() then keeps the bytes and image() the pixels.
 * headerSize() stops after the header. Failure at any of these steps comes back as an empty
 * optional. The remaining functions work out a picture's size in points, its MIME type and its
 * data URI.
 */
#include "MarkdownReading/EmbeddedPicture.h"

#include "MarkdownReading/SelfContainedSvg.h"

#include "Platform/Files.h"

#include <QBuffer>
#include <QImageReader>

namespace EmbeddedPicture {

namespace {

struct Decoded {
    QByteArray bytes; // an SVG's made self-contained
    QByteArray format;
    QImage image;
};

// A reader over the bytes; an SVG is read only once nothing in it names an outside file.
struct Reader {
    // The reader keeps a pointer to the buffer, so the buffer is declared first and destroyed
    // last.
    QBuffer buffer;
    std::optional<QImageReader> reader;
    QByteArray bytes;

    Reader(QByteArray given, const std::optional<QString> &file)
    {
        // Stays empty for anything but an SVG, which lets QImageReader detect the format from the
        // content.
        QByteArray format;
        if (SelfContainedSvg::isSvg(given)) {
            std::optional<QByteArray> resolved = SelfContainedSvg::resolved(given, file);
            if (!resolved)
                return;
            given = std::move(*resolved);
            format = "svg";
        }
        bytes = std::move(given);
        buffer.setData(bytes);
        if (!buffer.open(QIODevice::ReadOnly))
            return;
        reader.emplace(&buffer, format);
        // Applies the orientation stored in the file, so a photo comes out upright.
        reader->setAutoTransform(true);
        // After this, a reader that is present is one that can read; callers need no other test.
        if (!reader->canRead())
            reader.reset();
    }
};

std::optional<Decoded> decode(const QByteArray &bytes, const std::optional<QString> &file, bool wantImage)
{
    Reader read(bytes, file);
    if (!read.reader)
        return std::nullopt;
    QImageReader &reader = *read.reader;
    const QByteArray format = reader.format();
    const QSize size = reader.size();
    // Checked before decoding, so an oversized picture costs no pixel memory. The product is taken
    // in 64 bits because 65536 by 65536 already overflows an int. A format that reports no size
    // passes here and is caught after decoding.
    if (size.isValid() && qint64(size.width()) * size.height() > maxPixels)
        return std::nullopt;
    // Only the header is trusted above; the picture itself must decode.
    QImage image = reader.read();
    if (image.isNull() || qint64(image.width()) * image.height() > maxPixels)
        return std::nullopt;
    // These are the bytes that were decoded, so for an SVG the resolved ones and not the file's
    // own.
    return Decoded{std::move(read.bytes), format, wantImage ? std::move(image) : QImage()};
}

std::optional<QByteArray> regularFileBytes(const QString &path)
{
    // Links are resolved first, so the read below meets the file itself and refuses anything
    // that is not a regular file before opening it.
    const QString resolved = Files::realPath(path);
    if (resolved.isEmpty())
        return std::nullopt;
    // An empty file is treated like one that can't be read.
    auto bytes = Files::readRegularFile(resolved, maxBytes);
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    return std::move(*bytes);
}

} // namespace

std::optional<File> read(const QString &path)
{
    const std::optional<QByteArray> bytes = regularFileBytes(path);
    // The pixels are decoded even though they are dropped, so a returned File is known to hold a
    // readable picture.
    std::optional<Decoded> decoded = bytes ? decode(*bytes, path, false) : std::nullopt;
    if (!decoded)
        return std::nullopt;
    return File{std::move(decoded->bytes), decoded->format};
}

std::optional<QImage> image(const QString &path)
{
    const std::optional<QByteArray> bytes = regularFileBytes(path);
    std::optional<Decoded> decoded = bytes ? decode(*bytes, path, true) : std::nullopt;
    if (!decoded)
        return std::nullopt;
    return std::move(decoded->image);
}

// Gives the size as the header states it, without decoding and without the maxPixels check, so a
// size is no promise that the picture decodes.
std::optional<QSize> headerSize(const QByteArray &bytes, const std::optional<QString> &file)
{
    Reader read(bytes, file);
    if (!read.reader)
        return std::nullopt;
    const QSize size = read.reader->size();
    if (!size.isValid())
        return std::nullopt;
    return size;
}

std::optional<File> ReadOnce::read(const QString &path)
{
    auto found = m_read.find(path);
    // Failures are stored too, so a missing file is tried once, and a file changed later keeps its
    // first result. The qualified name is needed because plain read() would be this method.
    if (found == m_read.end())
        found = m_read.insert(path, EmbeddedPicture::read(path));
    return *found;
}

QSizeF pointSize(const QImage &image)
{
    // A file without a recorded density gets the image's default one.
    static const int defaultDensity = QImage(1, 1, QImage::Format_ARGB32).dotsPerMeterX();
    // The horizontal density serves both directions. At 11811 dots per metre, about 300 per inch,
    // a pixel is 72 / (11811 * 0.0254) = 0.24 points, so 1000 pixels become 240 points. With no
    // density or the default one, a pixel counts as one point.
    const int density = image.dotsPerMeterX();
    const double pointsPerPixel = density > 0 && density != defaultDensity ? 72.0 / (density * 0.0254) : 1.0;
    return QSizeF(image.width() * pointsPerPixel, image.height() * pointsPerPixel);
}

QString dataURI(const QByteArray &bytes, const QString &mimeType)
{
    return u"data:"_qs + mimeType + u";base64,"_qs + QString::fromLatin1(bytes.toBase64());
}

std::optional<QString> mimeType(const QByteArray &format)
{
    // Lowercased first, so "PNG" and "png" match alike. A format not listed gives no type, and the
    // caller has to handle that.
    const QByteArray f = format.toLower();
    if (f == "png")
        return u"image/png"_qs;
    if (f == "jpeg" || f == "jpg")
        return u"image/jpeg"_qs;
    if (f == "gif")
        return u"image/gif"_qs;
    if (f == "svg" || f == "svgz")
        return u"image/svg+xml"_qs;
    if (f == "webp")
        return u"image/webp"_qs;
    if (f == "bmp")
        return u"image/bmp"_qs;
    if (f == "tif" || f == "tiff")
        return u"image/tiff"_qs;
    if (f == "ico")
        return u"image/x-icon"_qs;
    return std::nullopt;
}

} // namespace EmbeddedPicture
