#pragma once
#include "Themes/Appearance.h"

#include <QObject>
#include <QDBusVariant>
#include <cstdint>

// The desktop's light or dark preference, read from the freedesktop settings portal
// ("org.freedesktop.appearance" "color-scheme") where a session bus offers it; light elsewhere.
// Read once on first use and kept current through the portal's change signal. Main thread.
class SystemAppearance : public QObject
{
    Q_OBJECT
public:
    static SystemAppearance &shared();
    Appearance current();

    // The portal's color-scheme value: 1 prefers dark; 0 (no preference) and 2 (light) are light.
    static Appearance fromColorScheme(std::uint32_t value);

signals:
    void changed(Appearance appearance);

private slots:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    SystemAppearance();
    void readOnce();
    bool m_read = false;
    Appearance m_current = Appearance::light;
};
