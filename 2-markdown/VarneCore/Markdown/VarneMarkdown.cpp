#include "VarneCore/Markdown/VarneMarkdown.h"

#include "VarneCore/Markdown/MarkdownParser.h"

#include <QHash>

#include <atomic>
#include <mutex>

namespace {

struct CacheEntry {
    size_t hash;
    QString source;
    MarkdownNode tree;
};

constexpr qsizetype cacheLimit = 4;

// Guards the entry list only; never held while parsing, so the nested parses
// of the dialect pass cannot deadlock, and never together with the parser lock.
std::mutex &cacheLock()
{
    static std::mutex lock;
    return lock;
}

QList<CacheEntry> &cacheEntries()
{
    static QList<CacheEntry> entries; // oldest first
    return entries;
}

} // namespace

size_t VarneMarkdown::textHash(const QString &text)
{
    return qHash(text, 0);
}

std::optional<MarkdownNode> VarneMarkdown::cached(const QString &text, size_t hash)
{
    std::lock_guard guard(cacheLock());
    QList<CacheEntry> &entries = cacheEntries();
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        if (entries[i].hash == hash && entries[i].source == text) {
            CacheEntry hit = entries.takeAt(i);
            MarkdownNode tree = hit.tree;
            entries.append(std::move(hit));
            return tree;
        }
    }
    return std::nullopt;
}

void VarneMarkdown::store(const QString &text, size_t hash, const MarkdownNode &tree)
{
    std::lock_guard guard(cacheLock());
    QList<CacheEntry> &entries = cacheEntries();
    entries.removeIf([&](const CacheEntry &e) { return e.hash == hash && e.source == text; });
    // The entry keeps its own copy: sharing the caller's string (an editor's text) would make
    // the caller's next edit copy the whole text, as it could no longer edit it in place.
    entries.append(CacheEntry{hash, QString(text.constData(), text.size()), tree});
    while (entries.size() > cacheLimit)
        entries.removeFirst();
}

void VarneMarkdown::clearCacheForTesting()
{
    std::lock_guard guard(cacheLock());
    cacheEntries().clear();
}

MarkdownNode VarneMarkdown::parse(const QString &text)
{
    if (text.size() > cachedLengthLimit)
        return parseUncached(text);
    const size_t hash = textHash(text);
    if (std::optional<MarkdownNode> hit = cached(text, hash))
        return *std::move(hit);

    MarkdownNode tree = parseUncached(text);
    store(text, hash, tree);
    return tree;
}

namespace {

std::atomic<quint64> parsedUnits{0};

} // namespace

quint64 VarneMarkdown::unitsParsed()
{
    return parsedUnits.load(std::memory_order_relaxed);
}

MarkdownNode VarneMarkdown::parseUncached(const QString &text)
{
    parsedUnits.fetch_add(quint64(text.size()), std::memory_order_relaxed);
    return transform(MarkdownParser::parse(text, MarkdownParser::gfmExtensions(), true), text);
}
