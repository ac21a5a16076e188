#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

// Every test program sees the same fonts whatever the machine has installed: the generic families
// are the project's own faces, and common desktop fonts stay out.
TEST(FontWorld, GenericFamiliesAreTheProjectsOwn)
{
    struct Case {
        const char *family;
        QFont::StyleHint hint;
        const char *resolved;
    };
    for (const Case &c : {Case{"monospace", QFont::Monospace, "DejaVu Sans Mono"},
                          Case{"serif", QFont::Serif, "DejaVu Serif"},
                          Case{"sans-serif", QFont::SansSerif, "DejaVu Sans"},
                          Case{"No Such Family", QFont::AnyStyle, "DejaVu Sans"}}) {
        QFont font(QString::fromLatin1(c.family));
        font.setStyleHint(c.hint);
        EXPECT_EQ(QFontInfo(font).family(), QLatin1String(c.resolved)) << c.family;
    }

    for (const QString &family : QFontDatabase::families()) {
        for (const char *outside : {"Noto", "Liberation", "Nimbus", "URW", "DejaVu Sans Condensed"})
            EXPECT_FALSE(family.startsWith(QLatin1String(outside))) << family.toStdString();
    }
}
