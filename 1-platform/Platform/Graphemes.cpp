/*
 * Finds grapheme cluster boundaries in UTF-16 text, asking ICU only when a cheap look at two
 * neighbouring units cannot decide. The single-step lookups try that shortcut first, while the
 * functions that walk the whole text go straight to ICU. ICU work goes through a short-lived
 * Iterator that borrows one break iterator per thread. Two Iterators must therefore not be alive
 * at once on a thread, because the second would replace the text under the first.
 */
#include "Platform/Graphemes.h"

#include <unicode/ubrk.h>

#include <algorithm>
#include <memory>

namespace Graphemes {

namespace {

struct BreakIteratorCloser {
    void operator()(UBreakIterator *iterator) const { ubrk_close(iterator); }
};

// One character break iterator per thread, pointed at the caller's text
// without copying it.
class Iterator {
public:
    explicit Iterator(QStringView text)
    {
        thread_local std::unique_ptr<UBreakIterator, BreakIteratorCloser> cached;
        // Opened on the thread's first use and then kept, so later calls only pay for setting the
        // text.
        if (!cached) {
            UErrorCode status = U_ZERO_ERROR;
            cached.reset(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
            Q_ASSERT(U_SUCCESS(status));
        }
        m_iterator = cached.get();
        static const UChar empty = 0;
        // An empty view may hold a null pointer, so ICU gets a static unit with length 0, which
        // stays valid after the constructor returns.
        const UChar *data = text.isEmpty() ? &empty : reinterpret_cast<const UChar *>(text.utf16());
        UErrorCode status = U_ZERO_ERROR;
        ubrk_setText(m_iterator, data, int32_t(text.size()), &status);
        Q_ASSERT(U_SUCCESS(status));
    }
    ~Iterator()
    {
        // Do not keep a pointer into the caller's text.
        UErrorCode status = U_ZERO_ERROR;
        static const UChar empty = 0;
        ubrk_setText(m_iterator, &empty, 0, &status);
    }
    Iterator(const Iterator &) = delete;
    Iterator &operator=(const Iterator &) = delete;

    UBreakIterator *get() const { return m_iterator; }

private:
    UBreakIterator *m_iterator = nullptr;
};

qsizetype clampOffset(QStringView text, qsizetype offset) { return std::clamp<qsizetype>(offset, 0, text.size()); }

// Between two ASCII units there is always a boundary, except inside CRLF;
// this spares ICU for most prose.
std::optional<bool> quickBoundary(QStringView text, qsizetype offset)
{
    // Both ends of the text count as boundaries, which also keeps the two reads below in range.
    if (offset <= 0 || offset >= text.size())
        return true;
    const char16_t before = text[offset - 1].unicode();
    const char16_t after = text[offset].unicode();
    if (before < 0x80 && after < 0x80)
        return !(before == u'\r' && after == u'\n');
    // A non-ASCII unit may join its neighbour, as a combining accent after "e" does, so the answer
    // is left to ICU.
    return std::nullopt;
}

} // namespace

bool isBoundary(QStringView text, qsizetype offset)
{
    // This check must come first, since quickBoundary answers true for offsets outside the text.
    if (offset < 0 || offset > text.size())
        return false;
    if (const auto quick = quickBoundary(text, offset))
        return *quick;
    Iterator iterator(text);
    return ubrk_isBoundary(iterator.get(), int32_t(offset)) != 0;
}

qsizetype next(QStringView text, qsizetype offset)
{
    offset = clampOffset(text, offset);
    if (offset >= text.size())
        return text.size();
    // If the very next unit edge is a boundary, nothing can lie nearer. A quick false is not an
    // answer: from 0 in "\r\n" the search goes on to ICU, which gives 2.
    if (const auto quick = quickBoundary(text, offset + 1); quick && *quick)
        return offset + 1;
    Iterator iterator(text);
    const int32_t result = ubrk_following(iterator.get(), int32_t(offset));
    return result == UBRK_DONE ? text.size() : result;
}

qsizetype previous(QStringView text, qsizetype offset)
{
    offset = clampOffset(text, offset);
    if (offset <= 0)
        return 0;
    if (const auto quick = quickBoundary(text, offset - 1); quick && *quick)
        return offset - 1;
    // ICU moves an offset inside a surrogate pair back before searching, so
    // step from the following boundary instead.
    Iterator iterator(text);
    UBreakIterator *bi = iterator.get();
    // Past the last boundary there is nothing to follow, so the iterator is put at the text's end
    // and the step back starts from there.
    if (ubrk_following(bi, int32_t(offset)) == UBRK_DONE)
        ubrk_last(bi);
    int32_t result = ubrk_previous(bi);
    // When `offset` is itself a boundary, the first step back lands on it and a second is needed.
    // With a surrogate pair at units 1 and 2, offset 2 goes forward to 3 and back to 1, which is
    // already before it.
    if (result >= offset)
        result = ubrk_previous(bi);
    return result == UBRK_DONE ? 0 : result;
}

TextRange rangeAt(QStringView text, qsizetype offset)
{
    offset = clampOffset(text, offset);
    if (offset >= text.size())
        return {text.size(), 0};
    // A unit with a boundary on both sides is a whole cluster, as in "ab" at 0. In "\r\n" one side
    // fails at either offset, and ICU gives {0, 2}.
    if (const auto before = quickBoundary(text, offset); before && *before) {
        if (const auto after = quickBoundary(text, offset + 1); after && *after)
            return {offset, 1};
    }
    Iterator iterator(text);
    UBreakIterator *bi = iterator.get();
    int32_t stop = ubrk_following(bi, int32_t(offset));
    if (stop == UBRK_DONE)
        stop = ubrk_last(bi);
    int32_t start = ubrk_previous(bi);
    if (start == UBRK_DONE)
        start = 0;
    return {start, stop - start};
}

TextRange rangeOf(QStringView text, TextRange range)
{
    const qsizetype n = text.size();
    const qsizetype location = clampOffset(text, range.location);
    // An end before the start is raised to `location`, so such a range is treated as empty.
    const qsizetype rangeEnd = std::clamp<qsizetype>(range.end(), location, n);
    const qsizetype start = location == n ? n : rangeAt(text, location).location;
    qsizetype stop = n;
    // The end is exclusive, so the last unit inside decides how far to grow; asking at `rangeEnd`
    // would pull in the next cluster. For "ab", {0, 1} stays {0, 1}, and the empty {0, 0} also
    // becomes {0, 1}.
    if (rangeEnd < n)
        stop = rangeAt(text, rangeEnd > location ? rangeEnd - 1 : rangeEnd).end();
    return {start, stop - start};
}

QList<qsizetype> boundaries(QStringView text)
{
    QList<qsizetype> result;
    // Enough for the largest case, where each unit is its own cluster.
    result.reserve(text.size() + 1);
    result.append(0);
    if (text.isEmpty())
        return result;
    Iterator iterator(text);
    UBreakIterator *bi = iterator.get();
    ubrk_first(bi);
    for (int32_t b = ubrk_next(bi); b != UBRK_DONE; b = ubrk_next(bi))
        result.append(b);
    return result;
}

qsizetype count(QStringView text)
{
    if (text.isEmpty())
        return 0;
    Iterator iterator(text);
    UBreakIterator *bi = iterator.get();
    qsizetype clusters = 0;
    ubrk_first(bi);
    while (ubrk_next(bi) != UBRK_DONE)
        ++clusters;
    return clusters;
}

qsizetype offsetOfIndex(QStringView text, qsizetype index)
{
    if (index <= 0 || text.isEmpty())
        return 0;
    Iterator iterator(text);
    UBreakIterator *bi = iterator.get();
    ubrk_first(bi);
    int32_t b = 0;
    // Each step moves to the start of the next cluster: in "\r\na", index 1 gives 2. Running out
    // of boundaries means the index is past the count.
    for (qsizetype i = 0; i < index; ++i) {
        b = ubrk_next(bi);
        if (b == UBRK_DONE)
            return text.size();
    }
    return b;
}

qsizetype indexOfOffset(QStringView text, qsizetype offset)
{
    offset = clampOffset(text, offset);
    if (offset == 0)
        return 0;
    Iterator iterator(text);
    UBreakIterator *bi = iterator.get();
    ubrk_first(bi);
    qsizetype index = 0;
    // Counts the boundaries after 0 up to `offset`. In "\r\na", offset 1 gives 0, offset 2 gives 1
    // and offset 3 gives 2.
    for (int32_t b = ubrk_next(bi); b != UBRK_DONE && b <= offset; b = ubrk_next(bi))
        ++index;
    // An offset inside a cluster belongs to that cluster; the text's end is `count`.
    return index;
}

} // namespace Graphemes
