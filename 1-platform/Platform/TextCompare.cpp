/*
 * Compares, case-maps and folds UTF-16 text by ICU's locale-independent rules, so results do not
 * vary with the user's language. Whole-text case mapping goes through mapped(), which handles
 * ICU's buffer sizing. capitalized() and foldedForSearch() walk code points themselves, because
 * they need state between characters or a map back to the source. ASCII text takes short paths in
 * lowercased() and foldedForSearch() that need no ICU call.
 */
#include "Platform/TextCompare.h"

#include "Platform/CharacterClass.h"

#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <vector>

namespace TextCompare {

namespace {

// ICU treats a null pointer as "no string" even with length 0.
const UChar *icuData(QStringView text)
{
    static const UChar empty = 0;
    return text.isEmpty() ? &empty : reinterpret_cast<const UChar *>(text.utf16());
}

int32_t icuLength(QStringView text) { return int32_t(text.size()); }

int sign(int value) { return (value > 0) - (value < 0); }

// Runs an ICU "fill dest, report needed size" function into a QString.
template <typename Fill>
QString mapped(QStringView text, Fill fill)
{
    // The first try has 8 spare units. Upper-casing 20 "ß" needs 40 but has room for 28, so ICU
    // reports 40 and the second try gets 41, one for the terminator. A result that fills the
    // buffer exactly is retried too.
    QString result(text.size() + 8, Qt::Uninitialized);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t needed = fill(reinterpret_cast<UChar *>(result.data()), int32_t(result.size()), status);
        if (status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING) {
            result.resize(needed + 1);
            continue;
        }
        // On failure callers get the text unmapped instead of an error.
        if (U_FAILURE(status))
            return text.toString();
        result.resize(needed);
        return result;
    }
    return text.toString();
}

void appendCodePoint(QString &out, char32_t c)
{
    if (c > 0xFFFF) {
        out.append(QChar::highSurrogate(c));
        out.append(QChar::lowSurrogate(c));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

// Full single-code-point mappings without context (Swift's
// Unicode.Scalar.Properties lowercaseMapping / titlecaseMapping).
QString lowercaseMapping(char32_t c)
{
    QString source;
    appendCodePoint(source, c);
    // Seen alone, "Σ" has no word end, so it becomes "σ" even where lowercased() on the whole word
    // gives the final "ς".
    return lowercased(source);
}

QString titlecaseMapping(char32_t c)
{
    QString source;
    appendCodePoint(source, c);
    return mapped(source, [&](UChar *dest, int32_t capacity, UErrorCode &status) {
        // Titlecase can differ from uppercase: U+01C6 becomes U+01C5, not U+01C4, and "ß" becomes
        // "Ss". The flags treat the source as one word and keep ICU from skipping ahead to a later
        // letter.
        return icu::CaseMap::toTitle("", U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT, nullptr,
                                     icuData(source), icuLength(source), dest, capacity, nullptr, status);
    });
}

} // namespace

int compareCodePoints(QStringView a, QStringView b)
{
    // true asks for code point order: U+FF5E sorts before U+1F600, although its unit FF5E is
    // greater than the surrogate D83D.
    return sign(u_strCompare(icuData(a), icuLength(a), icuData(b), icuLength(b), true));
}

int caseInsensitiveCompare(QStringView a, QStringView b)
{
    UErrorCode status = U_ZERO_ERROR;
    // Full folding can equate texts of different length: "straße" and "STRASSE" compare as 0.
    const int result = u_strCaseCompare(icuData(a), icuLength(a), icuData(b), icuLength(b),
                                        U_FOLD_CASE_DEFAULT | U_COMPARE_CODE_POINT_ORDER, &status);
    return sign(result);
}

QString lowercased(QStringView text)
{
    // ASCII maps to ASCII, letter by letter: names, paths and queries are mostly ASCII, and a
    // call into ICU costs far more than the letters.
    if (!text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        QString result = text.toString();
        for (QChar &c : result) {
            if (c >= u'A' && c <= u'Z')
                c = QChar(char16_t(c.unicode() + 32));
        }
        return result;
    }
    return mapped(text, [&](UChar *dest, int32_t capacity, UErrorCode &status) {
        return u_strToLower(dest, capacity, icuData(text), icuLength(text), "", &status);
    });
}

QString uppercased(QStringView text)
{
    return mapped(text, [&](UChar *dest, int32_t capacity, UErrorCode &status) {
        return u_strToUpper(dest, capacity, icuData(text), icuLength(text), "", &status);
    });
}

QString capitalized(QStringView text)
{
    QString result;
    result.reserve(text.size());
    // True after a cased letter until something ends the word.
    bool lastCased = false;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = CharacterClass::codePointAt(text, i);
        i += CharacterClass::utf16Length(c);
        const int8_t category = u_charType(UChar32(c));
        if (category == U_UPPERCASE_LETTER || category == U_TITLECASE_LETTER) {
            // In ASCII the cases differ by bit 0x20, so 'B' (0x42) becomes 'b' (0x62) without a
            // call into ICU.
            if (lastCased)
                result.append(c < 0x80 ? QString(QChar(char16_t(c | 0x20))) : lowercaseMapping(c));
            else
                appendCodePoint(result, c);
            lastCased = true;
        } else if (category == U_LOWERCASE_LETTER) {
            if (lastCased)
                appendCodePoint(result, c);
            else
                result.append(c < 0x80 ? QString(QChar(char16_t(c & ~0x20u))) : titlecaseMapping(c));
            lastCased = true;
        } else {
            // An apostrophe is case-ignorable and keeps the word going, so "don't" becomes
            // "Don't"; a digit ends it, so "3d" becomes "3D".
            if (!u_hasBinaryProperty(UChar32(c), UCHAR_CASE_IGNORABLE))
                lastCased = false;
            appendCodePoint(result, c);
        }
    }
    return result;
}

// Non-ASCII text is decomposed even with both flags off, so composed and decomposed spellings fold
// alike. indexMap gets one entry per UTF-16 unit of the result, the index where its source
// character starts: "Éa" with both flags gives "ea" and {0, 1}; with case folding alone it gives
// e, U+0301, a and {0, 0, 1}.
QString foldedForSearch(QStringView text, bool caseInsensitive, bool diacriticInsensitive,
                        QList<qsizetype> *indexMap)
{
    const qsizetype n = text.size();
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        if (indexMap) {
            indexMap->resize(n);
            for (qsizetype i = 0; i < n; ++i)
                (*indexMap)[i] = i;
        }
        if (!caseInsensitive)
            return text.toString();
        QString result(n, Qt::Uninitialized);
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = text[i].unicode();
            result[i] = QChar(char16_t(c >= u'A' && c <= u'Z' ? c + 32 : c));
        }
        return result;
    }

    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status))
        return text.toString();

    struct Item {
        char32_t c;
        qsizetype source;
        uint8_t combiningClass;
    };
    std::vector<Item> items;
    items.reserve(size_t(n));
    auto push = [&](char32_t c, qsizetype source) {
        items.push_back({c, source, c < 0x300 ? uint8_t(0) : u_getCombiningClass(UChar32(c))});
    };

    icu::UnicodeString piece;
    for (qsizetype i = 0; i < n;) {
        const char32_t c = CharacterClass::codePointAt(text, i);
        const qsizetype source = i;
        i += CharacterClass::utf16Length(c);
        if (c < 0x80) {
            push(caseInsensitive && c >= 'A' && c <= 'Z' ? c + 32 : c, source);
            continue;
        }
        if (!nfd->getDecomposition(UChar32(c), piece))
            piece.setTo(UChar32(c));
        if (caseInsensitive) {
            const icu::UnicodeString before = piece;
            piece.foldCase(U_FOLD_CASE_DEFAULT);
            // Folding does not guarantee decomposed output, so a changed piece is decomposed
            // again.
            if (piece != before) {
                status = U_ZERO_ERROR;
                icu::UnicodeString decomposed = nfd->normalize(piece, status);
                if (U_SUCCESS(status))
                    piece = decomposed;
            }
        }
        for (int32_t k = 0; k < piece.length();) {
            const UChar32 d = piece.char32At(k);
            push(char32_t(d), source);
            k += U16_LENGTH(d);
        }
    }

    // Canonical ordering across characters: each run of non-starters sorted
    // by combining class, keeping equal classes in order.
    for (size_t start = 0; start < items.size();) {
        if (items[start].combiningClass == 0) {
            ++start;
            continue;
        }
        size_t stop = start;
        while (stop < items.size() && items[stop].combiningClass != 0)
            ++stop;
        // The order of marks of equal class carries meaning, hence the stable sort. In q, U+0307,
        // U+0323 the classes 230 and 220 swap, and since items carry their source the map becomes
        // {0, 2, 1}, which is not ascending.
        if (stop - start > 1)
            std::stable_sort(items.begin() + qsizetype(start), items.begin() + qsizetype(stop),
                             [](const Item &a, const Item &b) { return a.combiningClass < b.combiningClass; });
        start = stop;
    }

    QString result;
    result.reserve(qsizetype(items.size()));
    if (indexMap) {
        indexMap->clear();
        indexMap->reserve(qsizetype(items.size()));
    }
    for (const Item &item : items) {
        // Drops marks such as U+0301 split off above; a letter like "ø", which has no
        // decomposition, stays.
        if (diacriticInsensitive && item.c >= 0x300 && u_charType(UChar32(item.c)) == U_NON_SPACING_MARK)
            continue;
        appendCodePoint(result, item.c);
        if (indexMap) {
            indexMap->append(item.source);
            // Two surrogates were appended, so the index is entered twice to keep map and result
            // equally long.
            if (item.c > 0xFFFF)
                indexMap->append(item.source);
        }
    }
    return result;
}

} // namespace TextCompare
