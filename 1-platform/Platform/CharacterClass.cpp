/*
 * Answers questions about single code points by asking ICU, and reads code points out of UTF-16
 * text. The predicates keep no state and rest on either a Unicode property or the general
 * category, which is tested by equality for one category and by bit mask for a group. The
 * digit-value functions first ask the matching predicate, so their arithmetic sees accepted
 * characters only.
 */
#include "Platform/CharacterClass.h"

#include <unicode/uchar.h>

namespace CharacterClass {

namespace {

UChar32 cp(char32_t c) { return UChar32(c); }

// U_GET_GC_MASK gives the category as a single bit, so one AND tests it against a whole union of
// categories.
bool inCategories(char32_t c, uint32_t mask) { return (U_GET_GC_MASK(cp(c)) & mask) != 0; }

} // namespace

bool isLetter(char32_t c) { return u_hasBinaryProperty(cp(c), UCHAR_ALPHABETIC); }

bool isNumber(char32_t c) { return u_getIntPropertyValue(cp(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE; }

bool isWhitespace(char32_t c) { return u_hasBinaryProperty(cp(c), UCHAR_WHITE_SPACE); }

bool isNewline(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhitespaceOrNewline(char32_t c) { return isWhitespace(c) || isNewline(c); }

bool isAlphanumeric(char32_t c) { return inCategories(c, U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK); }

bool isDecimalDigit(char32_t c) { return u_charType(cp(c)) == U_DECIMAL_DIGIT_NUMBER; }

bool isPunctuation(char32_t c) { return inCategories(c, U_GC_P_MASK); }

bool isSymbol(char32_t c) { return inCategories(c, U_GC_S_MASK); }

bool isSpaceSeparator(char32_t c) { return u_charType(cp(c)) == U_SPACE_SEPARATOR; }

bool isNonspacingMark(char32_t c) { return u_charType(cp(c)) == U_NON_SPACING_MARK; }

bool isMark(char32_t c) { return inCategories(c, U_GC_M_MASK); }

bool isHexDigit(char32_t c) { return u_hasBinaryProperty(cp(c), UCHAR_HEX_DIGIT); }

bool isUppercase(char32_t c) { return u_hasBinaryProperty(cp(c), UCHAR_UPPERCASE); }

bool isLowercase(char32_t c) { return u_hasBinaryProperty(cp(c), UCHAR_LOWERCASE); }

std::optional<int> hexDigitValue(char32_t c)
{
    if (!isHexDigit(c))
        return std::nullopt;
    // Hex_Digit is exactly 0-9 A-F a-f in ASCII and full width.
    if (c >= 0xFF10)
        c -= 0xFF10 - 0x30;
    // Full-width forms have moved down by 0xFEE0 by now, so U+FF21 arrives here as 'A' (0x41).
    if (c <= '9')
        return int(c - '0');
    // Setting bit 0x20 folds capitals onto small letters: 'F' (0x46) becomes 0x66, and 0x66 - 0x61
    // + 10 is 15.
    return int((c | 0x20) - 'a' + 10);
}

std::optional<int> decimalDigitValue(char32_t c)
{
    if (!isDecimalDigit(c))
        return std::nullopt;
    return u_charDigitValue(cp(c));
}

char32_t codePointAt(QStringView text, qsizetype offset)
{
    if (offset < 0 || offset >= text.size())
        return 0;
    const char16_t unit = text[offset].unicode();
    if (QChar::isHighSurrogate(unit) && offset + 1 < text.size()) {
        const char16_t low = text[offset + 1].unicode();
        if (QChar::isLowSurrogate(low))
            return QChar::surrogateToUcs4(unit, low);
    }
    return unit;
}

char32_t codePointBefore(QStringView text, qsizetype offset)
{
    // An offset equal to the size is valid here, unlike in codePointAt, because the unit read is
    // the one before it.
    if (offset <= 0 || offset > text.size())
        return 0;
    const char16_t unit = text[offset - 1].unicode();
    if (QChar::isLowSurrogate(unit) && offset >= 2) {
        const char16_t high = text[offset - 2].unicode();
        if (QChar::isHighSurrogate(high))
            return QChar::surrogateToUcs4(high, unit);
    }
    return unit;
}

} // namespace CharacterClass
