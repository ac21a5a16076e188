/*
 * Splits a stretch of UTF-16 text into words, each with its offsets, a lower-cased form and a
 * count of letters. One function names the kind and width of a single character, and the scan uses
 * it both to skip what lies between words and to look one character ahead at a hyphen or
 * apostrophe. Plain ASCII takes shorter paths in classifying, scanning and lower-casing.
 */
#include "WritingAids/Tokenizer.h"

#include "Platform/CharacterClass.h"

#include <unicode/ustring.h>

#include <ostream>

namespace Tokenizer {

namespace {

// Reached only for characters beyond ASCII. Joiners are settled by classify before this, so this
// has no answer for them.
Kind scalarKind(char32_t c)
{
    if (CharacterClass::isMark(c))
        return Kind::mark;
    if (CharacterClass::isLetter(c))
        return Kind::letter;
    if (CharacterClass::isNumber(c))
        return Kind::numeral;
    return Kind::other;
}

// `ascii` must be true only if each unit of the text is ASCII, as the short path leaves all others
// unchanged. There, adding 32 turns "A" (65) into "a" (97).
QString lowered(const QString &text, bool ascii)
{
    if (ascii) {
        QString out = text;
        for (QChar &c : out)
            if (c.unicode() >= 'A' && c.unicode() <= 'Z')
                c = QChar(c.unicode() + 32);
        return out;
    }
    // Full case mapping in the root locale (a dotted capital I becomes two scalars).
    QString out(text.size() * 3 + 4, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strToLower(reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                                   reinterpret_cast<const UChar *>(text.constData()), int32_t(text.size()), "", &status);
    if (U_FAILURE(status))
        return text.toLower();
    out.truncate(n);
    return out;
}

} // namespace

// `i` must be a valid offset, as it is read unchecked; `limit` only guards the second half of a
// surrogate pair.
std::pair<Kind, int> classify(QStringView units, qsizetype i, qsizetype limit)
{
    const char16_t u = units[i].unicode();
    if (u <= 127) {
        if (u >= '0' && u <= '9')
            return {Kind::numeral, 1};
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))
            return {Kind::letter, 1};
        if (u == '\'' || u == '-')
            return {Kind::joiner, 1};
        return {Kind::other, 1};
    }
    if (u == 0x2019)
        return {Kind::joiner, 1};
    if (QChar::isHighSurrogate(u)) {
        // Half a pair, whether stray or cut off by `limit`, counts as one unit of other, so a scan
        // still moves on and does not read past the limit.
        if (i + 1 >= limit || !QChar::isLowSurrogate(units[i + 1].unicode()))
            return {Kind::other, 1};
        return {scalarKind(QChar::surrogateToUcs4(u, units[i + 1].unicode())), 2};
    }
    if (QChar::isLowSurrogate(u))
        return {Kind::other, 1};
    return {scalarKind(u), 1};
}

// For "don't stop-" this gives two tokens: 0 to 5 with 4 letters, and 6 to 10, the last hyphen
// being left out because nothing follows it.
QList<Token> tokens(QStringView units, qsizetype from, qsizetype to)
{
    QList<Token> out;
    // Bounds outside the text are pulled in, and a start at or past the end gives an empty list.
    from = std::max<qsizetype>(from, 0);
    to = std::min<qsizetype>(to, units.size());
    qsizetype p = from;
    QString text;
    while (p < to) {
        const auto [kind, width] = classify(units, p, to);
        // A mark may open a word, so a token can consist of marks alone, with `letters` 0 and
        // `hasLetter` false.
        if (kind == Kind::joiner || kind == Kind::other) {
            p += width;
            continue;
        }
        text.clear();
        qint64 letters = 0;
        bool hasLetter = false;
        bool ascii = true;
        qsizetype q = p;
        while (q < to) {
            const char16_t u = units[q].unicode();
            // ASCII letters and digits decided inline.
            if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) {
                text.append(QChar(u));
                ++letters;
                hasLetter = true;
                ++q;
                continue;
            }
            if (u >= '0' && u <= '9') {
                text.append(QChar(u));
                ++letters;
                ++q;
                continue;
            }
            const auto [k, w] = classify(units, q, to);
            if (k == Kind::letter || k == Kind::numeral || k == Kind::mark) {
                text.append(units.mid(q, w));
                // Sends the word to the full case mapping. Marks go into the text but not into the
                // count, so an e with a combining accent is one letter.
                ascii = false;
                if (k != Kind::mark) {
                    ++letters;
                    hasLetter = hasLetter || k == Kind::letter;
                }
                q += w;
                continue;
            }
            if (k == Kind::joiner && q + 1 < to) {
                const Kind next = classify(units, q + 1, to).first;
                // A joiner stays in the word only if a letter or numeral comes next, so "a--b"
                // splits into two words. A mark after it is not enough.
                if (next == Kind::letter || next == Kind::numeral) {
                    // A curly apostrophe becomes a straight one, so both spellings give the same
                    // `lower`. The stored text remains ASCII, which is why the flag is not
                    // cleared.
                    text.append(u == '-' ? QChar('-') : QChar('\''));
                    ++q;
                    continue;
                }
            }
            break;
        }
        // `lower` may be longer than the range it came from, so offsets within it do not map back
        // to the source text.
        out.append(Token{p, q, lowered(text, ascii), letters, hasLetter});
        // The inner loop has taken at least the character that opened the word, so the scan always
        // advances.
        p = q;
    }
    return out;
}

} // namespace Tokenizer

void PrintTo(const Tokenizer::Token &token, std::ostream *os)
{
    *os << "{" << token.start << ", " << token.end << ", \"" << token.lower.toStdString() << "\", " << token.letters
        << ", " << (token.hasLetter ? "letter" : "no letter") << "}";
}
