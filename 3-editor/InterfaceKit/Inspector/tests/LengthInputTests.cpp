/*
 * Checks how typed text becomes a length. A table runs strings through LengthInput::value for
 * fields of different units, and a second test exercises the number, unit and point helpers on
 * their own. A field's unit is given as its points per unit together with its symbols, and
 * rejected text yields an absent value, not zero. The comparisons are exact, so the expected
 * figures carry the rounding of double arithmetic, as in 99.99999999999999 for 10 cm in
 * millimetres.
 */
#include "InterfaceKit/Inspector/LengthInput.h"

#include <gtest/gtest.h>

using namespace OrvelKit;

namespace {
// Points in one millimetre, about 2.8346. An inch is 72 points, so a field in this unit reads 1 in
// as 72 / mm = 25.4.
const double mm = 72 / 25.4;
const double cm = 72 / 2.54;
}

TEST(LengthInput, ReadsTypedLengthsInTheFieldsUnit)
{
    const QStringList pt{QStringLiteral("pt")};
    const struct {
        const char16_t *text;
        // Absent when the field's unit has no size in points. Its own symbol still works, so 3 mm
        // gives 3, but 3 cm cannot be converted and is refused; a size of zero refuses it too.
        std::optional<double> unitPoints;
        QStringList symbols;
        std::optional<double> value;
    } cases[] = {
        {u"12", 1, pt, 12},
        {u"12pt", 1, pt, 12},
        {u"12 PT", 1, pt, 12},
        {u"12 points", 1, pt, 12},
        {u"1in", 1, pt, 72},
        {u"1 in", 1, pt, 72},
        {u"3\"", 1, pt, 216},
        {u"3\u2033", 1, pt, 216},
        {u"3''", 1, pt, 216},
        {u"2.5cm", 1, pt, 70.86614173228347},
        {u"2,5 cm", 1, pt, 70.86614173228347},
        {u"10 cm", mm, {QStringLiteral("mm")}, 99.99999999999999},
        {u"1 in", mm, {QStringLiteral("mm")}, 25.4},
        {u"1 in", cm, {QStringLiteral("cm")}, 2.54},
        {u"3 mm", std::nullopt, {QStringLiteral("mm")}, 3},
        {u"3 cm", std::nullopt, {QStringLiteral("mm")}, std::nullopt},
        {u"3 cm", 0, {QStringLiteral("mm")}, std::nullopt},
        {u"1,000.5", 1, pt, std::nullopt},
        {u"1.000,5", 1, pt, std::nullopt},
        {u"1,000", 1, pt, 1},
        {u"\u22122 pt", 1, pt, -2},
        {u"+4", 1, pt, 4},
        {u"4+", 1, pt, std::nullopt},
        {u"--4", 1, pt, std::nullopt},
        {u".", 1, pt, std::nullopt},
        {u",", 1, pt, std::nullopt},
        {u"1e3", 1, pt, std::nullopt},
        {u"cm", 1, pt, std::nullopt},
        {u"5 furlongs", 1, pt, std::nullopt},
        {u"", 1, pt, std::nullopt},
        {u"   ", 1, pt, std::nullopt},
        {u"5\ncm", 1, pt, std::nullopt},
        {u"  7 pc  ", 1, pt, 84},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(LengthInput::value(text, c.unitPoints, c.symbols), c.value) << text.toStdString();
    }
}

TEST(LengthInput, NumbersUnitsAndPoints)
{
    // An exponent is a valid number here although the table above refuses 1e3 as typed text.
    EXPECT_EQ(LengthInput::parseNumber(QStringLiteral("1e3")), 1000);
    EXPECT_EQ(LengthInput::parseNumber(QStringLiteral(" 1")), std::nullopt);
    EXPECT_EQ(LengthInput::parseNumber(QStringLiteral("inf")), std::nullopt);
    EXPECT_EQ(LengthInput::parseNumber(QStringLiteral("nan")), std::nullopt);
    EXPECT_EQ(LengthInput::parseNumber(QStringLiteral("1e400")), std::nullopt);
    EXPECT_EQ(LengthInput::split(QStringLiteral(" 12pt")).number, QString());
    EXPECT_NE(LengthUnits::points(LengthUnit::millimetre), LengthUnits::points(LengthUnit::centimetre) / 10);
    EXPECT_EQ(LengthUnits::named(QStringLiteral(" Inches\t")), LengthUnit::inch);
    EXPECT_EQ(LengthUnits::named(QStringLiteral("\u201D")), LengthUnit::inch);

    const QStringList noSymbols;
    EXPECT_EQ(LengthInput::points(QStringLiteral("2 in"), 72, noSymbols), 144);
    EXPECT_EQ(LengthInput::points(QStringLiteral("2"), 12, noSymbols), 24);
    // A number near the largest double is a length in the field's unit but overflows in points.
    const QString huge = QString(308, u'9');
    // 308 nines round to about 1e308, under the double limit near 1.8e308; times 72 they pass it.
    EXPECT_TRUE(LengthInput::value(huge, 72, noSymbols).has_value());
    EXPECT_EQ(LengthInput::points(huge, 72, noSymbols), std::nullopt);
}
