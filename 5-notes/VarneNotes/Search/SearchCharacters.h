#pragma once

#include "Platform/Graphemes.h"

#include <QStringView>

#include <algorithm>

// Walking a text by user-perceived characters without asking ICU for plain ASCII text.
namespace SearchCharacters {

inline bool isPlainAscii(QStringView text)
{
    // A carriage return may pair with a line feed, so it takes the full rules.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80 && c != u'\r'; });
}

// Calls visit(character, index) for each character in order. Between two ASCII units there is
// always a boundary (but inside CR LF), so ICU is asked only around other units.
template <typename Visit>
void forEach(QStringView text, Visit &&visit)
{
    const qsizetype n = text.size();
    qsizetype index = 0;
    for (qsizetype i = 0; i < n; ++index) {
        const char16_t c = text[i].unicode();
        const qsizetype end = c < 0x80 && c != u'\r' && (i + 1 == n || text[i + 1].unicode() < 0x80)
                                  ? i + 1
                                  : Graphemes::next(text, i);
        visit(text.sliced(i, end - i), index);
        i = end;
    }
}

inline qsizetype count(QStringView text)
{
    qsizetype characters = 0;
    forEach(text, [&](QStringView, qsizetype) { ++characters; });
    return characters;
}

} // namespace SearchCharacters
