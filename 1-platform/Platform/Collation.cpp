#include "Platform/Collation.h"

#include "Platform/TextCompare.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <cstring>
#include <memory>

namespace Collation {

namespace {

struct CollatorCloser {
    void operator()(UCollator *c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

// One prototype per kind, made once; ICU collators are then cloned per thread, so no thread
// shares a collator's working state with another.
const UCollator *prototype(Kind kind)
{
    auto make = [](bool numeric) -> UCollator * {
        UErrorCode status = U_ZERO_ERROR;
        // ICU reads the C and POSIX locales as en_US_POSIX, whose tailoring is ASCII order
        // (every capital before every small letter): no order a person would call case-blind.
        const char *locale = uloc_getDefault();
        if (std::strcmp(locale, "en_US_POSIX") == 0)
            locale = "";
        UCollator *c = ucol_open(locale, &status);
        if (U_FAILURE(status)) {
            status = U_ZERO_ERROR;
            c = ucol_open("", &status);
            if (U_FAILURE(status))
                return nullptr;
        }
        // Secondary strength: base letters and accents count, letter case does not.
        ucol_setStrength(c, UCOL_SECONDARY);
        ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, numeric ? UCOL_ON : UCOL_OFF, &status);
        return c;
    };
    static const UCollator *const standard = make(true);
    static const UCollator *const caseInsensitive = make(false);
    return kind == Kind::standard ? standard : caseInsensitive;
}

UCollator *collator(Kind kind)
{
    thread_local CollatorPtr clones[2];
    CollatorPtr &slot = clones[kind == Kind::standard ? 0 : 1];
    if (!slot) {
        const UCollator *proto = prototype(kind);
        if (!proto)
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        slot.reset(ucol_clone(proto, &status));
        if (U_FAILURE(status))
            slot.reset();
    }
    return slot.get();
}

const UChar *icuText(QStringView text)
{
    static const UChar empty = 0;
    return text.isEmpty() ? &empty : reinterpret_cast<const UChar *>(text.utf16());
}

} // namespace

int compare(Kind kind, QStringView a, QStringView b)
{
    if (UCollator *c = collator(kind)) {
        const UCollationResult r = ucol_strcoll(c, icuText(a), int32_t(a.size()), icuText(b), int32_t(b.size()));
        if (r != UCOL_EQUAL)
            return r == UCOL_LESS ? -1 : 1;
    }
    const int tie = TextCompare::compareCodePoints(a, b);
    return (tie > 0) - (tie < 0);
}

QByteArray sortKey(Kind kind, QStringView text)
{
    UCollator *c = collator(kind);
    if (!c)
        return {};
    QByteArray key(int(text.size()) * 2 + 16, Qt::Uninitialized);
    int32_t needed = ucol_getSortKey(c, icuText(text), int32_t(text.size()), reinterpret_cast<uint8_t *>(key.data()),
                                     int32_t(key.size()));
    if (needed > key.size()) {
        key.resize(needed);
        needed = ucol_getSortKey(c, icuText(text), int32_t(text.size()), reinterpret_cast<uint8_t *>(key.data()),
                                 int32_t(key.size()));
    }
    // The key ends in a zero byte, which plays no part in comparisons.
    key.resize(std::max(0, needed - 1));
    return key;
}

} // namespace Collation
