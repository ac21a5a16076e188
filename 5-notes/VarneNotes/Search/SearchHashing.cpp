/*
 * Hashes UTF-16 text as if it were UTF-8, feeding each encoded byte straight into the hash without
 * building a buffer. Single texts go through code point by code point, and a note's hash chains
 * title, separator and body. The batch form must give exactly the same values: it advances four
 * notes together over stretches where all are ASCII, takes other code points one at a time, and
 * finishes the last notes singly.
 */
#include "VarneNotes/Search/SearchHashing.h"

#include <algorithm>

namespace SearchHashing {

namespace {

// The product wraps modulo 2^64, which is defined for unsigned values and part of the hash.
inline quint64 absorb(quint64 hash, quint8 byte) { return (hash ^ byte) * prime; }

// Hashes the code point at p (one or two units) and answers the position after it.
inline const char16_t *absorbCodePoint(quint64 &hash, const char16_t *p, const char16_t *end)
{
    char32_t c = *p++;
    if (c < 0x80) {
        hash = absorb(hash, quint8(c));
        return p;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
        // A valid pair is joined and its second unit consumed: D83D DE00 gives 0x10000 + 0xF400 +
        // 0x200 = 0x1F600.
        if (c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
        else
            c = 0xFFFD;
    }
    if (c < 0x800) {
        // For "é" (U+00E9) this absorbs C3, and the shared last step below absorbs A9.
        hash = absorb(hash, quint8(0xC0 | (c >> 6)));
    } else if (c < 0x10000) {
        hash = absorb(hash, quint8(0xE0 | (c >> 12)));
        hash = absorb(hash, quint8(0x80 | ((c >> 6) & 0x3F)));
    } else {
        hash = absorb(hash, quint8(0xF0 | (c >> 18)));
        hash = absorb(hash, quint8(0x80 | ((c >> 12) & 0x3F)));
        hash = absorb(hash, quint8(0x80 | ((c >> 6) & 0x3F)));
    }
    hash = absorb(hash, quint8(0x80 | (c & 0x3F)));
    return p;
}

} // namespace

quint64 bytes(quint64 hash, QByteArrayView data)
{
    for (char byte : data)
        hash = absorb(hash, quint8(byte));
    return hash;
}

quint64 utf8(quint64 hash, QStringView text)
{
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    while (p < end)
        p = absorbCodePoint(hash, p, end);
    return hash;
}

qint64 contentHash(QStringView title, QStringView body)
{
    // The zero byte keeps the boundary in the hash, so "ab" with "c" differs from "a" with "bc".
    return qint64(utf8(absorb(utf8(offsetBasis, title), 0), body));
}

void contentHashes(std::span<const std::pair<QStringView, QStringView>> pairs, std::span<qint64> hashes)
{
    constexpr int width = 4;
    struct Stream {
        const char16_t *p = nullptr;
        const char16_t *end = nullptr;
        quint64 hash = 0;
        bool inBody = false;
        qsizetype pair = -1; // none once the work has run out
    };
    Stream streams[width];
    std::size_t next = 0;

    // Moves a stream past the ends of its texts: title, zero byte, body, then the next pair.
    auto settle = [&](Stream &s) {
        // A loop, because an empty title or body ends as soon as it begins. Afterwards a stream
        // either has units left or has no pair.
        while (s.pair >= 0 && s.p == s.end) {
            if (!s.inBody) {
                s.hash = absorb(s.hash, 0);
                s.inBody = true;
                const QStringView body = pairs[std::size_t(s.pair)].second;
                s.p = body.utf16();
                s.end = s.p + body.size();
            } else {
                hashes[std::size_t(s.pair)] = qint64(s.hash);
                s.pair = -1;
                if (next < pairs.size()) {
                    s.pair = qsizetype(next);
                    const QStringView title = pairs[next++].first;
                    s.p = title.utf16();
                    s.end = s.p + title.size();
                    s.hash = offsetBasis;
                    s.inBody = false;
                }
            }
        }
    };
    for (Stream &s : streams) {
        if (next < pairs.size()) {
            s.pair = qsizetype(next);
            const QStringView title = pairs[next++].first;
            s.p = title.utf16();
            s.end = s.p + title.size();
            s.hash = offsetBasis;
        }
        settle(s);
    }

    for (;;) {
        // A stream is idle only when no pairs are left to hand out, so from then on each remaining
        // stream just finishes its own.
        const bool full = std::all_of(std::begin(streams), std::end(streams), [](const Stream &s) { return s.pair >= 0; });
        if (!full) {
            // The last few pairs: one after the other.
            for (Stream &s : streams) {
                while (s.pair >= 0) {
                    s.hash = utf8(s.hash, QStringView(s.p, s.end));
                    s.p = s.end;
                    settle(s);
                }
            }
            return;
        }
        // Every stream has at least one unit here, so the shortest remainder is never zero.
        qsizetype run = streams[0].end - streams[0].p;
        for (const Stream &s : streams)
            run = std::min<qsizetype>(run, s.end - s.p);
        const char16_t *p0 = streams[0].p, *p1 = streams[1].p, *p2 = streams[2].p, *p3 = streams[3].p;
        quint64 h0 = streams[0].hash, h1 = streams[1].hash, h2 = streams[2].hash, h3 = streams[3].hash;
        qsizetype j = 0;
        for (; j < run; ++j) {
            const char16_t c0 = p0[j], c1 = p1[j], c2 = p2[j], c3 = p3[j];
            // The combined value reaches 0x80 exactly when one of the four units does.
            if ((c0 | c1 | c2 | c3) >= 0x80)
                break;
            h0 = (h0 ^ c0) * prime;
            h1 = (h1 ^ c1) * prime;
            h2 = (h2 ^ c2) * prime;
            h3 = (h3 ^ c3) * prime;
        }
        // Written back before settling, which reads and replaces the streams' own hash and
        // position.
        streams[0].hash = h0, streams[1].hash = h1, streams[2].hash = h2, streams[3].hash = h3;
        streams[0].p += j, streams[1].p += j, streams[2].p += j, streams[3].p += j;
        for (Stream &s : streams) {
            // Only streams standing at a non-ASCII unit move here. Each round therefore advances,
            // either by the shared run or by one such code point.
            if (s.p < s.end && *s.p >= 0x80)
                s.p = absorbCodePoint(s.hash, s.p, s.end);
            settle(s);
        }
    }
}

} // namespace SearchHashing
