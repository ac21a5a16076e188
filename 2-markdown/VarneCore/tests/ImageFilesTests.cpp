/*
 * Checks that the set of image file extensions holds exactly ten lower-case names without dots,
 * and that repeated calls return the same set object.
 */
#include "VarneCore/Support/ImageFiles.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(ImageFiles, Extensions)
{
    const QSet<QString> &extensions = ImageFiles::extensions();
    EXPECT_EQ(extensions.size(), 10);
    for (const char16_t *extension : {u"png", u"jpg", u"jpeg", u"gif", u"heic", u"heif", u"webp", u"tiff", u"tif", u"bmp"})
        EXPECT_TRUE(extensions.contains(QString::fromUtf16(extension)));
    EXPECT_FALSE(extensions.contains(u"PNG"_s));
    EXPECT_EQ(&extensions, &ImageFiles::extensions()); // built once
}
