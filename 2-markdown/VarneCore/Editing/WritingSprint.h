#pragma once

#include "VarneCore/Editing/WritingGoalProgress.h"

#include <QDateTime>
#include <QString>

#include <iosfwd>

// A timed writing sprint. The current time and word counts are always passed in.
struct WritingSprint {
    static constexpr int minimumMinutes = 1;
    static constexpr int maximumMinutes = 180;

    QDateTime started;
    double duration = 60; // seconds: whole minutes × 60
    qint64 targetWords = 0;
    qint64 baselineWords = 0;

    // Minutes held to 1...180; the word counts held at 0 or above.
    WritingSprint(const QDateTime &started, qint64 minutes, qint64 targetWords, qint64 baselineWords);

    QDateTime ends() const;
    // Seconds from now to the end, never below 0.
    double remaining(const QDateTime &now) const;
    bool isOver(const QDateTime &now) const;
    qint64 wordsWritten(qint64 current) const;
    WritingGoalProgress progress(qint64 current) const;
    // "25:00", "9:05", "180:00": minutes unpadded, plain digits.
    QString clock(const QDateTime &now) const;
    // "12:30 · 180 of 500 words", "24:59 · 0 words", "Sprint over: 412 of 500 words".
    QString label(qint64 current, const QDateTime &now) const;

    bool operator==(const WritingSprint &) const = default;
};

void PrintTo(const WritingSprint &sprint, std::ostream *os);
