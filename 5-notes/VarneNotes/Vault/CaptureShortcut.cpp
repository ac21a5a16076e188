/*
 * Stores, checks and names a shortcut made of a key code and a set of modifier bits. encoded() and
 * decode() carry it to and from its stored text, and decode() falls back to the default for text
 * it cannot use. The names come from two constant tables keyed by the same codes, namedKeys and
 * shortcutCharacters(). Conflicts are looked up in two ways: isTakenBySystem() searches a list the
 * caller supplies, while systemOwner() searches the fixed table of owners. registrationProblem()
 * words the outcome for the user.
 */
#include "VarneNotes/Vault/CaptureShortcut.h"

#include <QHash>
#include <QHashFunctions>
#include <QKeySequence>

#include <charconv>

namespace {

// An entry matches only when the key and the full set of modifiers are equal: adding Shift to the
// shortcut for the left workspace no longer matches it.
struct Owner {
    quint16 keyCode;
    qint64 modifiers;
    // Read as Latin-1 by systemOwner(), so the text must keep to that character set.
    const char *owner;
};

using M = CaptureShortcut::Modifiers;

// The desktop's own shortcuts best known on Linux (GNOME and KDE defaults), in this program's
// modifier names: command is Ctrl, option Alt and control the Super (Meta) key.
const Owner owners[] = {
    {49, M::control, "switching the input source"},
    {49, M::control | M::shift, "switching back to the previous input source"},
    {48, M::option, "the window switcher"},
    {48, M::control, "the application switcher"},
    {118, M::option, "closing the window"},
    {120, M::option, "the run-command prompt"},
    {37, M::control, "locking the screen"},
    {117, M::option | M::command, "the log-out dialogue"},
    {123, M::option | M::command, "the workspace on the left"},
    {124, M::option | M::command, "the workspace on the right"},
};

// Keys shown by name, with the key the portable key-sequence text calls them.
struct NamedKey {
    quint16 code;
    // What name() shows; UTF-16 because of the arrows.
    const char16_t *name;
    // Must be a name QKeySequence can parse. It can differ from the shown one: code 51 is shown as
    // "Delete" but parsed as "Backspace".
    const char *portable;
};
// No code here is also in shortcutCharacters(), so it does not matter which table is searched
// first.
const NamedKey namedKeys[] = {
    {49, u"Space", "Space"},     {36, u"Return", "Return"},    {76, u"Enter", "Enter"},
    {48, u"Tab", "Tab"},         {51, u"Delete", "Backspace"}, {117, u"Forward Delete", "Del"},
    {53, u"Escape", "Esc"},      {115, u"Home", "Home"},       {119, u"End", "End"},
    {116, u"Page Up", "PgUp"},   {121, u"Page Down", "PgDown"}, {123, u"\u2190", "Left"},
    {124, u"\u2192", "Right"},   {125, u"\u2193", "Down"},     {126, u"\u2191", "Up"},
    {122, u"F1", "F1"},          {120, u"F2", "F2"},           {99, u"F3", "F3"},
    {118, u"F4", "F4"},          {96, u"F5", "F5"},            {97, u"F6", "F6"},
    {98, u"F7", "F7"},           {100, u"F8", "F8"},           {101, u"F9", "F9"},
    {109, u"F10", "F10"},        {103, u"F11", "F11"},         {111, u"F12", "F12"},
};

const QHash<quint16, QChar> &shortcutCharacters()
{
    // Built on the first call and kept from then on, so the returned reference stays valid.
    // Letters are held as capitals.
    static const QHash<quint16, QChar> table = [] {
        const std::pair<quint16, char> keys[] = {
            {0, 'A'},  {1, 'S'},  {2, 'D'},  {3, 'F'},  {4, 'H'},  {5, 'G'},   {6, 'Z'},  {7, 'X'},
            {8, 'C'},  {9, 'V'},  {11, 'B'}, {12, 'Q'}, {13, 'W'}, {14, 'E'},  {15, 'R'}, {16, 'Y'},
            {17, 'T'}, {18, '1'}, {19, '2'}, {20, '3'}, {21, '4'}, {22, '6'},  {23, '5'}, {24, '='},
            {25, '9'}, {26, '7'}, {27, '-'}, {28, '8'}, {29, '0'}, {30, ']'},  {31, 'O'}, {32, 'U'},
            {33, '['}, {34, 'I'}, {35, 'P'}, {37, 'L'}, {38, 'J'}, {39, '\''}, {40, 'K'}, {41, ';'},
            {42, '\\'}, {43, ','}, {44, '/'}, {45, 'N'}, {46, 'M'}, {47, '.'}, {50, '`'},
        };
        QHash<quint16, QChar> made;
        for (const auto &[code, c] : keys)
            made.insert(code, QChar::fromLatin1(c));
        return made;
    }();
    return table;
}

// The pointer leads into the constant table and is null for a code without a name.
const NamedKey *namedKey(quint16 code)
{
    for (const NamedKey &key : namedKeys) {
        if (key.code == code)
            return &key;
    }
    return nullptr;
}

// Decimal digits with an optional sign, nothing else.
template <typename T>
std::optional<T> decimal(QStringView text, bool allowMinus)
{
    QByteArray bytes = text.toLatin1();
    // toLatin1() may drop characters it cannot express or turn them into "?". The size check
    // catches the first case, the digit check below the second.
    if (text.isEmpty() || bytes.size() != text.size())
        return std::nullopt;
    qsizetype start = 0;
    bool negative = false;
    if (bytes[0] == '+' || (allowMinus && bytes[0] == '-')) {
        negative = bytes[0] == '-';
        start = 1;
    }
    // A sign alone is not a number.
    if (start == bytes.size())
        return std::nullopt;
    for (qsizetype i = start; i < bytes.size(); ++i) {
        if (bytes[i] < '0' || bytes[i] > '9')
            return std::nullopt;
    }
    // from_chars takes "-" but not "+": hand it the digits with the minus only.
    const QByteArray digits = (negative ? QByteArray("-") : QByteArray()) + bytes.mid(start);
    T value{};
    // A number too large for T is an error and does not wrap: for quint16, "65535" is read and
    // "65536" gives none.
    const auto [end, error] = std::from_chars(digits.constData(), digits.constData() + digits.size(), value);
    if (error != std::errc() || end != digits.constData() + digits.size())
        return std::nullopt;
    return value;
}

} // namespace

bool CaptureShortcut::isAcceptable() const
{
    // Shift alone does not count, as Shift with a letter is ordinary typing. Shift with command is
    // 4 | 8 = 12, and 12 & 11 leaves 8, so it passes.
    return (modifiers.rawValue & (Modifiers::control | Modifiers::option | Modifiers::command)) != 0;
}

// Maps the modifier bits to the numbering that SystemHotKey uses. The default shortcut has
// control, option and command: 256 + 2048 + 4096 = 6400. Bits outside the four known modifiers are
// left out.
int CaptureShortcut::carbonModifierMask() const
{
    int mask = 0;
    if (modifiers.contains(Modifiers::command))
        mask += 256;
    if (modifiers.contains(Modifiers::shift))
        mask += 512;
    if (modifiers.contains(Modifiers::option))
        mask += 2048;
    if (modifiers.contains(Modifiers::control))
        mask += 4096;
    return mask;
}

bool CaptureShortcut::isTakenBySystem(const QList<SystemHotKey> &systemKeys) const
{
    const int mask = carbonModifierMask();
    return std::any_of(systemKeys.begin(), systemKeys.end(), [&](const SystemHotKey &key) {
        // Entries that are turned off do not count, and the modifiers must match as a whole.
        return key.enabled && key.keyCode == keyCode && key.carbonModifiers == mask;
    });
}

std::optional<QString> CaptureShortcut::systemOwner() const
{
    for (const Owner &owner : owners) {
        if (owner.keyCode == keyCode && owner.modifiers == modifiers.rawValue)
            return QString::fromLatin1(owner.owner);
    }
    return std::nullopt;
}

QString CaptureShortcut::name(quint16 code)
{
    if (const NamedKey *key = namedKey(code))
        return QString::fromUtf16(key->name);
    if (const auto c = shortcutCharacters().constFind(code); c != shortcutCharacters().constEnd())
        return QString(*c);
    // A code in neither table still gets a text: 10 gives "Key 10".
    return u"Key "_qs + QString::number(code);
}

// Builds the portable text, such as "Ctrl+Alt+Meta+Space" for the default shortcut, and lets
// QKeySequence turn it into the form used on this computer.
QString CaptureShortcut::displayString() const
{
    // Command is Ctrl, option Alt and control Meta on this computer's keyboards.
    QStringList parts;
    if (modifiers.contains(Modifiers::command))
        parts.append(u"Ctrl"_qs);
    if (modifiers.contains(Modifiers::option))
        parts.append(u"Alt"_qs);
    if (modifiers.contains(Modifiers::shift))
        parts.append(u"Shift"_qs);
    if (modifiers.contains(Modifiers::control))
        parts.append(u"Meta"_qs);
    QString key;
    if (const NamedKey *named = namedKey(keyCode))
        key = QString::fromLatin1(named->portable);
    else if (const auto c = shortcutCharacters().constFind(keyCode); c != shortcutCharacters().constEnd())
        key = *c;
    // QKeySequence cannot parse a key that is in neither table. The modifiers are therefore
    // converted together with the letter A, which is then cut off: command with code 10 goes from
    // "Ctrl+A" to "Ctrl+" and ends as "Ctrl+Key 10".
    if (key.isEmpty()) {
        const QString mods = parts.isEmpty() ? QString()
                                             : QKeySequence::fromString(parts.join(u'+') + u"+A"_qs)
                                                   .toString(QKeySequence::NativeText)
                                                   .chopped(1);
        return mods + name(keyCode);
    }
    parts.append(key);
    const QKeySequence sequence = QKeySequence::fromString(parts.join(u'+'), QKeySequence::PortableText);
    const QString shown = sequence.toString(QKeySequence::NativeText);
    // Should the conversion give nothing, the portable text is shown.
    return shown.isEmpty() ? parts.join(u'+') : shown;
}

QString CaptureShortcut::encoded() const
{
    // The default shortcut is 1 | 2 | 8 = 11 with key 49, so "11:49".
    return QString::number(modifiers.rawValue) + u':' + QString::number(keyCode);
}

std::optional<QChar> CaptureShortcut::menuCharacter() const
{
    // Space is in namedKeys and not among the characters, so it needs its own case. Other named
    // keys, such as the arrows, have no menu character.
    if (keyCode == spaceKeyCode)
        return QChar(u' ');
    if (const auto c = shortcutCharacters().constFind(keyCode); c != shortcutCharacters().constEnd())
        return c->toLower();
    return std::nullopt;
}

// The way back from encoded(). Missing text, a wrong number of parts, a bad number and a shortcut
// without control, option or command all give the default: "4:0" is Shift with A and is refused.
CaptureShortcut CaptureShortcut::decode(const std::optional<QString> &stored)
{
    if (!stored)
        return defaultShortcut();
    const QStringList pieces = stored->split(u':');
    if (pieces.size() != 2)
        return defaultShortcut();
    // The modifiers are a signed number and may carry a minus; the key code may not.
    const auto raw = decimal<qint64>(pieces[0], true);
    const auto code = decimal<quint16>(pieces[1], false);
    if (!raw || !code)
        return defaultShortcut();
    const CaptureShortcut decoded{*code, {*raw}};
    return decoded.isAcceptable() ? decoded : defaultShortcut();
}

std::optional<QString> CaptureShortcut::registrationProblem(const CaptureShortcut &shortcut, int status,
                                                            bool takenBySystem)
{
    // A failed registration is reported first, whatever takenBySystem says. Status 0 means
    // success.
    if (status != 0)
        return u"Varne could not register "_qs + shortcut.displayString() + u" (error "_qs + QString::number(status)
               + u"): another app may already use it. Record a different shortcut."_qs;
    if (takenBySystem)
        return u"This computer already uses "_qs + shortcut.displayString()
               + u" for one of its own shortcuts, so it will not reach Varne. Record a different one, or turn that "
                 u"one off in the keyboard settings of this computer."_qs;
    return std::nullopt;
}

size_t qHash(const CaptureShortcut &shortcut, size_t seed)
{
    // Uses the same two fields as operator==, so equal shortcuts hash alike, as QHash and QSet
    // require.
    return qHashMulti(seed, shortcut.keyCode, shortcut.modifiers.rawValue);
}
