/*
 * Holds one set of lower-case image extensions, without dots, built on the first call and handed
 * out by reference after that.
 */
#include "VarneCore/Vault/ImageFiles.h"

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

} // namespace ImageFiles
