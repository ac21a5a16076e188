#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

// PNG writing for diagram pictures, as straight (not premultiplied) 8-bit RGBA with the image's
// pixel density. Rows are converted and compressed a band at a time, so a picture of tens of
// megapixels needs no second copy of itself and is written in a fraction of the time a general
// image writer takes (which converts the whole picture first and tries every row filter).
namespace MermaidPNG {

// The PNG bytes of the image (any format; the 32-bit ARGB ones are read without a whole copy),
// or none when it is null or cannot be compressed.
std::optional<QByteArray> encoded(const QImage &image);

} // namespace MermaidPNG
