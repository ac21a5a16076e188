#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <iosfwd>
#include <utility>

// The one definition of a word for the prose checks, over UTF-16 units: runs of letters,
// numerals and marks, joined by a hyphen or an apostrophe standing between two of them. Offsets
// are units of the text passed in. Pure: no locale, no state.
namespace Tokenizer {

struct Token {
    qint64 start = 0;
    qint64 end = 0;      // exclusive
    QString lower;       // joiners normalised ("-", "'"), full Unicode lower case
    qint64 letters = 0;  // letters and numerals, in scalars
    bool hasLetter = false;
    bool operator==(const Token &) const = default;
};

enum class Kind { letter, numeral, mark, joiner, other };

// The class of the character at `offset` and its width in units (1, or 2 for a surrogate pair);
// `limit` is the first offset that may not be read.
std::pair<Kind, int> classify(QStringView units, qsizetype offset, qsizetype limit);

// The words of [from, to), in order; a word running on past `to` is cut there.
QList<Token> tokens(QStringView units, qsizetype from, qsizetype to);

} // namespace Tokenizer

void PrintTo(const Tokenizer::Token &token, std::ostream *os);
