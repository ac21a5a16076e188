#pragma once

#include <QString>

// The estimated reading time shown in the status bar. Numbers in its texts are plain digits.
namespace ReadingTime {

inline constexpr int defaultWordsPerMinute = 238;
inline constexpr int minimumWordsPerMinute = 60;
inline constexpr int maximumWordsPerMinute = 1000;

// 238 for 0 or less, else held to 60...1000.
int clamped(qint64 wordsPerMinute);
// 0 for no words, else words / clamped speed.
double minutes(qint64 words, qint64 wordsPerMinute);
// 0 for no words, else the ceiling of minutes(), at least 1.
qint64 wholeMinutes(qint64 words, qint64 wordsPerMinute);
// "", "under a minute", "3 min read", "1 hr read", "2 hrs 30 min read".
QString label(qint64 words, qint64 wordsPerMinute);

} // namespace ReadingTime
