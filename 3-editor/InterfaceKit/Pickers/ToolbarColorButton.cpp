/*
 * Builds a small toolbar button from a nearly invisible colour well, a label and a colour bar, all
 * three transparent to the mouse, so the view's own press handler decides what a click means.
 * Colours come in through refresh, which reads the binding and hands the result to updateColor.
 * They go out through the coordinator, which writes the binding and then tells the host. The label
 * and bar change only in updateColor, so a colour picked in the well shows there at the next
 * refresh.
 */
#include "InterfaceKit/Pickers/ToolbarColorButton.h"

#include "InterfaceKit/Shared/SystemColors.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace OrvelKit {

namespace {

// The colour bar: a plain rounded fill without click handling of its own.
class ColorBar : public QWidget {
public:
    explicit ColorBar(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    std::optional<QColor> fill;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!fill)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(*fill);
        painter.drawRoundedRect(QRectF(rect()), 1.5, 1.5);
    }
};

}

ToolbarColorButton::Coordinator::Coordinator(Binding<QColor> color, ToolbarColorButtonOptions options)
    : color(std::move(color)), options(std::move(options))
{
}

void ToolbarColorButton::Coordinator::colorDidChange(ColorWell *sender)
{
    // The binding is written first, so a callback that reads it back does so after the write.
    // Either function may be unset.
    if (color.set)
        color.set(sender->color());
    if (options.onColorChange)
        options.onColorChange(sender->color());
}

ToolbarColorButton::ClickThroughTextField::ClickThroughTextField(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ToolbarColorButton::ClickThroughTextField::setTextColor(const QColor &colour)
{
    // Kept beside the palette because updateColor compares against it to skip a palette change
    // that would alter nothing.
    m_textColor = colour;
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, colour);
    setPalette(palette);
}

ToolbarColorButton::ColorButtonView::ColorButtonView(const QString &label, const QFont &labelFont, const QColor &color,
                                                     bool isHighlightStyle, Coordinator *coordinator, QWidget *parent)
    : QWidget(parent), m_colorWell(new ColorWell(this)), m_textLabel(new ClickThroughTextField(label, this)),
      m_colorBar(new ColorBar(this)), m_isHighlightStyle(isHighlightStyle), m_coordinator(coordinator)
{
    setFixedSize(buttonSize);

    // The well lies under the bottom strip, nearly invisible. It takes no clicks itself: the
    // whole strip is the view's, so the host's own chooser is asked for wherever it is clicked.
    m_colorWell->setColor(color);
    m_colorWell->setBordered(false);
    m_colorWell->setAlphaValue(0.011);
    m_colorWell->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The lambda holds a copy of the QPointer, so a pick that arrives after the coordinator is
    // deleted does nothing.
    m_colorWell->action = [coordinator = m_coordinator](ColorWell *sender) {
        if (coordinator)
            coordinator->colorDidChange(sender);
    };
    // 30 - 10 puts the top at 20, the same area that bottomStrip() reports.
    m_colorWell->setGeometry(0, buttonSize.height() - int(stripHeight), buttonSize.width(), int(stripHeight));

    m_textLabel->setFont(labelFont);
    m_textLabel->setAlignment(Qt::AlignCenter);
    m_textLabel->setTextColor(color);
    // The size must be read after the font is set. A 20 × 16 label lands at x 7 and, centred on 15
    // - 4 = 11, at y 3.
    const QSize text = m_textLabel->sizeHint();
    const double centreY = buttonSize.height() / 2.0 - 4;
    m_textLabel->setGeometry(QRect(QPoint(int(std::lround((buttonSize.width() - text.width()) / 2.0)),
                                          int(std::lround(centreY - text.height() / 2.0))),
                                   text));

    auto *bar = static_cast<ColorBar *>(m_colorBar);
    bar->fill = color;
    // The bar spans x 4 to 30 and y 22 to 27, inside the strip that starts at y 20.
    m_colorBar->setGeometry((buttonSize.width() - 26) / 2, buttonSize.height() - 3 - 5, 26, 5);
}

std::optional<QColor> ToolbarColorButton::ColorButtonView::barColor() const
{
    return static_cast<const ColorBar *>(m_colorBar)->fill;
}

QRectF ToolbarColorButton::ColorButtonView::bottomStrip() const
{
    return QRectF(0, height() - stripHeight, width(), stripHeight);
}

void ToolbarColorButton::ColorButtonView::updateColor(const QColor &color, const std::optional<QColor> &displayColor,
                                                      bool isHighlightStyle)
{
    m_isHighlightStyle = isHighlightStyle;
    // The well keeps the bound colour even when displayColor overrides what the bar shows, so a
    // click above the strip applies the bound colour.
    if (m_colorWell->color() != color)
        m_colorWell->setColor(color);
    const QColor shown = displayColor.value_or(color);
    auto *bar = static_cast<ColorBar *>(m_colorBar);
    if (bar->fill != shown) {
        bar->fill = shown;
        bar->update();
    }
    // In the highlight style only the bar carries the colour. The text colour is resolved at each
    // update, so an appearance change reaches the label with the next one.
    const QColor label = isHighlightStyle ? SystemColors::text().resolved(this) : shown;
    if (m_textLabel->textColor() != label)
        m_textLabel->setTextColor(label);
}

void ToolbarColorButton::ColorButtonView::mousePressEvent(QMouseEvent *event)
{
    // An ignored press travels on to the parent widget.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (bottomStrip().contains(event->position())) {
        if (m_coordinator && m_coordinator->options.onOpenPicker)
            m_coordinator->options.onOpenPicker();
        else
            m_colorWell->performClick();
        return;
    }
    // No new colour was chosen, so the binding is not written; only the callback runs.
    if (m_coordinator && m_coordinator->options.onColorChange)
        m_coordinator->options.onColorChange(m_colorWell->color());
}

ToolbarColorButton::ToolbarColorButton(const QString &label, const QFont &labelFont, Binding<QColor> color,
                                       bool isHighlightStyle, ToolbarColorButtonOptions options, QWidget *parent)
    : QWidget(parent)
{
    // The getter has to be called before the binding is moved into the coordinator on the next
    // line.
    const QColor current = color.get ? color.get() : QColor();
    m_coordinator = new Coordinator(std::move(color), std::move(options));
    m_coordinator->setParent(this);
    m_view = new ColorButtonView(label, labelFont, current, isHighlightStyle, m_coordinator, this);
    setFixedSize(buttonSize);
    // The first update, as the host shows the button.
    refresh(m_coordinator->options.displayColor, isHighlightStyle);
}

void ToolbarColorButton::refresh(const std::optional<QColor> &displayColor, bool isHighlightStyle)
{
    // Without a getter the well's own colour is used, so a refresh keeps the last one it held.
    const QColor current =
        m_coordinator && m_coordinator->color.get ? m_coordinator->color.get() : m_view->colorWell()->color();
    m_view->updateColor(current, displayColor, isHighlightStyle);
}

}
