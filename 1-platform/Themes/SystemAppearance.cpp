/*
 * Asks the desktop portal over D-Bus for its colour scheme and keeps the answer as light or dark.
 * The first current() call does the blocking read and subscribes to changes; later calls return
 * the stored value. Until that first call nothing is subscribed, so changed() cannot fire from the
 * portal.
 */
#include "Themes/SystemAppearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFileInfo>

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// Without an address libdbus would try to autolaunch a bus daemon; only talk to a bus that is there.
bool sessionBusIsConfigured()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

// The portal wraps the value in one or two variants.
std::optional<std::uint32_t> unwrapScheme(QVariant value)
{
    // With two wrappers around a 1, two passes leave the plain number. The limit of three ends the
    // loop on deeper nesting, and the conversion below then decides whether the rest is usable.
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>()
                        && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return scheme;
}
}

SystemAppearance &SystemAppearance::shared()
{
    static SystemAppearance *instance = new SystemAppearance;
    return *instance;
}

SystemAppearance::SystemAppearance() = default;

Appearance SystemAppearance::fromColorScheme(std::uint32_t value)
{
    return value == 1 ? Appearance::dark : Appearance::light;
}

Appearance SystemAppearance::current()
{
    readOnce();
    return m_current;
}

void SystemAppearance::readOnce()
{
    if (m_read)
        return;
    // Set before the first attempt, so a missing bus or a failed call is not retried: the value
    // stays light and the wait of up to 500 ms happens once.
    m_read = true;
    if (!sessionBusIsConfigured())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                       QStringLiteral("Read"));
    call << appearanceGroup << colorSchemeKey;
    const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        if (auto scheme = unwrapScheme(reply.arguments().constFirst()))
            m_current = fromColorScheme(*scheme);
    }
    // Reached even when the read gave no usable value, so a later signal can still correct the
    // default. The SLOT text is matched at run time and must follow settingChanged's parameter
    // types.
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
}

void SystemAppearance::settingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group != appearanceGroup || key != colorSchemeKey)
        return;
    const auto scheme = unwrapScheme(QVariant::fromValue(value));
    if (!scheme)
        return;
    const Appearance next = fromColorScheme(*scheme);
    // Different schemes can mean the same appearance: going from 0 to 2 stays light and emits
    // nothing.
    if (next == m_current)
        return;
    m_current = next;
    emit changed(next);
}
