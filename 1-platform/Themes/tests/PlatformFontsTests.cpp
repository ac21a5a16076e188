/*
 * Checks which fonts the platform layer returns for system, named, serif and fixed-pitch requests,
 * and the sizes and weights the theme builds on them. Several tests ask for a font by one name and
 * expect another installed family in its place, so they depend on the font packages named in their
 * messages. Drawing is tested at glyph level by comparing laid-out text with the font's plain
 * character mapping.
 */
#include "Themes/OrvelTheme.h"
#include "Themes/PlatformFonts.h"

#include "Platform/FontPoints.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

TEST(PlatformFonts, SystemFonts)
{
    // A fractional size must survive; rounding to whole points would give 15 or 16.
    EXPECT_DOUBLE_EQ(FontPoints::points(PlatformFonts::systemFont(15.5)), 15.5);
    EXPECT_EQ(PlatformFonts::systemFont(15, QFont::Medium).weight(), QFont::Medium);
    EXPECT_FALSE(PlatformFonts::monospacedSystemFont(12).italic());
    EXPECT_TRUE(TestSupport::isMonospaced(PlatformFonts::monospacedSystemFont(12)));
    EXPECT_FALSE(TestSupport::isMonospaced(PlatformFonts::systemFont(12)));
}

TEST(PlatformFonts, NamedFontsAndTheSerifDesign)
{
    // An unknown name gives an empty result rather than some default face, so callers can tell
    // that the font is absent.
    EXPECT_FALSE(PlatformFonts::named(QStringLiteral("NoSuchFont-Regular"), 15));
    const auto charter = PlatformFonts::named(QStringLiteral("Charter-Roman"), 15);
    ASSERT_TRUE(charter) << "fonts-sil-charis is one of the build's packages";
    // QFontInfo reports the family really used, not the one requested, so this proves that the
    // substitute was found.
    EXPECT_EQ(QFontInfo(*charter).family(), "Charis SIL");
    EXPECT_DOUBLE_EQ(FontPoints::points(*charter), 15);
    const auto serif = PlatformFonts::serifSystemFont(15);
    ASSERT_TRUE(serif);
    // Comparing resolved families catches a serif request that quietly falls back to the system
    // face.
    EXPECT_NE(QFontInfo(*serif).family(), QFontInfo(PlatformFonts::systemFont(15)).family());
}

// A code face's ligatures would draw "<!--" as an arrow and "--" as one long dash: the fixed-pitch
// faces draw each character as itself, and proportional faces keep their shaping.
TEST(PlatformFonts, FixedPitchFacesDrawTheCharactersTyped)
{
    const QString text = QStringLiteral("<!-- a -- b -> c != d <= e === f www");
    // Lays the text out as Qt would draw it, shaping included. Glyph runs can be read only after
    // the layout has been ended.
    const auto glyphsDrawn = [&](const QFont &font) {
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QList<quint32> glyphs;
        // A layout may split its text into several runs, so their glyphs are joined into one list.
        for (const QGlyphRun &run : layout.glyphRuns())
            glyphs += run.glyphIndexes();
        return glyphs;
    };
    // Maps characters to glyphs without shaping. A ligature in the laid-out text would replace
    // some of these glyphs, and the lists would differ.
    const auto ownGlyphs = [&](const QFont &font) { return QRawFont::fromFont(font).glyphIndexesForString(text); };
    const auto code = PlatformFonts::named(QStringLiteral("iAWriterDuoS-Regular"), 15);
    ASSERT_TRUE(code) << "fonts-jetbrains-mono is one of the build's packages";
    EXPECT_EQ(glyphsDrawn(*code), ownGlyphs(*code));
    EXPECT_EQ(glyphsDrawn(PlatformFonts::monospacedSystemFont(15)), ownGlyphs(PlatformFonts::monospacedSystemFont(15)));
    EXPECT_FALSE(PlatformFonts::named(QStringLiteral("Charter-Roman"), 15)->styleStrategy() & QFont::PreferNoShaping);
}

TEST(OrvelThemeFonts, SizesAndWeights)
{
    struct Row { const char *name; QFont font; double points; int weight; };
    const Row rows[] = {
        {"headerFont", OrvelTheme::headerFont(), 13, QFont::DemiBold},
        {"bodyFont", OrvelTheme::bodyFont(), 14, QFont::Normal},
        {"dataFont", OrvelTheme::dataFont(), 12, QFont::Normal},
        {"monoFont", OrvelTheme::monoFont(), 12, QFont::Normal},
        {"readingBodyFont", OrvelTheme::readingBodyFont(), 15, QFont::Normal},
        {"labelFont", OrvelTheme::labelFont(), 11, QFont::Medium},
        {"captionFont", OrvelTheme::captionFont(), 11, QFont::Normal},
        {"readingBodyNSFont", OrvelTheme::readingBodyNSFont(), 15, QFont::Normal},
    };
    // The row's name goes into each message, since the loop gives every failure the same line.
    for (const Row &row : rows) {
        EXPECT_DOUBLE_EQ(FontPoints::points(row.font), row.points) << row.name;
        EXPECT_EQ(row.font.weight(), row.weight) << row.name;
    }
    EXPECT_TRUE(TestSupport::isMonospaced(OrvelTheme::monoFont()));
}

TEST(OrvelThemeFonts, Italicised)
{
    const auto charter = PlatformFonts::named(QStringLiteral("Charter-Roman"), 15);
    ASSERT_TRUE(charter);
    EXPECT_TRUE(OrvelTheme::italicised(*charter).italic());
    // Manrope ships no italic face: the font comes back unchanged.
    const auto avenir = PlatformFonts::named(QStringLiteral("AvenirNext-Regular"), 15);
    ASSERT_TRUE(avenir);
    // The whole font is compared, so a slant or any other altered attribute would fail.
    EXPECT_EQ(OrvelTheme::italicised(*avenir), *avenir);
}
