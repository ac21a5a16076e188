#include "VarneEditorKit/TextView/HeldTextRange.h"

HeldTextRange HeldTextRange::take(const QString &text, TextRange range)
{
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, text.size());
    const qsizetype length = std::clamp<qsizetype>(range.length, 0, text.size() - location);
    return {{location, length}, text.mid(location, length), text.size()};
}

bool HeldTextRange::holds(const QString &text) const
{
    // The same length and the same characters under the range: an edit elsewhere that kept the
    // length could still shift nothing under it, and one that changed the length would.
    return text.size() == textLength && range.end() <= text.size()
           && QStringView(text).mid(range.location, range.length) == covered;
}
