/*
 * Keeps inline formats pending at one caret location and turns them into marks around the next
 * typed text. A caller toggles marks, asks applies() when text arrives, then inserts what
 * wrapping() returns and puts the caret at its offset. The list and its location change together:
 * no marks means no location. wordRange() and emptyPair() use none of this state and only examine
 * the text they are given.
 */
#include "VarneEditorKit/Styling/TypingMarks.h"

#include "Platform/CharacterClass.h"
#include "Platform/TextTrim.h"

namespace {

bool isWordCharacter(char16_t unit)
{
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return false;
    return unit == u'\'' || unit == u'\u2019' || CharacterClass::isAlphanumeric(unit);
}

} // namespace

void TypingMarks::toggle(const InlineMark &mark, qsizetype location)
{
    if (location != m_location) {
        m_marks.clear();
        m_location = location;
    }
    if (const qsizetype index = m_marks.indexOf(mark); index >= 0)
        m_marks.removeAt(index);
    else
        m_marks.append(mark);
    // Switching the last mark off also drops the location, so the object equals a fresh one under
    // the defaulted comparison.
    if (m_marks.isEmpty())
        m_location = TextRange::notFound;
}

void TypingMarks::clear()
{
    m_marks.clear();
    m_location = TextRange::notFound;
}

bool TypingMarks::applies(TextRange selection, QStringView typed) const
{
    if (selection.length != 0 || selection.location != m_location || m_marks.isEmpty() || typed.isEmpty())
        return false;
    return !TextTrim::isInTrimSet(CharacterClass::codePointAt(typed, 0), TrimSet::whitespaceAndNewlines);
}

TypingMarks::Wrapped TypingMarks::wrapping(QStringView text) const
{
    Wrapped wrapped;
    for (const InlineMark &mark : m_marks)
        wrapped.text += mark.opening;
    wrapped.text += text;
    // Counted in UTF-16 units before the closings are added: a bold x becomes **x** with offset 3.
    wrapped.caretOffset = wrapped.text.size();
    for (auto it = m_marks.crbegin(); it != m_marks.crend(); ++it)
        wrapped.text += it->closing;
    return wrapped;
}

std::optional<TextRange> TypingMarks::wordRange(qsizetype location, QStringView text)
{
    if (location <= 0 || location >= text.size())
        return std::nullopt;
    if (!isWordCharacter(text[location - 1].unicode()) || !isWordCharacter(text[location].unicode()))
        return std::nullopt;
    // Grows outwards from the caret: in "a don't" at location 4, start stops at 2 and end at 7,
    // giving {2, 5}.
    qsizetype start = location - 1;
    while (start > 0 && isWordCharacter(text[start - 1].unicode()))
        --start;
    qsizetype end = location;
    while (end < text.size() && isWordCharacter(text[end].unicode()))
        ++end;
    return TextRange{start, end - start};
}

std::optional<InlineMark> TypingMarks::emptyPair(QStringView text, qsizetype caretOffset)
{
    // Bold before italic: four asterisks are an empty bold pair.
    for (const InlineMark *mark : {&InlineMark::bold, &InlineMark::italic, &InlineMark::strikethrough,
                                   &InlineMark::highlight, &InlineMark::code, &InlineMark::underline}) {
        if (mark->opening.size() == caretOffset && text.size() == mark->opening.size() + mark->closing.size()
            && text.startsWith(mark->opening) && text.endsWith(mark->closing))
            return *mark;
    }
    return std::nullopt;
}
