/*
 * Lays out and paints a one-line strip of icon, message and buttons that grows when the message
 * wraps. The theme is the shared state: the row recolours its icon and label itself, while buttons
 * ask the row for the theme each time they paint. Height depends on the label's real width, so
 * `fitHeight` runs again after a new message, a resize and the first showing. Subclasses supply
 * the buttons through `addButton` and `clearButtons`.
 */
#include "Tolm/Files/TolmBarRow.h"

#include "Themes/PlatformFonts.h"
#include "UIComponents/SymbolImage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int minimumRowHeight = 34;
constexpr int wrappedPadding = 16;

// A plain button whose label is the whole button: a rounded fill behind semibold or medium text.
class BarButton : public QAbstractButton
{
public:
    BarButton(const QString &title, bool primary, TolmBarRow *row)
        : QAbstractButton(row), m_primary(primary), m_row(row)
    {
        setText(title);
        setFont(PlatformFonts::systemFont(11, primary ? QFont::DemiBold : QFont::Medium));
        setCursor(Qt::ArrowCursor);
        // A click leaves the keyboard focus where it was, so typing can go on.
        setFocusPolicy(Qt::NoFocus);
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // Nine points at each side and three above and below. Rounded up so a fractional width is
        // not clipped: 40.3 + 18 gives 59.
        return QSize(int(std::ceil(metrics.horizontalAdvance(text()) + 18)), int(std::ceil(metrics.height() + 6)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const TolmTheme theme = m_row->theme();
        const OrvelWritingPalette palette = theme.palette();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 5, 5);
        QColor fill = m_primary ? TolmBarRow::caution(theme) : palette.ink;
        // A secondary button is a faint tint under ink text; a primary one stays opaque under text
        // in the page colour.
        if (!m_primary)
            fill.setAlphaF(0.1);
        // Darkening keeps the alpha, so a pressed secondary button remains translucent.
        if (isDown())
            fill = fill.darker(115);
        painter.fillPath(shape, fill);
        painter.setPen(m_primary ? palette.page : palette.ink);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_primary;
    // Also the button's parent, so it outlives the button.
    TolmBarRow *m_row;
};

} // namespace

TolmBarRow::TolmBarRow(const QString &symbol, QWidget *parent) : QWidget(parent), m_symbol(symbol)
{
    setFixedHeight(minimumRowHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(9);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(11, 11);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_message = new QLabel(this);
    m_message->setFont(PlatformFonts::systemFont(11.5));
    // Messages can hold file names; as plain text, a "<" or "&" in one is shown rather than read
    // as markup.
    m_message->setTextFormat(Qt::PlainText);
    // The message takes the room the buttons leave (the flexible space after it) and wraps
    // rather than widen a narrow window.
    m_message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_message->setWordWrap(true);
    row->addWidget(m_message, 1, Qt::AlignVCenter);
    // A layout of its own, so buttons can come and go without disturbing the icon and message.
    m_buttonRow = new QHBoxLayout;
    m_buttonRow->setSpacing(6);
    row->addLayout(m_buttonRow);
    // Needed here because `setTheme` returns early for the theme already set; a row left on its
    // first theme would otherwise have no icon.
    applyColours();
}

QColor TolmBarRow::caution(TolmTheme theme)
{
    return theme == TolmTheme::black ? QColor(198, 139, 94) : QColor(138, 90, 59);
}

void TolmBarRow::setTheme(TolmTheme theme)
{
    if (theme == m_theme)
        return;
    // Stored before anything is repainted, since the buttons read it back through `theme()`.
    m_theme = theme;
    applyColours();
    for (QAbstractButton *button : std::as_const(m_buttons))
        button->update();
}

QString TolmBarRow::message() const
{
    // The text as it was given, without the break marks that `setMessage` puts into the label.
    return m_text;
}

void TolmBarRow::setMessage(const QString &message)
{
    if (m_text == message)
        return;
    m_text = message;
    // A path may wrap after each of its slashes, not only at spaces.
    QString shown = message;
    // A zero-width space after the slash is invisible but allows a line break there.
    shown.replace(u'/', QStringLiteral("/\u200B"));
    m_message->setText(shown);
    fitHeight();
}

void TolmBarRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitHeight();
}

void TolmBarRow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A message set while hidden got the minimum height, as there was no usable width; now it can
    // be measured.
    fitHeight();
}

void TolmBarRow::fitHeight()
{
    // Laid out only once shown: before that the label's width means nothing.
    const int width = m_message->isVisible() ? m_message->width() : 0;
    const int wanted = width > 0 && !m_text.isEmpty()
                           ? std::max(minimumRowHeight, m_message->heightForWidth(width) + wrappedPadding)
                           : minimumRowHeight;
    // Setting the height causes another resize event, which comes back here; the comparison ends
    // that round once the height fits.
    if (wanted != height())
        setFixedHeight(wanted);
}

QStringList TolmBarRow::buttonTitles() const
{
    QStringList titles;
    for (const QAbstractButton *button : m_buttons)
        titles.append(button->text());
    return titles;
}

QAbstractButton *TolmBarRow::button(const QString &title) const
{
    // Titles must match exactly; of two equal ones the leftmost is returned.
    for (QAbstractButton *button : m_buttons) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

void TolmBarRow::clearButtons()
{
    for (QAbstractButton *button : std::as_const(m_buttons)) {
        m_buttonRow->removeWidget(button);
        button->hide();
        // A button's own click may lead here, and deleting it at once would destroy it while it is
        // still emitting. Until then it is hidden and out of the list.
        button->deleteLater();
    }
    m_buttons.clear();
}

void TolmBarRow::addButton(const QString &title, Look look, std::function<void()> action)
{
    auto *button = new BarButton(title, look == Look::primary, this);
    // An empty action is allowed and makes the click do nothing. With the row as context, the
    // connection ends with the row.
    connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    m_buttonRow->addWidget(button, 0, Qt::AlignVCenter);
    m_buttons.append(button);
}

void TolmBarRow::applyColours()
{
    const QColor tint = caution(m_theme);
    // Drawn for the screen's pixel ratio, so the 11-point icon stays sharp on dense displays.
    m_icon->setPixmap(SymbolImage::pixmap(m_symbol, 11, tint, devicePixelRatioF()));
    QColor ink = m_theme.palette().ink;
    ink.setAlphaF(0.82);
    QPalette palette = m_message->palette();
    // Changes one role in the label's existing palette and leaves the others as they are.
    palette.setColor(QPalette::WindowText, ink);
    m_message->setPalette(palette);
    update();
}

void TolmBarRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor wash = caution(m_theme);
    wash.setAlphaF(0.1);
    painter.fillRect(rect(), wash);
}
