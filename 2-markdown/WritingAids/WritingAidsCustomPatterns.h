#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The writer's own patterns, one a line: "#" comments, "-" exceptions, "/expression/" lines and
// phrases. Phrases and exceptions are kept as normalised keys.
struct WritingAidsCustomPatterns {
    QStringList phrases;
    QSet<QString> exceptions;
    QStringList regexSources;
    QStringList rejected; // refused expression lines as typed (trimmed)

    static constexpr int maximumRegexLength = 120; // characters, slashes not counted
    static constexpr int maximumMatchesPerParagraph = 200;

    WritingAidsCustomPatterns() = default;
    // Never fails.
    static WritingAidsCustomPatterns parsing(const QString &text);
    static const WritingAidsCustomPatterns &none();

    bool isEmpty() const { return phrases.isEmpty() && exceptions.isEmpty() && regexSources.isEmpty(); }
    bool operator==(const WritingAidsCustomPatterns &) const = default;
};
