#pragma once

#include <QStringView>

// Lengths of what two texts share at their start and end, in UTF-16 units. Whole blocks are
// compared with memcmp, which keeps comparing two long texts after one keystroke cheap.
namespace TextAffixes {

// Common length at the starts of a and b, at most `limit`.
qsizetype commonPrefixLength(const char16_t *a, const char16_t *b, qsizetype limit);
// Common length at the ends of a[0, aLength) and b[0, bLength), at most `limit`.
qsizetype commonSuffixLength(const char16_t *a, qsizetype aLength, const char16_t *b, qsizetype bLength,
                             qsizetype limit);

} // namespace TextAffixes
