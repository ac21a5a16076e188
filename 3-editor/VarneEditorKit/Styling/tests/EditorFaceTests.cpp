/*
 * Checks the path from a saved font choice to the metrics of a laid-out line. A raw string becomes
 * an EditorFace, and an EditorTypeface puts a custom family over that face when the family is
 * available and falls back to the face when it is not. The fonts that come out are compared with
 * those of PlatformFonts, and the last two tests cover line spacing and caret size computed from
 * such fonts. Several expectations ask which family Qt really matched, so the results depend on
 * the fonts the test process can see.
 */
#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Layout/CaretMetrics.h"
#include "VarneEditorKit/Styling/CustomFontPreference.h"
#include "VarneEditorKit/Styling/EditorFace.h"
#include "VarneEditorKit/Styling/EditorTypeface.h"
#include "VarneEditorKit/Styling/ReadingMeasure.h"

#include "Platform/FontPoints.h"
#include "Themes/PlatformFonts.h"

#include <gtest/gtest.h>

#include <QCollator>
#include <QDir>
#include <QLocale>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTemporaryDir>

TEST(EditorFace, CasesAndStoredValues)
{
    QStringList raws, labels;
    for (EditorFace face : EditorFace::allCases()) {
        raws << face.rawValue();
        labels << face.label();
    }
    // The list comparison is sensitive to order, so this pins the order of the cases as well as
    // their strings.
    EXPECT_EQ(raws, (QStringList{"sans", "serif", "monoSans", "monoSerif", "duo"}));
    EXPECT_EQ(labels, (QStringList{"Sans", "Serif", "Mono sans", "Mono serif", "Duo"}));
    EXPECT_EQ(EditorFace(EditorFace::duo).caption(), "iA Writer Duo S. A duospace for drafts.");
    EXPECT_EQ(EditorFace(EditorFace::monoSerif).bundledName(), "CourierPrime");
    EXPECT_FALSE(EditorFace(EditorFace::serif).bundledName());
    EXPECT_EQ(EditorFace(EditorFace::monoSans).systemDesign(), EditorFace::SystemDesign::monospaced);
    EXPECT_EQ(EditorFace(EditorFace::duo).systemDesign(), EditorFace::SystemDesign::standard);
    EXPECT_TRUE(EditorFace(EditorFace::monoSerif).typesetsHeadingsInFace());
    EXPECT_FALSE(EditorFace(EditorFace::duo).typesetsHeadingsInFace());

    // An absent or unknown string falls back to sans. Renaming a raw value would therefore turn
    // choices saved under the old string into sans.
    EXPECT_EQ(EditorFace::stored(std::nullopt), EditorFace::sans);
    EXPECT_EQ(EditorFace::stored(QStringLiteral("Mono")), EditorFace::sans);
    EXPECT_EQ(EditorFace::stored(QStringLiteral("monoSerif")), EditorFace::monoSerif);
    // The match is case-sensitive: "monoSerif" is accepted just above, "MonoSerif" is not.
    EXPECT_FALSE(EditorFace::fromRaw(u"MonoSerif"));
    EXPECT_EQ(EditorFace::editorKey, "VarneEditorFace");
    EXPECT_EQ(EditorFace::readerKey, "VarneReaderFace");
}

TEST(EditorFace, FontsAndFallbacks)
{
    EXPECT_EQ(EditorFace(EditorFace::sans).font(14), PlatformFonts::systemFont(14));
    EXPECT_EQ(EditorFace(EditorFace::serif).font(14), *PlatformFonts::serifSystemFont(14));
    // QFontInfo reports the family that was matched, not the one requested, so these two lines
    // need JetBrains Mono to be available.
    EXPECT_EQ(QFontInfo(EditorFace(EditorFace::duo).font(14)).family(), "JetBrains Mono");
    EXPECT_EQ(QFontInfo(EditorFace(EditorFace::monoSans).font(14)).family(), "JetBrains Mono");
    // Neither Courier Prime nor Courier is a family here: the monospaced system font.
    if (!PlatformFonts::hasFamily(QStringLiteral("Courier Prime")) && !PlatformFonts::hasFamily(QStringLiteral("Courier"))) {
        EXPECT_EQ(EditorFace(EditorFace::monoSerif).font(14), PlatformFonts::monospacedSystemFont(14));
    }
    // Whichever family was found, the size must still be 14 points.
    EXPECT_DOUBLE_EQ(FontPoints::points(EditorFace(EditorFace::monoSerif).font(14)), 14);

    EXPECT_FALSE(EditorFace(EditorFace::serif).headingFont(14));
    EXPECT_FALSE(EditorFace(EditorFace::duo).headingFont(14));
    const auto heading = EditorFace(EditorFace::monoSans).headingFont(14);
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->weight(), QFont::Bold);
}

TEST(EditorFace, RegisterFontsTakesTtfInAnyCase)
{
    QTemporaryDir dir;
    EXPECT_FALSE(EditorFace::registerFonts(dir.filePath("missing")));
    EXPECT_FALSE(EditorFace::registerFonts(dir.path()));
    // The temporary QFile closes at the end of the statement and leaves an empty file behind, so
    // the directory is no longer empty but still holds no .ttf.
    QFile(dir.filePath("face.otf")).open(QIODevice::WriteOnly);
    EXPECT_FALSE(EditorFace::registerFonts(dir.path()));
    // The upper-case extension is the point of the copy. The assertion stops the test if the
    // source font is absent, since the next check would then fail for an unrelated reason.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"),
                            dir.filePath("MONO.TTF")));
    EXPECT_TRUE(EditorFace::registerFonts(dir.path()));
}

TEST(CustomFontPreference, CleaningAndChoosing)
{
    EXPECT_EQ(CustomFontPreference::stored(QStringLiteral("  Charis SIL \n")), "Charis SIL");
    EXPECT_FALSE(CustomFontPreference::stored(QStringLiteral("   ")));
    EXPECT_FALSE(CustomFontPreference::stored(std::nullopt));
    auto onlyCharis = [](const QString &f) { return f == QLatin1String("Charis SIL"); };
    // The predicate compares exactly, so the leading space has to be trimmed before it is asked.
    EXPECT_EQ(CustomFontPreference::effective(QStringLiteral(" Charis SIL"), onlyCharis), "Charis SIL");
    EXPECT_FALSE(CustomFontPreference::effective(QStringLiteral("Other"), onlyCharis));
    EXPECT_FALSE(CustomFontPreference::reading(QStringLiteral(" X "), true));
    // Unlike stored(), reading() hands the name back with its spaces.
    EXPECT_EQ(CustomFontPreference::reading(QStringLiteral(" X "), false), " X ");
    EXPECT_EQ(CustomFontPreference::familyKey, "VarneEditorFontFamily");
}

TEST(EditorTypeface, CustomFamilyOrTheFace)
{
    const EditorTypeface missing(EditorFace::serif, QStringLiteral("No Such Family"));
    const EditorFace serif = EditorFace::serif;
    EXPECT_FALSE(missing.isCustom());
    EXPECT_EQ(missing.label(), serif.label());
    EXPECT_EQ(missing.font(15), serif.font(15));
    EXPECT_EQ(missing.systemDesign(), serif.systemDesign());
    EXPECT_FALSE(missing.headingFont(15));

    const EditorTypeface custom(EditorFace::monoSans, QStringLiteral(" Charis SIL\n"));
    EXPECT_EQ(custom.family, "Charis SIL");
    EXPECT_TRUE(custom.isCustom());
    EXPECT_EQ(custom.label(), "Charis SIL");
    EXPECT_EQ(QFontInfo(custom.font(15)).family(), "Charis SIL");
    // The custom family overrides the face's design: monoSans alone reports monospaced.
    EXPECT_EQ(custom.systemDesign(), EditorFace::SystemDesign::standard);
    EXPECT_TRUE(custom.typesetsHeadingsInFace());
    const auto heading = EditorTypeface(EditorFace::sans, QStringLiteral("Charis SIL")).headingFont(15);
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->weight(), QFont::Bold);
    EXPECT_EQ(QFontInfo(*heading).family(), "Charis SIL");

    const QStringList families = EditorTypeface::availableFamilies();
    EXPECT_TRUE(families.contains("Charis SIL"));
    for (const QString &family : families)
        EXPECT_FALSE(family.startsWith('.'));
    // Neighbours are compared under the default locale's rules, ignoring case; equal names may sit
    // side by side.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (qsizetype i = 1; i < families.size(); ++i)
        EXPECT_LE(collator.compare(families[i - 1], families[i]), 0) << families[i].toStdString();
}

TEST(ReadingMeasure, LineSpacing)
{
    const QFont font = PlatformFonts::systemFont(15);
    const double natural = ReadingMeasure::naturalLineHeight(font);
    EXPECT_GT(natural, 15);
    // 15 points times 1.6 asks for a 24-point line; the spacing is what the font's natural height
    // leaves of it, rounded and never negative.
    EXPECT_EQ(ReadingMeasure::lineSpacing(font, 1.6), std::max(0.0, std::round(24 - natural)));
    // 15 times 0.5 is 7.5, less than the natural height, so the result is clamped to 0.
    EXPECT_EQ(ReadingMeasure::lineSpacing(font, 0.5), 0);
}

TEST(CaretMetrics, LargestAscenderAndLowestDescender)
{
    const QFont small = PlatformFonts::systemFont(12);
    const QFont large = PlatformFonts::systemFont(20);
    AttributeStore storage(10);
    // Ranges are start and length: small covers 0 to 4, large covers 5 to 7, and 8 and 9 carry no
    // font.
    storage.addAttribute(AttributeKey::font, small, {0, 5});
    storage.addAttribute(AttributeKey::font, large, {5, 3});

    // Characters 3 to 6 straddle both fonts, and the larger one must decide ascender and height.
    const auto both = CaretMetrics::line(storage, {3, 4}, small);
    ASSERT_TRUE(both);
    const QFontMetricsF largeMetrics(large);
    EXPECT_DOUBLE_EQ(both->ascender, largeMetrics.ascent());
    EXPECT_DOUBLE_EQ(both->height, largeMetrics.ascent() + largeMetrics.descent());

    // The tail without a font attribute counts as the fallback font.
    const auto tail = CaretMetrics::line(storage, {8, 5}, small);
    ASSERT_TRUE(tail);
    EXPECT_DOUBLE_EQ(tail->ascender, QFontMetricsF(small).ascent());

    // An empty range, or one starting past the 10 characters, gives no metrics, whereas {8, 5}
    // above only runs over the end and still does.
    EXPECT_FALSE(CaretMetrics::line(storage, {4, 0}, small));
    EXPECT_FALSE(CaretMetrics::line(storage, {12, 3}, small));
}
