#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <type_traits>

// The folded form of text that note search compares: lower case, without diacritical marks, and
// with the letters that diacritic folding leaves alone ("ß", "ø", "ł", …) written out in plain
// Latin letters. A "character" here is a user-perceived character (extended grapheme cluster).
// Every function is pure and may run on any thread.
namespace SearchFolding {

struct Mapped {
    QStringList folded;      // one entry per folded character
    QList<qsizetype> origin; // for each, the index (in characters) of the input character
    bool operator==(const Mapped &) const = default;
};

QString fold(QStringView text);
Mapped foldWithMap(QStringView text);

// What one character (as SearchCharacters walks them) folds to, handed over one folded
// character at a time.
void foldCharacterInto(QStringView character, void (*append)(void *context, QStringView piece), void *context);
template <typename Append>
void foldCharacters(QStringView character, Append &&append)
{
    using Callable = std::remove_reference_t<Append>;
    foldCharacterInto(character, [](void *context, QStringView piece) { (*static_cast<Callable *>(context))(piece); },
                      const_cast<void *>(static_cast<const void *>(&append)));
}

// Whether a scalar of the text is one of the special letters (or their capitals) above U+00C5.
bool hasLettersFoundationDoesNotFold(QStringView text);

// The distinct folded words that hold a special letter, in order of first appearance, joined by
// single spaces; empty when there are none.
QString foldedWords(QStringView text);

// Diacritics folded unit for unit, without lower-casing, so every UTF-16 offset of the result
// names the same position in the input. Answers the input itself (shared, no copy) when no unit
// changes.
QString foldingUnits(const QString &text);

// The written forms a query word is sought under: its lower-cased unit-folded form first, then
// the forms with one of "ß", "æ", "œ", "þ" put back for "ss", "ae", "oe", "th". Never empty.
QStringList spellings(QStringView word);

// Diacritical marks removed from a text (canonical decomposition, non-spacing marks dropped,
// composed again so that Hangul syllables stay whole); no lower-casing.
QString withoutDiacritics(QStringView text);

} // namespace SearchFolding
