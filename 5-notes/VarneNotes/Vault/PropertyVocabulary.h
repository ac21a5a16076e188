#pragma once

#include "VarneNotes/Vault/VarneNote.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The property keys and values used across a vault's notes, counted, for completions.
struct PropertyVocabulary {
    QHash<QString, qsizetype> keyCounts;                     // by lower-cased key
    QHash<QString, QHash<QString, qsizetype>> valueCounts;   // by lower-cased key, values as written
    QHash<QString, QString> canonicalKey;                    // lower-cased key -> spelling shown

    static PropertyVocabulary empty() { return {}; }
    static PropertyVocabulary fromNotes(const QList<VarneNote> &notes);

    // Most used first; equal counts by the standard collation, then code points.
    QStringList keys(const QString &typed, const QSet<QString> &excluding, qsizetype limit) const;
    QStringList values(const QString &key, const QString &typed, qsizetype limit) const;

    bool operator==(const PropertyVocabulary &) const = default;
};
