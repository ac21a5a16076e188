#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The phrase lists of the prose checks, read once per process from the resource bundle
// "DunmoOrvel_WritingAids.bundle" (folder "WordLists"). All or nothing: one missing or malformed
// file leaves every list empty and isLoaded false.
struct WritingAidsWordLists {
    struct Phrase {
        QString text;              // as the file gives it
        QStringList replacements;  // may be empty
        bool operator==(const Phrase &) const = default;
    };

    QList<Phrase> fillers;
    QList<Phrase> hedges;
    QList<Phrase> redundancies;
    QList<Phrase> cliches;
    QList<Phrase> complexWords;
    QSet<QString> irregularParticiples; // lower case
    QSet<QString> passiveExceptions;    // lower case
    bool isLoaded = false;

    static inline const QString bundleName = QStringLiteral("DunmoOrvel_WritingAids.bundle");

    // load(locateBundle()), made once on first use by whichever thread asks first.
    static const WritingAidsWordLists &shared();
    // The bundle folder: in the resource bundle, else beside the executable; none when absent.
    static std::optional<QString> locateBundle();
    static WritingAidsWordLists load(const std::optional<QString> &bundle);
    // "WordLists/LICENCES.txt" as UTF-8, read afresh; none when missing or not UTF-8.
    static std::optional<QString> licenceText();
    static std::optional<QString> licenceText(const std::optional<QString> &bundle);

    bool operator==(const WritingAidsWordLists &) const = default;
};
