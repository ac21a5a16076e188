/*
 * Keeps the pairs of notes whose link suggestion was turned down as one list of strings under a
 * single defaults key per vault. Nothing is cached: each query reads the list afresh through
 * stored(), and dismiss() reads it, adds one entry and writes the whole list back. Both sides of a
 * pair go through entry(), so a lookup matches exactly what was written.
 */
#include "VarneNotes/Links/LinkSuggestionDismissals.h"

#include "Platform/TextCompare.h"
#include "Platform/UserDefaults.h"
#include "VarneNotes/Vault/VarneSettings.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

constexpr QChar separator = QChar(0x1F);

std::optional<QString> entry(const QString &mentioner, const QString &mentioned)
{
    if (mentioner.contains(separator) || mentioned.contains(separator))
        return std::nullopt;
    return mentioner + separator + mentioned;
}

QSet<QString> stored(const UserDefaults &defaults, const QString &key)
{
    QSet<QString> entries;
    const auto array = defaults.arrayValue(key);
    if (!array)
        return entries;
    for (const QVariant &value : *array) {
        if (value.typeId() != QMetaType::QString)
            return {}; // not an array of strings: no dismissals
        entries.insert(value.toString());
    }
    return entries;
}

// One order for the list written by dismiss() and the one returned by pairs(), so the two agree.
bool codePointLess(const QString &a, const QString &b)
{
    return TextCompare::compareCodePoints(a, b) < 0;
}

} // namespace

LinkSuggestionDismissals::LinkSuggestionDismissals(const QString &vaultKey)
    : LinkSuggestionDismissals(vaultKey, VarneSettings::defaults())
{
}

// The defaults are held by pointer and not owned, so they must outlive this object.
LinkSuggestionDismissals::LinkSuggestionDismissals(const QString &vaultKey, UserDefaults &defaults)
    : m_defaults(&defaults), m_key(keyPrefix + vaultKey)
{
}

bool LinkSuggestionDismissals::isDismissed(const QString &mentioner, const QString &mentioned) const
{
    const auto e = entry(mentioner, mentioned);
    return e && stored(*m_defaults, m_key).contains(*e);
}

bool LinkSuggestionDismissals::dismiss(const QString &mentioner, const QString &mentioned)
{
    const auto e = entry(mentioner, mentioned);
    if (!e)
        return false;
    // The set makes dismissing the same pair twice harmless; its order is arbitrary, hence the
    // sort before writing.
    QSet<QString> entries = stored(*m_defaults, m_key);
    entries.insert(*e);
    QStringList sorted(entries.cbegin(), entries.cend());
    std::sort(sorted.begin(), sorted.end(), codePointLess);
    m_defaults->setValue(m_key, sorted);
    return true;
}

void LinkSuggestionDismissals::reset()
{
    m_defaults->remove(m_key);
}

int LinkSuggestionDismissals::count() const
{
    // Counts raw entries, including any that pairs() would skip.
    return int(stored(*m_defaults, m_key).size());
}

QList<std::pair<QString, QString>> LinkSuggestionDismissals::pairs() const
{
    QStringList entries = [&] {
        const QSet<QString> set = stored(*m_defaults, m_key);
        return QStringList(set.cbegin(), set.cend());
    }();
    std::sort(entries.begin(), entries.end(), codePointLess);
    QList<std::pair<QString, QString>> all;
    for (const QString &e : std::as_const(entries)) {
        // Empty pieces are kept, so a pair with an empty id still splits into two halves.
        const QList<QStringView> halves = QStringView(e).split(separator);
        if (halves.size() == 2)
            all.append({halves[0].toString(), halves[1].toString()});
    }
    return all;
}
