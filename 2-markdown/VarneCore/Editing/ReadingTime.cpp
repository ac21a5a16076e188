/*
 * Turns a word count and a reading speed into minutes and a short label. Each calculation passes
 * the speed through clamped() first, so the divisor is at least 60 and never zero.
 */
#include "VarneCore/Editing/ReadingTime.h"

#include <algorithm>
#include <cmath>

namespace ReadingTime {

int clamped(qint64 wordsPerMinute)
{
    if (wordsPerMinute <= 0)
        return defaultWordsPerMinute;
    // Clamping happens in 64 bits, so a huge speed is cut to 1000 before it is narrowed to int.
    return int(std::clamp<qint64>(wordsPerMinute, minimumWordsPerMinute, maximumWordsPerMinute));
}

double minutes(qint64 words, qint64 wordsPerMinute)
{
    if (words <= 0)
        return 0;
    return double(words) / double(clamped(wordsPerMinute));
}

qint64 wholeMinutes(qint64 words, qint64 wordsPerMinute)
{
    if (words <= 0)
        return 0;
    // Integer ceiling: exact where a double quotient could round across a whole minute.
    const qint64 speed = clamped(wordsPerMinute);
    // At 238 words a minute, 238 words give 1 and 239 give 2.
    return std::max<qint64>(1, words / speed + (words % speed != 0 ? 1 : 0));
}

QString label(qint64 words, qint64 wordsPerMinute)
{
    if (words <= 0)
        return QString();
    // Uses the unrounded value: at speed 238, 118 words are under a minute and 119, exactly half,
    // read "1 min read".
    if (minutes(words, wordsPerMinute) < 0.5)
        return QStringLiteral("under a minute");
    const qint64 m = wholeMinutes(words, wordsPerMinute);
    if (m < 60)
        return QString::number(m) + QStringLiteral(" min read");
    const QString hours = m < 120 ? QStringLiteral("1 hr") : QString::number(m / 60) + QStringLiteral(" hrs");
    if (m % 60 != 0)
        return hours + u' ' + QString::number(m % 60) + QStringLiteral(" min read");
    return hours + QStringLiteral(" read");
}

} // namespace ReadingTime
