#pragma once
#include "Themes/Appearance.h"

#include <QString>
#include <QStringView>
#include <optional>

class UserDefaults;

// A stored light/dark preference for the whole application, independent of any page theme.
struct AppAppearance
{
    enum Value { system, light, dark };
    Value value = system;

    constexpr AppAppearance(Value v = system) : value(v) {}

    static std::optional<AppAppearance> fromRaw(QStringView raw); // exact, case-sensitive
    static QList<AppAppearance> allCases();
    QString rawValue() const;
    QString defaultLabel() const;
    QString localizationKey() const; // "settings.theme." + raw value
    // Absent for `system`.
    std::optional<Appearance> nsAppearance() const;

    static QString defaultsKey(); // "appearancePreference"
    // The stored preference; missing or unrecognised values give `system`.
    static AppAppearance stored(const UserDefaults &defaults);
    // Sets the application's appearance; `system` clears it so everything follows the system.
    static void apply(AppAppearance appearance);
    static void applyStored(const UserDefaults &defaults);

    friend bool operator==(AppAppearance a, AppAppearance b) { return a.value == b.value; }
};
