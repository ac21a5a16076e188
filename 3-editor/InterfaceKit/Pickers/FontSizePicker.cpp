/*
 * Offers two toolbar controls for a font size. The pop-up fills its menu from the host's values
 * and merely reports a choice; the host answers through refresh. The editable box writes a binding
 * itself: Return, the end of editing and a choice from the list meet in commitSize, which drops
 * negligible changes and nested calls. Both show sizes through the same title function, and text
 * read back from either goes through one parser that ignores the user's locale.
 */
#include "InterfaceKit/Pickers/FontSizePicker.h"

#include "Platform/TextTrim.h"
#include "Themes/PlatformFonts.h"
#include "InterfaceKit/Pickers/ToolbarPopUpChrome.h"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace OrvelKit {

namespace {

constexpr double boxTextSize = 11;
constexpr int boxHeight = 21;
constexpr double smallestSize = 1;
constexpr double largestSize = 999;
// A difference up to this counts as no change. Neighbouring half-point sizes are 0.5 apart, so a
// step between them still gets through.
constexpr double commitTolerance = 0.1;

// The whole text as a plain decimal number in the C locale: no sign, hexadecimal form,
// infinity or NaN.
std::optional<double> number(QStringView text)
{
    const QByteArray bytes = text.toUtf8();
    double value = 0;
    const char *end = bytes.constData() + bytes.size();
    // from_chars does not consult the locale: 10,5 stops at the comma and is refused by the end
    // check below, as is 12pt.
    const auto [last, error] = std::from_chars(bytes.constData(), end, value, std::chars_format::general);
    if (bytes.isEmpty() || error != std::errc() || last != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}

// Pop-up

QString ToolbarFontSizePopUp::title(double size)
{
    // The bound keeps the value within qint64. Whole numbers avoid "%g" because it keeps six
    // significant digits: 1234567 would become 1.23457e+06.
    if (std::isfinite(size) && size == std::trunc(size) && std::abs(size) < 1e15)
        return QString::number(qint64(size));
    return QString::asprintf("%g", size);
}

ToolbarFontSizePopUp::ToolbarFontSizePopUp(Values values, QWidget *parent)
    : QWidget(parent), m_values(std::move(values))
{
    // Without a width the host makes a fitted button.
    m_button = static_cast<FittedPopUpButton *>(PopUpHost::make(this, std::nullopt, ToolbarPopUpChrome::toolbar));
    // The signal comes from a user's choice, not from an index set in code, so filling the menu
    // does not report a size.
    connect(m_button, &QComboBox::activated, this, [this] {
        if (m_button->currentIndex() < 0)
            return;
        // The size is read back from the title and has only the title's precision: 10.1234567 is
        // reported as 10.1235.
        if (const std::optional<double> size = number(m_button->currentText()); size && m_values.onChange)
            m_values.onChange(*size);
    });
    m_button->setAccessibleName(m_values.accessibilityName);
    m_button->setToolTip(m_values.accessibilityName);
    fill();
}

void ToolbarFontSizePopUp::fill()
{
    QList<double> sizes = m_values.sizes;
    // A current size that is not offered is put in its sorted place: 10, 12, 14 with a current 11
    // becomes 10, 11, 12, 14. Otherwise the host's order is kept.
    if (!sizes.contains(m_values.size)) {
        sizes << m_values.size;
        std::ranges::sort(sizes);
    }
    QStringList titles;
    for (const double size : sizes)
        titles << title(size);
    // The menu holds each title once: compare with what it would hold, or repeated sizes
    // would refill it on every redraw.
    if (PopUpItems::titles(m_button) != PopUpItems::heldOnce(titles)) {
        m_button->clear();
        for (const QString &item : titles)
            PopUpItems::add(m_button, item);
    }
    // Selected after any rebuild, because clearing the menu also drops its selection.
    PopUpItems::select(m_button, title(m_values.size));
    syncTitle(m_button);
}

void ToolbarFontSizePopUp::refresh(Values values)
{
    // Replaced before fill, which reads these values. The activated handler reads them at each
    // choice, so it picks up the new callback without reconnecting.
    m_values = std::move(values);
    fill();
    // A new title can change the fitted width, so both the button and this wrapper ask to be laid
    // out again.
    m_button->updateGeometry();
    updateGeometry();
}

QSize ToolbarFontSizePopUp::sizeHint() const
{
    return PopUpHost::sizeThatFits(m_button);
}

// Box

TransparentComboBoxCell::TransparentComboBoxCell(QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
    setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
}

void TransparentComboBoxCell::paintEvent(QPaintEvent *event)
{
    if (hasFocus()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(ToolbarPopUpFace::labelColor().resolved(this));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

FontSizeComboBox::FontSizeComboBox(QWidget *parent) : QComboBox(parent)
{
    installTransparentCell();
}

void FontSizeComboBox::installTransparentCell()
{
    setEditable(true);
    // No background under the text: only the bezel is drawn.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    auto *cell = new TransparentComboBoxCell(this);
    cell->setFont(font());
    cell->setAlignment(Qt::AlignCenter);
    // Replaces the plain line edit that setEditable created; the combo box takes ownership of the
    // cell.
    setLineEdit(cell);
}

FontSizePicker::FontSizePicker(Binding<double> fontSize, const FontSizePickerOptions &options, QWidget *parent)
    : QWidget(parent), m_fontSize(std::move(fontSize)), m_onSizeChange(options.onSizeChange)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_box = new FontSizeComboBox(this);
    const QFont font = PlatformFonts::systemFont(boxTextSize);
    m_box->setFont(font);
    m_box->lineEdit()->setFont(font);
    // Typed text is a size to commit, not a new entry. The default policy would add it to the list
    // at Return, past the end of standardSizes.
    m_box->setInsertPolicy(QComboBox::NoInsert);
    m_box->setMaxVisibleItems(int(standardSizes.size()));
    m_box->setFrame(true);
    for (const double size : standardSizes)
        m_box->addItem(ToolbarFontSizePopUp::title(size));
    // Comes after the items, because the first item added to an empty combo box becomes current
    // and would leave 9 in the field.
    showSize(m_fontSize.get());
    // Return, the end of editing and a choice from the list.
    connect(m_box->lineEdit(), &QLineEdit::returnPressed, this, &FontSizePicker::applyValue);
    // Return also ends editing, so applyValue runs twice. Once the binding holds the size, the
    // second run finds no difference and stops.
    connect(m_box->lineEdit(), &QLineEdit::editingFinished, this, &FontSizePicker::applyValue);
    connect(m_box, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < int(standardSizes.size()))
            commitSize(standardSizes[index]);
    });
    m_box->setFixedSize(int(std::lround(options.width)), boxHeight);
    layout->addWidget(m_box);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool FontSizePicker::isEditing() const
{
    return m_box->lineEdit()->hasFocus();
}

// The box shows a size in its title form, fraction included: a fractional size shown as its
// whole part would be committed as that whole number at the next Return.
void FontSizePicker::showSize(double size)
{
    m_box->setEditText(ToolbarFontSizePopUp::title(size));
}

void FontSizePicker::refresh()
{
    if (isEditing())
        return;
    if (m_box->currentText() != ToolbarFontSizePopUp::title(m_fontSize.get()))
        showSize(m_fontSize.get());
}

std::optional<double> FontSizePicker::typedSize(const QString &text)
{
    const std::optional<double> value = number(TextTrim::trimmedView(text));
    // The range is tested before rounding, so 0.9 is refused even though it would round to 1.
    if (!value || *value < smallestSize || *value > largestSize)
        return std::nullopt;
    // Doubling, rounding and halving lands on half points: 10.3 becomes 20.6, then 21, then 10.5,
    // while 10.2 becomes 10.
    return std::round(*value * 2) / 2;
}

void FontSizePicker::applyValue()
{
    // Text that is no usable size, such as 12pt or 1000, is replaced by the bound size and does
    // not stay in the box.
    if (const std::optional<double> size = typedSize(m_box->currentText()))
        commitSize(*size);
    else
        showSize(m_fontSize.get());
}

void FontSizePicker::commitSize(double size)
{
    // The flag stops a nested commit when the binding or the callback leads back here before the
    // first call has finished.
    if (m_isUpdating || std::abs(size - m_fontSize.get()) <= commitTolerance)
        return;
    m_isUpdating = true;
    // The binding is written first, so a callback that reads it sees the new size.
    m_fontSize.set(size);
    if (m_onSizeChange)
        m_onSizeChange(size);
    showSize(size);
    m_isUpdating = false;
}

}
