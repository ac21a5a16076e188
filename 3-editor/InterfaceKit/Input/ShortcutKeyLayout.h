#pragma once
#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class UserDefaults;
struct xkb_context;
struct xkb_keymap;

// Control shortcuts by the key's place, whatever keyboard layout is typed with. Key codes are
// xkb key codes (evdev codes plus 8), as Qt reports them as native scan codes.
namespace OrvelKit::ShortcutKeyLayout {

enum class Mode { layoutCharacter, qwertyPosition };

// The preference under the host's key: true follows the US QWERTY positions.
Mode mode(const UserDefaults &defaults, const QString &defaultsKey);

// The US QWERTY character of each letter, digit and punctuation key.
const QHash<quint32, QString> &qwertyLetter();

// A key event as the shortcut rules see it; the primary shortcut modifier is Control here.
struct KeyEvent {
    enum class Type { keyDown, keyUp, other };
    Type type = Type::keyDown;
    quint32 keyCode = 0;
    Qt::KeyboardModifiers modifiers;
    QString characters;
    std::optional<QString> charactersIgnoringModifiers;
    bool isRepeat = false;
    friend bool operator==(const KeyEvent &, const KeyEvent &) = default;
};
// The event of a Qt key event (its key symbol gives the characters ignoring modifiers).
KeyEvent keyEvent(const QKeyEvent &event);

// A keyboard layout's table; the window system's current one or one made from layout names.
class Keymap {
public:
    ~Keymap();
    // "ru,us", "de": for tests and hosts that pin a layout.
    static std::unique_ptr<Keymap> fromNames(const QString &layouts, const QString &variants = QString());
    // The X server's current keymap and group; none under Wayland, which exposes none.
    static std::unique_ptr<Keymap> current();

    int group = 0; // the active layout
    int groupCount() const;
    // What the key types in a group at a shift level; none when nothing (a dead key included).
    std::optional<QString> character(quint32 keyCode, int group, int level) const;
    // The key's text without modifiers in the first group whose level 0 gives ASCII.
    std::optional<QString> asciiCapableCharacter(quint32 keyCode) const;

private:
    Keymap(xkb_context *context, xkb_keymap *keymap) : m_context(context), m_keymap(keymap) {}
    xkb_context *m_context;
    xkb_keymap *m_keymap;
};

using AsciiLayout = std::function<std::optional<QString>(quint32 keyCode)>;
// The current ASCII-capable layout's text for a key; the QWERTY table where no keymap is known.
std::optional<QString> asciiCapableCharacter(quint32 keyCode);

// Exactly one scalar from 32 to 126.
bool isPrintableASCII(const QString &text);
// The lower-case character a shortcut should see for the event.
std::optional<QString> shortcutCharacter(const KeyEvent &event, Mode mode,
                                         const AsciiLayout &asciiLayout = asciiCapableCharacter);
// The event itself, or a Control key-down rewritten to the shortcut's ASCII character.
KeyEvent normalized(const KeyEvent &event, Mode mode, const AsciiLayout &asciiLayout = asciiCapableCharacter);

// The one shortcut table: key sequences and what they do.
class ShortcutTable {
public:
    void add(const QKeySequence &keys, std::function<void()> action) { m_actions.insert(keys, std::move(action)); }
    void remove(const QKeySequence &keys) { m_actions.remove(keys); }
    const std::function<void()> *find(const QKeySequence &keys) const;
    // The sequence of a (normalised) key event; empty when it names no key.
    static QKeySequence sequence(const KeyEvent &event);

private:
    QHash<QKeySequence, std::function<void()>> m_actions;
};

// The application's key filter: normalises Control keys and runs what the table holds for them.
class EventNormalizer : public QObject {
public:
    EventNormalizer(const UserDefaults &defaults, QString defaultsKey, ShortcutTable &table,
                    AsciiLayout asciiLayout = asciiCapableCharacter, QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const UserDefaults &m_defaults;
    QString m_defaultsKey;
    ShortcutTable &m_table;
    AsciiLayout m_asciiLayout;
};

// Installs the filter on the application once per process; later calls change nothing.
EventNormalizer *installEventNormalizer(const UserDefaults &defaults, const QString &defaultsKey,
                                        ShortcutTable &table);

}
