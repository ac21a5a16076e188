#pragma once

#include <QString>

#include <iosfwd>

// Progress towards a word goal; both numbers are held at 0 or above, a target of 0 means no goal.
struct WritingGoalProgress {
    qint64 current = 0;
    qint64 target = 0;

    WritingGoalProgress() = default;
    WritingGoalProgress(qint64 current, qint64 target);

    // 0 without a goal, else current / target, at most 1.
    double fraction() const;
    qint64 remaining() const;
    bool isReached() const;
    // "1,250 of 2,000 words", prefixed with "Goal reached: " once reached; locale digit grouping.
    QString label() const;

    bool operator==(const WritingGoalProgress &) const = default;
};

void PrintTo(const WritingGoalProgress &progress, std::ostream *os);
