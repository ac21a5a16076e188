#pragma once

#include <QByteArrayView>
#include <QStringView>

#include <span>
#include <utility>

// 64-bit FNV-1a as the search index keys and compares content: over UTF-8 bytes, encoded on the
// way (a lone surrogate as U+FFFD).
namespace SearchHashing {

inline constexpr quint64 offsetBasis = 0xcbf29ce484222325ULL;
inline constexpr quint64 prime = 0x100000001b3ULL;

quint64 bytes(quint64 hash, QByteArrayView data);
quint64 utf8(quint64 hash, QStringView text);
// The title's bytes, one zero byte, the body's bytes; the bits read as a signed integer.
qint64 contentHash(QStringView title, QStringView body);
// contentHash of every (title, body) pair into `hashes` (same size). Each hash is one long chain
// of dependent multiplications, so several pairs are hashed side by side.
void contentHashes(std::span<const std::pair<QStringView, QStringView>> pairs, std::span<qint64> hashes);

} // namespace SearchHashing
