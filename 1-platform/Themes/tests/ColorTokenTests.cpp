/*
 * Pins the exact colours of the theme's tokens, with and without a palette override, and the rules
 * for resolving, parsing and converting a colour. The token tests share one piece of global state,
 * the installed override, which the fixture clears on both sides of each test. A token picks up
 * the override when it is read, while light or dark is chosen later, when the colour is resolved.
 * The parsing and conversion tests need no fixture because they read no tokens.
 */
#include "Themes/Appearance.h"
#include "Themes/Color.h"
#include "Themes/OrvelTheme.h"
#include "Themes/OrvelWritingPalette.h"
#include "ThemesTestSupport.h"

#include <gtest/gtest.h>

#include <QObject>
#include <array>
#include <functional>

namespace {
// Every test starts and ends without an installed override.
class ColorTokens : public ::testing::Test
{
protected:
    void SetUp() override { OrvelTheme::setPaletteOverride(std::nullopt); }
    void TearDown() override { OrvelTheme::setPaletteOverride(std::nullopt); }
};
}

TEST_F(ColorTokens, LightAndDarkPairsWithoutOverride)
{
    // The row keeps the token function, not a Color, so each token is read inside the loop with
    // the override state the test has set up. The name is there only to label a failure.
    struct Row { const char *name; std::function<Color()> token; RGB light, dark; };
    const std::vector<Row> rows = {
        {"textPrimary", OrvelTheme::textPrimary, {29, 29, 31}, {245, 245, 247}},
        {"textSecondary", OrvelTheme::textSecondary, {110, 110, 115}, {161, 161, 166}},
        {"windowBg", OrvelTheme::windowBg, {245, 245, 247}, {30, 30, 30}},
        {"baseWindowBg", OrvelTheme::baseWindowBg, {245, 245, 247}, {30, 30, 30}},
        {"canvasBg", OrvelTheme::canvasBg, {255, 255, 255}, {0, 0, 0}},
        {"baseCanvasBg", OrvelTheme::baseCanvasBg, {255, 255, 255}, {0, 0, 0}},
        {"varneAccent", OrvelTheme::varneAccent, {86, 113, 149}, {136, 157, 186}},
        {"baseVarneAccent", OrvelTheme::baseVarneAccent, {86, 113, 149}, {136, 157, 186}},
        {"varneAccentLight", OrvelTheme::varneAccentLight, {123, 147, 179}, {165, 181, 203}},
        {"orvelAccent", OrvelTheme::orvelAccent, {86, 113, 149}, {136, 157, 186}},
        {"onOrvelAccent", OrvelTheme::onOrvelAccent, {255, 255, 255}, {14, 21, 32}},
        {"onAccent", OrvelTheme::onAccent, {255, 255, 255}, {30, 30, 30}},
        {"accentBlue", OrvelTheme::accentBlue, {0, 122, 255}, {10, 132, 255}},
        {"caution", OrvelTheme::caution, {138, 90, 59}, {198, 139, 94}},
        {"dividerColor", OrvelTheme::dividerColor, {210, 210, 215}, {56, 56, 58}},
        {"paperBg", OrvelTheme::paperBg, {247, 241, 229}, {247, 241, 229}},
    };
    for (const Row &row : rows) {
        const Color c = row.token();
        EXPECT_EQ(rgb(c.resolved(Appearance::light)), row.light) << row.name;
        EXPECT_EQ(rgb(c.resolved(Appearance::dark)), row.dark) << row.name;
        // The rows hold only red, green and blue, so opacity needs a check of its own.
        EXPECT_EQ(c.resolved(Appearance::light).alpha(), 255) << row.name;
        // No appearance to match shows the light colour.
        EXPECT_EQ(c.resolved(std::nullopt), c.resolved(Appearance::light)) << row.name;
    }
}

TEST_F(ColorTokens, InstalledOverrideFixesTheTokensThatConsultIt)
{
    // The dark palette is a useful choice here because its colours differ from the tokens' own
    // light values, for example {237, 237, 232} against {29, 29, 31} for textPrimary.
    OrvelTheme::setPaletteOverride(OrvelWritingPalette::inkPalette().override());
    struct Row { const char *name; std::function<Color()> token; RGB both; };
    // One expected value per row, since an override gives the same colour in light and dark.
    // paperBg is the row that does not take its value from the installed palette: it stays {247,
    // 241, 229} although the palette's page is {0, 0, 0}.
    const std::vector<Row> consulting = {
        {"textPrimary", OrvelTheme::textPrimary, {237, 237, 232}},
        {"textSecondary", OrvelTheme::textSecondary, {142, 142, 136}},
        {"windowBg", OrvelTheme::windowBg, {10, 10, 10}},
        {"canvasBg", OrvelTheme::canvasBg, {0, 0, 0}},
        {"varneAccent", OrvelTheme::varneAccent, {157, 182, 214}},
        {"varneAccentLight", OrvelTheme::varneAccentLight, {185, 204, 228}},
        {"onAccent", OrvelTheme::onAccent, {14, 21, 32}},
        {"dividerColor", OrvelTheme::dividerColor, {25, 25, 25}},
        {"paperBg", OrvelTheme::paperBg, {247, 241, 229}},
    };
    for (const Row &row : consulting) {
        EXPECT_EQ(rgb(row.token().resolved(Appearance::light)), row.both) << row.name;
        EXPECT_EQ(rgb(row.token().resolved(Appearance::dark)), row.both) << row.name;
    }
    // Tokens that never consult it keep their pairs.
    EXPECT_EQ(rgb(OrvelTheme::baseWindowBg().resolved(Appearance::dark)), (RGB{30, 30, 30}));
    // The installed accent is {157, 182, 214}, so this value can only come from the token's own
    // pair.
    EXPECT_EQ(rgb(OrvelTheme::baseVarneAccent().resolved(Appearance::light)), (RGB{86, 113, 149}));
    EXPECT_EQ(rgb(OrvelTheme::accentBlue().resolved(Appearance::light)), (RGB{0, 122, 255}));

    // A token read before a new installation keeps its colour; a new read follows.
    const Color before = OrvelTheme::textPrimary();
    // The variable above was filled while the ink palette was installed and keeps {237, 237, 232}.
    // Code that holds on to a Color must therefore read the token again after a palette change to
    // get {42, 36, 24}.
    OrvelTheme::setPaletteOverride(OrvelWritingPalette::paper().override());
    EXPECT_EQ(rgb(before.resolved(Appearance::light)), (RGB{237, 237, 232}));
    EXPECT_EQ(rgb(OrvelTheme::textPrimary().resolved(Appearance::light)), (RGB{42, 36, 24}));
}

TEST_F(ColorTokens, AbsentOnAccentFallsThroughToItsPair)
{
    OrvelTheme::PaletteOverride o = OrvelWritingPalette::inkPalette().override();
    // onAccent is the optional part of an override. Only this copy is changed; with the value left
    // in place both checks below would see {14, 21, 32}.
    o.onAccent = std::nullopt;
    OrvelTheme::setPaletteOverride(o);
    EXPECT_EQ(rgb(OrvelTheme::onAccent().resolved(Appearance::light)), (RGB{255, 255, 255}));
    EXPECT_EQ(rgb(OrvelTheme::onAccent().resolved(Appearance::dark)), (RGB{30, 30, 30}));
}

TEST_F(ColorTokens, DynamicColourFollowsTheAppearanceOfWhereItIsDrawn)
{
    QObject window;
    QObject child(&window);
    const Color c(QColor(1, 2, 3), QColor(4, 5, 6));
    // The first colour of the pair is for light, the second for dark. The child has no appearance
    // of its own yet, so it takes dark from its parent and resolves to {4, 5, 6}.
    AppearanceScope::setExplicitAppearance(&window, Appearance::dark);
    EXPECT_EQ(c.resolved(&child), QColor(4, 5, 6));
    // The child's own setting wins over its parent's.
    AppearanceScope::setExplicitAppearance(&child, Appearance::light);
    EXPECT_EQ(c.resolved(&child), QColor(1, 2, 3));
    // Clearing the setting brings inheritance back, so the child is dark again and not left at its
    // last value.
    AppearanceScope::setExplicitAppearance(&child, std::nullopt);
    EXPECT_FALSE(AppearanceScope::explicitAppearance(&child));
    EXPECT_EQ(AppearanceScope::effective(&child), Appearance::dark);
    // A fixed colour is the same everywhere.
    EXPECT_EQ(Color(QColor(7, 8, 9)).resolved(&child), QColor(7, 8, 9));
}

TEST(ColorHexString, Cases)
{
    struct Case { const char16_t *text; std::optional<std::array<int, 4>> rgba; };
    // Surrounding white space and a leading # are dropped before the digits are counted. Six
    // digits are red, green, blue; eight put alpha first, so 80FF0000 is alpha 128 and pure red.
    // Reading stops at the first character that is no hex digit: 12GG00 yields 0x12, which is 18
    // and lands in blue, and GGGGGG yields 0, black. Other lengths, such as the three-digit short
    // form, give no colour.
    const std::vector<Case> cases = {
        {u"#1E90FF", {{30, 144, 255, 255}}},
        {u" 1e90ff\n", {{30, 144, 255, 255}}},
        {u"80FF0000", {{255, 0, 0, 128}}},
        {u"00FF8800", {{255, 136, 0, 255}}},
        {u"00FF88", {{0, 255, 136, 255}}},
        {u"0x1E90FF", {{30, 144, 255, 0}}},
        {u"GGGGGG", {{0, 0, 0, 255}}},
        {u"12GG00", {{0, 0, 18, 255}}},
        {u"#FFF", std::nullopt},
        {u"12345", std::nullopt},
        {u"", std::nullopt},
        {u"#", std::nullopt},
        {u"1234567", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto color = Color::fromHexString(QStringView(c.text));
        const QString text = QString::fromUtf16(c.text);
        // Has to be an ASSERT: the comparison further down dereferences c.rgba, which is only
        // valid once both sides are known to agree. Cases where both are absent end at the
        // continue.
        ASSERT_EQ(color.has_value(), c.rgba.has_value()) << text.toStdString();
        if (!color)
            continue;
        const QColor q = color->resolved(Appearance::light);
        EXPECT_EQ((std::array<int, 4>{q.red(), q.green(), q.blue(), q.alpha()}), *c.rgba) << text.toStdString();
        EXPECT_FALSE(color->isDynamic());
    }
    // Alpha comes from the byte 0x80, so it is 128/255, about 0.502, and not exactly one half.
    EXPECT_NEAR(Color::fromHexString(u"80FF0000")->light().alphaF(), 128.0 / 255.0, 1e-4);
}

TEST(ColorHelpers, ComponentsAndFallbacks)
{
    // The components are compared with a small tolerance because a stored colour channel is
    // rounded.
    const auto rgba = OrvelTheme::orvelRGB(OrvelTheme::orvelSRGB(1, 0.5, 0, 0.25));
    EXPECT_NEAR(rgba.red, 1, 1e-4);
    EXPECT_NEAR(rgba.green, 0.5, 1e-4);
    EXPECT_NEAR(rgba.blue, 0, 1e-4);
    EXPECT_NEAR(rgba.alpha, 0.25, 1e-4);
    const auto hsb = OrvelTheme::orvelHSB(QColor(255, 0, 0));
    EXPECT_NEAR(hsb.hue, 0, 1e-4);
    EXPECT_NEAR(hsb.saturation, 1, 1e-4);
    EXPECT_NEAR(hsb.brightness, 1, 1e-4);
    // Hue is a fraction of the full circle: blue sits at 240 of 360 degrees, which is 2/3. QColor
    // itself reports -1 as the hue of a grey, a value orvelHSB must not pass on.
    EXPECT_NEAR(OrvelTheme::orvelHSB(QColor(0, 0, 255)).hue, 2.0 / 3.0, 1e-3);
    // A grey has hue 0, not "undefined".
    EXPECT_EQ(OrvelTheme::orvelHSB(OrvelTheme::orvelWhite(0.5, 1)).hue, 0);
    // No sRGB form.
    EXPECT_EQ(OrvelTheme::orvelRGB(QColor()), (OrvelTheme::RGBA{0, 0, 0, 1}));
    // An invalid colour becomes opaque black in both forms: the components are 0 but alpha is 1,
    // so callers get a usable colour and not a transparent one.
    EXPECT_EQ(OrvelTheme::orvelHSB(QColor()), (OrvelTheme::HSBA{0, 0, 0, 1}));
}
