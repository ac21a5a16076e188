/*
 * Extracts a word goal from free text or front matter. target() finds the key and passes its value
 * to parse(), which skips what is not numeric and joins the remaining digits.
 */
#include "VarneCore/Editing/WritingGoals.h"

#include "Platform/CharacterClass.h"
#include "Platform/Graphemes.h"
#include "Platform/TextCompare.h"

#include <limits>

namespace WritingGoals {

std::optional<qint64> parse(QStringView text)
{
    // Characters are grapheme clusters; one counts as a number by its first scalar.
    bool keptAny = false;
    qint64 value = 0;
    bool overflowed = false;
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = Graphemes::next(text, start);
        const QStringView character = text.sliced(start, end - start);
        start = end;
        if (!CharacterClass::isNumber(CharacterClass::codePointAt(character, 0)))
            continue;
        keptAny = true;
        const char16_t digit = character.front().unicode();
        // One foreign digit, or a digit with a combining mark, rejects the whole text instead of
        // being skipped.
        if (character.size() != 1 || digit < u'0' || digit > u'9')
            return std::nullopt;
        // Tested before multiplying, because signed overflow is undefined. With 922337203685477580
        // read so far, a 7 still fits and an 8 does not.
        if (value > (std::numeric_limits<qint64>::max() - (digit - u'0')) / 10)
            overflowed = true;
        else
            value = value * 10 + (digit - u'0');
    }
    if (!keptAny || overflowed || value < 1)
        return std::nullopt;
    return std::min(value, maximumTarget);
}

std::optional<qint64> target(const QMap<QString, QString> &frontmatter)
{
    for (auto it = frontmatter.cbegin(); it != frontmatter.cend(); ++it) {
        // The map runs in key order, so among keys differing only in case the first decides, even
        // if its value does not parse.
        if (TextCompare::equalsIgnoringCase(it.key(), frontmatterKey))
            return parse(it.value());
    }
    return std::nullopt;
}

WritingGoalProgress progress(qint64 current, qint64 target)
{
    return WritingGoalProgress(current, target);
}

} // namespace WritingGoals
