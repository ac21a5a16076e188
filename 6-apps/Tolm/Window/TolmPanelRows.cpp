/*
 * Makes the rows of a panel: title, hairline, switch row and stepper row. Each function returns a
 * new widget without a parent, which the caller adds to a layout that then owns it. Colours are
 * taken from the theme while building and nothing here updates them, so a new theme or value needs
 * new rows. A stepper row joins two chevrons and a value label into one control, and its keyboard
 * steps go through the same buttons as the pointer's.
 */
#include "Tolm/Window/TolmPanelRows.h"

#include "Themes/PlatformFonts.h"
#include "Tolm/Controls/TolmDrawnButton.h"
#include "Tolm/Controls/TolmRoundedFill.h"
#include "Tolm/Controls/TolmSwitch.h"
#include "UIComponents/KeyboardAccess.h"
#include "UIComponents/SymbolImage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

QString colourStyle(const QColor &colour)
{
    // HexArgb keeps the alpha: black at half strength becomes "#80000000". The clear background
    // lets the fill behind the label show.
    return QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb));
}

QLabel *label(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(font);
    l->setStyleSheet(colourStyle(colour));
    // Without text interaction the label takes no press, which goes on to the widget behind it.
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
}

QColor rowWithAlpha(QColor c, double alpha)
{
    // Replaces the colour's alpha instead of scaling it; the colour is a copy, so the palette's
    // stays as it was.
    c.setAlphaF(alpha);
    return c;
}

} // namespace

QWidget *TolmPanelRows::title(const QString &text) const
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(11, 9, 11, 5);
    QFont font = PlatformFonts::systemFont(10.5, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.84);
    // Changes only how the text is drawn; text() still returns it as given.
    font.setCapitalization(QFont::AllUppercase);
    QLabel *l = label(text, font, theme.palette().secondary, row);
    l->setObjectName(QStringLiteral("panelTitle"));
    layout->addWidget(l);
    layout->addStretch(1);
    return row;
}

QWidget *TolmPanelRows::hairline() const
{
    auto *line = new TolmRoundedFill(rowWithAlpha(theme.palette().ink, 0.14), 0);
    line->setFixedHeight(1);
    return line;
}

QWidget *TolmPanelRows::toggleRow(const QString &title, TolmBinding<bool> isOn, bool enabled) const
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("toggleRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(11, 8, 11, 8);
    layout->setSpacing(6);
    QLabel *l = label(title, PlatformFonts::systemFont(11.5), theme.palette().ink, row);
    layout->addWidget(l);
    layout->addStretch(1);
    auto *toggle = new TolmSwitch(std::move(isOn), theme, enabled, row);
    // The label beside it is not tied to the switch, so the switch needs the name itself.
    // TolmPagePopover::rebuild() also finds the control again by it.
    toggle->setAccessibleName(title);
    layout->addWidget(toggle);
    return row;
}

// One arrow button of a stepper. `action` must hold a callable, since it is called unchecked at
// the click.
TolmDrawnButton *TolmPanelRows::chevron(const QString &symbol, const QString &label, bool enabled,
                                         std::function<void()> action) const
{
    auto *button = new TolmDrawnButton;
    button->setFixedHint(QSize(20, 19));
    button->setAccessibleName(label);
    button->setEnabled(enabled);
    // Chosen once from `enabled`; enabling the button later would not change its tint.
    const QColor tint = rowWithAlpha(theme.palette().ink, enabled ? 0.75 : 0.25);
    button->setPainter([symbol, tint](QPainter &p, const QRectF &r, const TolmDrawnButton &b) {
        const double size = 9;
        const QPixmap image = SymbolImage::pixmap(symbol, size, tint, b.devicePixelRatioF());
        // Centres the 9-point image: in a 20 by 19 button it starts at (5.5, 5).
        p.drawPixmap(QPointF(r.center().x() - size / 2, r.center().y() - size / 2), image);
    });
    // The lambda takes no argument, which drops the checked state that clicked() sends.
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] { action(); });
    return button;
}

// `value` is shown as given and a step does not change it; the caller's closures store the new
// value and the caller builds the row again.
QWidget *TolmPanelRows::drawnStepperRow(const QString &title, const QString &value, bool canDecrease,
                                        bool canIncrease, std::function<void()> decrease,
                                        std::function<void()> increase) const
{
    const OrvelWritingPalette palette = theme.palette();
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("stepperRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(11, 7, 11, 7);
    layout->setSpacing(6);
    layout->addWidget(label(title, PlatformFonts::systemFont(11.5), palette.ink, row));
    layout->addStretch(1);
    auto *stepper = new TolmRoundedFill(rowWithAlpha(palette.ink, 0.07), 5);
    auto *inner = new QHBoxLayout(stepper);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    // Gives the chevrons names such as "Decrease type size".
    const QString lower = title.toLower();
    TolmDrawnButton *down = chevron(QStringLiteral("chevron.left"), QStringLiteral("Decrease ") + lower, canDecrease,
                                    std::move(decrease));
    down->setObjectName(QStringLiteral("decrease"));
    inner->addWidget(down);
    QLabel *v = label(value, PlatformFonts::systemFont(11, QFont::DemiBold), palette.ink, stepper);
    v->setObjectName(QStringLiteral("stepperValue"));
    // Keeps the chevrons in place while the text is narrower than 44 points.
    v->setMinimumWidth(44);
    v->setAlignment(Qt::AlignCenter);
    inner->addWidget(v);
    TolmDrawnButton *up = chevron(QStringLiteral("chevron.right"), QStringLiteral("Increase ") + lower, canIncrease,
                                  std::move(increase));
    up->setObjectName(QStringLiteral("increase"));
    inner->addWidget(up);
    // One Tab stop stepped by Up and Down, a spin box to assistive technology; the chevrons
    // are for the pointer.
    down->setFocusPolicy(Qt::NoFocus);
    up->setFocusPolicy(Qt::NoFocus);
    stepper->setObjectName(QStringLiteral("stepper"));
    stepper->setAccessibleName(title);
    OrvelKit::takeKeyboardFocus(stepper, 5);
    OrvelKit::describeAsStepper(
        stepper,
        [down, up](bool increases) {
            // Clicking the chevron runs the same closure and keeps the same limit as the pointer
            // does. Both buttons are children of the stepper, so the captured pointers last as
            // long as it does.
            TolmDrawnButton *button = increases ? up : down;
            if (button->isEnabled())
                button->click();
        },
        [v] { return v->text(); });
    layout->addWidget(stepper);
    return row;
}
