#pragma once

#include <QString>

class UserDefaults;

// The link suggestions a user dismissed in one vault, kept in the defaults under
// "VarneDismissedLinkSuggestions." + the vault key as sorted entries "mentioner U+001F mentioned".
// An id that itself holds U+001F could not be told apart in that form, so such a pair is never
// stored and never reads as dismissed.
class LinkSuggestionDismissals
{
public:
    static inline const QString keyPrefix = QStringLiteral("VarneDismissedLinkSuggestions.");

    explicit LinkSuggestionDismissals(const QString &vaultKey);
    LinkSuggestionDismissals(const QString &vaultKey, UserDefaults &defaults);

    const QString &key() const { return m_key; }
    bool isDismissed(const QString &mentioner, const QString &mentioned) const;
    // Answers false, storing nothing, for a pair whose entry would be ambiguous.
    bool dismiss(const QString &mentioner, const QString &mentioned);
    void reset();
    int count() const;
    // The stored entries as pairs, in stored order; entries without exactly one separator skipped.
    QList<std::pair<QString, QString>> pairs() const;

private:
    UserDefaults *m_defaults;
    QString m_key;
};
