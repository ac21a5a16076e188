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

} // namespace MinimalEdit
