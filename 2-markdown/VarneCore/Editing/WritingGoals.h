#pragma once

#include "VarneCore/Editing/WritingGoalProgress.h"

#include <QMap>
#include <QString>
#include <QStringView>

#include <optional>

// Reading a document's word goal as the writer types it or as its front matter stores it.
namespace WritingGoals {

inline constexpr QStringView frontmatterKey = u"word-goal";
inline constexpr qint64 maximumTarget = 1'000'000;

// The digits of the text read as one number ("1,500" and "1 500 words" give 1500); none when
// nothing numeric is there, a numeric character is not an ASCII digit, the number overflows or
// is below 1; at most maximumTarget.
std::optional<qint64> parse(QStringView text);

// The value of the key equal to "word-goal" ignoring case, read with parse().
std::optional<qint64> target(const QMap<QString, QString> &frontmatter);

WritingGoalProgress progress(qint64 current, qint64 target);

} // namespace WritingGoals
