/*
 * Checks how the appearance preference is named, stored and applied, and how the portal's numbers
 * map to light or dark. The fixture gives each test a fresh defaults domain and afterwards clears
 * the application-wide appearance, which is state shared by the whole process.
 */
#include "Themes/AppAppearance.h"
#include "Themes/Appearance.h"
#include "Themes/OrvelTheme.h"
#include "Themes/OrvelWritingPalette.h"
#include "Themes/SystemAppearance.h"

#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>


namespace {
// A defaults domain of its own, empty at the start and gone at the end, so that runs in the same
// folder do not see each other's choices.
class AppAppearanceTest : public ::testing::Test
{
protected:
    static QString domain() { return QStringLiteral("tolm-appearance-test"); }
    // Deletes the whole folder that holds the domain's file, so domain() must go on naming a
    // domain that nothing else uses.
    static void removeDomain() { QFileInfo(UserDefaults::filePathForDomain(domain())).dir().removeRecursively(); }

    void SetUp() override
    {
        removeDomain();
        defaults.emplace(domain());
    }
    void TearDown() override
    {
        AppearanceScope::setApplication(std::nullopt);
        // The defaults object goes first, so that whatever its destructor does comes before the
        // folder is deleted and the final check looks for the file.
        defaults.reset();
        removeDomain();
        EXPECT_FALSE(QFileInfo::exists(UserDefaults::filePathForDomain(domain())));
    }

    std::optional<UserDefaults> defaults;
};
}

TEST_F(AppAppearanceTest, CasesAndRawValues)
{
    ASSERT_EQ(AppAppearance::allCases().size(), 3);
    EXPECT_EQ(AppAppearance::allCases()[0].rawValue(), "system");
    EXPECT_EQ(AppAppearance(AppAppearance::system).defaultLabel(), "Follow System");
    EXPECT_EQ(AppAppearance(AppAppearance::dark).localizationKey(), "settings.theme.dark");
    EXPECT_EQ(AppAppearance(AppAppearance::light).nsAppearance(), Appearance::light);
    EXPECT_EQ(AppAppearance(AppAppearance::dark).nsAppearance(), Appearance::dark);
    EXPECT_FALSE(AppAppearance(AppAppearance::system).nsAppearance());
    EXPECT_FALSE(AppAppearance::fromRaw(u""));
    // Raw values are matched with their case: "Dark" is no preference, "dark" is.
    EXPECT_FALSE(AppAppearance::fromRaw(u"Dark"));
    EXPECT_EQ(AppAppearance::fromRaw(u"dark"), AppAppearance(AppAppearance::dark));
    EXPECT_EQ(AppAppearance::defaultsKey(), "appearancePreference");
}

TEST_F(AppAppearanceTest, StoredPreferenceAndApplying)
{
    EXPECT_EQ(AppAppearance::stored(*defaults), AppAppearance::system);
    // Starts from dark so that the next check proves applyStored() clears the appearance when
    // nothing is stored, rather than finding it empty already.
    AppearanceScope::setApplication(Appearance::dark);
    AppAppearance::applyStored(*defaults);
    EXPECT_FALSE(AppearanceScope::application());

    defaults->setValue(QStringLiteral("appearancePreference"), QStringLiteral("Dark"));
    // The unknown text "Dark" counts as system instead of failing.
    EXPECT_EQ(AppAppearance::stored(*defaults), AppAppearance::system);
    defaults->setValue(QStringLiteral("appearancePreference"), QStringLiteral("dark"));
    EXPECT_EQ(AppAppearance::stored(*defaults), AppAppearance::dark);
    AppAppearance::applyStored(*defaults);
    EXPECT_EQ(AppearanceScope::application(), Appearance::dark);
    EXPECT_EQ(AppearanceScope::effective(nullptr), Appearance::dark);

    // Light is applied first so that system has something to undo. The desktop running the test
    // may be light or dark, so the result is compared with the live value, not with a fixed one.
    AppAppearance::apply(AppAppearance::light);
    AppAppearance::apply(AppAppearance::system);
    EXPECT_FALSE(AppearanceScope::application());
    EXPECT_EQ(AppearanceScope::effective(nullptr), SystemAppearance::shared().current());
}

TEST(SystemAppearanceTest, PortalColorScheme)
{
    EXPECT_EQ(SystemAppearance::fromColorScheme(0), Appearance::light);
    EXPECT_EQ(SystemAppearance::fromColorScheme(1), Appearance::dark);
    EXPECT_EQ(SystemAppearance::fromColorScheme(2), Appearance::light);
}
