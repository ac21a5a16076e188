/*
 * Measures shared text by skipping equal 4096-unit blocks, then stepping unit by unit from the
 * first block that differs or is cut short by limit.
 */
#include "Platform/TextAffixes.h"

#include <cstring>

namespace TextAffixes {

namespace {
constexpr qsizetype compareBlock = 4096;
}

// limit must not exceed either length, as no other bound is checked. With the first difference at
// index 5000, one block is skipped and 904 units are stepped.
qsizetype commonPrefixLength(const char16_t *a, const char16_t *b, qsizetype limit)
{
    qsizetype i = 0;
    while (limit - i >= compareBlock && std::memcmp(a + i, b + i, compareBlock * sizeof(char16_t)) == 0)
        i += compareBlock;
    while (i < limit && a[i] == b[i])
        ++i;
    return i;
}

qsizetype commonSuffixLength(const char16_t *a, qsizetype aLength, const char16_t *b, qsizetype bLength,
                             qsizetype limit)
{
    qsizetype k = 0;
    while (limit - k >= compareBlock
           && std::memcmp(a + aLength - k - compareBlock, b + bLength - k - compareBlock,
                          compareBlock * sizeof(char16_t)) == 0)
        k += compareBlock;
    while (k < limit && a[aLength - 1 - k] == b[bLength - 1 - k])
        ++k;
    return k;
}

} // namespace TextAffixes
