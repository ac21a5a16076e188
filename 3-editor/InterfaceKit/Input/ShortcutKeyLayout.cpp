/*
 * Lets Control shortcuts work on any keyboard layout by turning a key event into the ASCII
 * character its shortcut is stored under. EventNormalizer sees key presses and shortcut overrides
 * first, copies each Control one into a KeyEvent, has normalized rewrite the copy, and looks the
 * result up in the ShortcutTable. The rewrite asks shortcutCharacter, which draws on the event's
 * own text, the keymap and the fixed US table, in an order set by the preference. Keymap wraps the
 * xkbcommon objects that answer what a key types. The Qt event keeps its text throughout; only the
 * copy changes.
 */
#include "InterfaceKit/Input/ShortcutKeyLayout.h"

#include "Platform/UserDefaults.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace OrvelKit::ShortcutKeyLayout {

namespace {
// Private-use characters that the other platform gives function keys; never rewritten.
constexpr char32_t functionKeysStart = 0xF700;

char32_t firstScalar(const QString &text)
{
    return text.isEmpty() ? 0 : text.toUcs4().front();
}

// Looks at the first scalar only and accepts 128 up to 0xF6FF. Cyrillic es (0x441) counts, while
// an arrow given as 0xF702 does not and so keeps its character.
bool isNonAsciiCharacter(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return false;
    const char32_t scalar = firstScalar(*text);
    return scalar >= 128 && scalar < functionKeysStart;
}

std::optional<QString> fromKeysym(xkb_keysym_t keysym)
{
    const char32_t scalar = xkb_keysym_to_utf32(keysym);
    // xkbcommon answers 0 for a key symbol with no character, such as an arrow or a dead key.
    if (scalar == 0)
        return std::nullopt;
    return QString::fromUcs4(&scalar, 1);
}
}

Mode mode(const UserDefaults &defaults, const QString &defaultsKey)
{
    // An unset preference reads as false, so shortcuts follow the layout's characters by default.
    return defaults.boolValue(defaultsKey, false) ? Mode::qwertyPosition : Mode::layoutCharacter;
}

const QHash<quint32, QString> &qwertyLetter()
{
    // Built on the first call and shared afterwards, so iterators into it stay valid.
    static const QHash<quint32, QString> table = [] {
        // evdev codes of the US keys and what they type; xkb codes are 8 more.
        const struct {
            quint32 evdev;
            char character;
        } keys[] = {{30, 'a'}, {48, 'b'}, {46, 'c'}, {32, 'd'}, {18, 'e'}, {33, 'f'}, {34, 'g'}, {35, 'h'},
                    {23, 'i'}, {36, 'j'}, {37, 'k'}, {38, 'l'}, {50, 'm'}, {49, 'n'}, {24, 'o'}, {25, 'p'},
                    {16, 'q'}, {19, 'r'}, {31, 's'}, {20, 't'}, {22, 'u'}, {47, 'v'}, {17, 'w'}, {45, 'x'},
                    {21, 'y'}, {44, 'z'}, {11, '0'}, {2, '1'},  {3, '2'},  {4, '3'},  {5, '4'},  {6, '5'},
                    {7, '6'},  {8, '7'},  {9, '8'},  {10, '9'}, {12, '-'}, {13, '='}, {26, '['}, {27, ']'},
                    {39, ';'}, {40, '\''}, {51, ','}, {52, '.'}, {53, '/'}, {43, '\\'}, {41, '`'}};
        QHash<quint32, QString> result;
        for (const auto &key : keys)
            result.insert(key.evdev + 8, QString(QChar::fromLatin1(key.character)));
        return result;
    }();
    return table;
}

KeyEvent keyEvent(const QKeyEvent &event)
{
    KeyEvent result;
    // A shortcut override counts as a key-down, so it gets the same rewrite as the key press that
    // follows it and both find the same table entry.
    result.type = event.type() == QEvent::KeyPress || event.type() == QEvent::ShortcutOverride
                      ? KeyEvent::Type::keyDown
                      : event.type() == QEvent::KeyRelease ? KeyEvent::Type::keyUp : KeyEvent::Type::other;
    result.keyCode = event.nativeScanCode();
    // The keypad flag is dropped, so keypad keys compare like the main ones.
    result.modifiers = event.modifiers() & ~Qt::KeypadModifier;
    result.isRepeat = event.isAutoRepeat();
    result.charactersIgnoringModifiers = fromKeysym(event.nativeVirtualKey());
    const QString text = event.text();
    // Control turns the text into control codes here; the key's own character stands in.
    const bool printable = !text.isEmpty() && firstScalar(text) >= 32 && firstScalar(text) != 127;
    // For Control with Cyrillic es the text may be the control code 3, which is not printable, so
    // the character comes from the key symbol instead. If that gives nothing either, the text is
    // empty.
    result.characters = printable ? text : result.charactersIgnoringModifiers.value_or(QString());
    if (!result.charactersIgnoringModifiers && printable)
        result.charactersIgnoringModifiers = text;
    return result;
}

// Keymap

Keymap::~Keymap()
{
    xkb_keymap_unref(m_keymap);
    xkb_context_unref(m_context);
}

std::unique_ptr<Keymap> Keymap::fromNames(const QString &layouts, const QString &variants)
{
    // Names come from the arguments alone; the environment's default layout variables are ignored,
    // so a pinned layout gives the same result everywhere.
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!context)
        return nullptr;
    // These arrays must outlive the keymap call, because names holds only pointers into them.
    const QByteArray layout = layouts.toUtf8();
    const QByteArray variant = variants.toUtf8();
    const xkb_rule_names names{"evdev", "pc105", layout.constData(), variant.constData(), ""};
    xkb_keymap *keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        // No Keymap owns the context yet, so a failure has to release it by hand.
        xkb_context_unref(context);
        return nullptr;
    }
    return std::unique_ptr<Keymap>(new Keymap(context, keymap));
}

std::unique_ptr<Keymap> Keymap::current()
{
    // Without an application, or on a platform other than X11, there is no connection and the
    // result is null. The connection belongs to Qt and is not released here.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return nullptr;
    const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (device < 0)
        return nullptr;
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context)
        return nullptr;
    xkb_keymap *keymap = xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        xkb_context_unref(context);
        return nullptr;
    }
    // From here the Keymap owns both objects, so only the state needs its own release.
    std::unique_ptr<Keymap> result(new Keymap(context, keymap));
    // The state serves only to read the active layout; if it cannot be made, group stays 0.
    if (xkb_state *state = xkb_x11_state_new_from_device(keymap, connection, device)) {
        result->group = int(xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
        xkb_state_unref(state);
    }
    return result;
}

int Keymap::groupCount() const
{
    return int(xkb_keymap_num_layouts(m_keymap));
}

std::optional<QString> Keymap::character(quint32 keyCode, int group, int level) const
{
    const xkb_keysym_t *syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(m_keymap, keyCode, xkb_layout_index_t(group),
                                                       xkb_level_index_t(level), &syms);
    // A key level may give no symbol or several; only a single one can stand for a shortcut
    // character. The symbols belong to the keymap and are not freed.
    if (count != 1)
        return std::nullopt;
    return fromKeysym(syms[0]);
}

std::optional<QString> Keymap::asciiCapableCharacter(quint32 keyCode) const
{
    // Groups are tried from 0 up, whichever is active. With "ru,us" and key code 54, group 0 gives
    // Cyrillic es, which is refused, and group 1 gives "c".
    for (int g = 0; g < groupCount(); ++g)
        if (const auto text = character(keyCode, g, 0); text && isPrintableASCII(*text))
            return text;
    return std::nullopt;
}

std::optional<QString> asciiCapableCharacter(quint32 keyCode)
{
    // Fetched anew for every key, so a layout switch counts at the next press.
    if (const auto keymap = Keymap::current())
        return keymap->asciiCapableCharacter(keyCode);
    const auto qwerty = qwertyLetter().constFind(keyCode);
    return qwerty == qwertyLetter().cend() ? std::nullopt : std::optional<QString>(*qwerty);
}

// Rules

bool isPrintableASCII(const QString &text)
{
    const auto scalars = text.toUcs4();
    return scalars.size() == 1 && scalars.front() >= 32 && scalars.front() <= 126;
}

// Tries sources in a fixed order: the US letter in position mode, the event's own characters, the
// ASCII-capable layout, the US table, and last the characters ignoring modifiers. The result may
// still be empty or non-ASCII, so callers check it.
std::optional<QString> shortcutCharacter(const KeyEvent &event, Mode mode, const AsciiLayout &asciiLayout)
{
    if (event.type == KeyEvent::Type::other)
        return std::nullopt;
    std::optional<QString> ignoring;
    if (event.charactersIgnoringModifiers)
        ignoring = event.charactersIgnoringModifiers->toLower();
    const auto qwerty = qwertyLetter().constFind(event.keyCode);
    const bool hasQwerty = qwerty != qwertyLetter().cend();
    // Only letters go by position; digits and punctuation still follow the layout.
    if (mode == Mode::qwertyPosition && hasQwerty && qwerty->size() == 1 && qwerty->front() >= u'a' &&
        qwerty->front() <= u'z')
        return *qwerty;
    // The other platform's Control and Option are Meta and Alt here.
    if (!(event.modifiers & (Qt::MetaModifier | Qt::AltModifier))) {
        const QString lower = event.characters.toLower();
        if (isPrintableASCII(lower))
            return lower;
    }
    // With Alt held, characters such as "ß" were skipped above. An ignoring value of "s" is
    // already ASCII and falls through to the final return.
    if (isNonAsciiCharacter(ignoring)) {
        if (const auto layout = asciiLayout ? asciiLayout(event.keyCode) : std::nullopt;
            layout && isPrintableASCII(layout->toLower()))
            return layout->toLower();
        if (hasQwerty)
            return *qwerty;
    }
    return ignoring;
}

// Returns the event unchanged unless each test below passes, so a caller can pass in any key
// event.
KeyEvent normalized(const KeyEvent &event, Mode mode, const AsciiLayout &asciiLayout)
{
    if (event.type != KeyEvent::Type::keyDown || !event.modifiers.testFlag(Qt::ControlModifier))
        return event;
    const auto ignoring = event.charactersIgnoringModifiers;
    if (!ignoring)
        return event;
    auto target = shortcutCharacter(event, mode, asciiLayout);
    if (!target || !isPrintableASCII(*target))
        return event;
    // Compared in lower case, so Shift with a Latin letter is no reason to rewrite.
    if (*target == ignoring->toLower())
        return event;
    // In layout mode an ASCII key keeps its character. If characters is "!" and the ignoring value
    // is "1", the target "!" differs, yet the event stays as it is.
    if (mode == Mode::layoutCharacter && !isNonAsciiCharacter(ignoring))
        return event;
    // The target is lower case; Shift puts back the capital, so Shift with Cyrillic es gives "C".
    if (event.modifiers.testFlag(Qt::ShiftModifier))
        target = target->toUpper();
    KeyEvent rewritten = event;
    rewritten.characters = *target;
    rewritten.charactersIgnoringModifiers = *target;
    return rewritten;
}

// Table and filter

const std::function<void()> *ShortcutTable::find(const QKeySequence &keys) const
{
    const auto found = m_actions.constFind(keys);
    // The pointer leads into the hash and holds only until the table is next changed.
    return found == m_actions.cend() ? nullptr : &*found;
}

QKeySequence ShortcutTable::sequence(const KeyEvent &event)
{
    const QString character = event.charactersIgnoringModifiers.value_or(QString());
    if (!isPrintableASCII(character))
        return {};
    // Qt's keys of the printable ASCII characters are their upper-case codes.
    const auto key = Qt::Key(character.toUpper().front().unicode());
    const Qt::KeyboardModifiers modifiers =
        event.modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    return QKeySequence(QKeyCombination(modifiers, key));
}

// The defaults and the table are kept by reference, so both must outlive the filter; the key and
// the layout function are its own.
EventNormalizer::EventNormalizer(const UserDefaults &defaults, QString defaultsKey, ShortcutTable &table,
                                 AsciiLayout asciiLayout, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_defaultsKey(std::move(defaultsKey)), m_table(table),
      m_asciiLayout(std::move(asciiLayout))
{
}

bool EventNormalizer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (!key->modifiers().testFlag(Qt::ControlModifier))
        return QObject::eventFilter(watched, event);
    // The preference is read for each event, so a change applies from the next key without a new
    // filter.
    const KeyEvent normal = normalized(keyEvent(*key), mode(m_defaults, m_defaultsKey), m_asciiLayout);
    const std::function<void()> *action = m_table.find(ShortcutTable::sequence(normal));
    if (!action)
        return QObject::eventFilter(watched, event);
    // Claim the override so the key press comes here rather than to another shortcut.
    event->accept();
    // Both events are claimed but only the press runs the action, so one key stroke does not run
    // it twice. Auto-repeated presses run it again.
    if (event->type() == QEvent::KeyPress && *action)
        (*action)();
    return true;
}

EventNormalizer *installEventNormalizer(const UserDefaults &defaults, const QString &defaultsKey,
                                        ShortcutTable &table)
{
    static EventNormalizer *installed = nullptr;
    // Without an application nothing is stored, so a later call can still install the filter.
    if (installed || !qApp)
        return installed;
    // The application owns the filter, so the defaults and table passed here must live as long as
    // it does.
    installed = new EventNormalizer(defaults, defaultsKey, table, asciiCapableCharacter, qApp);
    qApp->installEventFilter(installed);
    return installed;
}

}
