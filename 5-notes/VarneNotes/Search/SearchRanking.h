#pragma once

#include "VarneNotes/Search/NoteSearchEntry.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <iosfwd>
#include <optional>

// Ranks notes against a typed query by their titles: exact, contiguous or scattered matches of
// the folded query, then where the match starts, how recently the note was edited and how short
// the title is.
namespace SearchRanking {

inline constexpr int positionAtStart = 400;
inline constexpr int positionAtWordBoundary = 250;
inline constexpr double recencyWeight = 600;
inline constexpr double recencyHalfLifeDays = 14;
inline constexpr double brevityWeight = 60;
inline constexpr int maximumSoftScore = 1060;

enum class Tier { exact = 30000, substring = 20000, subsequence = 10000 };
std::optional<Tier> tierFromRaw(int raw);

enum class Order { bestMatch, recentlyEdited, title };
QString rawValue(Order order);
QString label(Order order);
std::optional<Order> orderFromRaw(const QString &raw);
inline constexpr Order allOrders[] = {Order::bestMatch, Order::recentlyEdited, Order::title};

struct Match {
    Tier tier = Tier::exact;
    int positionScore = 0;
    QList<qsizetype> offsets; // characters of the folded title
    bool operator==(const Match &) const = default;
};

struct Hit {
    QString id;
    QString title;
    QString folder;
    std::optional<QDateTime> modified;
    // Matched characters of `title`, counted in user-perceived characters (not UTF-16 units).
    QList<qsizetype> matchedOffsets;
    int score = 0;
    bool operator==(const Hit &) const = default;
};

QList<Hit> rank(QStringView query, const QList<NoteSearchEntry> &entries, qsizetype limit,
                Order order = Order::bestMatch, const QDateTime &now = QDateTime::currentDateTimeUtc());
// Both strings folded already.
std::optional<Match> match(QStringView foldedQuery, QStringView foldedTitle);
int recencyScore(const std::optional<QDateTime> &modified, const QDateTime &now);
int brevityScore(qsizetype titleLength, qsizetype queryLength);

} // namespace SearchRanking

void PrintTo(const SearchRanking::Hit &hit, std::ostream *os);
