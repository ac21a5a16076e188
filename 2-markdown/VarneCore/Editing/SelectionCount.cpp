/*
 * Counts the words and characters of a selected range and words the results for display, with
 * singular forms for exactly one.
 */
#include "VarneCore/Editing/SelectionCount.h"

#include "VarneCore/Editing/WordCount.h"

#include "Platform/Graphemes.h"

#include <ostream>

std::optional<SelectionCount> SelectionCount::of(QStringView text, TextRange selection)
{
    // Subtracting rather than adding location and length keeps a huge length from overflowing; the
    // earlier tests ensure the difference is not negative.
    if (selection.location < 0 || selection.length <= 0 || selection.location > text.size()
        || selection.length > text.size() - selection.location)
        return std::nullopt;
    const QStringView selected = text.sliced(selection.location, selection.length);
    return SelectionCount{WordCount::count(selected), Graphemes::count(selected)};
}

QString SelectionCount::label() const
{
    // Only 1 is singular, so zero takes the plural form below.
    if (words == 1)
        return QStringLiteral("1 word selected");
    return WordCount::formattedNumber(words) + QStringLiteral(" words selected");
}

QString SelectionCount::charactersLabel() const
{
    if (characters == 1)
        return QStringLiteral("1 character");
    return WordCount::formattedNumber(characters) + QStringLiteral(" characters");
}

void PrintTo(const SelectionCount &count, std::ostream *os)
{
    *os << "{words: " << count.words << ", characters: " << count.characters << "}";
}
