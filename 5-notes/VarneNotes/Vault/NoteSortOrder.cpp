/*
 * Compares and sorts items by name or date, falling through to further keys until the order is
 * settled. precedes and sortedIndexes share one comparison, so a single pair and a whole list
 * agree; they differ in when the collation keys are made. The raw values serve as identifiers that
 * fromRaw turns back into orders, and the labels are separate display text.
 */
#include "VarneNotes/Vault/NoteSortOrder.h"

#include "Platform/Collation.h"
#include "Platform/TextCompare.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

qint64 dateOf(const NoteSortOrder::Item &item)
{
    // A missing date becomes the smallest value, so such items come last under newest and first
    // under oldest.
    return item.modified ? item.modified->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

// Name order with its tie-breaks, from precomputed collation keys.
int compareNames(const QByteArray &keyA, const NoteSortOrder::Item &a, const QByteArray &keyB,
                 const NoteSortOrder::Item &b)
{
    if (const int c = keyA.compare(keyB))
        return c;
    // Names with equal keys, such as ones differing only in case, still get a fixed order.
    return TextCompare::compareCodePoints(a.name, b.name);
}

bool precedesWithKeys(NoteSortOrder order, const QByteArray &keyA, const NoteSortOrder::Item &a,
                      const QByteArray &keyB, const NoteSortOrder::Item &b)
{
    int c = 0;
    switch (order) {
    case NoteSortOrder::nameAscending:
        c = compareNames(keyA, a, keyB, b);
        break;
    case NoteSortOrder::nameDescending:
        // The whole name comparison is reversed, tie-break included. The id comparison at the end
        // isn't, so identical names list their ids ascending in every order.
        c = -compareNames(keyA, a, keyB, b);
        break;
    case NoteSortOrder::modifiedNewest:
    case NoteSortOrder::modifiedOldest: {
        const qint64 da = dateOf(a);
        const qint64 db = dateOf(b);
        if (da != db) {
            const bool earlier = da < db;
            // Only unequal dates are decided here. Equal ones fall to the names, which run A first
            // under both newest and oldest.
            return order == NoteSortOrder::modifiedOldest ? earlier : !earlier;
        }
        c = compareNames(keyA, a, keyB, b);
        break;
    }
    }
    if (c != 0)
        return c < 0;
    return TextCompare::compareCodePoints(a.id, b.id) < 0;
}

} // namespace

std::optional<NoteSortOrder> NoteSortOrder::fromRaw(QStringView raw)
{
    for (NoteSortOrder order : allCases()) {
        // Matching against rawValue keeps both directions in step: a new case needs its text there
        // and an entry in allCases, or it can't be read back.
        if (order.rawValue() == raw)
            return order;
    }
    return std::nullopt;
}

QString NoteSortOrder::rawValue() const
{
    switch (m_case) {
    case nameAscending: return u"nameAscending"_qs;
    case nameDescending: return u"nameDescending"_qs;
    case modifiedNewest: return u"modifiedNewest"_qs;
    case modifiedOldest: return u"modifiedOldest"_qs;
    }
    return {};
}

QString NoteSortOrder::label() const
{
    switch (m_case) {
    case nameAscending: return u"Name (A to Z)"_qs;
    case nameDescending: return u"Name (Z to A)"_qs;
    case modifiedNewest: return u"Recently modified"_qs;
    case modifiedOldest: return u"Least recently modified"_qs;
    }
    return {};
}

bool NoteSortOrder::precedes(const Item &a, const Item &b) const
{
    // Makes two collation keys on each call, which is why sorting a list goes through
    // sortedIndexes instead.
    return precedesWithKeys(*this, Collation::sortKey(Collation::Kind::standard, a.name), a,
                            Collation::sortKey(Collation::Kind::standard, b.name), b);
}

QList<qsizetype> NoteSortOrder::sortedIndexes(const QList<Item> &items) const
{
    QList<QByteArray> keys;
    keys.reserve(items.size());
    for (const Item &item : items)
        keys.append(Collation::sortKey(Collation::Kind::standard, item.name));
    QList<qsizetype> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts positions and leaves items and keys in place, so keys[x] always belongs to items[x].
    // For the names "b", "a" ascending, the result is 1, 0.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
        return precedesWithKeys(*this, keys[x], items[x], keys[y], items[y]);
    });
    return order;
}
