/*
 * Finds small replacements by comparing UTF-16 units from the outside in. One method measures the
 * common prefix and suffix and replaces what lies between them; the other slides the shorter text
 * along the longer one to find a wrap. Both keep no state, read borrowed views and copy out just
 * the replacement text.
 */
#include "VarneCore/Editing/MinimalEdit.h"

#include <algorithm>

namespace MinimalEdit {

namespace {
bool isLowSurrogate(char16_t unit) { return (unit & 0xFC00) == 0xDC00; }
}

Change change(QStringView oldText, QStringView newText)
{
    const qsizetype oldLength = oldText.size();
    const qsizetype newLength = newText.size();
    const qsizetype limit = std::min(oldLength, newLength);
    const char16_t *o = oldText.utf16();
    const char16_t *n = newText.utf16();

    qsizetype prefix = 0;
    while (prefix < limit && o[prefix] == n[prefix])
        ++prefix;
    qsizetype suffix = 0;
    // The bound keeps prefix and suffix from overlapping: for «aa» to «aaa» the prefix takes 2 of
    // a limit of 2, so no suffix is counted and one «a» is inserted.
    while (suffix < limit - prefix && o[oldLength - 1 - suffix] == n[newLength - 1 - suffix])
        ++suffix;

    // Both repairs look at the old text only, and the suffix is not recomputed after the first.
    if (prefix > 0 && prefix < oldLength && isLowSurrogate(o[prefix]))
        --prefix;
    if (suffix > 0) {
        const qsizetype start = oldLength - suffix;
        if (start > 0 && start < oldLength && isLowSurrogate(o[start]))
            --suffix;
    }

    const qsizetype oldChanged = std::max<qsizetype>(oldLength - prefix - suffix, 0);
    const qsizetype newChanged = std::max<qsizetype>(newLength - prefix - suffix, 0);
    return Change{TextRange{prefix, oldChanged}, newText.sliced(prefix, newChanged).toString()};
}

std::optional<std::pair<Change, Change>> atEnds(QStringView oldText, QStringView newText, qsizetype longestEnd)
{
    const bool growing = newText.size() >= oldText.size();
    const QStringView longer = growing ? newText : oldText;
    const QStringView kept = growing ? oldText : newText;
    const qsizetype ends = longer.size() - kept.size();
    if (kept.isEmpty() || ends < 2 || ends > 2 * longestEnd)
        return std::nullopt;
    // Each head length the ends allow, shortest first; a mismatch ends a comparison early.
    for (qsizetype head = std::max<qsizetype>(1, ends - longestEnd); head <= std::min(ends - 1, longestEnd); ++head) {
        // For «bold» to «**bold**», ends is 4, so heads 1 to 3 are possible and 2 matches. As head
        // stays below ends, keptEnd is a valid index into longer.
        const qsizetype keptEnd = head + kept.size();
        if (isLowSurrogate(longer[head].unicode()) || isLowSurrogate(longer[keptEnd].unicode())
            || longer.sliced(head, kept.size()) != kept)
            continue;
        const qsizetype tail = ends - head;
        // Both ranges count in the old text, so applying the first change moves the place of the
        // second.
        if (growing)
            return std::pair{Change{{0, 0}, longer.first(head).toString()},
                             Change{{kept.size(), 0}, longer.last(tail).toString()}};
        return std::pair{Change{{0, head}, QString()}, Change{{keptEnd, tail}, QString()}};
    }
    return std::nullopt;
}

} // namespace MinimalEdit
