/*
 * Two controls for a zoom factor, a slider with a percent readout and a button with a menu of
 * presets, plus the text forms of the fit modes. Both controls read and write the factor through a
 * binding. User input writes the binding first, and the display is then taken from what the
 * binding returns; refresh() carries the bound value back to the widgets. The menu's items are
 * rebuilt at each opening, so their ticks match the state at that moment.
 */
#include "InterfaceKit/Toolbar/ZoomControl.h"

#include "UIComponents/KeyboardAccess.h"

#include "Themes/OrvelTheme.h"
#include "Themes/PlatformFonts.h"
#include "UIComponents/SymbolImage.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>

#include <cmath>
#include <limits>

namespace OrvelKit {

namespace ZoomFits {

QString rawValue(ZoomFit fit)
{
    switch (fit) {
    case ZoomFit::none: return QStringLiteral("none");
    case ZoomFit::width: return QStringLiteral("width");
    case ZoomFit::page: return QStringLiteral("page");
    }
    // Reached only by a value outside the enumerators, and yields a null string.
    return {};
}

std::optional<ZoomFit> fromRaw(QStringView raw)
{
    // Comparing with rawValue() keeps the spellings in one place. The match is exact, so "Width"
    // with a capital gives nullopt.
    for (ZoomFit fit : allCases())
        if (raw == rawValue(fit))
            return fit;
    return std::nullopt;
}

const QList<ZoomFit> &allCases()
{
    static const QList<ZoomFit> cases = {ZoomFit::none, ZoomFit::width, ZoomFit::page};
    return cases;
}

}

namespace {

int zoomPx(double length)
{
    return int(std::lround(length));
}

// A factor × 100 as a whole number; the host never passes a factor without one, so a value that
// is not a number reads 0 and one beyond the integers stops at their ends.
qint64 wholePercent(double zoom, double (*toWhole)(double))
{
    // The caller picks the rounding: 1.259 reads 125 with std::trunc, as in the slider's readout,
    // and 126 with std::round, as in the menu.
    const double value = toWhole(zoom * 100);
    if (std::isnan(value))
        return 0;
    // Converting a double outside the qint64 range is undefined, so the ends are tested first.
    // 2^63 itself is one too large, hence >=, while -2^63 still fits, hence < below.
    if (value >= 0x1p63)
        return std::numeric_limits<qint64>::max();
    if (value < -0x1p63)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

// The platform's secondary label colour, the tint of the borderless menu button.
Color secondaryLabel()
{
    return Color(QColor::fromRgbF(0, 0, 0, 0.5f), QColor::fromRgbF(1, 1, 1, 0.55f));
}

// The mini slider: a thin track, filled in the tint up to a small round knob. Runs over
// `steps` positions, fine enough to be continuous at its width.
class ZoomSlider : public QSlider {
public:
    static constexpr int steps = 10000;
    static constexpr double knob = 11;
    static constexpr double track = 3;

    explicit ZoomSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
    {
        setRange(0, steps);
        setFixedSize(zoomPx(ZoomControl::sliderWidth), zoomPx(knob + 4));
        takeKeyboardFocus(this, height() / 2.0, Qt::TabFocus);
    }
    // Keys step in zoom steps, not slider positions: direction ±1, and whether by a page.
    std::function<void(int direction, bool page)> keyed;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The knob's centre travels from knob / 2 to width() - knob / 2, so the disc stays inside
        // the widget at both ends. follow() inverts this same mapping, so the two must change
        // together.
        const double span = width() - knob;
        const double centre = knob / 2 + span * (value() - minimum()) / std::max(1, maximum() - minimum());
        const double y = height() / 2.0;
        const QRectF groove(knob / 2, y - track / 2, span, track);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(OrvelTheme::textSecondary().resolved(this), 0.3));
        painter.drawRoundedRect(groove, track / 2, track / 2);
        painter.setBrush(OrvelTheme::accentBlue().resolved(this));
        // The fill ends at the knob's centre, where the disc painted later covers its rounded end.
        painter.drawRoundedRect(QRectF(groove.left(), groove.top(), centre - groove.left(), track), track / 2,
                                track / 2);
        const QRectF disc(centre - knob / 2, y - knob / 2, knob, knob);
        painter.setBrush(QColor(0, 0, 0, 40));
        painter.drawEllipse(disc.adjusted(-0.5, 0, 0.5, 1));
        painter.setBrush(isSliderDown() ? QColor(240, 240, 240) : QColor(Qt::white));
        painter.drawEllipse(disc);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        int direction = 0;
        bool page = false;
        // Home and End count as page steps here, like Page Down and Page Up, instead of jumping to
        // the ends as in a plain QSlider.
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            direction = -1;
            break;
        case Qt::Key_Right:
        case Qt::Key_Up:
            direction = 1;
            break;
        case Qt::Key_PageDown:
        case Qt::Key_Home:
            direction = -1;
            page = true;
            break;
        case Qt::Key_PageUp:
        case Qt::Key_End:
            direction = 1;
            page = true;
            break;
        default:
            QSlider::keyPressEvent(event);
            return;
        }
        // The slider does not move itself: the handler writes the zoom, and its refresh() then
        // places the knob.
        if (keyed)
            keyed(direction, page);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return QSlider::mousePressEvent(event);
        // The down state marks a drag in progress: mouse moves are ignored without it, and the
        // knob is painted darker while it lasts.
        setSliderDown(true);
        follow(event->position().x());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (isSliderDown())
            follow(event->position().x());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && isSliderDown()) {
            follow(event->position().x());
            setSliderDown(false);
        }
    }

private:
    // The knob's centre goes under the pointer.
    void follow(double x)
    {
        const double span = std::max(1.0, width() - knob);
        // Clamping lets a drag run past either end and hold the knob there. The floor of 1 on the
        // span avoids dividing by zero.
        const double fraction = std::clamp((x - knob / 2) / span, 0.0, 1.0);
        setValue(minimum() + int(std::lround(fraction * (maximum() - minimum()))));
    }
};

}

// Slider

ZoomControl::ZoomControl(Binding<double> zoom, ZoomControlRange range, QWidget *parent)
    : QWidget(parent), range(range), m_zoom(std::move(zoom))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(zoomPx(spacing));
    m_slider = new ZoomSlider(this);
    m_readout = new QLabel(this);
    m_readout->setFont(PlatformFonts::systemFont(readoutPointSize));
    QPalette palette = m_readout->palette();
    palette.setColor(QPalette::WindowText, OrvelTheme::textSecondary().resolved(this));
    m_readout->setPalette(palette);
    // A fixed width keeps the row from changing size as the number gains or loses a digit.
    m_readout->setFixedWidth(zoomPx(readoutWidth));
    m_readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_slider, 0, Qt::AlignVCenter);
    row->addWidget(m_readout, 0, Qt::AlignVCenter);
    row->setSizeConstraint(QLayout::SetFixedSize);
    m_slider->setAccessibleName(QCoreApplication::translate("OrvelKit", "Zoom"));
    // The cast holds because m_slider was created as a ZoomSlider above. this->range names the
    // member, since the constructor's parameter of the same name is not captured and is gone when
    // a key arrives.
    static_cast<ZoomSlider *>(m_slider)->keyed = [this](int direction, bool page) {
        m_zoom.set(keyStep(m_zoom.get(), direction, page, this->range));
        refresh();
    };
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        // Maps the position linearly onto the range: with 0.5 to 2.5, position 5000 gives 0.5 +
        // 0.5 × 2 = 1.5. The readout is taken from the binding afterwards, so it shows the value
        // the binding returns.
        const double fraction = double(value - m_slider->minimum()) / ZoomSlider::steps;
        m_zoom.set(this->range.minZoom + fraction * (this->range.maxZoom - this->range.minZoom));
        m_readout->setText(readout(m_zoom.get()));
    });
    refresh();
}

double ZoomControl::keyStep(double zoom, int direction, bool page, ZoomControlRange range)
{
    // The menu's zoom steps within the range, its ends included.
    QList<double> stops{range.minZoom};
    for (const double preset : ZoomMenu::presets)
        if (preset > range.minZoom && preset < range.maxZoom)
            stops.append(preset);
    stops.append(range.maxZoom);
    const int by = page ? pageSteps : 1;
    if (direction > 0) {
        // The 0.001 margin treats a zoom just short of a stop as being on it, so the key moves on
        // to the next. With stops 0.5, 1 and 2, a zoom of 0.9995 finds index 2 and goes to 2.
        // Steps beyond the list stop at its last entry.
        const auto next = std::upper_bound(stops.cbegin(), stops.cend(), zoom + 0.001);
        const qsizetype at = std::min<qsizetype>(next - stops.cbegin() + by - 1, stops.size() - 1);
        return stops[at];
    }
    // The mirror case, for any direction not above zero: with the same stops, 1 finds index 1 and
    // steps down to 0.5, while 1.5 finds index 2 and steps to 1. Index 0 is the floor.
    const auto below = std::lower_bound(stops.cbegin(), stops.cend(), zoom - 0.001);
    const qsizetype at = std::max<qsizetype>(below - stops.cbegin() - by, 0);
    return stops[at];
}

QString ZoomControl::readout(double zoom)
{
    // Truncating means that 99.9 percent reads 99%, not 100%.
    return QCoreApplication::translate("OrvelKit", "%1%").arg(wholePercent(zoom, std::trunc));
}

void ZoomControl::refresh()
{
    const double zoom = m_zoom.get();
    const double span = range.maxZoom - range.minZoom;
    const double fraction = span > 0 ? std::clamp((zoom - range.minZoom) / span, 0.0, 1.0) : 0.0;
    // Without the blocker, setValue() would run the valueChanged handler and write the clamped,
    // rounded position back: a bound zoom above maxZoom would be pulled down to it merely by being
    // displayed.
    const QSignalBlocker quiet(m_slider);
    // std::clamp passes a NaN through, and std::lround has no defined result for one, so it is
    // caught here.
    m_slider->setValue(std::isnan(fraction) ? 0 : int(std::lround(fraction * ZoomSlider::steps)));
    m_slider->update();
    m_readout->setText(readout(zoom));
    m_slider->setAccessibleDescription(m_readout->text());
}

// Menu

bool ZoomMenu::ticks(double preset, double zoom, ZoomFit fit)
{
    // The fit condition leaves presets unticked while a fit mode is active, even when the fitted
    // factor happens to equal one.
    return std::abs(zoom - preset) < 0.001 && fit == ZoomFit::none;
}

QString ZoomMenu::percent(double zoom)
{
    return QString::number(wholePercent(zoom, std::round)) + u'%';
}

ZoomMenu::ZoomMenu(Binding<double> zoom, ClosedRange range, const QString &accessibilityName,
                   ZoomMenuOptions options, Labels labels, QWidget *parent)
    : QToolButton(parent), range(range), labels(std::move(labels)), m_zoom(std::move(zoom)),
      m_options(std::move(options))
{
    setFont(PlatformFonts::systemFont(titlePointSize));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setPopupMode(QToolButton::InstantPopup);
    setAccessibleName(accessibilityName);
    m_menu = new QMenu(this);
    setMenu(m_menu);
    // The menu stays empty until it is first opened; this signal arrives before it is shown, in
    // time to fill it.
    connect(m_menu, &QMenu::aboutToShow, this, &ZoomMenu::prepareMenu);
    refresh();
}

QString ZoomMenu::title() const
{
    return percent(m_zoom.get());
}

void ZoomMenu::refresh()
{
    // No value role for a button here: the description carries the value.
    setAccessibleDescription(title());
    // The size hint depends on the title's width, so going from 50% to 100% needs a new layout as
    // well as a repaint.
    updateGeometry();
    update();
}

QSize ZoomMenu::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(title()) + 8, metrics.height() + 4};
}

void ZoomMenu::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor tint = secondaryLabel().resolved(this);
    if (isDown())
        tint = withOpacity(tint, 0.6);
    painter.setPen(tint);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, title());
}

void ZoomMenu::prepareMenu()
{
    // Clearing deletes the actions the menu owns, so a pointer to an item must not be kept from
    // one opening to the next.
    m_menu->clear();
    const QColor ink = m_menu->palette().color(QPalette::Text);
    // The helper captures by reference because it is used only during this call. The chosen action
    // is moved into the connection by value, since it runs after this function has returned.
    auto item = [&](const QString &title, const QString &symbol, bool on, std::function<void()> choose) {
        QAction *action = m_menu->addAction(title);
        if (!symbol.isEmpty())
            action->setIcon(QIcon(SymbolImage::pixmap(symbol, 16, ink, devicePixelRatioF())));
        action->setCheckable(true);
        action->setChecked(on);
        // Choices act on the state the menu was opened with.
        connect(action, &QAction::triggered, this, [this, choose = std::move(choose)] {
            choose();
            refresh();
        });
        return action;
    };
    const double zoom = m_zoom.get();
    if (hasTwoPages()) {
        const bool two = m_options.twoPages();
        item(labels.onePage, QStringLiteral("doc"), !two, [this, two] {
            if (two)
                m_options.setTwoPages(false);
        });
        item(labels.twoPages, QStringLiteral("book.pages"), two, [this, two] {
            if (!two)
                m_options.setTwoPages(true);
        });
        m_menu->addSeparator();
    }
    // Without fit support the mode counts as none, so the ticks depend on the factor alone.
    const ZoomFit fit = hasFit() ? m_options.fit() : ZoomFit::none;
    for (const double preset : presets) {
        if (preset < range.lower || preset > range.upper)
            continue;
        // Choosing the ticked preset does nothing, so a zoom of 1.0004 that ticks 100% is not
        // moved to exactly 1.
        const bool on = ticks(preset, zoom, fit);
        QAction *action = item(percent(preset), QString(), on, [this, preset, on] {
            if (on)
                return;
            // The fit mode ends before the factor changes.
            if (hasFit())
                m_options.setFit(ZoomFit::none);
            m_zoom.set(preset);
        });
        // Carries the exact factor, which the title gives only as a rounded percentage.
        action->setData(preset);
    }
    if (hasFit()) {
        m_menu->addSeparator();
        // Choosing the active mode switches it off: with width active, the width item sets none
        // and the page item sets page. fit and mode are copied into the inner closure because it
        // outlives this call.
        const auto fitItem = [&](const QString &title, const QString &symbol, ZoomFit mode) {
            item(title, symbol, fit == mode, [this, fit, mode] { m_options.setFit(fit == mode ? ZoomFit::none : mode); });
        };
        fitItem(labels.fitWidth, QStringLiteral("arrow.left.and.right"), ZoomFit::width);
        fitItem(labels.fitPage, QStringLiteral("doc.text.magnifyingglass"), ZoomFit::page);
    }
}

}
