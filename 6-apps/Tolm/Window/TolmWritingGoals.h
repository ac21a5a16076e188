#pragma once
#include <QString>
#include <optional>

class UserDefaults;

// The word goal the writer set for a document file, kept outside the file in the user defaults
// ("tolm.wordGoals": standardized file path → goal of at least 1 word), so that it comes back
// when the file is opened again. An untitled document has no goal.
namespace TolmWritingGoals {

inline const QString defaultsKey = QStringLiteral("tolm.wordGoals");

std::optional<qint64> goal(const std::optional<QString> &filePath, const UserDefaults &defaults);
// A missing goal or one below 1 removes the entry. Writes the whole dictionary back.
void set(std::optional<qint64> goal, const std::optional<QString> &filePath, UserDefaults &defaults);
// The goal stored under `from`, if any, moves to `to`.
void move(const QString &from, const QString &to, UserDefaults &defaults);

}
