/*
 * Tests how font bundles are located and their fonts registered. Most cases build a small folder
 * tree under a temporary root, pass candidate folders in order and compare the files handed to a
 * callback, so empty files are enough. The candidate order is checked on plain path strings, and
 * the last test registers a real font with Qt through an environment variable that names the
 * resource folder.
 */
#include "UIComponents/BundledFonts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>

namespace {
class BundledFontsTest : public ::testing::Test
{
protected:
    // googletest makes a new fixture for each test, so no test sees another's files.
    QTemporaryDir root;

    QString path(const QString &relative) const { return root.filePath(relative); }
    void touch(const QString &relative)
    {
        // The parent folders must exist first, as QFile does not create them.
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QStringList registered(const QStringList &candidates, bool *result = nullptr)
    {
        QStringList files;
        const bool found = BundledFonts::registerFirstFontsFolder(candidates, [&](const QString &file) {
            files << QDir(root.path()).relativeFilePath(file);
        });
        if (result)
            *result = found;
        // Sorting makes the comparison independent of the order in which the files are reported.
        files.sort();
        return files;
    }
};
}

TEST_F(BundledFontsTest, CandidateOrder)
{
    const BundledFonts::Roots roots{QStringLiteral("/p/share/tolm"), QStringLiteral("/p"), QStringLiteral("/p/bin")};
    EXPECT_EQ(BundledFonts::candidateBundles(QStringLiteral("Other.bundle"), roots),
              (QStringList{"/p/share/tolm/Other.bundle", "/p/Other.bundle", "/p/bin/Other.bundle"}));
    // The application's own bundle is also the resource folder itself.
    EXPECT_EQ(BundledFonts::candidateBundles(BundledFonts::applicationBundleName, roots),
              (QStringList{"/p/share/tolm/DunmoOrvel_Tolm.bundle", "/p/share/tolm", "/p/DunmoOrvel_Tolm.bundle",
                           "/p/bin/DunmoOrvel_Tolm.bundle"}));
    // Empty roots add no candidate, so just one path remains of three.
    EXPECT_EQ(BundledFonts::candidateBundles(QStringLiteral("B"), BundledFonts::Roots{{}, QStringLiteral("/p"), {}}),
              QStringList{"/p/B"});
}

TEST_F(BundledFontsTest, FlatFontsFolderWinsOverBundleStructure)
{
    touch("A.bundle/Fonts/one.ttf");
    touch("A.bundle/Fonts/two.ttf");
    touch("A.bundle/Contents/Resources/Fonts/three.ttf");
    bool found = false;
    EXPECT_EQ(registered({path("A.bundle")}, &found),
              (QStringList{"A.bundle/Fonts/one.ttf", "A.bundle/Fonts/two.ttf"}));
    EXPECT_TRUE(found);
    // Without the flat folder, the structured one is used.
    QDir(path("A.bundle/Fonts")).removeRecursively();
    EXPECT_EQ(registered({path("A.bundle")}), QStringList{"A.bundle/Contents/Resources/Fonts/three.ttf"});
}

TEST_F(BundledFontsTest, OnlyLowerCaseTtfCountsAndTheSearchGoesOn)
{
    touch("First.bundle/Fonts/face.otf");
    touch("First.bundle/Fonts/FACE.TTF");
    touch("First.bundle/Fonts/face.Ttf");
    touch("First.bundle/Fonts/readme.txt");
    touch("Second.bundle/Contents/Resources/Fonts/face.ttf");
    touch("Third.bundle/Fonts/late.ttf");
    // First has a Fonts folder but no file that counts, so the search moves on. It stops at
    // Second, which is why late.ttf is not reported.
    EXPECT_EQ(registered({path("Missing.bundle"), path("First.bundle"), path("Second.bundle"), path("Third.bundle")}),
              QStringList{"Second.bundle/Contents/Resources/Fonts/face.ttf"});

    // Starts as true, so the check below shows that the failed search really returned false.
    bool found = true;
    EXPECT_TRUE(registered({path("Missing.bundle"), path("First.bundle")}, &found).isEmpty());
    EXPECT_FALSE(found);
    // A file, not a folder, named like a fonts folder is skipped as well.
    touch("Odd.bundle/Fonts");
    EXPECT_TRUE(registered({path("Odd.bundle")}, &found).isEmpty());
    EXPECT_FALSE(found);
}

TEST_F(BundledFontsTest, RegistersRealFontsFromTheResourceBundleTwice)
{
    const QString source = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_TRUE(QFile::exists(source)) << "fonts-dejavu-core is one of the build's packages";
    // The font lies directly in the resource folder, without a bundle folder of its own, so this
    // relies on that folder being a candidate for the application's bundle.
    QDir().mkpath(path("share/tolm/Fonts"));
    ASSERT_TRUE(QFile::copy(source, path("share/tolm/Fonts/DejaVuSans.ttf")));
    qputenv("TOLM_BUNDLE_DIR", path("share/tolm").toUtf8());
    EXPECT_TRUE(BundledFonts::registerBundle(BundledFonts::applicationBundleName));
    // Registering the same bundle again must still report success.
    EXPECT_TRUE(BundledFonts::registerBundle(BundledFonts::applicationBundleName));
    EXPECT_FALSE(BundledFonts::registerBundle(QStringLiteral("Nowhere.bundle")));
    // The variable belongs to the whole process and would otherwise reach tests that run later.
    qunsetenv("TOLM_BUNDLE_DIR");
    EXPECT_TRUE(QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans")));
}
