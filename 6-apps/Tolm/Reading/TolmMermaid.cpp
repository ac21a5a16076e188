/*
 * Turns Mermaid text into a bitmap in two cached steps, layout and drawing, and shows it in a
 * block that falls back to the source text. The block first asks the image cache and the record of
 * failed layouts; when neither answers, image() runs in the background and show() settles the
 * block with its result. Both caches are shared by the whole process and locked, since the main
 * thread and background runs use them. A layout is kept apart from its colours, so another theme
 * reuses it and just draws again.
 */
#include "Tolm/Reading/TolmMermaid.h"

#include "Tolm/Reading/TolmBlockStack.h"

#include "MermaidReading/Mermaid.h"

#include "Themes/PlatformFonts.h"

#include "Platform/MainQueue.h"

#include "MarkdownReading/ReadingText.h"

#include <QCache>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <atomic>
#include <cmath>
#include <mutex>

namespace TolmMermaid {
namespace {

// A remembered layout; no scene records that the text gave no diagram.
struct Box {
    std::shared_ptr<const MermaidScene> scene;
};

// A QCache bounded in entries as well as in bytes: every entry costs at least its share of the
// byte bound.
template <typename T>
class BoundedCache
{
public:
    // With 10 entries and 1000 bytes each entry costs at least 100, so no more than 10 fit. The
    // entry count is a divisor and must not be zero.
    BoundedCache(qsizetype entries, qsizetype bytes) : m_floor(std::max<qsizetype>(1, bytes / entries))
    {
        m_cache.setMaxCost(bytes);
    }

    std::optional<T> find(const QString &key)
    {
        std::lock_guard lock(m_mutex);
        // Copied while the lock is held: the cache owns the object, and an insert on another
        // thread could delete it. Reading also needs the lock because object() updates the order
        // of use.
        if (const T *value = m_cache.object(key))
            return *value;
        return std::nullopt;
    }

    void insert(const QString &key, const T &value, qsizetype bytes)
    {
        std::lock_guard lock(m_mutex);
        const qsizetype cost = std::max(bytes, m_floor);
        // QCache deletes an object above its whole bound at once, so the copy is not even made.
        if (cost <= m_cache.maxCost())
            m_cache.insert(key, new T(value), cost);
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_cache.clear();
    }

    qsizetype count()
    {
        std::lock_guard lock(m_mutex);
        return m_cache.count();
    }

    qsizetype cost()
    {
        std::lock_guard lock(m_mutex);
        // The sum of the charged costs, which can be above the real bytes where the floor was
        // applied.
        return m_cache.totalCost();
    }

private:
    std::mutex m_mutex;
    QCache<QString, T> m_cache;
    qsizetype m_floor;
};

BoundedCache<Box> &scenes()
{
    // A local static is made on first use, and just once even when threads arrive together.
    static BoundedCache<Box> cache(maxScenes, maxSceneBytes);
    return cache;
}

BoundedCache<QImage> &images()
{
    static BoundedCache<QImage> cache(maxImages, maxImageBytes);
    return cache;
}

// Atomic because layouts and drawings can run on several threads. They count work done, not calls,
// so a cache hit leaves them as they are.
std::atomic<int> layouts{0};
std::atomic<int> drawings{0};

MermaidColour colour(const QColor &c)
{
    return {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
}

qsizetype sceneBytes(const MermaidScene &scene)
{
    // An estimate for the cache's bound: 2 bytes for each UTF-16 unit of text, 16 for each point
    // and 8 for each divider.
    qsizetype bytes = qsizetype(sizeof(MermaidScene));
    for (const MermaidScene::Box &box : scene.boxes)
        bytes += qsizetype(sizeof box) + box.label.size() * 2 + box.dividers.size() * 8;
    for (const MermaidScene::Line &line : scene.lines)
        bytes += qsizetype(sizeof line) + line.points.size() * 16 + (line.label ? line.label->size() * 2 : 0);
    for (const MermaidScene::Label &label : scene.labels)
        bytes += qsizetype(sizeof label) + label.text.size() * 2;
    bytes += scene.wedges.size() * qsizetype(sizeof(MermaidScene::Wedge));
    return bytes;
}

QString number(double value)
{
    return QString::number(value, 'g', 12);
}

QString sceneKey(const QString &text, const MermaidStyle &style)
{
    // The style's colours are left out, so a layout must not depend on them: a scene made under
    // one theme is handed out for another.
    return number(style.fontSize) + u'|' + text;
}

QString imageKey(const QString &text, TolmTheme theme, double fontSize)
{
    // Uses the size after rounding by style(), so 15 and 15.2 both count as 13 and share one
    // image.
    return theme.rawValue() + u'|' + number(style(theme, fontSize).fontSize) + u'|' + text;
}

} // namespace

MermaidStyle style(TolmTheme theme, double fontSize)
{
    const OrvelWritingPalette palette = theme.palette();
    MermaidStyle s;
    s.ink = colour(palette.ink);
    s.secondary = colour(palette.secondary);
    s.page = colour(palette.page);
    s.accent = colour(palette.accent);
    // Two below the text size but at least 11: 15 gives 13, while 12 would give 10 and is raised.
    s.fontSize = std::max(11.0, std::round(fontSize - 2));
    return s;
}

std::shared_ptr<const MermaidScene> scene(const QString &text, const MermaidStyle &style)
{
    const QString key = sceneKey(text, style);
    // The lock is not held during the layout, so two threads may lay out the same new text; the
    // later insert replaces the earlier entry.
    if (std::optional<Box> box = scenes().find(key))
        return box->scene;
    ++layouts;
    std::shared_ptr<const MermaidScene> made;
    if (std::optional<MermaidScene> laidOut = Mermaid::scene(text, style))
        made = std::make_shared<const MermaidScene>(std::move(*laidOut));
    // A failure is stored too, with a null scene, so that the text is not tried again. The text's
    // own bytes count because the key holds them.
    scenes().insert(key, Box{made}, (made ? sceneBytes(*made) : 0) + text.size() * 2);
    return made;
}

bool knownFailure(const QString &text, const MermaidStyle &style)
{
    const std::optional<Box> box = scenes().find(sceneKey(text, style));
    // False also for text not tried yet, so it does not promise a diagram.
    return box && !box->scene;
}

std::optional<QImage> cachedImage(const QString &text, TolmTheme theme, double fontSize)
{
    // Just looks: a miss starts no layout, which lets the block's constructor ask on the main
    // thread.
    return images().find(imageKey(text, theme, fontSize));
}

std::optional<QImage> image(const QString &text, TolmTheme theme, double fontSize)
{
    const QString key = imageKey(text, theme, fontSize);
    if (std::optional<QImage> hit = images().find(key))
        return hit;
    const MermaidStyle s = style(theme, fontSize);
    const std::shared_ptr<const MermaidScene> laidOut = scene(text, s);
    if (!laidOut)
        return std::nullopt;
    // Counts attempts, including one that ends without a bitmap.
    ++drawings;
    const MermaidScene::Picture picture = laidOut->image(s, 2);
    // A scene too large to draw has no picture; it is shown as its source.
    if (picture.bitmap.isNull())
        return std::nullopt;
    images().insert(key, picture.bitmap, picture.bitmap.sizeInBytes());
    return picture.bitmap;
}

void clearCachesForTesting()
{
    scenes().clear();
    images().clear();
    layouts = 0;
    drawings = 0;
}

int layoutsForTesting()
{
    return layouts;
}

int drawingsForTesting()
{
    return drawings;
}

qsizetype cachedSceneCountForTesting()
{
    return scenes().count();
}

qsizetype cachedImageCountForTesting()
{
    return images().count();
}

qsizetype cachedImageBytesForTesting()
{
    return images().cost();
}

} // namespace TolmMermaid

// MARK: TolmMermaidBlock


TolmMermaidBlock::TolmMermaidBlock(const QString &source, TolmTheme theme, double fontSize, QWidget *parent)
    : QWidget(parent), m_source(source), m_theme(theme), m_fontSize(fontSize)
{
    setSizePolicy(TolmBlockStack::heightForWidthPolicy());
    setAccessibleName(QStringLiteral("Diagram"));
    // A hit settles the block inside the constructor, before a caller can connect to settled(), so
    // a caller must not rely on the signal alone.
    if (std::optional<QImage> hit = TolmMermaid::cachedImage(source, theme, fontSize)) {
        show(hit);
        return;
    }
    // Shows the source at once for text known to fail, without another background run.
    if (TolmMermaid::knownFailure(source, TolmMermaid::style(theme, fontSize))) {
        show(std::nullopt);
        return;
    }
    // Layout and drawing run off the main thread; the block settles when they are done.
    Background::run([source, theme, fontSize] { return TolmMermaid::image(source, theme, fontSize); }, this,
                    [this](std::optional<QImage> picture) { show(std::move(picture)); });
}

QString TolmMermaidBlock::caption(const QString &source)
{
    return QStringLiteral("Mermaid ") + Mermaid::kind(source) + QStringLiteral(" is not drawn in Tolm yet. The source:");
}

void TolmMermaidBlock::show(std::optional<QImage> picture)
{
    // No value and a null image mean the same here: the source is shown.
    if (picture && !picture->isNull()) {
        m_picture = *picture;
        m_state = State::picture;
    } else {
        const OrvelWritingPalette palette = m_theme.palette();
        auto *column = new TolmBlockStack(this);
        column->spacing = 6;
        ReadingText::Style captionStyle;
        captionStyle.font = PlatformFonts::systemFont(11);
        captionStyle.textColor = palette.secondary;
        captionStyle.linkColor = palette.secondary;
        column->add(new ReadingText(AttributedString(caption(m_source)), captionStyle));
        column->add(TolmBlockStack::codeBox(m_source, m_fontSize, palette.ink, column));
        m_fallback = column;
        // The block has no layout, so the fallback gets its geometry by hand, here and on each
        // resize.
        m_fallback->setGeometry(rect());
        m_fallback->show();
        m_state = State::source;
    }
    // Until now the block's height was 0, so the parent must ask again.
    updateGeometry();
    update();
    emit settled();
}

QRect TolmMermaidBlock::pictureRect(int width) const
{
    if (m_picture.isNull())
        return {};
    // Sizes count in points, not pixels: a bitmap 800 pixels wide with a pixel ratio of 2 is 400
    // wide.
    const QSizeF natural = m_picture.deviceIndependentSize();
    const double w = std::min<double>(natural.width(), std::max(0, width));
    const double h = natural.width() > 0 ? natural.height() * w / natural.width() : 0;
    // Rounds outwards so that no part row is cut: 400 by 250 at width 300 is 187.5 high and gets
    // 188.
    return QRectF(0, 0, w, h).toAlignedRect();
}

int TolmMermaidBlock::heightForWidth(int width) const
{
    if (m_fallback)
        return m_fallback->heightForWidth(width);
    return pictureRect(width).height();
}

QSize TolmMermaidBlock::sizeHint() const
{
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

QSize TolmMermaidBlock::minimumSizeHint() const
{
    return {0, 0};
}

void TolmMermaidBlock::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_fallback)
        m_fallback->setGeometry(rect());
}

void TolmMermaidBlock::paintEvent(QPaintEvent *)
{
    // Nothing is painted while the work runs; the fallback is a child and paints itself.
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(pictureRect(width())), m_picture);
}
