/*
 * Converts the start-up choice to and from its stored string, and reads the current one from the
 * standard defaults.
 */
#include "Tolm/Preferences/TolmLaunch.h"

#include "Platform/UserDefaults.h"

QList<TolmLaunch> TolmLaunch::allCases()
{
    return {welcome, newDocument, openPanel};
}

QString TolmLaunch::rawValue() const
{
    switch (value) {
    case welcome: return QStringLiteral("welcome");
    case newDocument: return QStringLiteral("newDocument");
    case openPanel: return QStringLiteral("openPanel");
    }
    return {};
}

std::optional<TolmLaunch> TolmLaunch::fromRaw(QStringView raw)
{
    // Strings are compared with each listed case's rawValue, so a case missing from allCases would
    // read back as welcome through current.
    for (TolmLaunch launch : allCases()) {
        if (raw == launch.rawValue())
            return launch;
    }
    return std::nullopt;
}

TolmLaunch TolmLaunch::current()
{
    return fromRaw(UserDefaults::standard().stringValue(defaultsKey)).value_or(welcome);
}
