#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// An SVG picture made to need nothing outside itself before Qt's SVG reader sees it. That reader
// opens every file an <image> names, at any depth and without limit (a picture naming itself
// recurses until the stack ends; one naming a FIFO blocks in open()), so the references are
// followed here instead: a local path (relative ones against the folder of `file`, the
// picture's own) is read only when it is a regular file within the size bound, a data: address
// is decoded, a nested SVG is made self-contained in turn, and each becomes a base64 data:
// address. A reference that is remote, not a regular file, not a picture, in a cycle, too deep,
// or past the byte and pixel budgets is dropped. Any other element's reference keeps only an
// address inside its own document (a <use> of another file goes). Comments, processing
// instructions and the document type go; internal entities are expanded by the XML reader. A
// gzip-compressed picture (svgz) is inflated first, within the same bound.
namespace SelfContainedSvg {

// Whether the bytes are an SVG picture (plain or gzip-compressed) as Qt's picture readers
// would take them.
bool isSvg(const QByteArray &bytes);

// The picture with every outside reference resolved or dropped; none when it is not well-formed
// XML, nests elements past the depth bound, or is larger than the bound.
std::optional<QByteArray> resolved(const QByteArray &svg, const std::optional<QString> &file);

} // namespace SelfContainedSvg
