/*
 * Completes a partial word by going through a word list in order, gathering matches in the same
 * case apart from the others. Each path's list is read once and kept for the life of the process,
 * under a lock while it is looked up or filled.
 */
#include "VarneEditorKit/Spelling/SystemWordList.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <mutex>

namespace SystemWordList {

namespace {
// A word list is a few megabytes; a larger file is not read.
constexpr qint64 largestList = 64 * 1024 * 1024;

const QStringList &wordsAt(const QString &path)
{
    static std::mutex lock;
    static QHash<QString, QStringList> lists;
    const std::lock_guard guard(lock);
    if (const auto found = lists.constFind(path); found != lists.constEnd())
        return *found;
    QStringList words;
    QFile file(path);
    // A file that cannot be opened or is too large is stored as an empty list, so it is not tried
    // again.
    if (file.open(QIODevice::ReadOnly) && file.size() <= largestList) {
        const QString all = QString::fromUtf8(file.readAll());
        for (QStringView line : QStringView(all).split(u'\n', Qt::SkipEmptyParts)) {
            if (line.endsWith(u'\r'))
                line.chop(1);
            if (!line.isEmpty())
                words.append(line.toString());
        }
    }
    return *lists.insert(path, words);
}
} // namespace

QStringList completions(QStringView partial, qsizetype limit, const QString &path)
{
    QStringList out;
    if (partial.isEmpty() || limit <= 0)
        return out;
    // The list puts capitals first: the words written as the partial word is come first.
    QStringList otherCase;
    for (const QString &word : wordsAt(path)) {
        if (!QStringView(word).startsWith(partial, Qt::CaseInsensitive))
            continue;
        if (QStringView(word).startsWith(partial)) {
            out.append(word);
            // Matches as written can fill the limit alone, and the others are then not needed.
            if (out.size() == limit)
                return out;
        } else if (otherCase.size() < limit) {
            otherCase.append(word);
        }
    }
    // With a limit of 5 and 3 matches as written, at most 2 others follow.
    out += otherCase.first(std::min(otherCase.size(), limit - out.size()));
    return out;
}

} // namespace SystemWordList
