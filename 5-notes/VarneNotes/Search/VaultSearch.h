#pragma once

#include "VarneNotes/Vault/VarneNote.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <iosfwd>
#include <optional>

// Search over the notes already loaded, without the full-text index: title matches in ranking
// order, then notes whose bodies hold every word, newest first, each with a one-line snippet. A
// query of filters alone lists the matching notes by title.
namespace VaultSearch {

inline constexpr int snippetContext = 40; // characters on each side of a body match

struct Hit {
    QString id;
    QString title;
    QString folder;
    QString snippet; // body hits only
    std::optional<QDateTime> modified;
    bool matchedTitle = false;
    bool operator==(const Hit &) const = default;
};

// tagsByNoteID: tags the caller already has (a note without an entry has its tags read).
QList<Hit> run(QStringView query, const QList<VarneNote> &notes, const QHash<QString, QStringList> &tagsByNoteID = {},
               qsizetype limit = 30, const QDateTime &now = QDateTime::currentDateTimeUtc());
// The same with the notes' bodies lowered once per load (loweredBodies), one per note in order,
// for a caller that searches the same notes again.
QList<Hit> run(QStringView query, const QList<VarneNote> &notes, const QList<QString> &loweredBodies,
               const QHash<QString, QStringList> &tagsByNoteID, qsizetype limit = 30,
               const QDateTime &now = QDateTime::currentDateTimeUtc());
QList<QString> loweredBodies(const QList<VarneNote> &notes);
QList<VarneNote> notes(const QList<VarneNote> &notes, QStringView tag,
                       const QHash<QString, QStringList> &tagsByNoteID = {});
// The note's tags, read as the note index reads them.
QStringList tags(const VarneNote &note);

} // namespace VaultSearch

void PrintTo(const VaultSearch::Hit &hit, std::ostream *os);
