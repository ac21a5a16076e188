/*
 * Reads a word-per-line lexicon into a set of lower-case words and keeps the adverb set for the
 * life of the process. adverbs() finds the bundle and hands its lexicon path to load(), turning a
 * failure of either step into an empty set.
 */
#include "WritingAids/WritingAidsTagger.h"

#include "WritingAids/WritingAidsWordLists.h"

#include <QFile>

namespace WritingAidsTagger {

std::optional<QSet<QString>> load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QSet<QString> out;
    // Bounded: a lexicon is a few thousand short lines.
    while (!file.atEnd() && out.size() < 200000) {
        // trimmed() takes off the line end too, so a blank line comes out empty and is skipped.
        const QString word = QString::fromUtf8(file.readLine(256)).trimmed().toLower();
        if (!word.isEmpty())
            out.insert(word);
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

const QSet<QString> &adverbs()
{
    static const QSet<QString> words = [] {
        const std::optional<QString> bundle = WritingAidsWordLists::locateBundle();
        if (!bundle)
            return QSet<QString>();
        return load(*bundle + u"/Lexicon/adverbs.txt"_qs).value_or(QSet<QString>());
    }();
    return words;
}

} // namespace WritingAidsTagger
