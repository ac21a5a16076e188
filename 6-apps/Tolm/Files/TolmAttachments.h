#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// Files and pictures copied beside a document, into the folder named after it with the extension
// "assets" (Essay.md keeps Essay.assets), and the Markdown that refers to the copy. A copy never
// replaces anything: it is created exclusively, never through a symbolic link, and only regular
// files are copied. Every failure gives nothing, and the caller inserts nothing.
namespace TolmAttachments {

// Pictures larger than these are refused, files and pasted data alike.
inline constexpr qint64 maxPictureBytes = 128ll << 20;
inline constexpr qint64 maxPicturePixels = 50'000'000;
// Any other file is copied up to this size.
inline constexpr qint64 maxFileBytes = 2ll << 30;

// The Markdown for a file: copied beside the document and linked by its relative path, or, in
// an untitled document (no `document`), linked where it is by its absolute path.
std::optional<QString> markdown(const QString &file, const std::optional<QString> &document);
// The Markdown for pasted PNG data, saved as "pasted-<stamp>.png"; nothing without a document.
std::optional<QString> markdown(const QByteArray &png, const std::optional<QString> &document,
                                const QDateTime &now = QDateTime::currentDateTime());

// The attachment folder of a document: its path without the extension, plus ".assets".
QString folder(const QString &document);
// A name reduced to one safe file name: its last component, without NUL or other control
// characters, without leading "-", never "." or ".."; "attachment" when nothing is left.
QString safeFileName(const QString &name);
// The name at the n-th try (0 first): the name itself, then "<base>-<n+1>.<ext>".
QString candidate(const QString &name, int attempt);
// Whether picture bytes of this size and pixel count may be imported.
bool isAcceptablePicture(qint64 bytes, qint64 pixels);

}
