/*
 * Presents a highlight colour control with one of two faces, a single toolbar button or an apply
 * half beside a chevron half, and builds a popover of presets and commands on opening. The current
 * colour lives in the host's binding; the picker's own state is the last applied colour and
 * whether the popover is open. A pick writes the binding, reports the colour, closes the popover
 * and refreshes the face, in that order. setShowPopover opens and closes the popover, and a close
 * by the desktop returns through its hide event.
 */
#include "InterfaceKit/Pickers/HighlightColorPicker.h"
#include "UIComponents/KeyboardAccess.h"

#include "Themes/Color.h"
#include "Themes/PlatformFonts.h"
#include "InterfaceKit/Input/SecondaryClickCatcher.h"
#include "InterfaceKit/Shared/SystemColors.h"
#include "InterfaceKit/Toolbar/ToolbarGlyphMetrics.h"
#include "InterfaceKit/Toolbar/ToolbarSwatchIcon.h"
#include "UIComponents/SymbolImage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace OrvelKit {

namespace {

constexpr double swatchRadius = 3;
constexpr double cellDiameter = 22;

// The left half of the bordered face: a swatch under the letter "A".
class ApplyButton : public QAbstractButton {
public:
    // The picker is also the parent and owns the button, so the stored pointer is good for as long
    // as the button can paint.
    ApplyButton(HighlightColorPicker *picker) : QAbstractButton(picker), m_picker(picker)
    {
        setFixedSize(26, 30);
        takeKeyboardFocus(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A 20 by 18 swatch centred in the 26 by 30 button: its left edge is 13 - 10 = 3 and its
        // top 15 - 9 = 6.
        const QRectF swatch(QRectF(rect()).center() - QPointF(10, 9), QSizeF(20, 18));
        // No fill means there is neither a current colour nor one applied earlier; a dashed
        // outline then marks the empty swatch.
        if (const auto fill = m_picker->swatchFill()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(*fill);
            painter.drawRoundedRect(swatch, swatchRadius, swatchRadius);
        } else {
            QPen pen(withOpacity(SystemColors::secondaryLabel().resolved(this), 0.35), 1);
            // Dash lengths count in pen widths, so with this pen of width 1 they are 3 on and 2
            // off.
            pen.setDashPattern({3, 2});
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // Moving in by half the pen width, and cutting the radius by the same amount, keeps
            // the stroke within the filled swatch's outline.
            painter.drawRoundedRect(swatch.adjusted(0.5, 0.5, -0.5, -0.5), swatchRadius - 0.5, swatchRadius - 0.5);
        }
        painter.setPen(SystemColors::label().resolved(this));
        painter.setFont(PlatformFonts::systemFont(12, QFont::DemiBold));
        painter.drawText(QRectF(rect()), Qt::AlignCenter, QStringLiteral("A"));
    }

private:
    HighlightColorPicker *m_picker;
};

// The right half of the bordered face: a small chevron.
class ChevronButton : public QAbstractButton {
public:
    explicit ChevronButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(14, 30);
        takeKeyboardFocus(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double side = ToolbarGlyphMetrics::symbolSide(9);
        const QPixmap chevron = SymbolImage::pixmap(QStringLiteral("chevron.down"), side,
                                                    SystemColors::secondaryLabel().resolved(this), devicePixelRatioF());
        const QRectF target(QRectF(rect()).center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        // The source rectangle is in the pixmap's own pixels and the target in logical units, so a
        // denser pixmap still fills the same square.
        painter.drawPixmap(target, chevron, QRectF(QPointF(0, 0), chevron.size()));
    }
};

// The toolbar face: a plain borderless button around the swatch icon, grey under the pointer
// and while its popover is open.
class ToolbarFaceButton : public QAbstractButton {
public:
    ToolbarFaceButton(HighlightColorPicker *picker) : QAbstractButton(picker), m_picker(picker)
    {
        setFixedSize(32, 28);
        takeKeyboardFocus(this);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // At rest the button paints nothing and just the icon, a child widget, is seen.
        if (!underMouse() && !m_picker->showPopover())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(SystemColors::gray().resolved(this), 0.15));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    void enterEvent(QEnterEvent *event) override
    {
        // The face reads underMouse while painting, so it has to be repainted when the pointer
        // enters or leaves.
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    HighlightColorPicker *m_picker;
};

// A colour disc with a hairline edge, as the popover's symbols show colours.
QPixmap colourDisc(const QColor &fill, double diameter, const QColor &edge, double devicePixelRatio)
{
    // Rounded up so the edge is not cut at fractional ratios: a disc of 22 at a ratio of 1.25
    // needs 27.5 pixels and gets 28.
    const int pixels = int(std::ceil(diameter * devicePixelRatio));
    QPixmap image(pixels, pixels);
    // Set before the painter is opened, so the drawing below works in logical units from 0 to
    // diameter.
    image.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap starts with undefined content, which would otherwise show in the corners around
    // the disc.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(0, 0, diameter, diameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(disc);
    painter.setPen(QPen(edge, 0.5));
    painter.setBrush(Qt::NoBrush);
    // The inset is half of the 0.5 pen, which keeps the whole hairline inside the image.
    painter.drawEllipse(disc.adjusted(0.25, 0.25, -0.25, -0.25));
    return image;
}

// A borderless popover row: a symbol and a title.
QToolButton *popoverRow(const QString &title, const QIcon &icon, QWidget *parent)
{
    auto *row = new QToolButton(parent);
    row->setAutoRaise(true);
    row->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    row->setText(title);
    row->setIcon(icon);
    row->setIconSize(QSize(16, 16));
    takeKeyboardFocus(row);
    row->setAccessibleName(title);
    return row;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette palette = line->palette();
    // A plain line frame is drawn in the WindowText role, so the separator colour has to go there.
    palette.setColor(QPalette::WindowText, SystemColors::separator().resolved(parent));
    line->setPalette(palette);
    return line;
}

// The popover: a popup window that tells the picker when the desktop closes it (a click outside).
class HighlightPopover : public QFrame {
public:
    // Qt::Popup makes this a window of its own even though it has a parent; the parent still owns
    // it.
    explicit HighlightPopover(QWidget *parent) : QFrame(parent, Qt::Popup)
    {
        // The click that closes it on the picker's own face is not delivered again, so that click
        // does not reopen it.
        setAttribute(Qt::WA_NoMouseReplay);
        setFrameShape(QFrame::StyledPanel);
    }
    std::function<void()> onHidden;

protected:
    void hideEvent(QHideEvent *event) override
    {
        QFrame::hideEvent(event);
        // Runs for any hide, whether the picker asked for it or the desktop closed the popup.
        if (onHidden)
            onHidden();
    }
};

}

// Preset cell

HighlightPresetCell::HighlightPresetCell(int index, QWidget *parent) : QAbstractButton(parent), m_index(index)
{
    setCheckable(true);
    takeKeyboardFocus(this, cellDiameter / 2);
    setFixedSize(sizeHint());
    const QString name = HighlightColorPicker::shownName(index);
    setToolTip(name);
    setAccessibleName(name);
}

QString HighlightPresetCell::symbolName() const
{
    // Describes the cell's state as a symbol; paintEvent draws the disc and the mark itself and
    // does not use this name.
    return isChecked() ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle.fill");
}

void HighlightPresetCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(QRectF(rect()).center() - QPointF(cellDiameter / 2, cellDiameter / 2),
                      QSizeF(cellDiameter, cellDiameter));
    // value() returns a default preset for an index outside the list, where operator[] would
    // require a valid one.
    const QColor fill = HighlightColorPicker::presetColors().value(m_index).color;
    painter.drawPixmap(disc.topLeft(),
                       colourDisc(fill, cellDiameter, SystemColors::separator().resolved(this), devicePixelRatioF()));
    if (isChecked()) {
        // The check mark takes the first colour, the disc the preset's.
        QPen pen(SystemColors::label().resolved(this), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        const QPointF o = disc.topLeft();
        const double s = cellDiameter;
        // The corners are fractions of the diameter: at 22 they fall near (6.6, 11.4), (9.7, 14.5)
        // and (15.6, 7.9) from the disc's top left.
        painter.drawPolyline(QList<QPointF>{o + QPointF(s * 0.3, s * 0.52), o + QPointF(s * 0.44, s * 0.66),
                                            o + QPointF(s * 0.71, s * 0.36)});
    }
}

// Arrow keys move the focus from cell to cell and leave the checked colour alone; nothing is
// applied until the focused cell is pressed.
void HighlightPresetCell::keyPressEvent(QKeyEvent *event)
{
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Left: step = -1; break;
    case Qt::Key_Right: step = 1; break;
    case Qt::Key_Up: step = -columns; break;
    case Qt::Key_Down: step = columns; break;
    // Other keys, Space among them, keep the ordinary button behaviour.
    default: QAbstractButton::keyPressEvent(event); return;
    }
    // The grid is mirrored in a right-to-left layout, so the horizontal steps swap. Testing for a
    // step of 1 tells them from the vertical ones, which relies on there being more than one
    // column.
    if (layoutDirection() == Qt::RightToLeft && std::abs(step) == 1)
        step = -step;
    const int count = int(HighlightColorPicker::presetColors().size());
    // The remainder of a negative number is negative in C++, so count is added before the second
    // remainder. With 8 presets, going left from index 0 gives (-1 + 8) % 8 = 7.
    const int target = ((m_index + step) % count + count) % count;
    // A layout is not a widget, so the cells in the grid are direct children of the popover. The
    // target is found by its index and not by its place among the children.
    for (auto *sibling : parentWidget()->findChildren<HighlightPresetCell *>(Qt::FindDirectChildrenOnly))
        if (sibling->index() == target)
            sibling->setFocus(Qt::TabFocusReason);
}

// Picker

const QList<HighlightColorPicker::Preset> &HighlightColorPicker::presetColors()
{
    // A preset is identified by its position here: cells, shownName and pickPreset use the same
    // index, and the shared name list follows this order. Moving an entry means moving its name in
    // any replaced list too.
    static const QList<Preset> presets = {
        {QStringLiteral("Yellow"), QColor::fromRgbF(1.0f, 0.95f, 0.4f)},
        {QStringLiteral("Green"), QColor::fromRgbF(0.6f, 0.95f, 0.55f)},
        {QStringLiteral("Cyan"), QColor::fromRgbF(0.55f, 0.9f, 1.0f)},
        {QStringLiteral("Pink"), QColor::fromRgbF(1.0f, 0.7f, 0.78f)},
        {QStringLiteral("Orange"), QColor::fromRgbF(1.0f, 0.8f, 0.4f)},
        {QStringLiteral("Purple"), QColor::fromRgbF(0.82f, 0.7f, 1.0f)},
        {QStringLiteral("Red"), QColor::fromRgbF(1.0f, 0.6f, 0.6f)},
        {QStringLiteral("Gray"), QColor::fromRgbF(0.85f, 0.85f, 0.85f)},
    };
    return presets;
}

HighlightColorPicker::Strings &HighlightColorPicker::strings()
{
    // Built on first use and handed out by reference, so a caller can replace the texts. A popover
    // reads them when it is built, so a change shows at the next opening.
    static Strings shared = [] {
        Strings s;
        for (const Preset &preset : presetColors())
            s.colourNames << preset.name;
        s.customColour = QStringLiteral("Custom Colour\u2026");
        s.noHighlight = QStringLiteral("No Highlight");
        s.lastUsed = QStringLiteral("Last Used");
        return s;
    }();
    return shared;
}

QColor HighlightColorPicker::toolbarDefault()
{
    static const QColor colour = QColor::fromRgbF(1.0f, 214 / 255.0f, 0.0f);
    return colour;
}

bool HighlightColorPicker::colorMatches(const std::optional<QColor> &current, const QColor &candidate)
{
    // An absent or invalid colour matches nothing, which leaves every cell unchecked when there is
    // no highlight.
    if (!current || !current->isValid() || !candidate.isValid())
        return false;
    const QColor a = current->toRgb(), b = candidate.toRgb();
    // Each channel may differ by just under 0.05, about 12 steps of 255, so a colour that was
    // rounded on its way still finds its preset. The presets differ by more than twice that in at
    // least one channel, so a colour matches at most one. Alpha is not compared.
    return std::abs(a.redF() - b.redF()) < 0.05 && std::abs(a.greenF() - b.greenF()) < 0.05 &&
           std::abs(a.blueF() - b.blueF()) < 0.05;
}

QString HighlightColorPicker::shownName(int index)
{
    const QStringList &names = strings().colourNames;
    if (index >= 0 && index < names.size())
        return names[index];
    // Reached when a replaced name list is shorter than the presets: the preset's own name is
    // used, or an empty one if the index is outside both.
    return presetColors().value(index).name;
}

HighlightColorPicker::HighlightColorPicker(Binding<std::optional<QColor>> color, HighlightColorPickerOptions options,
                                           QWidget *parent)
    : QWidget(parent), m_color(std::move(color)), m_options(std::move(options))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Only the chosen face's widgets are made; methods that serve both faces test these pointers
    // before using them.
    if (m_options.chrome == ToolbarPopUpChrome::toolbar) {
        m_toolbarButton = new ToolbarFaceButton(this);
        m_toolbarButton->setText(m_options.applyHelp);
        m_toolbarButton->setToolTip(m_options.chooseHelp);
        m_toolbarButton->setAccessibleName(m_options.chooseHelp);
        m_toolbarIcon = new ToolbarSwatchIcon(QStringLiteral("highlighter"), toolbarTint(),
                                              ToolbarGlyphMetrics::defaultWeight, m_toolbarButton);
        // The icon lies over the middle of the button and would otherwise take the clicks meant
        // for it.
        m_toolbarIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QSize icon = m_toolbarIcon->sizeHint();
        // The button has no layout, so the icon is centred by hand; the button's fixed size keeps
        // this position right.
        m_toolbarIcon->setGeometry(QRect(QPoint((m_toolbarButton->width() - icon.width()) / 2,
                                                (m_toolbarButton->height() - icon.height()) / 2),
                                         icon));
        // Asks for open rather than toggling, so a request while the popover is already open
        // returns early in setShowPopover.
        connect(m_toolbarButton, &QAbstractButton::clicked, this, [this] { setShowPopover(true); });
        // A secondary click and the show-menu action open the popover as well.
        onSecondaryClick(m_toolbarButton, [this] { setShowPopover(true); });
        row->addWidget(m_toolbarButton, 0, Qt::AlignVCenter);
    } else {
        m_applyButton = new ApplyButton(this);
        m_applyButton->setToolTip(m_options.applyHelp);
        m_applyButton->setAccessibleName(m_options.applyHelp);
        connect(m_applyButton, &QAbstractButton::clicked, this, &HighlightColorPicker::apply);
        m_chevronButton = new ChevronButton(this);
        m_chevronButton->setToolTip(m_options.chooseHelp);
        m_chevronButton->setAccessibleName(m_options.chooseHelp);
        connect(m_chevronButton, &QAbstractButton::clicked, this, [this] { setShowPopover(!showPopover()); });
        row->addWidget(m_applyButton, 0, Qt::AlignVCenter);
        row->addWidget(m_chevronButton, 0, Qt::AlignVCenter);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

HighlightColorPicker::~HighlightColorPicker()
{
    // The popover is a child, destroyed by the base class after the picker's own members are gone.
    // Clearing the callback keeps a hide during that teardown from reaching them.
    if (m_popover)
        static_cast<HighlightPopover *>(m_popover.data())->onHidden = nullptr;
}

std::optional<QColor> HighlightColorPicker::color() const
{
    // A binding without a getter reads as no highlight.
    return m_color.get ? m_color.get() : std::nullopt;
}

QColor HighlightColorPicker::toolbarTint() const
{
    // The current colour wins, then the last one applied, then the default, so the toolbar icon
    // has a tint even before the first pick.
    if (const auto current = color())
        return *current;
    if (m_state.lastAppliedColor)
        return *m_state.lastAppliedColor;
    return toolbarDefault();
}

std::optional<QColor> HighlightColorPicker::swatchFill() const
{
    if (const auto current = color())
        return current;
    // The faded fill shows the colour that pressing the apply half would bring back, while a
    // colour in force is drawn at its own strength.
    if (m_state.lastAppliedColor)
        return withOpacity(*m_state.lastAppliedColor, 0.4);
    return std::nullopt;
}

void HighlightColorPicker::setShowPopover(bool show)
{
    if (m_state.showPopover == show)
        return;
    // Changed before the popover is shown or hidden. The hide callback then finds the flag already
    // false on a close requested here, and true only when the desktop closed the popup.
    m_state.showPopover = show;
    if (show)
        presentPopover();
    else
        dismissPopover();
    if (m_toolbarButton)
        m_toolbarButton->update();
}

void HighlightColorPicker::changed(const std::optional<QColor> &colour)
{
    if (m_options.onColorChange)
        m_options.onColorChange(colour);
}

void HighlightColorPicker::apply()
{
    // Acts as a toggle: a present colour is reported as removed, otherwise the last applied one is
    // reported again, and with neither the popover opens or closes. It reports through
    // onColorChange and leaves the binding and the remembered colour as they are.
    if (color())
        changed(std::nullopt);
    else if (m_state.lastAppliedColor)
        changed(m_state.lastAppliedColor);
    else
        setShowPopover(!showPopover());
}

void HighlightColorPicker::pickPreset(int index)
{
    // An index outside the presets is ignored and leaves the popover open.
    if (index < 0 || index >= presetColors().size())
        return;
    const QColor chosen = presetColors()[index].color;
    // The setter is optional; without one the colour still reaches the host through the change
    // callback.
    if (m_color.set)
        m_color.set(chosen);
    // Remembered before the callback runs, so a host that redraws from inside it already gets the
    // new fallback colour.
    m_state.lastAppliedColor = chosen;
    changed(chosen);
    setShowPopover(false);
    // Closing has already dropped m_popover, so this updates the face alone; the next popover sets
    // its own check marks.
    refresh();
}

void HighlightColorPicker::pickLastUsed()
{
    // The row that leads here is built only when a last applied colour exists, so the optional
    // holds a value.
    if (m_color.set)
        m_color.set(m_state.lastAppliedColor);
    changed(m_state.lastAppliedColor);
    setShowPopover(false);
    refresh();
}

void HighlightColorPicker::requestCustomColour()
{
    // Closed before the host is asked, so the popup is gone if the host opens a chooser. The
    // binding and the last applied colour stay unchanged, since nothing has been picked yet.
    setShowPopover(false);
    if (m_options.onCustomColourRequested)
        m_options.onCustomColourRequested();
}

void HighlightColorPicker::removeHighlight()
{
    // The last applied colour is kept, so the swatch fades instead of becoming empty and the apply
    // half can restore it.
    if (m_color.set)
        m_color.set(std::nullopt);
    changed(std::nullopt);
    setShowPopover(false);
    refresh();
}

void HighlightColorPicker::refresh()
{
    if (m_toolbarIcon)
        m_toolbarIcon->setColor(toolbarTint());
    if (m_applyButton)
        m_applyButton->update();
    // An open popover follows a change of the bound colour. Its command rows are buttons as well,
    // and the cast leaves them out.
    if (m_popover)
        for (QAbstractButton *button : m_popover->findChildren<QAbstractButton *>())
            if (auto *cell = dynamic_cast<HighlightPresetCell *>(button))
                cell->setChecked(colorMatches(color(), presetColors().value(cell->index()).color));
}

void HighlightColorPicker::presentPopover()
{
    // A popover serves for one opening. Building it anew picks up the current texts, colours,
    // scale and last applied colour.
    auto *popover = new HighlightPopover(this);
    m_popover = popover;
    popover->onHidden = [this, popover] {
        popover->onHidden = nullptr;
        // This runs inside the popover's own hideEvent, so its deletion has to wait for the event
        // loop.
        popover->deleteLater();
        if (m_popover == popover)
            m_popover = nullptr;
        // Closed by the desktop (a click outside): the state follows.
        if (m_state.showPopover) {
            m_state.showPopover = false;
            if (m_toolbarButton)
                m_toolbarButton->update();
        }
    };
    auto *stack = new QVBoxLayout(popover);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(10);
    // Holds the window at the size its rows need, so it cannot be resized.
    stack->setSizeConstraint(QLayout::SetFixedSize);
    const Strings &texts = strings();

    // The other face has no such row, because its apply half already offers the last applied
    // colour.
    if (m_options.chrome == ToolbarPopUpChrome::toolbar && m_state.lastAppliedColor) {
        const QIcon disc(colourDisc(*m_state.lastAppliedColor, 16, SystemColors::separator().resolved(this),
                                    devicePixelRatioF()));
        auto *lastUsed = popoverRow(texts.lastUsed, disc, popover);
        // The object name stays the same when the shown texts are replaced, so the row can still
        // be found by it.
        lastUsed->setObjectName(QStringLiteral("lastUsed"));
        connect(lastUsed, &QToolButton::clicked, this, &HighlightColorPicker::pickLastUsed);
        stack->addWidget(lastUsed, 0, Qt::AlignLeft);
        stack->addWidget(divider(popover));
    }

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    for (int i = 0; i < presetColors().size(); ++i) {
        auto *cell = new HighlightPresetCell(i, popover);
        cell->setChecked(colorMatches(color(), presetColors()[i].color));
        // The index is captured by value, because the loop variable is gone by the time the cell
        // is clicked.
        connect(cell, &QAbstractButton::clicked, this, [this, i] { pickPreset(i); });
        // Cells fill the grid row by row, which is why the up and down keys step by exactly
        // columns.
        grid->addWidget(cell, i / HighlightPresetCell::columns, i % HighlightPresetCell::columns, Qt::AlignCenter);
    }
    stack->addLayout(grid);
    stack->addWidget(divider(popover));

    const double dpr = devicePixelRatioF();
    const QColor ink = SystemColors::label().resolved(this);
    auto *custom = popoverRow(texts.customColour, QIcon(SymbolImage::pixmap(QStringLiteral("paintpalette"), 16, ink, dpr)),
                              popover);
    custom->setObjectName(QStringLiteral("customColour"));
    connect(custom, &QToolButton::clicked, this, &HighlightColorPicker::requestCustomColour);
    stack->addWidget(custom, 0, Qt::AlignLeft);
    auto *none = popoverRow(texts.noHighlight, QIcon(SymbolImage::pixmap(QStringLiteral("xmark.circle"), 16, ink, dpr)),
                            popover);
    none->setObjectName(QStringLiteral("noHighlight"));
    connect(none, &QToolButton::clicked, this, &HighlightColorPicker::removeHighlight);
    stack->addWidget(none, 0, Qt::AlignLeft);

    // Below the whole face, centred on it, kept on the screen.
    popover->adjustSize();
    const QSize size = popover->sizeHint();
    // Starting at half the face's width less half the popover's puts the centres in line: a face
    // 40 wide with a popover 200 wide starts 80 to the left of the face. The 4 leaves a gap below
    // it.
    QPoint at = mapToGlobal(QPoint(width() / 2 - size.width() / 2, height() + 4));
    if (const QScreen *screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        // With a screen from 0 to 1919 and a width of 200, x may be at most 1719. A popover wider
        // than the screen would push that limit below the left edge, and std::clamp needs its
        // bounds in order, so the limit is held at the left edge or above.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - size.width())));
    }
    // Placed before it is shown, so it does not appear elsewhere first and then jump.
    popover->move(at);
    popover->show();
    // The keyboard starts on the chosen colour, else on the first.
    const QList<HighlightPresetCell *> cells = popover->findChildren<HighlightPresetCell *>();
    if (!cells.isEmpty()) {
        // At most one cell is checked, as colorMatches fits a single preset. With no highlight or
        // a custom colour there is none, and the first cell gives the arrow keys a place to start.
        const auto chosen = std::find_if(cells.begin(), cells.end(), [](auto *cell) { return cell->isChecked(); });
        (chosen != cells.end() ? *chosen : cells.first())->setFocus(Qt::PopupFocusReason);
    }
}

void HighlightColorPicker::dismissPopover()
{
    // Hiding is enough: the hide callback drops the pointer and schedules the deletion. With no
    // popover left there is nothing to do.
    if (m_popover)
        m_popover->hide();
}

}
