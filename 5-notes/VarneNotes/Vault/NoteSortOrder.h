#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The orders in which folders and notes can be listed.
class NoteSortOrder
{
public:
    enum Case : quint8 { nameAscending, nameDescending, modifiedNewest, modifiedOldest };

    constexpr NoteSortOrder(Case c = nameAscending) : m_case(c) {}
    constexpr operator Case() const { return m_case; }

    static std::optional<NoteSortOrder> fromRaw(QStringView raw);
    static QList<NoteSortOrder> allCases() { return {nameAscending, nameDescending, modifiedNewest, modifiedOldest}; }
    QString rawValue() const;
    QString label() const;

    // What an order looks at in an item.
    struct Item {
        QString name;
        std::optional<QDateTime> modified; // none counts as the earliest date
        QString id;                     // the stable key that ends every comparison
    };

    // Names by the standard collation (case ignored, digits by value); equal dates by name, A
    // first. Every order ends on the name's code points and then the id, so it is total: two
    // items compare equal only when name and id are.
    bool precedes(const Item &a, const Item &b) const;
    // The positions of the items in this order, each collation key made once.
    QList<qsizetype> sortedIndexes(const QList<Item> &items) const;

private:
    Case m_case;
};
