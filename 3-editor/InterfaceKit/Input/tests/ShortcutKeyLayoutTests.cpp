/*
 * Checks the shortcut rules at two levels. The first test calls the keymap and the rewriting
 * functions directly, with layouts built by name, so no window system's keymap is consulted. The
 * second installs a real event filter on the application and sends Qt key presses to a line edit,
 * counting the actions that run. Both use a Russian layout with US as second group and a German
 * one, where Y and Z are swapped.
 */
#include "InterfaceKit/Input/ShortcutKeyLayout.h"

#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <xkbcommon/xkbcommon.h>

using namespace OrvelKit::ShortcutKeyLayout;

namespace {
// xkb key codes of the US positions of C, Y, S and the left arrow.
constexpr quint32 keyC = 54, keyY = 29, keyS = 47, keyLeft = 113;

// Without an ignoring value, both text fields get the same characters. The type keeps its default,
// a key-down.
KeyEvent down(quint32 code, QString characters, Qt::KeyboardModifiers modifiers = Qt::ControlModifier,
              std::optional<QString> ignoring = std::nullopt)
{
    KeyEvent event;
    event.keyCode = code;
    event.modifiers = modifiers;
    event.characters = characters;
    event.charactersIgnoringModifiers = ignoring.value_or(characters);
    return event;
}

// The keymap is captured by reference and must outlive the returned function.
AsciiLayout layoutOf(const Keymap &keymap)
{
    return [&keymap](quint32 code) { return keymap.asciiCapableCharacter(code); };
}
}

TEST(ShortcutKeyLayout, InjectedLayoutsAndTheQwertyTable)
{
    const auto russian = Keymap::fromNames(QStringLiteral("ru,us"));
    const auto german = Keymap::fromNames(QStringLiteral("de"));
    ASSERT_TRUE(russian && german);
    // Group 0 is Russian and gives es; the ASCII search on the next line moves on to the US group
    // and finds "c".
    EXPECT_EQ(russian->character(keyC, 0, 0), QStringLiteral("\u0441"));
    EXPECT_EQ(russian->asciiCapableCharacter(keyC), QStringLiteral("c"));
    EXPECT_EQ(german->asciiCapableCharacter(keyY), QStringLiteral("z"));
    // 26 letters, 10 digits and 11 punctuation keys.
    EXPECT_EQ(qwertyLetter().size(), 47);
    // Key code 29 is "y" in the table but "z" on the German layout, which is the difference the
    // position cases rely on.
    EXPECT_EQ(qwertyLetter().value(keyY), QStringLiteral("y"));

    const QString es = QStringLiteral("\u0441"), bigEs = QStringLiteral("\u0421");
    // A layout with no answer forces the fall back to the US table.
    const AsciiLayout none = [](quint32) { return std::nullopt; };
    // The German "z" shows both modes: by layout the target "z" equals the event's own character
    // and nothing changes, while by position key code 29 gives "y" and the event is rewritten. The
    // arrow stays because 0xF702 lies outside the non-ASCII range that is replaced.
    const struct {
        const char *name;
        KeyEvent event;
        Mode mode;
        AsciiLayout layout;
        std::optional<QString> after; // none: unchanged
    } cases[] = {
        {"Russian es", down(keyC, es), Mode::layoutCharacter, layoutOf(*russian), QStringLiteral("c")},
        {"Russian Shift-es", down(keyC, bigEs, Qt::ControlModifier | Qt::ShiftModifier), Mode::layoutCharacter,
         layoutOf(*russian), QStringLiteral("C")},
        {"German z at Y", down(keyY, QStringLiteral("z")), Mode::layoutCharacter, layoutOf(*german), std::nullopt},
        {"German z at Y by position", down(keyY, QStringLiteral("z")), Mode::qwertyPosition, layoutOf(*german),
         QStringLiteral("y")},
        {"US c", down(keyC, QStringLiteral("c")), Mode::layoutCharacter, layoutOf(*german), std::nullopt},
        {"US c by position", down(keyC, QStringLiteral("c")), Mode::qwertyPosition, layoutOf(*german), std::nullopt},
        {"arrow", down(keyLeft, QStringLiteral("\uF702")), Mode::layoutCharacter, layoutOf(*russian), std::nullopt},
        {"Option character", down(keyS, QStringLiteral("\u00DF"), Qt::ControlModifier | Qt::AltModifier,
                                  QStringLiteral("s")), Mode::layoutCharacter, layoutOf(*german), std::nullopt},
        {"dead key falls back to the table", down(keyC, es), Mode::layoutCharacter, none, QStringLiteral("c")},
        {"no Control", down(keyC, es, {}), Mode::layoutCharacter, layoutOf(*russian), std::nullopt},
    };
    for (const auto &c : cases) {
        const KeyEvent after = normalized(c.event, c.mode, c.layout);
        if (!c.after) {
            // The defaulted comparison covers each field, so this fails on a change to any of
            // them.
            EXPECT_EQ(after, c.event) << c.name;
            continue;
        }
        EXPECT_EQ(after.characters, *c.after) << c.name;
        EXPECT_EQ(after.charactersIgnoringModifiers, *c.after) << c.name;
        // Only the two text fields may change; the key code and modifiers must come through as
        // they were.
        EXPECT_EQ(after.keyCode, c.event.keyCode) << c.name;
        EXPECT_EQ(after.modifiers, c.event.modifiers) << c.name;
    }

    // A key-up is left alone, yet still has its shortcut character.
    KeyEvent up = down(keyC, es);
    up.type = KeyEvent::Type::keyUp;
    // The rewrite stops at anything but a key-down, whereas shortcutCharacter refuses only the
    // type other.
    EXPECT_EQ(normalized(up, Mode::layoutCharacter, layoutOf(*russian)), up);
    EXPECT_EQ(shortcutCharacter(up, Mode::layoutCharacter, layoutOf(*russian)), QStringLiteral("c"));
    KeyEvent other = up;
    other.type = KeyEvent::Type::other;
    EXPECT_EQ(shortcutCharacter(other, Mode::layoutCharacter, layoutOf(*russian)), std::nullopt);

    // "~" is 126, the last accepted value, and 127 is the first one past it; "ab" fails for having
    // two scalars.
    EXPECT_TRUE(isPrintableASCII(QStringLiteral("~")));
    EXPECT_FALSE(isPrintableASCII(QStringLiteral("ab")));
    EXPECT_FALSE(isPrintableASCII(QStringLiteral("\u007F")));
}

TEST(ShortcutKeyLayout, ControlCyrillicEsRunsControlC)
{
    const auto russian = Keymap::fromNames(QStringLiteral("ru,us"));
    const auto german = Keymap::fromNames(QStringLiteral("de"));
    ASSERT_TRUE(russian && german);
    UserDefaults defaults(QStringLiteral("tolm-kit-shortcut-tests"));
    const QString key = QStringLiteral("ShortcutsByKeyPosition");
    // Set outright, so the test starts in layout mode whatever the store held.
    defaults.setValue(key, false);

    ShortcutTable table;
    int copies = 0, redoes = 0;
    table.add(QKeySequence(Qt::CTRL | Qt::Key_C), [&] { ++copies; });
    table.add(QKeySequence(Qt::CTRL | Qt::Key_Y), [&] { ++redoes; });
    // The filter's layout function reads this pointer at each key, so the test can switch layouts
    // without building a new filter.
    const Keymap *current = russian.get();
    EventNormalizer normalizer(defaults, key, table,
                               [&](quint32 code) { return current->asciiCapableCharacter(code); });
    qApp->installEventFilter(&normalizer);
    QLineEdit field;
    field.show();

    const auto press = [&](quint32 code, xkb_keysym_t keysym, int qtKey) {
        // The text is a control code for each press, so the character has to come from the key
        // symbol.
        QKeyEvent event(QEvent::KeyPress, qtKey, Qt::ControlModifier, code, keysym, 0x4, QStringLiteral("\x03"));
        QCoreApplication::sendEvent(&field, &event);
    };
    // The symbol gives es, the Russian keymap's US group turns it into "c", and Ctrl+C is found.
    press(keyC, XKB_KEY_Cyrillic_es, 0x421);
    EXPECT_EQ(copies, 1);
    press(keyC, XKB_KEY_c, Qt::Key_C);
    EXPECT_EQ(copies, 2);

    // German: the key at the US position of Y types z; by position it is Control-Y.
    current = german.get();
    press(keyY, XKB_KEY_z, Qt::Key_Z);
    // In layout mode the key means Ctrl+Z, which the table does not hold, so the press goes on to
    // the field.
    EXPECT_EQ(redoes, 0);
    // The same filter must pick this up at the next key.
    defaults.setValue(key, true);
    press(keyY, XKB_KEY_z, Qt::Key_Z);
    EXPECT_EQ(redoes, 1);
    qApp->removeEventFilter(&normalizer);
}
