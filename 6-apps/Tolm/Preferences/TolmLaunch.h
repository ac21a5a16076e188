#pragma once
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// What the application does when it starts (or is started again) with nothing to show:
// "tolm.launch", default welcome.
struct TolmLaunch
{
    enum Value { welcome, newDocument, openPanel };
    Value value = welcome;

    constexpr TolmLaunch(Value v = welcome) : value(v) {}

    static inline const QString defaultsKey = QStringLiteral("tolm.launch");

    static QList<TolmLaunch> allCases();
    QString rawValue() const;
    static std::optional<TolmLaunch> fromRaw(QStringView raw); // exact, case-sensitive

    // Read afresh at every call; anything but "newDocument" or "openPanel" is welcome.
    static TolmLaunch current();

    friend bool operator==(TolmLaunch a, TolmLaunch b) { return a.value == b.value; }
};
