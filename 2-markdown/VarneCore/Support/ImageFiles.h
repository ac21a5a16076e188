#pragma once

#include <QSet>
#include <QString>

// File-name extensions the notes vault treats as pictures.
namespace ImageFiles {

// Lower-case extensions without the dot ("png", "jpg", …). Built once, then only read.
const QSet<QString> &extensions();
// Whether the last path component's extension, in any case, is a picture extension.
bool isImage(const QString &path);

} // namespace ImageFiles
