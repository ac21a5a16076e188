#include "MermaidReading/MermaidPNG.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace {

void appendBigEndian(QByteArray &out, quint32 value)
{
    const quint32 big = qToBigEndian(value);
    out.append(reinterpret_cast<const char *>(&big), 4);
}

void appendChunk(QByteArray &out, const char (&type)[5], const char *data, qsizetype size)
{
    appendBigEndian(out, quint32(size));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data, size);
    const auto *bytes = reinterpret_cast<const Bytef *>(out.constData() + start);
    appendBigEndian(out, quint32(crc32(crc32(0, nullptr, 0), bytes, uInt(out.size() - start))));
}

// Rows per band: about a megabyte of pixels converted at a time.
int bandRows(int width)
{
    return std::max(1, int((1 << 20) / (qsizetype(width) * 4)));
}

// Full effort up to the size of a picture for the screen; past that the fastest level, which
// writes a picture at the export's bound of 40 megapixels in about half a second instead of two
// (for a file about one and a half times the size).
int compressionLevel(qsizetype pixels)
{
    return pixels <= 8'000'000 ? Z_DEFAULT_COMPRESSION : Z_BEST_SPEED;
}

} // namespace

std::optional<QByteArray> MermaidPNG::encoded(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    // The 32-bit ARGB formats are read a band at a time as they stand; others converted first.
    const bool banded = image.format() == QImage::Format_ARGB32_Premultiplied
        || image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32;
    const QImage source = banded ? image : image.convertToFormat(QImage::Format_ARGB32);
    const int width = source.width();
    const int height = source.height();

    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendBigEndian(header, quint32(width));
    appendBigEndian(header, quint32(height));
    header.append("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, adaptive filters, no interlace
    appendChunk(out, "IHDR", header.constData(), header.size());
    if (source.dotsPerMeterX() > 0 || source.dotsPerMeterY() > 0) {
        QByteArray density;
        appendBigEndian(density, quint32(std::max(source.dotsPerMeterX(), 0)));
        appendBigEndian(density, quint32(std::max(source.dotsPerMeterY(), 0)));
        density.append('\x01'); // per metre
        appendChunk(out, "pHYs", density.constData(), density.size());
    }

    z_stream stream{};
    if (deflateInit(&stream, compressionLevel(qsizetype(width) * height)) != Z_OK)
        return std::nullopt;
    std::vector<uchar> compressed(256 * 1024);
    stream.next_out = compressed.data();
    stream.avail_out = uInt(compressed.size());
    bool failed = false;
    const auto flushOut = [&] {
        const qsizetype produced = qsizetype(compressed.size()) - stream.avail_out;
        if (produced > 0)
            appendChunk(out, "IDAT", reinterpret_cast<const char *>(compressed.data()), produced);
        stream.next_out = compressed.data();
        stream.avail_out = uInt(compressed.size());
    };
    const auto feed = [&](uchar *data, size_t size, int flush) {
        stream.next_in = data;
        stream.avail_in = uInt(size);
        do {
            const int status = deflate(&stream, flush);
            if (status == Z_STREAM_ERROR) {
                failed = true;
                return;
            }
            if (stream.avail_out == 0 || flush == Z_FINISH)
                flushOut();
            if (status == Z_STREAM_END)
                return;
        } while (stream.avail_in > 0 || flush == Z_FINISH);
    };

    // Each row unfiltered (filter byte 0): diagrams are mostly flat runs, which deflate takes as
    // well as any filtered form, and choosing a filter per row would cost more than it saves.
    std::vector<uchar> row(1 + size_t(width) * 4, 0);
    const int band = bandRows(width);
    for (int top = 0; top < height && !failed; top += band) {
        const int rows = std::min(band, height - top);
        // A view of the band (no copy), converted as the picture as a whole would be.
        const QImage view(source.constScanLine(top), width, rows, source.bytesPerLine(), source.format());
        const QImage straight = view.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < rows && !failed; ++y) {
            const auto *pixels = reinterpret_cast<const QRgb *>(straight.constScanLine(y));
            uchar *bytes = row.data() + 1;
            for (int x = 0; x < width; ++x) {
                const QRgb p = pixels[x];
                bytes[4 * x] = uchar(qRed(p));
                bytes[4 * x + 1] = uchar(qGreen(p));
                bytes[4 * x + 2] = uchar(qBlue(p));
                bytes[4 * x + 3] = uchar(qAlpha(p));
            }
            feed(row.data(), row.size(), Z_NO_FLUSH);
        }
    }
    if (!failed)
        feed(nullptr, 0, Z_FINISH);
    deflateEnd(&stream);
    if (failed)
        return std::nullopt;
    appendChunk(out, "IEND", nullptr, 0);
    return out;
}
