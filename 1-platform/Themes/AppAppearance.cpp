/*
 * Converts the stored text of a light/dark preference into an AppAppearance and hands it to
 * AppearanceScope as the application's appearance. applyStored runs the whole path: read the
 * defaults, match the raw value, apply. Nothing here writes the preference back.
 */
#include "Themes/AppAppearance.h"

#include "Platform/UserDefaults.h"

#include <QList>

std::optional<AppAppearance> AppAppearance::fromRaw(QStringView raw)
{
    for (AppAppearance a : allCases()) {
        if (raw == a.rawValue())
            return a;
    }
    return std::nullopt;
}

// Also the list fromRaw searches, so a case left out here could not be read from the defaults.
QList<AppAppearance> AppAppearance::allCases()
{
    return {system, light, dark};
}

// These strings are matched against the stored preference and end the localization key; changing
// one makes preferences saved under the old text read as `system`.
QString AppAppearance::rawValue() const
{
    switch (value) {
    case system: return QStringLiteral("system");
    case light: return QStringLiteral("light");
    case dark: return QStringLiteral("dark");
    }
    return {};
}

QString AppAppearance::defaultLabel() const
{
    switch (value) {
    case system: return QStringLiteral("Follow System");
    case light: return QStringLiteral("Light");
    case dark: return QStringLiteral("Dark");
    }
    return {};
}

QString AppAppearance::localizationKey() const
{
    return QStringLiteral("settings.theme.") + rawValue();
}

std::optional<Appearance> AppAppearance::nsAppearance() const
{
    switch (value) {
    case system: return std::nullopt;
    case light: return Appearance::light;
    case dark: return Appearance::dark;
    }
    return std::nullopt;
}

QString AppAppearance::defaultsKey()
{
    return QStringLiteral("appearancePreference");
}

// Unmatched text, the empty string included, yields nullopt from fromRaw and so ends as `system`.
AppAppearance AppAppearance::stored(const UserDefaults &defaults)
{
    return fromRaw(defaults.stringValue(defaultsKey())).value_or(system);
}

void AppAppearance::apply(AppAppearance appearance)
{
    AppearanceScope::setApplication(appearance.nsAppearance());
}

void AppAppearance::applyStored(const UserDefaults &defaults)
{
    apply(stored(defaults));
}
