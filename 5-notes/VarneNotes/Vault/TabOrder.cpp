/*
 * Works out tab order from the lists it is given and returns new lists, keeping no state. Tabs
 * keep their relative order within the pinned and unpinned groups.
 */
#include "VarneNotes/Vault/TabOrder.h"

namespace TabOrder {

QStringList arranged(const QStringList &tabs, const QSet<QString> &pinned)
{
    QStringList first;
    QStringList rest;
    for (const QString &tab : tabs)
        (pinned.contains(tab) ? first : rest).append(tab);
    return first + rest;
}

QStringList moved(const QString &tab, const QStringList &tabs, const QSet<QString> &pinned)
{
    // An unknown tab is not added; the strip is only grouped.
    if (!tabs.contains(tab))
        return arranged(tabs, pinned);
    QStringList others = tabs;
    others.removeAll(tab);
    QSet<QString> otherPinned = pinned;
    otherPinned.remove(tab);
    QStringList first;
    QStringList rest;
    for (const QString &other : others)
        (otherPinned.contains(other) ? first : rest).append(other);
    // With A and B pinned in A, B, C, D, moving D gives A, B, D, C. The place is the same whether
    // the tab was just pinned or unpinned.
    return first + QStringList{tab} + rest;
}

QStringList closedByCloseOthers(const QString &keeping, const QStringList &tabs, const QSet<QString> &pinned)
{
    QStringList closed;
    for (const QString &tab : tabs) {
        if (tab != keeping && !pinned.contains(tab))
            closed.append(tab);
    }
    return closed;
}

std::optional<QString> neighbour(const std::optional<QString> &current, const QStringList &tabs, bool forward)
{
    if (tabs.isEmpty())
        return std::nullopt;
    const qsizetype i = current ? tabs.indexOf(*current) : -1;
    // Without a known current tab, stepping enters the strip at its near end.
    if (i < 0)
        return forward ? tabs.first() : tabs.last();
    const qsizetype n = tabs.size();
    if (n == 1)
        return std::nullopt;
    // Adding n keeps the index from going negative: from 0 of 3 backwards, (0 - 1 + 3) % 3 is 2.
    return tabs[forward ? (i + 1) % n : (i - 1 + n) % n];
}

} // namespace TabOrder
