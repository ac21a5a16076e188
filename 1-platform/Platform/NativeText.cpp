/*
 * Repairs malformed UTF-16 and provides strings with spare capacity, copying only where the text
 * at hand will not do.
 */
#include "Platform/NativeText.h"

QString NativeText::contiguous(const QString &text)
{
    const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    qsizetype firstBad = -1;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = units[i];
        if (u < 0xD800 || u > 0xDFFF)
            continue;
        if (u <= 0xDBFF && i + 1 < size && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        firstBad = i;
        break;
    }
    if (firstBad < 0)
        return text;

    QString out(text);
    // The non-const data() detaches `out`, so the caller's string keeps its units.
    char16_t *w = reinterpret_cast<char16_t *>(out.data());
    // Everything before `firstBad` is already known to be well formed.
    for (qsizetype i = firstBad; i < size; ++i) {
        const char16_t u = w[i];
        if (u < 0xD800 || u > 0xDFFF)
            continue;
        if (u <= 0xDBFF && i + 1 < size && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        // One unit replaces one unit, so the length and all offsets stay the same.
        w[i] = 0xFFFD;
    }
    return out;
}

namespace {

qsizetype roomFor(qsizetype length)
{
    // For 1600 units this is 100 + 64 = 164.
    return length / 16 + 64;
}

} // namespace

QString NativeText::copyWithRoomToGrow(const QString &text)
{
    QString copy;
    copy.reserve(text.size() + roomFor(text.size()));
    // Appending fills the reserved storage; assigning would share the original's instead.
    copy.append(text.constData(), text.size());
    return copy;
}

QString NativeText::withRoomToGrow(QString text)
{
    if (text.capacity() - text.size() >= roomFor(text.size()))
        return text;
    return copyWithRoomToGrow(text);
}
