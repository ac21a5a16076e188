/*
 * Counts words in one forward pass without building substrings. count() decodes UTF-16 into
 * scalars, classify() sorts each one, and a run between separators counts if it holds a word
 * character and is not a list number. The range overload slices first and uses the same scan, so a
 * word cut by the range's edge counts as a whole one and the range's start acts as a line start.
 */
#include "VarneCore/Editing/WordCount.h"

#include <QLocale>

namespace WordCount {

namespace {

// A mark extends a run but cannot make it count; one word character is enough to do so.
enum class CharClass : quint8 { space, lineBreak, mark, word };

constexpr CharClass asciiClass(char16_t c)
{
    if (c == u'\t' || c == u' ')
        return CharClass::space;
    if (c >= 0x0A && c <= 0x0D)
        return CharClass::lineBreak;
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
        return CharClass::word;
    return CharClass::mark;
}

// Filled at compile time, so an ASCII character costs one array lookup.
struct AsciiTable {
    CharClass classes[128];
    constexpr AsciiTable() : classes()
    {
        for (char16_t c = 0; c < 128; ++c)
            classes[c] = asciiClass(c);
    }
};
constexpr AsciiTable asciiTable;

// The ranges are tested in ascending order and each test relies on the earlier ones having
// returned, so their order must stay. U+2014, an em dash, passes the test below 0x2000 and ends up
// as a mark.
CharClass classify(char32_t c)
{
    if (c < 0x80)
        return asciiTable.classes[c];
    if (c < 0x100) {
        if (c == 0x85)
            return CharClass::lineBreak;
        if (c == 0xA0)
            return CharClass::space;
        if ((c >= 0xA1 && c <= 0xA9) || (c >= 0xAB && c <= 0xB1) || c == 0xB4 || (c >= 0xB6 && c <= 0xB8)
            || c == 0xBB || c == 0xBF || c == 0xD7 || c == 0xF7)
            return CharClass::mark;
        return CharClass::word;
    }
    if (c < 0x1680)
        return CharClass::word;
    if (c == 0x1680)
        return CharClass::space;
    if (c < 0x2000)
        return CharClass::word;
    if (c <= 0x20BF) {
        if (c <= 0x200A || c == 0x202F || c == 0x205F)
            return CharClass::space;
        if (c == 0x2028 || c == 0x2029)
            return CharClass::lineBreak;
        return CharClass::mark; // 200B-2027, 202A-202E, 2030-205E, 2060-20BF
    }
    if (c < 0x2180)
        return CharClass::word;
    if (c <= 0x23FF)
        return CharClass::mark;
    if (c < 0x2500)
        return CharClass::word;
    if (c <= 0x2BFF)
        return CharClass::mark;
    if (c < 0x3000)
        return CharClass::word;
    if (c == 0x3000)
        return CharClass::space;
    // Emoji in this block are marks, so one standing alone adds no word.
    if ((c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || (c >= 0x1F000 && c <= 0x1FFFF))
        return CharClass::mark;
    return CharClass::word;
}

qsizetype utf8Length(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

} // namespace

qsizetype count(QStringView text)
{
    // The text is read as scalars with their UTF-8 lengths, which is all the list-number rule
    // needs; an unpaired surrogate reads as U+FFFD, a word character.
    qsizetype words = 0;
    bool open = false;
    bool hasWordCharacter = false;
    bool atLineStart = true;
    bool startedAtLineStart = false;
    qsizetype length = 0;
    qsizetype digits = 0;
    char16_t lastByte = 0; // 0: not ASCII

    // Ends the current run, if there is one; repeated separators therefore add nothing.
    auto close = [&] {
        if (!open)
            return;
        open = false;
        if (!hasWordCharacter)
            return;
        // At a line start "12." has length 3 and 2 digits, so it is skipped, while "1.5" has only
        // 1 leading digit and counts. The upper bound allows nine digits plus the delimiter.
        const bool listNumber = startedAtLineStart && length >= 2 && length <= 10
            && (lastByte == u'.' || lastByte == u')') && length == digits + 1;
        if (!listNumber)
            ++words;
    };

    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        char32_t c = units[i++];
        if (c >= 0xD800 && c <= 0xDFFF) {
            // The low half is consumed only when it completes a pair: D83D DE00 gives 0x10000 +
            // 0xF400 + 0x200 = 0x1F600.
            if (c <= 0xDBFF && i < size && units[i] >= 0xDC00 && units[i] <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (units[i++] - 0xDC00);
            else
                c = 0xFFFD;
        }
        const CharClass kind = classify(c);
        if (kind == CharClass::space) {
            // The line-start flag is left alone, so an indented "  1. item" still has its number
            // skipped.
            close();
            continue;
        }
        if (kind == CharClass::lineBreak) {
            close();
            atLineStart = true;
            continue;
        }
        if (!open) {
            open = true;
            startedAtLineStart = atLineStart;
            atLineStart = false;
            length = 0;
            digits = 0;
            hasWordCharacter = false;
        }
        // Counts leading digits only: the two values stay equal just as long as everything so far
        // was a digit.
        if (c >= u'0' && c <= u'9' && digits == length)
            ++digits;
        length += utf8Length(c);
        if (kind == CharClass::word)
            hasWordCharacter = true;
        lastByte = c < 0x80 ? char16_t(c) : 0;
    }
    // The text may end inside a run, which no separator has closed.
    close();
    return words;
}

qsizetype count(QStringView text, TextRange range)
{
    // Compared by subtraction, since location + length could overflow.
    if (range.location < 0 || range.length <= 0 || range.location > text.size()
        || range.length > text.size() - range.location)
        return 0;
    return count(text.sliced(range.location, range.length));
}

QString formattedNumber(qsizetype number)
{
    return QLocale().toString(qlonglong(number));
}

QString label(qsizetype count)
{
    if (count == 1)
        return QStringLiteral("1 word");
    return formattedNumber(count) + QStringLiteral(" words");
}

} // namespace WordCount
