/*
 * Recognises pictures by file name alone: isImage takes the extension of the path's last
 * component, lowers its case and looks it up in the shared set, without opening the file.
 */
#include "VarneCore/Support/ImageFiles.h"

#include "Platform/Paths.h"
#include "Platform/TextCompare.h"

namespace ImageFiles {

const QSet<QString> &extensions()
{
    static const QSet<QString> set = {
        QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("gif"),
        QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("webp"), QStringLiteral("tiff"),
        QStringLiteral("tif"),  QStringLiteral("bmp"),
    };
    return set;
}

bool isImage(const QString &path)
{
    // Taking the last component first keeps a dot in a folder name from counting as an extension.
    return extensions().contains(TextCompare::lowercased(Paths::pathExtension(Paths::lastPathComponent(path))));
}

} // namespace ImageFiles
