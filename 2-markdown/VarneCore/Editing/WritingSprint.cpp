/*
 * Computes the state of a timed sprint from its start, its length and the values passed in; no
 * timer runs here. ends() is the basis of remaining() and isOver(), which clock() and label()
 * build on, while wordsWritten() feeds progress() and label().
 */
#include "VarneCore/Editing/WritingSprint.h"

#include "VarneCore/Editing/WordCount.h"

#include <algorithm>
#include <cmath>
#include <ostream>

WritingSprint::WritingSprint(const QDateTime &started, qint64 minutes, qint64 targetWords, qint64 baselineWords)
    : started(started),
      duration(double(std::clamp<qint64>(minutes, minimumMinutes, maximumMinutes)) * 60),
      targetWords(std::max<qint64>(0, targetWords)),
      baselineWords(std::max<qint64>(0, baselineWords))
{
}

QDateTime WritingSprint::ends() const
{
    return started.addMSecs(qint64(std::llround(duration * 1000)));
}

double WritingSprint::remaining(const QDateTime &now) const
{
    return std::max(0.0, double(now.msecsTo(ends())) / 1000.0);
}

bool WritingSprint::isOver(const QDateTime &now) const
{
    // The end instant itself already counts as over.
    return now >= ends();
}

qint64 WritingSprint::wordsWritten(qint64 current) const
{
    // Deleting below the baseline reads as 0 words, not a negative count.
    return std::max<qint64>(0, current - baselineWords);
}

WritingGoalProgress WritingSprint::progress(qint64 current) const
{
    return WritingGoalProgress(wordsWritten(current), targetWords);
}

QString WritingSprint::clock(const QDateTime &now) const
{
    // Rounded down, so 59.9 seconds show as "0:59", and "0:00" shows during the last fraction
    // before the sprint is over.
    const qint64 seconds = qint64(std::floor(remaining(now)));
    // 545 seconds split into 9 and 5, padded to "9:05".
    return QString::number(seconds / 60) + u':' + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString WritingSprint::label(qint64 current, const QDateTime &now) const
{
    const qint64 written = wordsWritten(current);
    QString words = WordCount::formattedNumber(written);
    if (targetWords >= 1)
        words += QStringLiteral(" of ") + WordCount::formattedNumber(targetWords);
    words += QStringLiteral(" words");
    if (isOver(now))
        return QStringLiteral("Sprint over: ") + words;
    return clock(now) + QStringLiteral(" \u00B7 ") + words;
}

void PrintTo(const WritingSprint &sprint, std::ostream *os)
{
    *os << "{started: " << sprint.started.toString(Qt::ISODateWithMs).toStdString()
        << ", duration: " << sprint.duration << ", targetWords: " << sprint.targetWords
        << ", baselineWords: " << sprint.baselineWords << "}";
}
