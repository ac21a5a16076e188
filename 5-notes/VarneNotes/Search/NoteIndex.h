#pragma once

#include "VarneCore/Markdown/VarneParser.h"
#include "VarneNotes/Search/NoteSearchEntry.h"
#include "VarneNotes/Search/SearchRanking.h"
#include "VarneNotes/Vault/VarneNote.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The in-memory index of one vault's notes, built in one pass and never changed: link targets to
// notes (by title, folder path or alias, with a folder-proximity tie-break), backlinks, link
// degrees, tags and their counts, unlinked mentions and title search. A note's id is its
// relative path.
class NoteIndex
{
public:
    using SearchEntry = NoteSearchEntry;

    NoteIndex() = default;
    explicit NoteIndex(const QList<VarneNote> &notes);
    static const NoteIndex &empty();

    const QStringList &titles() const { return m_titles; }
    const QList<SearchEntry> &entries() const { return m_entries; }
    const QHash<QString, QList<VarneParser::LinkNode>> &outgoingLinks() const { return m_outgoingLinks; }
    const QHash<QString, int> &linkDegreeByLowercasedTitle() const { return m_linkDegreeByLowercasedTitle; }
    // The note's tags as the note parser reads them: the one reading of a note's tags.
    const QHash<QString, QStringList> &tagsByNoteID() const { return m_tagsByNoteID; }
    const QHash<QString, int> &tagCounts() const { return m_tagCounts; }
    const QHash<QString, QString> &tagDisplayNames() const { return m_tagDisplayNames; }
    QSet<QString> ambiguousTitles() const;

    std::optional<QString> noteID(const QString &target, const std::optional<QString> &from = std::nullopt) const;
    QStringList allNoteIDs(const QString &title) const;
    QStringList backlinkIDs(const QString &title) const;
    // The notes that name the title (or an alias) in their prose without linking to it; needs
    // no index, since a note's own links say whether it is a backlink.
    static QStringList unlinkedMentionIDs(const QString &title, const QStringList &aliases,
                                          const QList<VarneNote> &notes);
    QList<SearchRanking::Hit> search(QStringView query, qsizetype limit = 50,
                                     SearchRanking::Order order = SearchRanking::Order::bestMatch,
                                     const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
    QStringList fuzzyMatch(QStringView query, qsizetype limit = 20) const;

    static std::optional<int> matchScore(QStringView query, QStringView title);
    static QStringList aliases(const VarneNote &note);
    static bool links(const VarneNote &note, const QStringList &names);
    // A note's tags as the note parser reads them (front matter first, then inline tags outside
    // code, each spelling once): the one reading of a note's tags in search and queries.
    static QStringList tags(const VarneNote &note);
    // The form in which titles, aliases, paths and link targets are compared: lower-cased and
    // composed (NFC), so that a decomposed file name and a composed link meet.
    static QString titleKey(QStringView text);
    // Documents keep their extension ("Report.pdf"); notes and boards lose it.
    static QString displayTitle(const VarneNote &note);

private:
    QStringList m_titles;
    QList<SearchEntry> m_entries;
    QHash<QString, QStringList> m_idsByLowercasedTitle;
    QHash<QString, QString> m_idByLowercasedAlias;
    QHash<QString, QList<VarneParser::LinkNode>> m_outgoingLinks;
    QHash<QString, QStringList> m_backlinkIDsByLowercasedTitle;
    QHash<QString, int> m_linkDegreeByLowercasedTitle;
    QHash<QString, QStringList> m_tagsByNoteID;
    QHash<QString, int> m_tagCounts;
    QHash<QString, QString> m_tagDisplayNames;
    QHash<QString, QString> m_idByLowercasedPath; // the first note in input order, for the path form of targets
};
