#pragma once

#include "WritingAids/WritingAidCategory.h"

#include "Platform/UserDefaults.h"

#include <QString>
#include <QStringList>

// The writing-aid keys under one prefix in the user defaults, and the analysis options they make.
// Nothing is cached: every call reads the store afresh.
struct WritingAidsSettings {
    QString prefix;

    static const WritingAidsSettings &tolm();  // "tolm.writingAids"
    static const WritingAidsSettings &varne(); // "VarneWritingAids"
    static const QString &promise();

    QString enabledKey() const { return prefix; }
    QString key(WritingAidCategory category) const
    {
        return prefix + u'.' + WritingAidCategories::rawValue(WritingAidCategories::setting(category));
    }
    QString customPatternsKey() const { return prefix + QStringLiteral(".customPatterns"); }
    QString ignoredKey() const { return prefix + QStringLiteral(".ignored"); }
    QString includeQuotesKey() const { return prefix + QStringLiteral(".includeQuotes"); }
    QString rhythmKey() const { return prefix + QStringLiteral(".rhythm"); }

    bool isEnabled(const UserDefaults &defaults = UserDefaults::standard()) const;
    bool isOn(WritingAidCategory category, const UserDefaults &defaults = UserDefaults::standard()) const;
    void set(WritingAidCategory category, bool on, UserDefaults &defaults = UserDefaults::standard()) const;
    QStringList ignored(const UserDefaults &defaults = UserDefaults::standard()) const;
    // Adds the phrase's normalised key to the ignored list, sorted; writes nothing when the key is
    // empty or already there.
    void alwaysIgnore(const QString &word, UserDefaults &defaults = UserDefaults::standard()) const;
    WritingAidsOptions options(const UserDefaults &defaults = UserDefaults::standard()) const;
    bool includesQuotes(const UserDefaults &defaults = UserDefaults::standard()) const;
    bool rhythm(const UserDefaults &defaults = UserDefaults::standard()) const;

    bool operator==(const WritingAidsSettings &) const = default;
};
