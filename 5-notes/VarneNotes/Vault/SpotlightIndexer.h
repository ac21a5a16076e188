#pragma once

#include "VarneNotes/Vault/VarneNote.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// Makes a vault's notes findable from the desktop's search. Linux has no system index to push
// to: the item set is kept in the support folder (one file for the domain, replaced whole and
// private to the user), and the desktop asks `varne search-provider` for it.
namespace SpotlightIndexer {
inline const QString domainIdentifier = u"app.quiv.varne.notes"_qs;

struct Entry {
    QString id;
    QString title;
    QString description;
    QStringList keywords;
    std::optional<QString> fileURL;

    // The note's "varne://noteid/…" address.
    QString identifier() const;
    bool operator==(const Entry &) const = default;
};

struct Item {
    QString identifier;
    QString title;
    QString description;
    QStringList keywords;
    std::optional<QString> fileURL;
    QString container; // the vault's name
    bool operator==(const Item &) const = default;
};

Entry entry(const VarneNote &note);
QStringList keywords(const VarneNote &note);

// Replaces every item of the domain with items for these notes. A failure is logged as one
// line and otherwise ignored.
void index(const QList<VarneNote> &notes, const QString &vaultName);
void index(const QList<Entry> &entries, const QString &vaultName);
void clear();

// Where the items are kept; none without a support folder.
std::optional<QString> storePath();
// The items indexed now (none indexed: empty).
QList<Item> items();
// The identifiers of the items that match every term (letter case and diacritics ignored) in
// their title, description or keywords, in the order indexed.
QStringList matching(const QList<Item> &items, const QStringList &terms);
// The line logged when the item set cannot be written.
QString failureLine(const QString &error);
} // namespace SpotlightIndexer
