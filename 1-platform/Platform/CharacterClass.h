#pragma once

#include <QStringView>

#include <optional>

// Character properties as Swift's Character / Unicode.Scalar read them, from ICU.
namespace CharacterClass {

bool isLetter(char32_t c);              // Alphabetic
bool isNumber(char32_t c);              // Numeric_Type != None (so U+4E00 too)
bool isWhitespace(char32_t c);          // White_Space
bool isNewline(char32_t c);             // U+000A...U+000D, U+0085, U+2028, U+2029
bool isWhitespaceOrNewline(char32_t c); // White_Space or newline
bool isAlphanumeric(char32_t c);        // general category L*, M*, N*
bool isDecimalDigit(char32_t c);        // Nd
bool isPunctuation(char32_t c);         // P*
bool isSymbol(char32_t c);              // S*
bool isSpaceSeparator(char32_t c);      // Zs
bool isNonspacingMark(char32_t c);      // Mn
bool isMark(char32_t c);                // M*
bool isHexDigit(char32_t c);            // 0-9 A-F a-f, also full-width
bool isUppercase(char32_t c);           // Uppercase property
bool isLowercase(char32_t c);           // Lowercase property

// Value of a hex digit (ASCII or full-width), none otherwise.
std::optional<int> hexDigitValue(char32_t c);
// Value of a decimal digit (any Nd), none otherwise.
std::optional<int> decimalDigitValue(char32_t c);

// The code point starting at `offset`: a surrogate pair is joined, a lone
// surrogate is returned as it is; 0 outside the text.
char32_t codePointAt(QStringView text, qsizetype offset);
// The code point ending just before `offset`; 0 at the start.
char32_t codePointBefore(QStringView text, qsizetype offset);
// UTF-16 units taken by the code point (1 or 2).
inline qsizetype utf16Length(char32_t c) { return c > 0xFFFF ? 2 : 1; }

} // namespace CharacterClass
