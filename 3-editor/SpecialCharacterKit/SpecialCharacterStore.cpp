/*
 * Keeps the palette's state, that is the user's sets, the selected set, the display mode and the
 * recently used entries, and mirrors it in the user defaults. The constructor loads everything and
 * replaces a selection that no longer exists. Edits to a set find it by id, change it in place and
 * end in saveUserSets, which tells listeners and writes all sets as one JSON array. Edits that
 * find no set or have nothing to do return early, without a signal or a write. Entries are
 * compared by canonical key, not by spelling.
 */
#include "SpecialCharacterKit/SpecialCharacterStore.h"

#include "SpecialCharacterKit/SpecialCharacterText.h"
#include "Platform/CharacterClass.h"
#include "Platform/Graphemes.h"
#include "Platform/TextTrim.h"
#include "Platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUuid>

namespace {

// Has to name a built-in set: those cannot be deleted, so the fallback is known even when no user
// set is left.
const QString fallbackSetID = QStringLiteral("builtin.punctuation");

// Clusters an add drops: the plain space, the tab and anything starting with a line break.
bool isSeparatorCluster(QStringView cluster)
{
    if (cluster == u" " || cluster == u"\t")
        return true;
    // Looking at the start is enough, because a carriage return and line feed form one cluster.
    // No-break and thin spaces are not caught here and stay as entries.
    return CharacterClass::isNewline(CharacterClass::codePointAt(cluster, 0));
}

// Trimmed of white space and line breaks. A text that is nothing but such characters and still
// holds one kept by the splitting rule (a no-break or thin space) keeps it, without the plain
// spaces, tabs and line breaks around it: that character is the entry itself.
QString trimmedEntry(QStringView text)
{
    QStringView trimmed = trimmedView(text, TrimSet::whitespaceAndNewlines);
    if (!trimmed.isEmpty())
        return trimmed.toString();
    const auto isPlain = [](char32_t c) { return c == U' ' || c == U'\t' || CharacterClass::isNewline(c); };
    // For a space, a no-break space and a line feed, start stops at 1 and end at 2, which leaves
    // the no-break space. Text of plain spaces only makes the two meet and gives an empty entry,
    // which addEntry refuses.
    qsizetype start = 0, end = text.size();
    while (start < end && isPlain(text[start].unicode()))
        ++start;
    while (end > start && isPlain(text[end - 1].unicode()))
        --end;
    return text.mid(start, end - start).toString();
}

}

QString SpecialCharacterStore::rawValue(DisplayMode mode)
{
    return mode == DisplayMode::list ? QStringLiteral("list") : QStringLiteral("grid");
}

SpecialCharacterStore::SpecialCharacterStore(UserDefaults &defaults, QObject *parent)
    : QObject(parent), m_defaults(&defaults)
{
    // Set directly and not through the setter: whether the id is known can be judged only once the
    // user sets are loaded.
    m_selectedSetID = defaults.stringValue(selectedSetKey, fallbackSetID);
    if (const auto data = defaults.dataValue(userSetsKey)) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
        if (error.error == QJsonParseError::NoError && document.isArray()) {
            QList<SpecialCharacterSet> sets;
            // Sets are gathered apart and taken over only if every record reads, so one bad record
            // means that none of them is loaded.
            bool readable = true;
            for (const QJsonValue &record : document.array()) {
                auto set = SpecialCharacterSet::fromJson(record);
                if (!set) {
                    readable = false;
                    break;
                }
                sets.append(std::move(*set));
            }
            if (readable)
                m_userSets = std::move(sets);
        }
    }
    if (const auto stored = defaults.arrayValue(recentKey)) {
        QStringList recent;
        bool strings = true;
        for (const QVariant &value : *stored) {
            if (value.typeId() != QMetaType::QString) {
                strings = false;
                break;
            }
            recent.append(value.toString());
        }
        // Same rule as for the sets: one value that is not a string drops the whole list. Newest
        // entries stand first, so cutting at the limit loses the oldest.
        if (strings)
            m_recent = recent.mid(0, recentLimit);
    }
    // Anything other than "list", a missing value included, means the grid; the setter also writes
    // the outcome back.
    setDisplayMode(defaults.stringValue(displayModeKey) == u"list" ? DisplayMode::list : DisplayMode::grid);
    // Must come after the user sets are loaded, or a saved selection of one of them would look
    // unknown and be replaced.
    if (!isKnownSet(m_selectedSetID))
        setSelectedSetID(fallbackSetID);
}

// Writes the id even when it is unchanged but signals only a real change, after the new value is
// stored. The id is not checked here, so callers have to pass a known one.
void SpecialCharacterStore::setSelectedSetID(const QString &id)
{
    const bool changed = id != m_selectedSetID;
    m_selectedSetID = id;
    if (m_defaults)
        m_defaults->setValue(selectedSetKey, id);
    if (changed)
        emit selectedSetIDChanged();
}

void SpecialCharacterStore::setDisplayMode(DisplayMode mode)
{
    const bool changed = mode != m_displayMode;
    m_displayMode = mode;
    if (m_defaults)
        m_defaults->setValue(displayModeKey, rawValue(mode));
    if (changed)
        emit displayModeChanged();
}

bool SpecialCharacterStore::isKnownSet(const QString &id) const
{
    return SpecialCharacterBuiltIns::fromSetID(id).has_value() || isUserSet(id);
}

bool SpecialCharacterStore::isUserSet(const QString &id) const
{
    return std::any_of(m_userSets.begin(), m_userSets.end(), [&](const auto &set) { return set.id == id; });
}

QStringList SpecialCharacterStore::characters(const QString &setID) const
{
    // An unknown id ends in an empty list, so callers cannot tell it from a set without entries.
    if (const auto builtIn = SpecialCharacterBuiltIns::fromSetID(setID)) {
        if (*builtIn == SpecialCharacterBuiltIn::recent)
            return m_recent;
        return SpecialCharacterBuiltIns::characters(*builtIn);
    }
    if (const auto set = userSet(setID))
        return set->characters;
    return {};
}

// Returns a copy, so changing it does not affect the store; edits inside the class go through
// findUserSet.
std::optional<SpecialCharacterSet> SpecialCharacterStore::userSet(const QString &id) const
{
    for (const auto &set : m_userSets) {
        if (set.id == id)
            return set;
    }
    return std::nullopt;
}

std::optional<QString> SpecialCharacterStore::customName(QStringView entry, const QString &setID) const
{
    for (const auto &set : m_userSets) {
        if (set.id == setID)
            return set.nameFor(entry);
    }
    return std::nullopt;
}

QStringList SpecialCharacterStore::charactersIn(QStringView text)
{
    QStringList result;
    QSet<QString> seen;
    const auto bounds = Graphemes::boundaries(text);
    // Two neighbouring boundaries enclose one cluster, hence the start at 1. For "a b a" the
    // spaces are skipped and the second "a" is a repeat, which leaves "a" and "b". The limit
    // counts kept clusters, not those looked at.
    for (qsizetype i = 1; i < bounds.size() && result.size() < maximumEntriesPerAdd; ++i) {
        const QStringView cluster = text.mid(bounds[i - 1], bounds[i] - bounds[i - 1]);
        if (isSeparatorCluster(cluster))
            continue;
        const QString key = SpecialCharacterText::canonicalKey(cluster);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.append(cluster.toString());
    }
    return result;
}

// The pointer leads into m_userSets, so it must not be used after a set is added or removed.
SpecialCharacterSet *SpecialCharacterStore::findUserSet(const QString &id)
{
    for (auto &set : m_userSets) {
        if (set.id == id)
            return &set;
    }
    return nullptr;
}

void SpecialCharacterStore::saveUserSets()
{
    // Listeners hear of the change before it is stored. The array is built afterwards, so it
    // includes anything a directly connected listener changes in reply.
    emit userSetsChanged();
    QJsonArray array;
    for (const auto &set : m_userSets)
        array.append(set.toJson());
    if (m_defaults)
        m_defaults->setValue(userSetsKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

SpecialCharacterSet SpecialCharacterStore::createSet(const QString &name)
{
    // The "user." prefix keeps these ids apart from the built-in ones. A blank name is accepted
    // here, while renameSet ignores one.
    SpecialCharacterSet set{QStringLiteral("user.") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                            trimmed(name, TrimSet::whitespaceAndNewlines), {}, {}};
    m_userSets.append(set);
    saveUserSets();
    // Selected only after the set is in the list, so a listener to the selection can already look
    // it up.
    setSelectedSetID(set.id);
    return set;
}

void SpecialCharacterStore::renameSet(const QString &id, const QString &name)
{
    const QString newName = trimmed(name, TrimSet::whitespaceAndNewlines);
    SpecialCharacterSet *set = findUserSet(id);
    if (!set || newName.isEmpty())
        return;
    set->name = newName;
    saveUserSets();
}

void SpecialCharacterStore::deleteSet(const QString &id)
{
    const auto it = std::find_if(m_userSets.begin(), m_userSets.end(), [&](const auto &set) { return set.id == id; });
    if (it == m_userSets.end())
        return;
    // Worked out before erase(), which makes the iterator invalid.
    const qsizetype position = it - m_userSets.begin();
    m_userSets.erase(it);
    saveUserSets();
    if (m_selectedSetID != id)
        return;
    // The selection moves to the set before the deleted one. With A, B and C, deleting B selects
    // A, and deleting A selects B, the new first; with none left, the fallback is taken.
    if (position > 0)
        setSelectedSetID(m_userSets[position - 1].id);
    else if (!m_userSets.isEmpty())
        setSelectedSetID(m_userSets.front().id);
    else
        setSelectedSetID(fallbackSetID);
}

int SpecialCharacterStore::addCharacters(QStringView text, const QString &setID)
{
    SpecialCharacterSet *set = findUserSet(setID);
    if (!set)
        return 0;
    // Holds only what the set had before: charactersIn has already dropped repeats within the
    // text, so new entries need not be put in.
    QSet<QString> present;
    for (const QString &entry : set->characters)
        present.insert(SpecialCharacterText::canonicalKey(entry));
    int added = 0;
    for (const QString &entry : charactersIn(text)) {
        if (present.contains(SpecialCharacterText::canonicalKey(entry)))
            continue;
        set->characters.append(entry);
        ++added;
    }
    if (added > 0)
        saveUserSets();
    return added;
}

bool SpecialCharacterStore::addEntry(QStringView text, const QString &setID)
{
    const QString entry = trimmedEntry(text);
    // The whole text becomes one entry here, unlike in addCharacters. Its length is counted in
    // graphemes, so a letter with combining accents counts once.
    if (entry.isEmpty() || Graphemes::count(entry) > maximumEntryLength)
        return false;
    SpecialCharacterSet *set = findUserSet(setID);
    if (!set || SpecialCharacterText::indexOf(set->characters, entry) >= 0)
        return false;
    set->characters.append(entry);
    saveUserSets();
    return true;
}

void SpecialCharacterStore::removeCharacter(qsizetype index, const QString &setID)
{
    SpecialCharacterSet *set = findUserSet(setID);
    if (!set || index < 0 || index >= set->characters.size())
        return;
    const QString removed = set->characters.takeAt(index);
    // The name goes with the entry; left behind, it would return if the same character were added
    // again.
    set->removeName(removed);
    saveUserSets();
}

void SpecialCharacterStore::renameCharacter(QStringView entry, const QString &setID, const QString &name)
{
    SpecialCharacterSet *set = findUserSet(setID);
    if (!set)
        return;
    const qsizetype index = SpecialCharacterText::indexOf(set->characters, entry);
    // Only a listed entry can be named, so no name is stored for a character the set does not
    // have.
    if (index < 0)
        return;
    const QString newName = trimmed(name, TrimSet::whitespaceAndNewlines);
    // A blank name means going back to no custom name.
    if (newName.isEmpty())
        set->removeName(entry);
    else
        set->setName(entry.toString(), newName);
    saveUserSets();
}

void SpecialCharacterStore::moveCharacter(qsizetype from, qsizetype to, const QString &setID)
{
    SpecialCharacterSet *set = findUserSet(setID);
    if (!set || from < 0 || from >= set->characters.size() || from == to)
        return;
    const QString entry = set->characters.takeAt(from);
    // `to` counts positions after the entry is taken out: moving A from 0 to 2 in A B C D leaves B
    // C D and gives B C A D. Targets out of range are pulled to the nearest end, so 9 puts it
    // last.
    set->characters.insert(std::clamp<qsizetype>(to, 0, set->characters.size()), entry);
    saveUserSets();
}

void SpecialCharacterStore::recordUse(const QString &entry)
{
    if (entry.isEmpty())
        return;
    // The new use goes first and pushes out any equivalent older entry: after x, y, z, using y
    // gives y, x, z. `entry` may refer to an element of m_recent, so it is copied here and the
    // member is replaced only after the loop.
    QStringList recent{entry};
    const QString key = SpecialCharacterText::canonicalKey(entry);
    for (const QString &old : m_recent) {
        if (recent.size() >= recentLimit)
            break;
        if (SpecialCharacterText::canonicalKey(old) != key)
            recent.append(old);
    }
    m_recent = recent;
    // Signalled before the write, which then stores m_recent as it stands once directly connected
    // listeners have run.
    emit recentChanged();
    if (m_defaults)
        m_defaults->setValue(recentKey, m_recent);
}
