#pragma once
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>
#include <optional>

// A character set the user made: its entries in display order and the user's own names for
// some of them. Names are keyed by the entry as given; look-ups compare canonically.
struct SpecialCharacterSet
{
    QString id;
    QString name;
    QList<QString> characters;
    QMap<QString, QString> names;

    // The user's own name for the entry (any canonically equivalent key), none when absent.
    std::optional<QString> nameFor(QStringView entry) const;
    // Removes every name keyed by an entry equivalent to `entry`.
    void removeName(QStringView entry);
    void setName(const QString &entry, const QString &name);

    QJsonObject toJson() const;
    // None when "id", "name" or "characters" is missing or a member has the wrong type.
    static std::optional<SpecialCharacterSet> fromJson(const QJsonValue &value);

    friend bool operator==(const SpecialCharacterSet &, const SpecialCharacterSet &) = default;
};

// The sets that come with the palette. `recent` stands for the store's recently used list.
enum class SpecialCharacterBuiltIn { recent, punctuation, spaces, maths, currency, arrows, greek, accented };

namespace SpecialCharacterBuiltIns {
inline const QString setIDPrefix = QStringLiteral("builtin.");
QString rawValue(SpecialCharacterBuiltIn set);
std::optional<SpecialCharacterBuiltIn> fromRaw(QStringView raw);
// "builtin." followed by the raw value.
QString setID(SpecialCharacterBuiltIn set);
std::optional<SpecialCharacterBuiltIn> fromSetID(QStringView setID);
// The set's entries in display order; empty for `recent`.
QList<QString> characters(SpecialCharacterBuiltIn set);
const QList<SpecialCharacterBuiltIn> &allCases();
// The text's grapheme clusters in order, each kept at its first occurrence only.
QList<QString> split(QStringView text);
}
