/*
 * Checks which directory is taken as the bundle and how relative resource names turn into paths
 * inside it. BundleOverride sets TOLM_BUNDLE_DIR for one scope and then restores the earlier
 * state, so a test leaves the process environment as it found it.
 */
#include "Platform/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
struct BundleOverride
{
    // Member initialisers run before the constructor body, so this holds the value from before the
    // override.
    QByteArray previous = qgetenv("TOLM_BUNDLE_DIR");
    explicit BundleOverride(const QString &dir) { qputenv("TOLM_BUNDLE_DIR", dir.toUtf8()); }
    ~BundleOverride()
    {
        // A null array means the variable was unset, which is not the same as set to nothing.
        if (previous.isNull())
            qunsetenv("TOLM_BUNDLE_DIR");
        else
            qputenv("TOLM_BUNDLE_DIR", previous);
    }
};
}

TEST(Resources, OverrideAndPaths)
{
    QTemporaryDir bundle;
    BundleOverride use(bundle.path());
    EXPECT_EQ(Resources::bundleDirectory(), QDir::cleanPath(bundle.path()));
    EXPECT_EQ(Resources::path("fonts/a.otf"), bundle.path() + "/fonts/a.otf");
    EXPECT_EQ(Resources::path("fonts/../icons/x.svg"), bundle.path() + "/icons/x.svg");
    EXPECT_EQ(Resources::path("../outside"), QString());
    EXPECT_EQ(Resources::path("a/../../outside"), QString());
    EXPECT_EQ(Resources::path("/etc/passwd"), QString());
    EXPECT_EQ(Resources::path("~/x"), QString());
    EXPECT_EQ(Resources::candidateDirectories().value(0), QDir::cleanPath(bundle.path()));

    // Destroyed before `use`, so the two earlier values come back in reverse order.
    BundleOverride missing(bundle.filePath("missing"));
    EXPECT_EQ(Resources::bundleDirectory(), QString());
    EXPECT_EQ(Resources::path("x"), QString());
}

TEST(Resources, SearchesBesideTheExecutableThenThePrefix)
{
    BundleOverride none({});
    const QString exe = QCoreApplication::applicationDirPath();
    EXPECT_EQ(Resources::candidateDirectories(),
              (QStringList{QDir::cleanPath(exe + "/../share/tolm"), QDir::cleanPath(exe + "/../../share/tolm"),
                           "/usr/share/tolm", "/usr/local/share/tolm"}));
}
