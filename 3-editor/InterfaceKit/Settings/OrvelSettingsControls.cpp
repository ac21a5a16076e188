/*
 * Builds the settings-window controls: a fixed-width pane, a wrapping tile row, ringed picture
 * tiles, theme miniatures and a stepper pill. The drawn controls multiply their lengths and font
 * sizes by a scale kept as a dynamic property and found by walking up the parents, so a control
 * must be in its tree to see the host's factors. Tiles and the pill therefore fetch the scale
 * again on polish and on a change of parent. The tile row measures and places from one wrapping
 * plan, and the pill measures and draws its value with the same digit cells, so sizes and drawing
 * agree.
 */
#include "InterfaceKit/Settings/OrvelSettingsControls.h"

#include "Platform/FontPoints.h"
#include "UIComponents/KeyboardAccess.h"
#include "UIComponents/SymbolImage.h"

#include <QAccessible>
#include <QEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

// Lets the scale travel inside a QVariant, which the dynamic property needs.
Q_DECLARE_METATYPE(OrvelKit::OrvelSettingsScale)

namespace OrvelKit {

namespace {
const char scaleProperty[] = "orvelSettingsScale";

// Rounds to the nearest whole pixel, halves away from zero: 2.5 becomes 3.
int controlPx(double length)
{
    return int(std::lround(length));
}
}

// Theme pictures look the scale up whenever they measure or paint, but tiles and the pill's parts
// hold copies. Those copies are refreshed at polish and on a change of parent, so the scale
// belongs on the host before its controls are shown.
void setOrvelSettingsScale(QWidget *widget, OrvelSettingsScale scale)
{
    widget->setProperty(scaleProperty, QVariant::fromValue(scale));
}

OrvelSettingsScale orvelSettingsScale(const QWidget *widget)
{
    for (; widget; widget = widget->parentWidget()) {
        const QVariant value = widget->property(scaleProperty);
        // An unset property reads as an invalid variant, which cannot convert, so the search moves
        // on to the parent.
        if (value.canConvert<OrvelSettingsScale>())
            return value.value<OrvelSettingsScale>();
    }
    return OrvelSettingsScale::unscaled;
}

// Pane sizer

OrvelSettingsPaneSizer::OrvelSettingsPaneSizer(double width, double maxHeight, QWidget *parent)
    : ItemListLayout(parent), width(width), maxHeight(maxHeight)
{
}

// Rounds up before capping: with a cap of 500, a wish of 300.2 gives 301 and a wish of 700 gives
// 500.
double OrvelSettingsPaneSizer::height(double wanted, double maxHeight)
{
    // The floor of 1 comes last, so even a cap below 1 leaves a pane one point tall.
    return std::max(std::min(std::ceil(wanted), maxHeight), 1.0);
}

QSize OrvelSettingsPaneSizer::sizeHint() const
{
    // Whatever the pane is offered, it is `width` wide; only the first item is measured.
    if (m_items.isEmpty())
        return {controlPx(width), 1};
    const QLayoutItem *first = m_items.first();
    // Wrapping content is asked for its height at the pane's real width; its plain size hint could
    // assume another width.
    const int wanted = first->hasHeightForWidth() ? first->heightForWidth(controlPx(width)) : first->sizeHint().height();
    return {controlPx(width), controlPx(height(wanted, maxHeight))};
}

QSize OrvelSettingsPaneSizer::minimumSize() const
{
    // Minimum, hint and maximum are all the same size, which leaves a parent layout no room to
    // stretch or squeeze the pane.
    return sizeHint();
}

QSize OrvelSettingsPaneSizer::maximumSize() const
{
    return sizeHint();
}

void OrvelSettingsPaneSizer::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    // Every item gets the whole rectangle, so further items lie over the first and have no say in
    // the size.
    for (QLayoutItem *item : std::as_const(m_items))
        item->setGeometry(rect);
}

// Tile row

OrvelSettingsTileRow::OrvelSettingsTileRow(double spacing, double lineSpacing, QWidget *parent)
    : ItemListLayout(parent), spacing(spacing), lineSpacing(lineSpacing)
{
}

// Fills rows greedily from the left. With width 200, spacing 10 and tiles 90 wide, the second tile
// starts at 100 and ends at 190, so it stays; the third would start at 200 and end at 290, so it
// opens a new row.
OrvelSettingsTileRow::Plan OrvelSettingsTileRow::rows(double width) const
{
    // One empty row exists from the start, so last() is valid and a layout with no visible items
    // measures zero high.
    Plan plan(1);
    double x = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        // Hidden items take no space. Because they are skipped, each placed tile records its index
        // in m_items rather than its position in the row.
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
    // No tile can end past infinity, so an open width yields a single row.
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
        // Gaps count only between tiles, so the row's width leaves out the trailing gap that x in
        // rows() includes.
        if (!row.isEmpty())
            rowWidth += spacing * double(row.size() - 1);
        widest = std::max(widest, rowWidth);
        total += rowHeight + (firstRow ? 0 : lineSpacing);
        firstRow = false;
    }
    // The answer never exceeds the width offered, even when a single tile is wider than that.
    return {std::min(w, widest), total};
}

QSize OrvelSettingsTileRow::sizeHint() const
{
    const QSizeF size = sizeThatFits(std::nullopt);
    // Rounded up, because a hint even a fraction too narrow would push the last tile onto another
    // row.
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

QSize OrvelSettingsTileRow::minimumSize() const
{
    // As narrow as the widest tile, each on a row of its own.
    int widest = 0;
    for (const QLayoutItem *item : m_items)
        if (!item->isEmpty())
            widest = std::max(widest, item->sizeHint().width());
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
    // Uses the same plan as heightForWidth(), so the tiles fill exactly the rows that were
    // measured for this width.
    for (const auto &row : rows(rect.width())) {
        double x = rect.left();
        int rowHeight = 0;
        for (const Placed &tile : row) {
            // Tiles keep their hinted size and sit at the top of their row; only the position is
            // rounded, while x and y keep their fractions so that rounding does not add up.
            m_items[tile.index]->setGeometry(QRect(QPoint(controlPx(x), controlPx(y)), tile.size));
            x += tile.size.width() + spacing;
            rowHeight = std::max(rowHeight, tile.size.height());
        }
        y += rowHeight + lineSpacing;
    }
}

// Tile

namespace {
// Both lengths are unscaled and are multiplied by the metric where the ring is measured and
// painted.
constexpr double ringWidth = 2.5;
constexpr double ringInnerRadius = 9;

// The selection ring, drawn over the tile's parent so it may reach past the tile's frame.
class TileRing : public QWidget {
public:
    // The ring lies above the tile, so it must let the mouse through for clicks to reach the
    // button beneath.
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
        // A pen straddles its path, so the path is moved in by half the line to keep the whole
        // stroke inside the widget. At metric 1 the path's radius is 9 + 1.25 = 10.25, which
        // leaves the stroke's inner edge at 9.
        const QRectF centre = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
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
    // The checked state mirrors the selection given here. Clicking runs the action but does not
    // toggle it, because nextCheckState() is overridden to do nothing.
    setCheckable(true);
    setChecked(selected);
    // Tab reaches each tile; Space or Return chooses it.
    takeKeyboardFocus(this, ringInnerRadius);
    setToolTip(help.value_or(label));
    setAccessibleName(label);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    m_pictureFrame = new QWidget(this);
    // Without this the picture could take the press and the tile would not be clicked.
    m_pictureFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *frameLayout = new QVBoxLayout(m_pictureFrame);
    // With no factory the tile holds a blank widget, so m_picture is there for the layout.
    m_picture = picture ? picture() : new QWidget;
    m_picture->setParent(m_pictureFrame);
    frameLayout->addWidget(m_picture);
    stack->addWidget(m_pictureFrame, 0, Qt::AlignHCenter);
    m_caption = new QLabel(label, this);
    // Keeps a label that contains markup characters from being read as rich text.
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setWordWrap(false);
    m_caption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    stack->addWidget(m_caption, 0, Qt::AlignHCenter);
    // Must come last: it reaches into the layout, the frame and the caption built above.
    applyScale();
}

void OrvelSettingsTile::applyScale()
{
    // The copy is kept so that ringRect() and the ring use the same factors as the margins set
    // here.
    m_scale = orvelSettingsScale(this);
    const double m = m_scale.metric;
    layout()->setSpacing(controlPx(6 * m));
    m_pictureFrame->layout()->setContentsMargins(controlPx(3 * m), controlPx(3 * m), controlPx(3 * m), controlPx(3 * m));
    QFont font = FontPoints::sized(m_caption->font(), 11 * m_scale.type);
    font.setWeight(m_selected ? QFont::DemiBold : QFont::Normal);
    m_caption->setFont(font);
    QPalette palette = m_caption->palette();
    // The colour is taken from the tile's palette, not the caption's, so repeated calls do not
    // fade the text further.
    QColor text = this->palette().color(QPalette::WindowText);
    if (!m_selected)
        text.setAlphaF(0.85f);
    palette.setColor(QPalette::WindowText, text);
    m_caption->setPalette(palette);
    updateGeometry();
}

// Grows the picture frame by the line width on each side, so the ring starts where the frame ends.
// At metric 1 a frame of 94 by 62 gives a ring of 99 by 67.
QRectF OrvelSettingsTile::ringRect() const
{
    const double outset = ringWidth * m_scale.metric;
    return QRectF(m_pictureFrame->geometry()).adjusted(-outset, -outset, outset, outset);
}

OrvelSettingsTile::~OrvelSettingsTile()
{
    // The ring lives on an ancestor; it goes with its tile.
    delete m_ring;
}

// Finds the widget to draw the ring on and brings the ring up to date there. It starts afresh on
// each call, so it can run after any event that may have moved the tile or changed its ancestors.
void OrvelSettingsTile::placeRing()
{
    // The filters of the last pass go first, since the chain of ancestors may differ now. Guarded
    // pointers skip widgets that have since been destroyed.
    for (const QPointer<QWidget> &watched : std::as_const(m_watched))
        if (watched)
            watched->removeEventFilter(this);
    m_watched.clear();
    QWidget *host = parentWidget();
    if (!host) {
        delete m_ring;
        return;
    }
    // The ring reaches past the tile; climb to an ancestor that holds it whole so that a tile at
    // the pane's edge keeps its full ring, and follow the moves of the widgets passed on the way.
    const QRectF local = ringRect();
    // Evaluated again for each host, as the reference captures host itself. Rounding outwards
    // means an edge at -2.5 becomes -3, so no part of the stroke is cut off.
    const auto inHost = [&] { return local.translated(mapTo(host, QPoint())).toAlignedRect(); };
    // The climb ends at the window at the latest, even if the ring does not fit there.
    while (!host->isWindow() && host->parentWidget() && !host->rect().contains(inHost())) {
        m_watched.append(host);
        host->installEventFilter(this);
        host = host->parentWidget();
    }
    // An existing ring is reused while its host stays the same; otherwise it is rebuilt under the
    // new one.
    if (!m_ring || m_ring->parentWidget() != host) {
        delete m_ring;
        m_ring = new TileRing(host);
    }
    auto *ring = static_cast<TileRing *>(m_ring.data());
    ring->metric = m_scale.metric;
    ring->opacity = ringOpacity();
    ring->setGeometry(inHost());
    // A child created after its parent was shown stays hidden until told otherwise, and this also
    // hides the ring along with its tile.
    ring->setVisible(isVisible());
    // Lifts the ring above its siblings in the host, including the branch that contains the tile.
    ring->raise();
    ring->update();
}

bool OrvelSettingsTile::eventFilter(QObject *watched, QEvent *event)
{
    // These come from the ancestors passed on the climb: moving or resizing one shifts the tile
    // within the host or changes whether the ring fits, without the tile itself hearing of it.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::ParentChange)
        placeRing();
    return QAbstractButton::eventFilter(watched, event);
}

bool OrvelSettingsTile::event(QEvent *event)
{
    const bool result = QAbstractButton::event(event);
    switch (event->type()) {
    // A new parent can bring another scale, and polish comes before the first show, when the tile
    // is normally in its final tree. The scale is applied first because the ring's size depends on
    // it.
    case QEvent::ParentChange:
    case QEvent::Polish:
        applyScale();
        placeRing();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    // Sent when something inside the tile changes its size wish, which can move the picture frame
    // the ring surrounds.
    case QEvent::LayoutRequest:
        placeRing();
        break;
    default:
        break;
    }
    return result;
}

// Theme picture

namespace {
struct HalfColours {
    QColor desktop, card, edge;
};

HalfColours halfColours(bool dark)
{
    // Alphas are fractions turned into bytes with rounding: 0.12 * 255 + 0.5 is 31.1, cut to 31.
    if (dark)
        return {QColor(44, 44, 46), QColor(30, 30, 30), QColor(255, 255, 255, int(0.12 * 255 + 0.5))};
    return {QColor(232, 232, 237), Qt::white, QColor(0, 0, 0, int(0.1 * 255 + 0.5))};
}

QPainterPath roundedPath(const QRectF &rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A hairline of 0.5 point drawn inside a shape's outline.
void strokeInside(QPainter &painter, const QPainterPath &shape, const QColor &colour)
{
    painter.save();
    // The pen is 1 wide and centred on the outline, so clipping to the shape removes its outer
    // half and leaves 0.5 inside. Intersecting keeps whatever clip the caller has set, and
    // restore() brings that clip back.
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.setPen(QPen(colour, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}
}

OrvelSettingsThemePicture::OrvelSettingsThemePicture(Kind kind, QWidget *parent) : QWidget(parent), m_kind(kind)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QString());
}

QSize OrvelSettingsThemePicture::sizeHint() const
{
    const double m = orvelSettingsScale(this).metric;
    return {controlPx(88 * m), controlPx(56 * m)};
}

bool OrvelSettingsThemePicture::event(QEvent *event)
{
    // The size hint depends on the scale of the ancestors, so the layout has to ask for it again.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish)
        updateGeometry();
    return QWidget::event(event);
}

void OrvelSettingsThemePicture::paintEvent(QPaintEvent *)
{
    const double m = orvelSettingsScale(this).metric;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF whole(QPointF(0, 0), QSizeF(sizeHint()));
    const QPainterPath outline = roundedPath(whole, 7 * m);
    painter.setClipPath(outline);
    // Holds one entry per strip, true for dark: light gives one, dark gives one, and automatic
    // gives light then dark. It is never empty, so the division below is sound.
    QList<bool> halves;
    if (m_kind != Kind::dark)
        halves.append(false);
    if (m_kind != Kind::light)
        halves.append(true);
    const double halfWidth = whole.width() / double(halves.size());
    for (int i = 0; i < halves.size(); ++i) {
        const HalfColours colours = halfColours(halves[i]);
        const QRectF half(whole.left() + i * halfWidth, whole.top(), halfWidth, whole.height());
        painter.save();
        // Intersecting keeps the rounded outline in force while confining this strip's card. In
        // the automatic picture at metric 1 each strip is 44 of the 88 wide.
        painter.setClipRect(half, Qt::IntersectClip);
        painter.fillRect(half, colours.desktop);
        // The card's top-leading corner is rounded; it runs past the half's far edges, cut by the clip.
        const QRectF card(half.left() + 8 * m, half.top() + 8 * m, half.width(), half.height());
        QPainterPath cardPath;
        const double r = 4 * m;
        // Runs up the left side, round the one visible corner and back along the far edges, which
        // lie 8 scaled units outside the strip.
        cardPath.moveTo(card.left(), card.bottom());
        cardPath.lineTo(card.left(), card.top() + r);
        cardPath.quadTo(card.topLeft(), QPointF(card.left() + r, card.top()));
        cardPath.lineTo(card.right(), card.top());
        cardPath.lineTo(card.bottomRight());
        cardPath.closeSubpath();
        painter.fillPath(cardPath, colours.card);
        strokeInside(painter, cardPath, colours.edge);
        painter.restore();
    }
    // Drawn after the strips' clips are gone, so a single hairline runs round both halves and over
    // their edges.
    strokeInside(painter, outline, QColor(0, 0, 0, int(0.18 * 255 + 0.5)));
}

// Monospaced digits

namespace {
// Digits of other scripts do not count and keep their natural width.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

double widestDigit(const QFontMetricsF &metrics)
{
    double widest = 0;
    for (char c = '0'; c <= '9'; ++c)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(c)));
    return widest;
}

// The text cut into runs of digits and runs of other characters.
template <typename Run>
void forEachRun(const QString &text, Run run)
{
    // Cuts "12.5 pt" into "12", ".", "5" and " pt". The character at start always matches its own
    // kind, so every pass moves on by at least one; empty text makes no call.
    qsizetype start = 0;
    while (start < text.size()) {
        const bool digits = isAsciiDigit(text[start]);
        qsizetype end = start;
        while (end < text.size() && isAsciiDigit(text[end]) == digits)
            ++end;
        run(text.mid(start, end - start), digits);
        start = end;
    }
}
}

// Has to advance exactly as drawMonospacedDigits() does, or the drawn text would be off centre.
// With a cell of 8, "10" and "99" both take 16.
double monospacedDigitsWidth(const QFont &font, const QString &text)
{
    const QFontMetricsF metrics(font);
    const double cell = widestDigit(metrics);
    double width = 0;
    forEachRun(text, [&](const QString &run, bool digits) {
        width += digits ? cell * double(run.size()) : metrics.horizontalAdvance(run);
    });
    return width;
}

void drawMonospacedDigits(QPainter &painter, const QRectF &rect, const QString &text)
{
    // Measures with the painter's font, so the caller must set it before calling.
    const QFontMetricsF metrics(painter.font());
    const double cell = widestDigit(metrics);
    double x = rect.center().x() - monospacedDigitsWidth(painter.font(), text) / 2;
    // Centres the span from ascent to descent. With centre 10, ascent 12 and descent 4 the
    // baseline is 14 and the text spans 2 to 18.
    const double baseline = rect.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    forEachRun(text, [&](const QString &run, bool digits) {
        if (!digits) {
            painter.drawText(QPointF(x, baseline), run);
            x += metrics.horizontalAdvance(run);
            return;
        }
        for (const QChar digit : run) {
            // A digit narrower than its cell is centred in it: 6 wide in a cell of 8 starts 1
            // further in.
            painter.drawText(QPointF(x + (cell - metrics.horizontalAdvance(digit)) / 2, baseline), QString(digit));
            x += cell;
        }
    });
}

// Stepper pill

namespace {
// One end of the pill. step gives its direction and sibling its opposite, so the arrow keys work
// in both directions whichever chevron has the focus.
class PillChevron : public QAbstractButton {
public:
    PillChevron(const QString &symbol, QWidget *parent) : QAbstractButton(parent), m_symbol(symbol)
    {
        setAutoRepeat(false);
        takeKeyboardFocus(this, 5, Qt::TabFocus);
    }
    PillChevron *sibling = nullptr;
    int step = 0;
    OrvelSettingsScale scale{1, 1};
    QSize sizeHint() const override { return {controlPx(24 * scale.metric), controlPx(20 * scale.metric)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(isEnabled() ? 1 : 0.35);
        // Always the active colour, so that a disabled chevron is dimmed once, by the opacity
        // above, and not by the palette as well.
        const QColor colour = palette().color(QPalette::Active, QPalette::WindowText);
        const QPixmap image = SymbolImage::pixmap(m_symbol, 11 * scale.type, colour, devicePixelRatioF());
        const QSizeF size = image.deviceIndependentSize();
        // QRect::center() names a whole pixel, and the added half moves to that pixel's middle: a
        // width of 25 gives 12, then 12.5.
        painter.drawPixmap(QRectF(QPointF(rect().center()) - QPointF(size.width(), size.height()) / 2 + QPointF(0.5, 0.5),
                                  size), image, QRectF(image.rect()));
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // The arrows step as the chevrons do: left and down smaller, right and up larger.
        int wanted = 0;
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            wanted = -1;
            break;
        case Qt::Key_Right:
        case Qt::Key_Up:
            wanted = 1;
            break;
        default:
            QAbstractButton::keyPressEvent(event);
            return;
        }
        // Right on the left-hand chevron wants 1 while its step is -1, so the sibling is clicked.
        // A disabled target ignores the key, which keeps the value within the range the host
        // allows.
        PillChevron *target = wanted == step ? this : sibling;
        if (target && target->isEnabled())
            target->click();
    }

private:
    QString m_symbol;
};

// The text between the chevrons; it takes no focus and reports nothing itself.
class PillValue : public QWidget {
public:
    PillValue(const QString &text, QWidget *parent) : QWidget(parent), text(text) {}
    QString text;
    OrvelSettingsScale scale{1, 1};
    // Hides QWidget::font(), so the base call inside must be qualified or it would recurse.
    // Measuring and painting both use this font and therefore agree.
    QFont font() const
    {
        QFont font = FontPoints::sized(QWidget::font(), 13 * scale.type);
        font.setWeight(QFont::DemiBold);
        return font;
    }
    QSize sizeHint() const override
    {
        // The minimum of 44 scaled units keeps the chevrons still while short values change; only
        // longer text widens the pill.
        const double width = std::max(44 * scale.metric, monospacedDigitsWidth(font(), text));
        return {int(std::ceil(width)), QFontMetrics(font()).height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        drawMonospacedDigits(painter, rect(), text);
    }
};
}

OrvelSettingsStepperPill::OrvelSettingsStepperPill(const QString &value, bool canDecrease, bool canIncrease,
                                                   const QString &decreaseLabel, const QString &increaseLabel,
                                                   std::function<void()> decrease, std::function<void()> increase,
                                                   QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const auto chevron = [&](const char *symbol, const QString &label, bool enabled, std::function<void()> action) {
        auto *button = new PillChevron(QString::fromLatin1(symbol), this);
        button->setEnabled(enabled);
        button->setToolTip(label);
        button->setAccessibleName(label);
        // Screen readers hear the value on each chevron; the value view itself stays silent.
        button->setAccessibleDescription(value);
        connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] {
            if (action)
                action();
        });
        return button;
    };
    // Created in reading order, which is also the order Tab follows by default.
    m_decrease = chevron("chevron.left", decreaseLabel, canDecrease, std::move(decrease));
    m_value = new PillValue(value, this);
    m_increase = chevron("chevron.right", increaseLabel, canIncrease, std::move(increase));
    auto *down = static_cast<PillChevron *>(m_decrease);
    auto *up = static_cast<PillChevron *>(m_increase);
    // The links are set once both chevrons exist, since each needs the other.
    down->step = -1;
    up->step = 1;
    down->sibling = up;
    up->sibling = down;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_decrease, 0, Qt::AlignVCenter);
    row->addWidget(m_value, 0, Qt::AlignVCenter);
    row->addWidget(m_increase, 0, Qt::AlignVCenter);
    // The pill resizes itself to the layout's hint, so a longer value widens it without help from
    // the host.
    row->setSizeConstraint(QLayout::SetFixedSize);
    applyScale();
}

void OrvelSettingsStepperPill::setValue(const QString &value, bool canDecrease, bool canIncrease)
{
    // A chevron disabled at the end of the range hands the focus to the other one, not to the window.
    const bool hadFocus = m_decrease->hasFocus() || m_increase->hasFocus();
    // The focus is read before setEnabled(), because Qt takes the focus from a widget as it is
    // disabled. When neither chevron has it, this names the increase one, which then only carries
    // the accessibility event.
    QAbstractButton *focused = m_decrease->hasFocus() ? m_decrease : m_increase;
    m_decrease->setEnabled(canDecrease);
    m_increase->setEnabled(canIncrease);
    for (QAbstractButton *button : {m_decrease, m_increase})
        button->setAccessibleDescription(value);
    auto *view = static_cast<PillValue *>(m_value);
    view->text = value;
    view->updateGeometry();
    view->update();
    if (hadFocus) {
        QAbstractButton *keeper = focused->isEnabled() ? focused : (focused == m_decrease ? m_increase : m_decrease);
        // With both chevrons disabled there is nothing to hand the focus to, so it is left alone.
        if (keeper->isEnabled())
            keeper->setFocus(Qt::OtherFocusReason);
    }
    // The value has no accessible voice of its own, so the change is announced on a chevron.
    QAccessibleValueChangeEvent changed(focused, value);
    QAccessible::updateAccessibility(&changed);
}

QString OrvelSettingsStepperPill::value() const
{
    return static_cast<PillValue *>(m_value)->text;
}

void OrvelSettingsStepperPill::applyScale()
{
    const OrvelSettingsScale scale = orvelSettingsScale(this);
    // The parts measure and paint from these copies, so all three must be set before any of them
    // is asked for its size again.
    static_cast<PillChevron *>(m_decrease)->scale = scale;
    static_cast<PillChevron *>(m_increase)->scale = scale;
    static_cast<PillValue *>(m_value)->scale = scale;
    for (QWidget *part : {static_cast<QWidget *>(m_decrease), m_value, static_cast<QWidget *>(m_increase)})
        part->updateGeometry();
    if (layout())
        layout()->invalidate();
}

QSize OrvelSettingsStepperPill::sizeHint() const
{
    const QSize value = m_value->sizeHint();
    const QSize chevron = m_decrease->sizeHint();
    // Both chevrons share one size, so measuring one is enough. Unscaled, a short value gives 44 +
    // 2 * 24 = 92 wide.
    return {value.width() + 2 * chevron.width(), std::max(value.height(), chevron.height())};
}

bool OrvelSettingsStepperPill::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish)
        applyScale();
    return QWidget::event(event);
}

void OrvelSettingsStepperPill::paintEvent(QPaintEvent *)
{
    const double m = orvelSettingsScale(this).metric;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Children paint after their parent, so the chevrons and the value appear on top of this fill.
    const QPainterPath shape = roundedPath(QRectF(rect()), 7 * m);
    painter.fillPath(shape, palette().color(QPalette::Button));
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.15f);
    strokeInside(painter, shape, border);
}

}
