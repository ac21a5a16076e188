#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <iosfwd>
#include <optional>

// A parsed query block: which notes to gather, how to filter, sort, limit,
// group, summarise and show them. Field names are kept as written; their
// meaning belongs to the evaluator. Parsing never fails: whatever the language
// does not recognise is skipped.
struct NoteQuery {
    enum class View : quint8 { table, list, board, calendar };
    enum class Comparison : quint8 { equals, notEquals, greater, less, atLeast, atMost, contains, empty, notEmpty };
    enum class Summary : quint8 { count, filled, sum, average, min, max };

    struct Condition {
        QString field;
        Comparison comparison = Comparison::equals;
        QString value;
        bool operator==(const Condition &) const = default;
    };

    struct Sort {
        QString field;
        bool ascending = true;
        bool operator==(const Sort &) const = default;
    };

    // Alternatives (or) of groups of conditions that all apply (and).
    struct Filter {
        QList<QList<Condition>> groups;
        bool operator==(const Filter &) const = default;
    };

    std::optional<QString> folder;
    QStringList tags;
    Filter filter;
    QList<Sort> sorts;
    std::optional<qint64> limit;
    View view = View::list;
    QStringList columns;
    std::optional<QString> group;
    std::optional<QString> dateField;
    QMap<QString, Summary> summaries; // by lower-cased field name

    bool hasConditions() const { return !filter.groups.isEmpty(); }

    static NoteQuery parse(QStringView source);

    static QString rawValue(View view);
    static QString rawValue(Comparison comparison);
    static QString rawValue(Summary summary);
    static std::optional<View> viewFromRaw(QStringView raw);
    static std::optional<Comparison> comparisonFromRaw(QStringView raw);
    static std::optional<Summary> summaryFromRaw(QStringView raw);
    static QList<Summary> allSummaries();

    bool operator==(const NoteQuery &) const = default;
};

void PrintTo(NoteQuery::View view, std::ostream *os);
void PrintTo(NoteQuery::Comparison comparison, std::ostream *os);
void PrintTo(NoteQuery::Summary summary, std::ostream *os);
void PrintTo(const NoteQuery::Condition &condition, std::ostream *os);
void PrintTo(const NoteQuery::Sort &sort, std::ostream *os);
