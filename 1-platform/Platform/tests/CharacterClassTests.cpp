/*
 * Checks the character predicates against a table of code points that each must accept or refuse,
 * then the values of hexadecimal and decimal digits, and last the reading of code points before
 * and after a UTF-16 offset. The samples sit mostly where classes overlap or end.
 */
#include "Platform/CharacterClass.h"

#include <gtest/gtest.h>

#include <functional>

using namespace CharacterClass;

namespace {

struct ClassCase {
    const char *name;
    bool (*test)(char32_t);
    std::vector<char32_t> members;
    std::vector<char32_t> others;
};

} // namespace

TEST(CharacterClass, MembersAndNonMembers)
{
    // The rows pin the borders between classes. U+2160, the Roman numeral one, is a letter, a
    // number and uppercase, yet no decimal digit; U+01C5 is titlecase and so neither uppercase nor
    // lowercase.
    const std::vector<ClassCase> cases = {
        {"isLetter", isLetter, {U'a', U'Z', U'é', 0x4E00, 0x0345, 0x2160}, {U'1', U'_', U' ', 0x0301}},
        {"isNumber", isNumber, {U'5', 0x00BD, 0x0661, 0x2160, 0x4E00, 0x4E8C}, {U'a', U'x', 0x0301}},
        {"isWhitespace", isWhitespace, {U' ', U'\t', U'\n', 0x85, 0xA0, 0x2028, 0x3000}, {0x200B, U'a', 0xFEFF}},
        {"isNewline", isNewline, {U'\n', U'\r', 0x0B, 0x0C, 0x85, 0x2028, 0x2029}, {U' ', U'\t', 0xA0}},
        {"isWhitespaceOrNewline", isWhitespaceOrNewline, {U' ', U'\n', 0x2029, 0x3000}, {0x200B, U'a'}},
        {"isAlphanumeric", isAlphanumeric, {U'a', U'1', 0x0301, 0x0903, 0x00BD, 0x4E00}, {U'_', U'.', U' ', U'$'}},
        {"isDecimalDigit", isDecimalDigit, {U'0', U'9', 0x0661, 0xFF15}, {0x00BD, 0x2160, 0x4E00, U'a'}},
        {"isPunctuation", isPunctuation, {U'.', U'_', U'-', U'(', 0x00BF, 0x3001}, {U'$', U'+', U'a'}},
        {"isSymbol", isSymbol, {U'$', U'+', U'^', U'`', 0x1F600, 0x00A9}, {U'.', U'a', U'1'}},
        {"isSpaceSeparator", isSpaceSeparator, {U' ', 0xA0, 0x2003, 0x3000}, {U'\t', U'\n', 0x2028, 0x200B}},
        {"isNonspacingMark", isNonspacingMark, {0x0301, 0x0308, 0x0591}, {0x0903, 0x20E3, U'a'}},
        {"isMark", isMark, {0x0301, 0x0903, 0x20E3}, {U'a', U'\''}},
        {"isHexDigit", isHexDigit, {U'0', U'9', U'a', U'F', 0xFF10, 0xFF19, 0xFF21, 0xFF26, 0xFF41, 0xFF46},
         {U'g', U'G', 0xFF27, 0xFF47, 0x0661, 0x00BD}},
        {"isUppercase", isUppercase, {U'A', U'É', 0x2160, 0x0394}, {U'a', U'1', 0x01C5}},
        {"isLowercase", isLowercase, {U'a', U'ß', 0x03B4, 0x00AA}, {U'A', U'1', 0x01C5}},
    };
    for (const ClassCase &c : cases) {
        for (char32_t member : c.members)
            EXPECT_TRUE(c.test(member)) << c.name << " U+" << std::hex << uint32_t(member);
        for (char32_t other : c.others)
            EXPECT_FALSE(c.test(other)) << c.name << " U+" << std::hex << uint32_t(other);
    }
}

TEST(CharacterClass, DigitValues)
{
    EXPECT_EQ(hexDigitValue(U'7'), 7);
    EXPECT_EQ(hexDigitValue(U'F'), 15);
    EXPECT_EQ(hexDigitValue(U'b'), 11);
    // Fullwidth forms count like ASCII: U+FF19 is a fullwidth 9, U+FF21 a fullwidth A.
    EXPECT_EQ(hexDigitValue(0xFF19), 9);
    EXPECT_EQ(hexDigitValue(0xFF21), 10);
    EXPECT_EQ(hexDigitValue(0xFF46), 15);
    EXPECT_EQ(hexDigitValue(U'g'), std::nullopt);
    EXPECT_EQ(decimalDigitValue(0x0663), 3);
    // One half is a number by isNumber but has no decimal digit value.
    EXPECT_EQ(decimalDigitValue(0x00BD), std::nullopt);
}

TEST(CharacterClass, CodePointsAroundAnOffset)
{
    // Three UTF-16 units: 'a' at 0, then the pair D83D DE00 at 1 and 2, so offset 3 is the end.
    const QStringView text = u"a\U0001F600";
    EXPECT_EQ(codePointAt(text, 0), U'a');
    EXPECT_EQ(codePointAt(text, 1), char32_t(0x1F600));
    EXPECT_EQ(codePointAt(text, 2), char32_t(0xDE00)); // inside the pair: the lone low half
    EXPECT_EQ(codePointAt(text, 3), char32_t(0));
    EXPECT_EQ(codePointAt(text, -1), char32_t(0));
    EXPECT_EQ(codePointBefore(text, 3), char32_t(0x1F600));
    // Only the high half lies before offset 2, so it comes back alone.
    EXPECT_EQ(codePointBefore(text, 2), char32_t(0xD83D));
    EXPECT_EQ(codePointBefore(text, 1), U'a');
    EXPECT_EQ(codePointBefore(text, 0), char32_t(0));
    // A high half followed by an ordinary character is returned as it is. The view gets its length
    // because the array has no terminating zero.
    const char16_t lone[] = {0xD800, u'x'};
    EXPECT_EQ(codePointAt(QStringView(lone, 2), 0), char32_t(0xD800));
    EXPECT_EQ(utf16Length(0x1F600), 2);
    EXPECT_EQ(utf16Length(U'a'), 1);
}
