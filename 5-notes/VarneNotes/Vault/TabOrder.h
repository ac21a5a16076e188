#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The order of open note tabs: pinned tabs form one group at the start of the strip.
namespace TabOrder {
QStringList arranged(const QStringList &tabs, const QSet<QString> &pinned);
// The tab placed at the boundary of the pinned group (`pinned` as it is after the change).
QStringList moved(const QString &tab, const QStringList &tabs, const QSet<QString> &pinned);
// What "close other tabs" closes, in strip order: every unpinned tab but the kept one.
QStringList closedByCloseOthers(const QString &keeping, const QStringList &tabs, const QSet<QString> &pinned);
// The tab to go to next or before, wrapping around at both ends.
std::optional<QString> neighbour(const std::optional<QString> &current, const QStringList &tabs, bool forward);
} // namespace TabOrder
