/*
 * Checks the typefaces from stored name to measured width. The font test needs the shipped fonts
 * in place and compares the fonts that are really matched, not just the names asked for. The
 * migration test runs a table of starting states, each in a store of its own, and looks at the
 * keys left afterwards, so it does not touch the standard defaults.
 */
#include "Tolm/Preferences/TolmFace.h"

#include "Platform/FontPoints.h"
#include "Platform/UserDefaults.h"
#include "Themes/PlatformFonts.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFontInfo>

TEST(TolmFace, RawValues)
{
    QStringList raws;
    for (TolmFace face : TolmFace::allCases())
        raws << face.rawValue();
    EXPECT_EQ(raws, (QStringList{"sans", "serif", "mono", "charter", "iowan", "avenir", "duo"}));
    EXPECT_EQ(TolmFace::fromRaw(u"iowan"), TolmFace(TolmFace::iowan));
    // Serif differs from serif in case alone and is still refused.
    EXPECT_FALSE(TolmFace::fromRaw(u"Serif"));
    EXPECT_FALSE(TolmFace::fromRaw(u""));
}

TEST(TolmFace, FontsOfEveryFace)
{
    // A failure here does not stop the test, so the family checks below may then report fallback
    // fonts as well.
    EXPECT_TRUE(TolmFace::bundledFontsRegistered()) << "the build copies the shipped fonts into share/tolm/Fonts";
    struct Row { TolmFace face; const char *family; };
    const Row shipped[] = {
        {TolmFace::charter, "Charis SIL"},
        {TolmFace::iowan, "EB Garamond"},
        {TolmFace::avenir, "Manrope"},
        {TolmFace::duo, "JetBrains Mono"},
    };
    for (const Row &row : shipped) {
        const QFont font = row.face.nsFont(17.5);
        // QFontInfo describes the font actually matched, whereas QFont keeps the family that was
        // requested, so a missing font shows up here. The size of 17.5 also checks that fractions
        // of a point survive.
        EXPECT_EQ(QFontInfo(font).family(), row.family) << row.face.rawValue().toStdString();
        EXPECT_DOUBLE_EQ(FontPoints::points(font), 17.5);
        EXPECT_FALSE(font.italic());
        EXPECT_EQ(font.weight(), QFont::Normal);
    }
    EXPECT_EQ(TolmFace(TolmFace::sans).nsFont(15), PlatformFonts::systemFont(15));
    // Mono's bold and italic are real styles of its own shipped family, not stand-ins.
    const QFont mono = TolmFace(TolmFace::mono).nsFont(15);
    EXPECT_EQ(QFontInfo(mono).family(), QStringLiteral("DejaVu Sans Mono"));
    // This family names its slanted styles Oblique, so setItalic has to end up there. If a style
    // were missing, the matched family or style name would differ.
    for (const auto &[bold, italic, style] : {std::tuple{true, false, "Bold"}, std::tuple{false, true, "Oblique"},
                                              std::tuple{true, true, "Bold Oblique"}}) {
        QFont styled = mono;
        styled.setBold(bold);
        styled.setItalic(italic);
        const QFontInfo info(styled);
        EXPECT_EQ(info.family(), QStringLiteral("DejaVu Sans Mono")) << style;
        EXPECT_EQ(info.styleName(), QString::fromLatin1(style));
    }
    // This line relies on the system having a font of the serif design, since the optional is
    // dereferenced directly.
    EXPECT_EQ(TolmFace(TolmFace::serif).nsFont(15), *PlatformFonts::serifSystemFont(15));
    EXPECT_TRUE(TestSupport::isMonospaced(TolmFace(TolmFace::duo).nsFont(15)));
}

TEST(TolmFace, WidthFactors)
{
    ASSERT_EQ(TolmFace::allCases().size(), 7);
    // Exact equality is right here: sans and the reference are the same font measured over the
    // same text, so a number is divided by itself.
    EXPECT_EQ(TolmFace(TolmFace::sans).widthFactor(), 1.0);
    for (TolmFace face : TolmFace::allCases()) {
        const double factor = face.widthFactor();
        // The bounds are a plausible range rather than exact widths, which depend on the system
        // font in use.
        EXPECT_GT(factor, 0.5) << face.rawValue().toStdString();
        EXPECT_LT(factor, 2.0) << face.rawValue().toStdString();
        EXPECT_EQ(face.widthFactor(), factor) << face.rawValue().toStdString(); // measured once
    }
    // A monospaced face sets the reference line wider than a proportional one.
    EXPECT_GT(TolmFace(TolmFace::duo).widthFactor(), TolmFace(TolmFace::iowan).widthFactor());
}

TEST(TolmFace, MigratesTheLegacySerifSwitch)
{
    // An empty optional means an absent key: not written before the migration, or expected to be
    // missing after it.
    struct Case {
        const char *name;
        std::optional<bool> legacy;
        std::optional<QString> readingFace;
        std::optional<QString> expectedReadingFace;
    };
    const Case cases[] = {
        {"false, no face", false, std::nullopt, QStringLiteral("sans")},
        {"true, no face", true, std::nullopt, std::nullopt},
        {"false, face kept", false, QStringLiteral("iowan"), QStringLiteral("iowan")},
        {"no legacy key", std::nullopt, std::nullopt, std::nullopt},
    };
    int n = 0;
    for (const Case &c : cases) {
        // The counter gives the four cases the stores tolm-migration-0 to tolm-migration-3, so
        // keys of one case do not reach the next.
        UserDefaults defaults(QStringLiteral("tolm-migration-%1").arg(n++));
        if (c.legacy)
            defaults.setValue(QStringLiteral("tolm.serifInRead"), *c.legacy);
        if (c.readingFace)
            defaults.setValue(QStringLiteral("tolm.readingFace"), *c.readingFace);
        // A key the migration has no business with gives the key lists compared below something to
        // lose.
        defaults.setValue(QStringLiteral("unrelated"), 7);
        const QStringList before = defaults.keys();

        TolmFace::migrateSerifSwitch(defaults);
        EXPECT_FALSE(defaults.contains(QStringLiteral("tolm.serifInRead"))) << c.name;
        if (c.expectedReadingFace)
            EXPECT_EQ(defaults.stringValue(QStringLiteral("tolm.readingFace")), *c.expectedReadingFace) << c.name;
        else
            EXPECT_FALSE(defaults.contains(QStringLiteral("tolm.readingFace"))) << c.name;
        // Without the old key the migration returns at once, so the list of keys must be
        // unchanged.
        if (!c.legacy) {
            EXPECT_EQ(defaults.keys(), before) << c.name;
        }
        // A second run finds nothing to move.
        const QStringList after = defaults.keys();
        TolmFace::migrateSerifSwitch(defaults);
        EXPECT_EQ(defaults.keys(), after) << c.name;
    }
}
