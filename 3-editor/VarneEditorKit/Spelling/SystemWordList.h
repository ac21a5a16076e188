#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The system's word list (Debian's /usr/share/dict/words, from a "wamerican"-like package), read
// once when first asked: the words a text view offers to complete a partial word with.
namespace SystemWordList {

inline const QString defaultPath = QStringLiteral("/usr/share/dict/words");

// The words of the list at `path` that begin with `partial`, compared case-insensitively, at
// most `limit`: those that begin with it as written first, then the others, each in the list's
// order; none for an empty partial word or a missing list.
QStringList completions(QStringView partial, qsizetype limit, const QString &path = defaultPath);

} // namespace SystemWordList
