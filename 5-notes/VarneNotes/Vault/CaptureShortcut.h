#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The keyboard shortcut that opens quick capture from anywhere: a key (the platform-neutral
// virtual key code it is stored with) and its modifier keys.
struct CaptureShortcut {
    struct Modifiers {
        qint64 rawValue = 0;
        static constexpr qint64 control = 1;
        static constexpr qint64 option = 2;
        static constexpr qint64 shift = 4;
        static constexpr qint64 command = 8;
        bool contains(qint64 member) const { return (rawValue & member) != 0; }
        bool operator==(const Modifiers &) const = default;
    };

    // One of the system's own shortcuts as read from the system.
    struct SystemHotKey {
        int keyCode = 0;
        int carbonModifiers = 0;
        bool enabled = false;
        bool operator==(const SystemHotKey &) const = default;
    };

    static constexpr quint16 spaceKeyCode = 49;
    static constexpr quint16 escapeKeyCode = 53;
    static inline const QString storageKey = QStringLiteral("VarneCaptureShortcut");

    quint16 keyCode = spaceKeyCode;
    Modifiers modifiers;

    static CaptureShortcut defaultShortcut() { return {spaceKeyCode, {Modifiers::control | Modifiers::option | Modifiers::command}}; }
    static CaptureShortcut shippedInTwentyFour() { return {spaceKeyCode, {Modifiers::option | Modifiers::command}}; }

    // Control, option or command among the modifiers.
    bool isAcceptable() const;
    int carbonModifierMask() const;
    bool isTakenBySystem(const QList<SystemHotKey> &systemKeys) const;
    std::optional<QString> systemOwner() const;
    // The shortcut as this computer's keyboard names it (Ctrl for command, Alt for option,
    // Meta for control), the key by its name.
    QString displayString() const;
    // "<modifiers>:<key code>", as stored.
    QString encoded() const;
    std::optional<QChar> menuCharacter() const;

    static CaptureShortcut decode(const std::optional<QString> &stored);
    static QString name(quint16 keyCode);
    static std::optional<QString> registrationProblem(const CaptureShortcut &shortcut, int status, bool takenBySystem);

    bool operator==(const CaptureShortcut &) const = default;
};

size_t qHash(const CaptureShortcut &shortcut, size_t seed = 0);
