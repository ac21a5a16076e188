/*
 * Cuts a text into Unicode word segments and keeps those that a dictionary can judge. wordAt()
 * runs the same cut on one line only, then moves the ranges back to places in the full text.
 */
#include "VarneEditorKit/Spelling/SpellingWords.h"

#include "Platform/CharacterClass.h"

#include <QTextBoundaryFinder>

namespace SpellingWords {

namespace {
// One decimal digit rejects the segment, so "abc123" fails at its "1"; spaces and punctuation fail
// for want of a letter.
bool isWord(QStringView word)
{
    bool letter = false;
    for (qsizetype i = 0; i < word.size();) {
        const char32_t c = CharacterClass::codePointAt(word, i);
        if (CharacterClass::isDecimalDigit(c))
            return false;
        letter = letter || CharacterClass::isLetter(c);
        i += CharacterClass::utf16Length(c);
    }
    return letter;
}
} // namespace

QList<TextRange> words(QStringView text)
{
    QList<TextRange> out;
    if (text.isEmpty())
        return out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text.data(), int(text.size()));
    qsizetype start = 0;
    // The finder answers -1 after the last boundary, which ends the loop.
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        if (end > start && isWord(text.sliced(start, end - start)))
            out.append({start, end - start});
        start = end;
    }
    return out;
}

std::optional<TextRange> wordAt(QStringView text, qsizetype location)
{
    if (location < 0 || location > text.size())
        return std::nullopt;
    // The words of the line around it are enough.
    qsizetype from = location;
    while (from > 0 && text[from - 1] != u'\n')
        --from;
    qsizetype to = location;
    while (to < text.size() && text[to] != u'\n')
        ++to;
    for (const TextRange &word : words(text.sliced(from, to - from))) {
        const TextRange found{word.location + from, word.length};
        // Both ends count: in "see l'homme" location 11 finds {4, 7}, as 4 + 7 = 11.
        if (found.location <= location && location <= found.end())
            return found;
    }
    return std::nullopt;
}

} // namespace SpellingWords
