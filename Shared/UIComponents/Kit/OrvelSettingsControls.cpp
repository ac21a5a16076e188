/*
 * Gives a settings window its scale, two layouts and a picture tile. The scale is a widget
 * property found by walking up the parents, so one setting serves a whole subtree. One layout
 * holds a pane to a fixed width and a capped height; the other wraps tiles into rows, with one
 * wrapping plan both to measure and to place them. A tile reads the scale when it is built,
 * reparented or polished, and keeps its selection ring in a sibling widget that it moves, shows
 * and hides through event().
 */
#include "UIComponents/Kit/OrvelSettingsControls.h"

#include "Platform/FontPoints.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

Q_DECLARE_METATYPE(OrvelKit::OrvelSettingsScale)

namespace OrvelKit {

namespace {
const char scaleProperty[] = "orvelSettingsScale";

int px(double length)
{
    return int(std::lround(length));
}

// Items cache their measures; a layout's invalidation must reach them.
void invalidateItems(const QList<QLayoutItem *> &items)
{
    for (QLayoutItem *item : items)
        item->invalidate();
}

void deleteItems(QList<QLayoutItem *> &items)
{
    // The layouts' destructors must call this themselves, since the base QLayout knows nothing of
    // m_items. Deleting a widget's item leaves the widget alive.
    while (!items.isEmpty())
        delete items.takeLast();
}
}

void setOrvelSettingsScale(QWidget *widget, OrvelSettingsScale scale)
{
    widget->setProperty(scaleProperty, QVariant::fromValue(scale));
}

OrvelSettingsScale orvelSettingsScale(const QWidget *widget)
{
    // The widget's own property wins, then the nearest parent's. An unset property is an invalid
    // variant, which cannot convert, so the walk goes on; a null widget gives unscaled.
    for (; widget; widget = widget->parentWidget()) {
        const QVariant value = widget->property(scaleProperty);
        if (value.canConvert<OrvelSettingsScale>())
            return value.value<OrvelSettingsScale>();
    }
    return OrvelSettingsScale::unscaled;
}

// Pane sizer

OrvelSettingsPaneSizer::OrvelSettingsPaneSizer(double width, double maxHeight, QWidget *parent)
    : QLayout(parent), width(width), maxHeight(maxHeight)
{
    setContentsMargins(0, 0, 0, 0);
}

OrvelSettingsPaneSizer::~OrvelSettingsPaneSizer()
{
    deleteItems(m_items);
}

// A wanted 120.2 under a cap of 400 gives 121, 500 gives 400, and 0 gives 1.
double OrvelSettingsPaneSizer::height(double wanted, double maxHeight)
{
    // The floor of 1 comes last, so even a cap below 1 leaves a pane one point tall.
    return std::max(std::min(std::ceil(wanted), maxHeight), 1.0);
}

void OrvelSettingsPaneSizer::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *OrvelSettingsPaneSizer::itemAt(int index) const
{
    return m_items.value(index);
}

QLayoutItem *OrvelSettingsPaneSizer::takeAt(int index)
{
    // The item passes to the caller, and the destructor will no longer delete it.
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

void OrvelSettingsPaneSizer::invalidate()
{
    invalidateItems(m_items);
    QLayout::invalidate();
}

int OrvelSettingsPaneSizer::count() const
{
    return int(m_items.size());
}

QSize OrvelSettingsPaneSizer::sizeHint() const
{
    // Whatever the pane is offered, it is `width` wide; only the first item is measured.
    if (m_items.isEmpty())
        return {px(width), 1};
    const QLayoutItem *first = m_items.first();
    // Wrapping content is measured at the pane's final width, because its height depends on it.
    const int wanted = first->hasHeightForWidth() ? first->heightForWidth(px(width)) : first->sizeHint().height();
    return {px(width), px(height(wanted, maxHeight))};
}

QSize OrvelSettingsPaneSizer::minimumSize() const
{
    return sizeHint();
}

QSize OrvelSettingsPaneSizer::maximumSize() const
{
    return sizeHint();
}

void OrvelSettingsPaneSizer::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    // Every item gets the whole rectangle, so a second one would lie over the first without having
    // counted in the height.
    for (QLayoutItem *item : std::as_const(m_items))
        item->setGeometry(rect);
}

// Tile row

OrvelSettingsTileRow::OrvelSettingsTileRow(double spacing, double lineSpacing, QWidget *parent)
    : QLayout(parent), spacing(spacing), lineSpacing(lineSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

OrvelSettingsTileRow::~OrvelSettingsTileRow()
{
    deleteItems(m_items);
}

void OrvelSettingsTileRow::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *OrvelSettingsTileRow::itemAt(int index) const
{
    return m_items.value(index);
}

QLayoutItem *OrvelSettingsTileRow::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

void OrvelSettingsTileRow::invalidate()
{
    invalidateItems(m_items);
    QLayout::invalidate();
}

int OrvelSettingsTileRow::count() const
{
    return int(m_items.size());
}

// Fills rows from the left and skips empty items; each placed tile keeps its index in m_items so
// that setGeometry() can find it. With 100-wide tiles, a gap of 10 and a width of 210, x is 110
// before the second tile, which ends exactly at 210 and stays; before the third x is 220, so it
// opens a new row.
OrvelSettingsTileRow::Plan OrvelSettingsTileRow::rows(double width) const
{
    Plan plan(1);
    double x = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->isEmpty())
            continue;
        const QSize size = m_items[i]->sizeHint();
        // A tile that ends exactly at the width stays; one wider than the width sits alone.
        if (x > 0 && x + size.width() > width) {
            plan.append(QList<Placed>());
            x = 0;
        }
        plan.last().append({i, size});
        x += size.width() + spacing;
    }
    return plan;
}

QSizeF OrvelSettingsTileRow::sizeThatFits(std::optional<double> width) const
{
    const double w = width.value_or(std::numeric_limits<double>::infinity());
    double widest = 0;
    double total = 0;
    bool firstRow = true;
    for (const auto &row : rows(w)) {
        double rowWidth = 0;
        double rowHeight = 0;
        for (const Placed &tile : row) {
            rowWidth += tile.size.width();
            rowHeight = std::max(rowHeight, double(tile.size.height()));
        }
        // Only the gaps between tiles count, not one after the last: two 100-wide tiles with a gap
        // of 10 make 210.
        if (!row.isEmpty())
            rowWidth += spacing * double(row.size() - 1);
        widest = std::max(widest, rowWidth);
        total += rowHeight + (firstRow ? 0 : lineSpacing);
        firstRow = false;
    }
    return {std::min(w, widest), total};
}

QSize OrvelSettingsTileRow::sizeHint() const
{
    const QSizeF size = sizeThatFits(std::nullopt);
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

QSize OrvelSettingsTileRow::minimumSize() const
{
    // As narrow as the widest tile, each on a row of its own.
    int widest = 0;
    for (const QLayoutItem *item : m_items)
        if (!item->isEmpty())
            widest = std::max(widest, item->sizeHint().width());
    // Narrow tiles can still share a row at this width: 40, 40 and 100 with a gap of 10 make two
    // rows, so the height comes from the real wrapping.
    return {widest, heightForWidth(widest)};
}

int OrvelSettingsTileRow::heightForWidth(int width) const
{
    return int(std::ceil(sizeThatFits(double(width)).height()));
}

void OrvelSettingsTileRow::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    double y = rect.top();
    for (const auto &row : rows(rect.width())) {
        double x = rect.left();
        int rowHeight = 0;
        for (const Placed &tile : row) {
            // Only the position is rounded, never x itself, so errors do not add up along a row: a
            // gap of 10.4 puts 100-wide tiles at 0, 110 and 221.
            m_items[tile.index]->setGeometry(QRect(QPoint(px(x), px(y)), tile.size));
            x += tile.size.width() + spacing;
            rowHeight = std::max(rowHeight, tile.size.height());
        }
        y += rowHeight + lineSpacing;
    }
}

// Tile

namespace {
constexpr double ringWidth = 2.5;
constexpr double ringInnerRadius = 9;

// The selection ring, drawn over the tile's parent so it may reach past the tile's frame.
class TileRing : public QWidget {
public:
    TileRing(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    double metric = 1;
    double opacity = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (opacity <= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity);
        const double line = ringWidth * metric;
        QPen pen(palette().color(QPalette::Highlight), line);
        painter.setPen(pen);
        const QRectF centre = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
        // This is the radius at the middle of the stroke: at metric 1 it is 9 + 1.25 = 10.25,
        // which leaves the inner edge at 9.
        const double radius = ringInnerRadius * metric + line / 2;
        painter.drawRoundedRect(centre, radius, radius);
    }
};
}

OrvelSettingsTile::OrvelSettingsTile(const QString &label, bool selected, std::optional<QString> help,
                                     std::function<void()> action, const std::function<QWidget *()> &picture,
                                     QWidget *parent)
    : QAbstractButton(parent), m_label(label), m_selected(selected)
{
    setCheckable(true);
    setChecked(selected);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(help.value_or(label));
    setAccessibleName(label);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    m_pictureFrame = new QWidget(this);
    m_pictureFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *frameLayout = new QVBoxLayout(m_pictureFrame);
    // A picture function must return a widget, which the frame then owns; an empty function gets a
    // blank one.
    m_picture = picture ? picture() : new QWidget;
    m_picture->setParent(m_pictureFrame);
    frameLayout->addWidget(m_picture);
    stack->addWidget(m_pictureFrame, 0, Qt::AlignHCenter);
    m_caption = new QLabel(label, this);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setWordWrap(false);
    m_caption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    stack->addWidget(m_caption, 0, Qt::AlignHCenter);
    // Comes last because it needs both layouts and the caption.
    applyScale();
}

void OrvelSettingsTile::applyScale()
{
    m_scale = orvelSettingsScale(this);
    const double m = m_scale.metric;
    layout()->setSpacing(px(6 * m));
    m_pictureFrame->layout()->setContentsMargins(px(3 * m), px(3 * m), px(3 * m), px(3 * m));
    QFont font = FontPoints::sized(m_caption->font(), 11 * m_scale.type);
    font.setWeight(m_selected ? QFont::DemiBold : QFont::Normal);
    m_caption->setFont(font);
    QPalette palette = m_caption->palette();
    QColor text = this->palette().color(QPalette::WindowText);
    if (!m_selected)
        text.setAlphaF(0.85f);
    palette.setColor(QPalette::WindowText, text);
    m_caption->setPalette(palette);
    updateGeometry();
}

// In the tile's own coordinates. At metric 1 a frame at (10, 0) of 80 by 60 gives (7.5, -2.5) of
// 85 by 65, which starts above the tile.
QRectF OrvelSettingsTile::ringRect() const
{
    const double outset = ringWidth * m_scale.metric;
    return QRectF(m_pictureFrame->geometry()).adjusted(-outset, -outset, outset, outset);
}

void OrvelSettingsTile::placeRing()
{
    QWidget *host = parentWidget();
    if (!host) {
        delete m_ring;
        return;
    }
    // The ring is a child of the tile's parent, so a tile that moves to another parent needs a new
    // one.
    if (!m_ring || m_ring->parentWidget() != host) {
        delete m_ring;
        m_ring = new TileRing(host);
    }
    auto *ring = static_cast<TileRing *>(m_ring.data());
    ring->metric = m_scale.metric;
    ring->opacity = ringOpacity();
    // pos() turns tile coordinates into the parent's, and toAlignedRect() rounds outwards so that
    // half pixels are not cut off.
    ring->setGeometry(ringRect().translated(pos()).toAlignedRect());
    // Hiding the tile does not hide a sibling, so its visibility is copied.
    ring->setVisible(isVisible());
    ring->raise();
    ring->update();
}

bool OrvelSettingsTile::event(QEvent *event)
{
    const bool result = QAbstractButton::event(event);
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Polish:
        // The scale is read before the ring is placed, because the ring takes its metric from it.
        // A new parent can bring another scale.
        applyScale();
        placeRing();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest:
        placeRing();
        break;
    default:
        break;
    }
    return result;
}

}
