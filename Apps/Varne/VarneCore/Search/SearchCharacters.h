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

// Calls visit(character, index) for each character in order.
template <typename Visit>
void forEach(QStringView text, Visit &&visit)
{
    if (isPlainAscii(text)) {
        for (qsizetype i = 0; i < text.size(); ++i)
            visit(text.sliced(i, 1), i);
        return;
    }
    const QList<qsizetype> bounds = Graphemes::boundaries(text);
    for (qsizetype k = 0; k + 1 < bounds.size(); ++k)
        visit(text.sliced(bounds[k], bounds[k + 1] - bounds[k]), k);
}

inline qsizetype count(QStringView text)
{
    return isPlainAscii(text) ? text.size() : Graphemes::count(text);
}

} // namespace SearchCharacters
