/*
 * Compares a word count with a target and phrases the result. The constructor raises negative
 * input to 0, and a target of 0 switches the goal off in fraction() and isReached().
 */
#include "VarneCore/Editing/WritingGoalProgress.h"

#include "VarneCore/Editing/WordCount.h"

#include <algorithm>
#include <ostream>

WritingGoalProgress::WritingGoalProgress(qint64 current, qint64 target)
    : current(std::max<qint64>(0, current)), target(std::max<qint64>(0, target))
{
}

double WritingGoalProgress::fraction() const
{
    // Also keeps the division below from dividing by 0.
    if (target <= 0)
        return 0;
    return std::min(1.0, double(current) / double(target));
}

qint64 WritingGoalProgress::remaining() const
{
    // Past the goal this stays at 0: 1,200 words of 1,000 leave none.
    return std::max<qint64>(0, target - current);
}

bool WritingGoalProgress::isReached() const
{
    return target > 0 && current >= target;
}

QString WritingGoalProgress::label() const
{
    QString text = WordCount::formattedNumber(current) + QStringLiteral(" of ")
        + WordCount::formattedNumber(target) + QStringLiteral(" words");
    if (isReached())
        text.prepend(QStringLiteral("Goal reached: "));
    return text;
}

void PrintTo(const WritingGoalProgress &progress, std::ostream *os)
{
    *os << "{current: " << progress.current << ", target: " << progress.target << "}";
}
