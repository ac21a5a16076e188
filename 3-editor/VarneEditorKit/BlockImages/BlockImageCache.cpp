/*
 * Answers requests for rendered pictures from a bounded cache, so that a renderer runs only on a
 * miss. All the callbacks made here end in one shared Store. The plain ones render on a miss and
 * return the result; the background ones return none, start the work on the thread pool and keep
 * its answer when it comes back, so the caller has to ask again once `arrived` is called.
 */
#include "VarneEditorKit/BlockImages/BlockImageCache.h"

#include "Platform/MainQueue.h"

#include <QCache>
#include <QPointer>
#include <QSet>

// The colour is hashed as 32 bits while equality compares the whole QColor: colours that round to
// the same value share a hash and are still told apart.
size_t qHash(const BlockImageCache::Key &key, size_t seed) noexcept
{
    return qHashMulti(seed, int(key.kind), key.source, key.display, key.size, key.colour.rgba64().toArgb32(),
                      key.colour.alpha(), key.theme, key.width);
}

struct BlockImageCache::Store {
    // Wrapped so that a remembered failure (an entry holding no image) differs from a key never
    // tried (no entry).
    struct Entry {
        std::optional<QImage> image;
    };
    QCache<Key, Entry> entries;
    QSet<Key> drawing;
    qsizetype renders = 0;

    void keep(const Key &key, const std::optional<QImage> &made)
    {
        // Cost in kilobytes, at least one so that remembered failures count as well.
        const qsizetype cost = made ? std::max<qsizetype>(made->sizeInBytes() / 1024, 1) : 1;
        // The cache owns the entry, and deletes it at once when its cost exceeds the whole
        // capacity; such a picture is rendered again on the next request.
        entries.insert(key, new Entry{made}, cost);
    }

    // The cached answer, or none while `make` runs on the thread pool; once its answer is kept,
    // `arrived` is told the key's source in the context's thread (not at all when it is gone).
    static std::optional<QImage> inBackground(const std::shared_ptr<Store> &store, const Key &key, QObject *context,
                                              const std::function<void(const QString &)> &arrived,
                                              std::function<std::optional<QImage>()> make)
    {
        if (const Entry *entry = store->entries.object(key))
            return entry->image;
        if (!context || store->drawing.contains(key))
            return std::nullopt;
        // Marked before the work starts, so a second request for the same key meanwhile starts
        // nothing.
        store->drawing.insert(key);
        ++store->renders;
        Background::run(std::move(make), context, [store, key, arrived](std::optional<QImage> made) {
            // Both steps come before `arrived`, so that a callback which asks for the same key at
            // once finds the answer.
            store->drawing.remove(key);
            store->keep(key, made);
            if (arrived)
                arrived(key.source);
        });
        return std::nullopt;
    }

    std::optional<QImage> image(const Key &key, const std::function<std::optional<QImage>()> &render)
    {
        if (const Entry *entry = entries.object(key))
            return entry->image;
        ++renders;
        // A missing renderer is kept as a failure too, and answers for this key until the entry is
        // evicted or cleared.
        std::optional<QImage> made = render ? render() : std::nullopt;
        keep(key, made);
        return made;
    }
};

BlockImageCache::BlockImageCache(qsizetype capacityBytes) : m_store(std::make_shared<Store>())
{
    m_store->entries.setMaxCost(std::max<qsizetype>(capacityBytes / 1024, 1));
}

std::optional<QImage> BlockImageCache::image(const Key &key, const std::function<std::optional<QImage>()> &render)
{
    return m_store->image(key, render);
}

BlockImages::MathRenderer BlockImageCache::mathRenderer(MathTypesetter typesetter, double size,
                                                        const QColor &colour, const QString &theme) const
{
    if (!typesetter)
        return {};
    return [store = m_store, typesetter = std::move(typesetter), size, colour, theme](const QString &latex,
                                                                                      bool display) {
        // Capturing by reference is enough here: the store calls this, if at all, before image()
        // returns.
        return store->image({Kind::math, latex, display, size, colour, theme},
                            [&] { return typesetter(latex, display, size, colour); });
    };
}

BlockImages::DiagramRenderer BlockImageCache::diagramRenderer(DiagramDrawer drawer, double size,
                                                              const QColor &colour, const QString &theme) const
{
    if (!drawer)
        return {};
    return [store = m_store, drawer = std::move(drawer), size, colour, theme](const QString &source) {
        return store->image({Kind::diagram, source, false, size, colour, theme},
                            [&] { return drawer(source, size, colour, theme); });
    };
}

BlockImages::DiagramRenderer BlockImageCache::backgroundDiagramRenderer(DiagramDrawer drawer, double size,
                                                                        const QColor &colour, const QString &theme,
                                                                        QObject *context,
                                                                        std::function<void(const QString &)> arrived,
                                                                        double width) const
{
    if (!drawer)
        return {};
    return [store = m_store, drawer = std::move(drawer), size, colour, theme, context = QPointer<QObject>(context),
            arrived = std::move(arrived), width](const QString &source) -> std::optional<QImage> {
        // `width` goes into the key alone: the drawer is not given it and must already fit its
        // pictures to that column. The captures are copies, as the work outlives this call.
        return Store::inBackground(store, Key{Kind::diagram, source, false, size, colour, theme, width}, context, arrived,
                                   [drawer, source, size, colour, theme] { return drawer(source, size, colour, theme); });
    };
}

BlockImages::PictureRenderer BlockImageCache::backgroundPictureRenderer(PictureReader read, const QString &folder,
                                                                        double width, QObject *context,
                                                                        std::function<void(const QString &)> arrived) const
{
    if (!read)
        return {};
    return [store = m_store, read = std::move(read), folder, width, context = QPointer<QObject>(context),
            arrived = std::move(arrived)](const QString &path) -> std::optional<QImage> {
        // `folder` takes the key's theme field. The key says nothing of the file's contents, so a
        // picture changed on disk shows its old state until its entry goes.
        return Store::inBackground(store, Key{Kind::picture, path, false, 0, QColor(), folder, width}, context, arrived,
                                   [read, path] { return read(path); });
    };
}

void BlockImageCache::clear()
{
    // Work still under way is not stopped: an answer that arrives after the clear is kept as
    // usual.
    m_store->entries.clear();
}

qsizetype BlockImageCache::count() const
{
    return m_store->entries.count();
}

qsizetype BlockImageCache::renders() const
{
    return m_store->renders;
}

qsizetype BlockImageCache::drawing() const
{
    return m_store->drawing.size();
}
