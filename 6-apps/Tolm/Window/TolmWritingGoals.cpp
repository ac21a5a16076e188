/*
 * Keeps the goals as one dictionary in the user defaults. Each call loads it afresh through
 * stored(), so nothing is cached here between calls, and set() writes the whole map back. Lookups,
 * insertions and removals all pass the path through key(), so they agree on one spelling of it.
 */
#include "Tolm/Window/TolmWritingGoals.h"

#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"

#include <QVariantMap>
#include <cmath>

namespace TolmWritingGoals {
namespace {

std::optional<qint64> wholeNumber(const QVariant &value)
{
    const int type = value.typeId();
    if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
        type == QMetaType::ULongLong)
        return value.toLongLong();
    // A double counts only without a fraction: 500.0 gives 500, while 500.5 is refused. The bound
    // stays where doubles hold each integer exactly, and also turns away infinity.
    if (type == QMetaType::Double) {
        const double d = value.toDouble();
        if (d == std::floor(d) && std::abs(d) < 9.0e15)
            return qint64(d);
    }
    return std::nullopt;
}

// The stored goals. An entry that is not a whole number is skipped on its own: one bad value
// must not cost every other document its goal.
QVariantMap stored(const UserDefaults &defaults)
{
    QVariantMap goals;
    const std::optional<QVariantMap> map = defaults.dictionaryValue(defaultsKey);
    if (!map)
        return goals;
    for (auto it = map->cbegin(); it != map->cend(); ++it) {
        if (const std::optional<qint64> n = wholeNumber(it.value()))
            goals.insert(it.key(), *n);
    }
    return goals;
}

QString key(const QString &path)
{
    return Paths::standardized(path);
}

} // namespace

std::optional<qint64> goal(const std::optional<QString> &filePath, const UserDefaults &defaults)
{
    if (!filePath || filePath->isEmpty())
        return std::nullopt;
    const QVariantMap goals = stored(defaults);
    const auto it = goals.constFind(key(*filePath));
    if (it == goals.cend())
        return std::nullopt;
    return it.value().toLongLong();
}

void set(std::optional<qint64> goal, const std::optional<QString> &filePath, UserDefaults &defaults)
{
    if (!filePath || filePath->isEmpty())
        return;
    // Entries that stored() skips are absent from this map, so the write below drops them from the
    // defaults too.
    QVariantMap goals = stored(defaults);
    if (!goal || *goal < 1)
        goals.remove(key(*filePath));
    else
        goals.insert(key(*filePath), *goal);
    defaults.setValue(defaultsKey, goals);
}

void move(const QString &from, const QString &to, UserDefaults &defaults)
{
    // Read before the removal. Removing first and inserting second keeps the goal when both paths
    // standardize to the same key.
    const std::optional<qint64> g = goal(from, defaults);
    if (!g)
        return;
    set(std::nullopt, from, defaults);
    set(g, to, defaults);
}

}
