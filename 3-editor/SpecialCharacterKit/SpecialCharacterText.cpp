/*
 * Compares and splits palette texts by canonical equivalence. canonicalKey builds the NFD form
 * with ICU, and equivalent and indexOf try a plain comparison before they compare those keys.
 * clusters and scalars cut a text at grapheme boundaries and code points and return copies in text
 * order.
 */
#include "SpecialCharacterKit/SpecialCharacterText.h"

#include "Platform/CharacterClass.h"
#include "Platform/Graphemes.h"

#include <unicode/unorm2.h>

namespace SpecialCharacterText {

QString canonicalKey(QStringView text)
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2 *nfd = unorm2_getNFDInstance(&status);
    // On an ICU failure the text serves as its own key, so identical texts still match.
    if (U_FAILURE(status) || text.isEmpty())
        return text.toString();
    const auto *source = reinterpret_cast<const UChar *>(text.utf16());
    const auto length = static_cast<int32_t>(text.size());
    if (unorm2_isNormalized(nfd, source, length, &status) && U_SUCCESS(status))
        return text.toString();
    status = U_ZERO_ERROR;
    // Called without a buffer to measure: U_BUFFER_OVERFLOW_ERROR is the expected status here, and
    // U+00E9 reports 2 units, for e and U+0301.
    const int32_t needed = unorm2_normalize(nfd, source, length, nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return text.toString();
    QString result(needed, Qt::Uninitialized);
    // ICU does nothing when handed a failing status, so the overflow left by measuring must be
    // cleared first.
    status = U_ZERO_ERROR;
    unorm2_normalize(nfd, source, length, reinterpret_cast<UChar *>(result.data()), needed, &status);
    return U_FAILURE(status) ? text.toString() : result;
}

bool equivalent(QStringView a, QStringView b)
{
    return a == b || canonicalKey(a) == canonicalKey(b);
}

qsizetype indexOf(const QList<QString> &entries, QStringView text)
{
    const QString key = canonicalKey(text);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i] == text || canonicalKey(entries[i]) == key)
            return i;
    }
    return -1;
}

QList<QString> clusters(QStringView text)
{
    QList<QString> result;
    const auto bounds = Graphemes::boundaries(text);
    for (qsizetype i = 1; i < bounds.size(); ++i)
        result.append(text.mid(bounds[i - 1], bounds[i] - bounds[i - 1]).toString());
    return result;
}

QList<char32_t> scalars(QStringView text)
{
    QList<char32_t> result;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = CharacterClass::codePointAt(text, i);
        result.append(c);
        i += CharacterClass::utf16Length(c);
    }
    return result;
}

}
