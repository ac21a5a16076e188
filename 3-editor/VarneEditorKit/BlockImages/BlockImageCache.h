#pragma once

#include "VarneEditorKit/BlockImages/BlockImages.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The editor's block pictures, made once per (source, display flag, size, colour, theme): the
// styling pass asks for every formula and diagram of the text after each edit, and only new or
// changed sources reach the renderer. Failures are remembered too, so a broken formula is not
// typeset again on every keystroke. Main thread only.
class BlockImageCache
{
public:
    // The renderers the host plugs in: the math typesetter and the diagram drawer.
    using MathTypesetter =
        std::function<std::optional<QImage>(const QString &latex, bool display, double size, const QColor &colour)>;
    using DiagramDrawer =
        std::function<std::optional<QImage>(const QString &source, double size, const QColor &colour, const QString &theme)>;

    enum class Kind { math, diagram, picture };

    struct Key {
        Kind kind = Kind::math;
        QString source;
        bool display = false;
        double size = 0;
        QColor colour;
        QString theme;
        // The column a diagram is drawn to fit; 0: none.
        double width = 0;
        bool operator==(const Key &) const = default;
    };

    // `capacityBytes` bounds the pictures kept (least recently used go first).
    explicit BlockImageCache(qsizetype capacityBytes = 96 * 1024 * 1024);

    // The cached answer for the key, or render() once and keep what it answers.
    std::optional<QImage> image(const Key &key, const std::function<std::optional<QImage>()> &render);

    // Callbacks for the styling options. They share this cache's store, so they stay valid when the
    // cache object itself is gone.
    BlockImages::MathRenderer mathRenderer(MathTypesetter typesetter, double size, const QColor &colour,
                                           const QString &theme) const;
    BlockImages::DiagramRenderer diagramRenderer(DiagramDrawer drawer, double size, const QColor &colour,
                                                 const QString &theme) const;
    // The same, but a diagram not yet in the cache is drawn on the thread pool (the drawer must be
    // safe to call there) and answered as none meanwhile, so the styling pass never draws; no
    // source is drawn twice at once. `arrived` runs in the context's thread once the picture (or
    // its failure) is in the cache, with the diagram's source, and not at all when the context is
    // gone first. `width` is the column the drawer fits its pictures to, kept apart in the cache.
    BlockImages::DiagramRenderer backgroundDiagramRenderer(DiagramDrawer drawer, double size, const QColor &colour,
                                                           const QString &theme, QObject *context,
                                                           std::function<void(const QString &source)> arrived,
                                                           double width = 0) const;

    // Picture files read the same way, on the thread pool: `read` turns a path as written into the
    // picture to show (it must be safe to call there). `folder` (the document's, against which the
    // path is read) and `width` (the column) are kept apart in the cache.
    using PictureReader = std::function<std::optional<QImage>(const QString &path)>;
    BlockImages::PictureRenderer backgroundPictureRenderer(PictureReader read, const QString &folder, double width,
                                                           QObject *context,
                                                           std::function<void(const QString &path)> arrived) const;

    void clear();
    qsizetype count() const;
    // How many times a renderer was called through this cache.
    qsizetype renders() const;
    // How many pictures are being drawn or read on the thread pool, their answers not yet kept.
    qsizetype drawing() const;

private:
    struct Store;
    std::shared_ptr<Store> m_store;
};

size_t qHash(const BlockImageCache::Key &key, size_t seed = 0) noexcept;
