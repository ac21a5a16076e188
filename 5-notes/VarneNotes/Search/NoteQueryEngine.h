#pragma once

#include "Platform/DateFormat.h"
#include "VarneCore/Markdown/NoteQuery.h"
#include "VarneNotes/Vault/VarneNote.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// A note as query blocks see it.
struct QueryNote {
    QString id;
    QString title;
    QString path;
    QStringList tags;
    QMap<QString, QString> properties;
    std::optional<QDateTime> modified;

    QString folder() const;
    // The note's value with the given tags; without, its tags as the note index reads them.
    static QueryNote from(const VarneNote &note, const std::optional<QStringList> &tags = std::nullopt);
    bool operator==(const QueryNote &) const = default;
};

// Evaluates a parsed query block over notes: folder, tags, where-conditions (numbers, yyyy-MM-dd
// dates, today/yesterday/tomorrow, bracketed lists), sorting and the limit; and the grouping and
// column summaries its views show.
namespace NoteQueryEngine {

struct Group {
    std::optional<QString> key;
    QList<QueryNote> notes;
    bool operator==(const Group &) const = default;
};

QList<QueryNote> run(const NoteQuery &query, const QList<QueryNote> &notes,
                     const QDateTime &now = QDateTime::currentDateTimeUtc(),
                     const DateCalendar &calendar = DateCalendar::current());
QList<Group> grouped(const QList<QueryNote> &notes, const QString &field);
std::optional<QString> summary(NoteQuery::Summary kind, const QString &field, const QList<QueryNote> &notes);
std::optional<QString> value(const QString &field, const QueryNote &note);

} // namespace NoteQueryEngine
