/*
 * Builds and paints the small controls that settings pages are made of: labels, grouped sections,
 * rows, switches, steppers, tiles, colour dots and segmented choices. Colours are looked up during
 * painting from the appearance of the window a widget sits in, so a repaint is enough to follow a
 * light or dark change. The composite controls are ordinary widgets nested in layouts, with the
 * layouts handing ownership to the enclosing widget. User input leaves through bindings or
 * callbacks given at construction; most of the drawn state is likewise taken there. Mouse,
 * keyboard and accessibility routes are brought together on the same click or step call, so that
 * each obeys the same enabled checks.
 */
#include "Tolm/Settings/TolmSettingsControls.h"
#include "UIComponents/KeyboardAccess.h"

#include "Themes/PlatformFonts.h"
#include "Tolm/Controls/TolmDrawnButton.h"
#include "Tolm/Controls/TolmSwitch.h"
#include "Tolm/Preferences/TolmTheme.h"
#include "Platform/UserDefaults.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <mutex>

namespace {

QColor alpha(QColor c, double a)
{
    // This replaces the alpha and does not multiply it: primary in dark has 0.88, and
    // alpha(primary, 0.1) gives 0.1, not 0.088. The colour was passed by value, so the caller's
    // copy keeps its own alpha.
    c.setAlphaF(a);
    return c;
}

bool dark(Appearance appearance)
{
    return appearance == Appearance::dark;
}

class PaneHairline : public QWidget
{
public:
    explicit PaneHairline(QWidget *parent = nullptr) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRectF(0, 0, width(), 1), alpha(TolmSettingsColours::primary(TolmSettingsColours::of(this)), 0.1));
    }
};

} // namespace

namespace TolmSettingsColours {

QColor neutral(Appearance appearance)
{
    return dark(appearance) ? QColor::fromRgbF(0.14, 0.14, 0.14) : QColor::fromRgbF(0.961, 0.961, 0.957);
}

// The fill is a thin translucent veil of white or black, so it lightens or darkens whatever lies
// behind the group. Painting it twice over the same area would make it stronger.
QColor groupFill(Appearance appearance)
{
    return dark(appearance) ? QColor::fromRgbF(1, 1, 1, 0.05) : QColor::fromRgbF(0, 0, 0, 0.035);
}

QColor groupEdge(Appearance appearance)
{
    return dark(appearance) ? QColor::fromRgbF(1, 1, 1, 0.07) : QColor::fromRgbF(0, 0, 0, 0.05);
}

// The text colours carry their own alpha and blend with the background. A caller that needs
// another strength passes the result through alpha(), which discards the 0.88 or 0.85 set here.
QColor primary(Appearance appearance)
{
    return dark(appearance) ? QColor::fromRgbF(1, 1, 1, 0.88) : QColor::fromRgbF(0, 0, 0, 0.85);
}

QColor secondary(Appearance appearance)
{
    return dark(appearance) ? QColor::fromRgbF(1, 1, 1, 0.55) : QColor::fromRgbF(0, 0, 0, 0.5);
}

QColor tertiary(Appearance appearance)
{
    return dark(appearance) ? QColor::fromRgbF(1, 1, 1, 0.3) : QColor::fromRgbF(0, 0, 0, 0.28);
}

// The stored theme is read on each call and nothing is cached, so the next repaint shows a changed
// theme. The appearance argument is ignored.
QColor accent(Appearance)
{
    // The application's accent is its theme's, here as on every page.
    return TolmTheme::stored(UserDefaults::standard()).palette().accent;
}

// The question is put to the top-level window and not to the widget itself, so controls sharing a
// window agree. A null widget is passed on as a null window.
Appearance of(const QWidget *widget)
{
    return AppearanceScope::effective(widget ? widget->window() : nullptr);
}

} // namespace TolmSettingsColours

using namespace TolmSettingsColours;

namespace {

// A label whose colour follows the appearance it is drawn in.
class StyledLabel : public QLabel
{
public:
    StyledLabel(const QString &text, TolmTextStyle style, QWidget *parent) : QLabel(text, parent), m_style(style) {}
    void setStyle(TolmTextStyle style)
    {
        m_style = style;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const Appearance a = of(this);
        const QColor c = m_style == TolmTextStyle::primary     ? primary(a)
                         : m_style == TolmTextStyle::secondary ? secondary(a)
                                                               : tertiary(a);
        // The comparison is what ends the repainting: setPalette schedules another paint, so
        // setting it unconditionally would make each paint cause the next. Once the palette holds
        // the wanted colour, later paints go straight to QLabel.
        if (palette().color(QPalette::WindowText) != c) {
            QPalette pal = palette();
            pal.setColor(QPalette::WindowText, c);
            pal.setColor(QPalette::Text, c);
            setPalette(pal);
        }
        QLabel::paintEvent(event);
    }

private:
    TolmTextStyle m_style;
};

} // namespace

// Works only on labels made by tolmSettingsLabel. Null or another kind of QLabel fails the cast
// and is left as it was.
void tolmSetLabelStyle(QLabel *label, TolmTextStyle style)
{
    if (auto *styled = dynamic_cast<StyledLabel *>(label))
        styled->setStyle(style);
}

QLabel *tolmSettingsLabel(const QString &text, const QFont &font, TolmTextStyle style, QWidget *parent)
{
    // Without a parent the label belongs to the caller until a layout adopts it, which is how the
    // rows and sections here use it.
    auto *l = new StyledLabel(text, style, parent);
    l->setFont(font);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
}

TolmGroup::TolmGroup(QWidget *parent) : QWidget(parent)
{
    // The group adds no margin or spacing of its own: rows bring their insets, and separators can
    // run as close to the edge as their inset allows.
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
}

void TolmGroup::paintEvent(QPaintEvent *)
{
    const Appearance a = of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so half of the 0.5 stroke would fall outside the widget and be
    // clipped. Moving the path in by 0.25 keeps the whole edge visible.
    const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    p.setPen(QPen(groupEdge(a), 0.5));
    p.setBrush(groupFill(a));
    p.drawRoundedRect(r, 10, 10);
}

TolmSection::TolmSection(const QString &title, const std::optional<QString> &note, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *heading = new QHBoxLayout;
    heading->setContentsMargins(4, 0, 4, 0);
    QLabel *t = tolmSettingsLabel(title, PlatformFonts::systemFont(12, QFont::DemiBold), TolmTextStyle::secondary);
    t->setObjectName(QStringLiteral("sectionTitle"));
    t->setAccessibleName(title);
    heading->addWidget(t, 0, Qt::AlignBaseline);
    heading->addStretch(1);
    // The test is for the presence of a note, not its length: an empty string still adds a label.
    // Both labels align on the baseline because their font sizes differ, 12 against 11.
    if (note)
        heading->addWidget(tolmSettingsLabel(*note, PlatformFonts::systemFont(11), TolmTextStyle::secondary), 0,
                           Qt::AlignBaseline);
    column->addLayout(heading);
    m_group = new TolmGroup(this);
    column->addWidget(m_group);
}

// Hands out the group's live layout. Widgets added to it become children of the group and are
// painted over its rounded background.
QVBoxLayout *TolmSection::rows() const
{
    return m_group->rows();
}

TolmSeparator::TolmSeparator(double inset, QWidget *parent) : QWidget(parent), m_inset(inset)
{
    setFixedHeight(1);
}

void TolmSeparator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRectF(m_inset, 0, std::max(0.0, width() - 2 * m_inset), 1), alpha(primary(of(this)), 0.1));
}

// The returned widget has no parent, so the caller owns it until it is put in a layout.
QWidget *tolmSubheader(const QString &title, const std::optional<QString> &note)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 10, 12, 8);
    layout->addWidget(tolmSettingsLabel(title, PlatformFonts::systemFont(13), TolmTextStyle::primary), 0,
                      Qt::AlignBaseline);
    layout->addStretch(1);
    if (note)
        layout->addWidget(tolmSettingsLabel(*note, PlatformFonts::systemFont(11), TolmTextStyle::secondary), 0,
                          Qt::AlignBaseline);
    return row;
}

namespace {

// The title column of a row: the title over an optional wrapping note.
QWidget *titleColumn(const QString &title, const std::optional<QString> &note, int spacing, const QFont &noteFont,
                     TolmTextStyle noteStyle, QWidget *extra = nullptr)
{
    // The extra widget goes between title and note, and the new column takes ownership of it once
    // it is added.
    auto *w = new QWidget;
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    QLabel *t = tolmSettingsLabel(title, PlatformFonts::systemFont(13), TolmTextStyle::primary);
    t->setObjectName(QStringLiteral("rowTitle"));
    column->addWidget(t);
    if (extra)
        column->addWidget(extra);
    if (note) {
        QLabel *n = tolmSettingsLabel(*note, noteFont, noteStyle);
        n->setObjectName(QStringLiteral("rowNote"));
        n->setWordWrap(true);
        column->addWidget(n);
    }
    // With the Minimum policy the height hint is also the lower limit, so a row may stretch the
    // column but should not squeeze it below its hint.
    w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return w;
}

// The row's own layout is the outer one, holding the divider and the body; the layout returned
// belongs to the body. Callers add content to the returned layout and must not install another on
// the row.
QHBoxLayout *rowLayout(QWidget *row, bool divider, double inset, int top, int minimumHeight)
{
    auto *outer = new QVBoxLayout(row);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (divider)
        outer->addWidget(new TolmSeparator(inset));
    auto *body = new QWidget(row);
    // The minimum applies to the body alone. A 36 high body under a divider therefore makes a row
    // of at least 37.
    body->setMinimumHeight(minimumHeight);
    auto *layout = new QHBoxLayout(body);
    layout->setContentsMargins(int(inset), top, int(inset), top);
    layout->setSpacing(16);
    outer->addWidget(body);
    return layout;
}

} // namespace

TolmRow::TolmRow(const QString &title, const std::optional<QString> &note, bool divider, double inset,
                 QWidget *trailing, QWidget *parent)
    : QWidget(parent), m_trailing(trailing), m_divider(divider)
{
    // A note raises the vertical padding from 4 to 6 and the minimum height from 36 to 44. An
    // optional that holds an empty string counts as a note, so callers wanting the short row must
    // pass nullopt.
    QHBoxLayout *layout = rowLayout(this, divider, inset, note ? 6 : 4, note ? 44 : 36);
    layout->addWidget(titleColumn(title, note, 2, PlatformFonts::systemFont(11), TolmTextStyle::secondary), 1);
    layout->addSpacing(8);
    if (trailing)
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    setAccessibleName(title);
}

// An empty detail is turned into nullopt before it reaches TolmRow, which gives the short row
// without an empty note label. The binding is moved into the switch, the only place that uses it.
TolmSwitchRow::TolmSwitchRow(const QString &title, const QString &detail, TolmBinding<bool> isOn, bool divider,
                             bool enabled, QWidget *parent)
    : TolmRow(title, detail.isEmpty() ? std::nullopt : std::optional<QString>(detail), divider, 12, new TolmSwitch(std::move(isOn), TolmTheme::stored(UserDefaults::standard()),
                                                        enabled),
              parent)
{
    toggle()->setAccessibleName(title);
    toggle()->setAccessibleDescription(detail);
    // Disabling the row also disables its children, so the switch is covered twice: by its own
    // constructor argument and by its parent.
    setEnabled(enabled);
}

TolmSwitch *TolmSwitchRow::toggle() const
{
    // The cast is unchecked and relies on the constructor having passed a TolmSwitch as the
    // trailing widget. Changing what is passed there means changing this too.
    return static_cast<TolmSwitch *>(trailing());
}

namespace {

// A small push button drawn in the settings window's look.
TolmDrawnButton *pushButton(const QString &title, std::function<void()> action)
{
    auto *b = new TolmDrawnButton;
    b->setText(title);
    b->setAccessibleName(title);
    const QFont font = PlatformFonts::systemFont(11.5);
    b->setFont(font);
    // The width is measured from the current font and text, so both must be set before the hint is
    // taken. Text 30 wide gives a button of 50 by 22.
    auto hint = [b] { return QSize(QFontMetrics(b->font()).horizontalAdvance(b->text()) + 20, 22); };
    b->setFixedHint(hint());
    OrvelKit::takeKeyboardFocus(b, 5, Qt::TabFocus);
    // The painter captures nothing and reads font, text and state from the button it is handed, so
    // later changes to them show at the next repaint.
    b->setPainter([](QPainter &p, const QRectF &r, const TolmDrawnButton &button) {
        const Appearance a = of(&button);
        p.setRenderHint(QPainter::Antialiasing);
        // The opacity applies to everything drawn after it, dimming fill, outline and text
        // together when the button is disabled.
        p.setOpacity(button.isEnabled() ? 1 : 0.45);
        p.setPen(QPen(alpha(primary(a), 0.15), 0.5));
        p.setBrush(button.isDown() ? alpha(primary(a), 0.16) : alpha(primary(a), dark(a) ? 0.12 : 0.06));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        p.setPen(primary(a));
        p.setFont(button.font());
        p.drawText(r, Qt::AlignCenter, button.text());
    });
    QObject::connect(b, &QAbstractButton::clicked, b, [action = std::move(action)] { action(); });
    return b;
}

} // namespace

TolmCommandRow::TolmCommandRow(const QString &title, const std::optional<QString> &note, const QString &command,
                               bool divider, QWidget *parent)
    : QWidget(parent), m_command(command)
{
    QHBoxLayout *layout = rowLayout(this, divider, 12, 7, 44);
    QLabel *line = tolmSettingsLabel(command, PlatformFonts::monospacedSystemFont(11.5), TolmTextStyle::secondary);
    line->setObjectName(QStringLiteral("command"));
    // Labels are made without text interaction; this one is opened to the mouse so that part of
    // the command can be selected without the Copy button.
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(titleColumn(title, note, 3, PlatformFonts::systemFont(11), TolmTextStyle::tertiary, line), 1);
    layout->addSpacing(8);
    auto *button = pushButton(QStringLiteral("Copy"), [this] { copy(); });
    // Replaces the hint measured for "Copy". The label later switches to "Copied", and a fixed
    // width keeps the button and the text beside it from shifting.
    button->setFixedHint(QSize(64, 22));
    m_button = button;
    layout->addWidget(button, 0, Qt::AlignVCenter);
}

// The row is the context object of the timer, so if it is destroyed before the delay ends the
// reset is dropped and never reaches a dead row.
void TolmCommandRow::copy()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_command);
    setCopied(true);
    // Every press schedules its own reset; none is cancelled.
    QTimer::singleShot(copiedMilliseconds, this, [this] { setCopied(false); });
}

// Text and accessible name change together, so that a screen reader is told the same state that is
// drawn.
void TolmCommandRow::setCopied(bool copied)
{
    m_copied = copied;
    m_button->setText(copied ? QStringLiteral("Copied") : QStringLiteral("Copy"));
    m_button->setAccessibleName(m_button->text());
    m_button->update();
}

namespace {

// The stepper's buttons answer clicks only: the keyboard steps the stepper itself.
TolmDrawnButton *stepButton(bool plus, const QString &label, bool enabled, TolmStepper *stepper)
{
    auto *b = new TolmDrawnButton;
    b->setFixedHint(QSize(18, 11));
    b->setObjectName(plus ? QStringLiteral("increase") : QStringLiteral("decrease"));
    b->setAccessibleName((plus ? QStringLiteral("Increase ") : QStringLiteral("Decrease ")) + label);
    b->setToolTip(label);
    b->setEnabled(enabled);
    b->setFocusPolicy(Qt::NoFocus);
    // Any focus request made to a button is passed to the stepper, so the pair behaves as one
    // focusable control and pressing an arrow does not split keyboard focus.
    b->setFocusProxy(stepper);
    b->setPainter([plus](QPainter &p, const QRectF &r, const TolmDrawnButton &button) {
        const Appearance a = of(&button);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(alpha(primary(a), button.isEnabled() ? 0.75 : 0.22), 1.3, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        const QPointF c = r.center();
        // Screen y grows downwards. For plus, dy is -1.5, so the ends lie 1.5 below the centre and
        // the tip 1.5 above, making an upward chevron; for minus the signs swap and it points
        // down.
        const double dy = plus ? -1.5 : 1.5;
        p.drawPolyline(QList<QPointF>{c + QPointF(-3, -dy), c + QPointF(0, dy), c + QPointF(3, -dy)});
    });
    QObject::connect(b, &QAbstractButton::clicked, stepper, [stepper, plus] { stepper->step(plus); });
    return b;
}

} // namespace

// The stepper holds no number and knows no limits. It shows the text it is given, takes the limits
// as two flags, and leaves changing the value to the callbacks.
TolmStepper::TolmStepper(const QString &label, const QString &value, double minWidth, bool canDecrease,
                         bool canIncrease, std::function<void()> decrease, std::function<void()> increase,
                         QWidget *parent)
    : QWidget(parent), m_decreaseAction(std::move(decrease)), m_increaseAction(std::move(increase))
{
    OrvelKit::takeKeyboardFocus(this, 4, Qt::TabFocus);
    // Both callbacks use members that are assigned further down, so they must not run before the
    // constructor has finished. The explicit this-> is needed because the parameter named value
    // hides the method.
    OrvelKit::describeAsStepper(this, [this](bool up) { step(up); }, [this] { return this->value(); });
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    QFont font = PlatformFonts::systemFont(13, QFont::Medium);
    font.setStyleHint(QFont::Monospace);
    m_value = tolmSettingsLabel(value, font, TolmTextStyle::primary);
    m_value->setObjectName(QStringLiteral("stepperValue"));
    // Rounding up keeps the label from being narrower than asked: 30.2 becomes 31, where a plain
    // conversion to int would give 30.
    m_value->setMinimumWidth(int(std::ceil(minWidth)));
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_value);
    auto *arrows = new QWidget(this);
    auto *column = new QVBoxLayout(arrows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *up = stepButton(true, label, canIncrease, this);
    auto *down = stepButton(false, label, canDecrease, this);
    column->addWidget(up);
    column->addWidget(down);
    m_increase = up;
    m_decrease = down;
    row->addWidget(arrows);
    setAccessibleName(label);
    setToolTip(label);
}

QString TolmStepper::value() const
{
    return m_value->text();
}

// Clicks, and the up and down requests of describeAsStepper, end here. The button's enabled state
// serves as the limit, so a disabled increase button blocks the other routes too, as does a
// disabled ancestor.
void TolmStepper::step(bool up)
{
    QAbstractButton *button = up ? m_increase : m_decrease;
    const std::function<void()> &action = up ? m_increaseAction : m_decreaseAction;
    // An empty std::function throws when called, so a stepper built without one of the actions
    // ignores that direction.
    if (button->isEnabled() && action)
        action();
}

// Selection is taken at construction, and a click only runs the action without altering the tile's
// own look. The action is called without a test, so it must not be empty; the content may be.
TolmTile::TolmTile(const QString &label, bool selected, std::function<void()> action, Content content,
                   QWidget *parent)
    : QAbstractButton(parent), m_selected(selected), m_content(std::move(content))
{
    setText(label);
    setAccessibleName(label);
    if (selected)
        setAccessibleDescription(QStringLiteral("selected"));
    OrvelKit::takeKeyboardFocus(this, 8, Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

QSize TolmTile::sizeHint() const
{
    // This must be the font paintEvent uses. Semibold text is usually wider, so measuring a
    // selected label in the normal weight could cut it off.
    const QFont font = PlatformFonts::systemFont(11, m_selected ? QFont::DemiBold : QFont::Normal);
    // The label is never truncated: a long one widens the tile.
    const int labelWidth = QFontMetrics(font).horizontalAdvance(text());
    // A label 30 wide gives the minimum of 54, one 70 wide gives 70. The height is the 40 picture,
    // a gap of 6 and one line of text, matching the 46 at which paintEvent starts the label.
    return {std::max(54, labelWidth), 40 + 6 + QFontMetrics(font).height()};
}

void TolmTile::paintEvent(QPaintEvent *)
{
    const Appearance a = of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The picture stays 40 wide and is centred: in a tile 70 wide it starts at 15.
    const QRectF picture((width() - 40) / 2.0, 0, 40, 40);
    QPainterPath clip;
    clip.addRoundedRect(picture, 9, 9);
    // The saved state confines the rounded clip, and whatever the content callback does to pen,
    // font or brush, to the picture. Without the restore the label below would be clipped away.
    p.save();
    p.setClipPath(clip);
    if (m_content)
        m_content(p, picture);
    p.restore();
    if (m_selected)
        p.setPen(QPen(accent(a), 2));
    else
        p.setPen(QPen(alpha(primary(a), 0.18), 0.5));
    p.setBrush(Qt::NoBrush);
    // The inset is half the pen width, so the stroke stays within the picture. The radius shrinks
    // by the same amount, 9 to 8 when selected, which keeps the outer curve the same.
    const double inset = m_selected ? 1 : 0.25;
    p.drawRoundedRect(picture.adjusted(inset, inset, -inset, -inset), 9 - inset, 9 - inset);
    const QFont font = PlatformFonts::systemFont(11, m_selected ? QFont::DemiBold : QFont::Normal);
    p.setFont(font);
    p.setPen(m_selected ? primary(a) : secondary(a));
    p.drawText(QRectF(0, 46, width(), height() - 46), Qt::AlignHCenter | Qt::AlignTop, text());
}

// Draws from the theme it is given, not the stored one, so several themes can be previewed side by
// side. In a 40 by 40 box at the origin, the first line is 24 wide at y 10, the second 21 wide at
// y 16, and the caret is placed at y 25.
void tolmPaintThemeThumbnail(QPainter &p, const QRectF &bounds, TolmTheme theme, const TolmCaret &caret)
{
    const OrvelWritingPalette palette = theme.palette();
    p.fillRect(bounds, palette.page);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double left = bounds.left() + 8;
    const double width = bounds.width() - 16;
    double y = bounds.top() + 10;
    p.setBrush(palette.ink);
    p.drawRoundedRect(QRectF(left, y, width, 2), 1, 1);
    y += 2 + 4;
    p.setBrush(alpha(palette.ink, 0.38));
    p.drawRoundedRect(QRectF(left, y, 21, 2), 1, 1);
    y += 2 + 4 + 3;
    TolmCaretMark::paint(p, QPointF(left, y), caret, caret.colour.resolve(theme), 9);
    p.restore();
}

QString TolmFontTiles::label(TolmFace face)
{
    switch (face.value) {
    case TolmFace::sans: return QStringLiteral("Sans");
    case TolmFace::serif: return QStringLiteral("Serif");
    case TolmFace::mono: return QStringLiteral("Mono");
    case TolmFace::charter: return QStringLiteral("Charter");
    case TolmFace::iowan: return QStringLiteral("Iowan");
    case TolmFace::avenir: return QStringLiteral("Avenir");
    case TolmFace::duo: return QStringLiteral("Duo");
    }
    // Reached only for a value that none of the cases names; the tile would then have an empty
    // label.
    return {};
}

TolmFontTiles::TolmFontTiles(const QList<TolmFace> &faces, TolmBinding<QString> selection, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 12);
    row->setSpacing(10);
    // The selection is read once, before the tiles are made. If it matches no face's raw value, no
    // tile is marked.
    const QString current = selection.get();
    for (const TolmFace face : faces) {
        const QString raw = face.rawValue();
        // The click handler holds copies of the binding and the raw value, since the loop's locals
        // are gone by the time it runs. The picture handler uses this row to find the appearance,
        // and the row outlives its child tiles' painting.
        auto *tile = new TolmTile(
            label(face), current == raw, [selection, raw] { selection.set(raw); },
            [face, this](QPainter &p, const QRectF &r) {
                const Appearance a = of(this);
                p.fillRect(r, dark(a) ? QColor(30, 30, 30) : QColor(Qt::white));
                p.setFont(face.nsFont(19));
                p.setPen(primary(a));
                p.drawText(r, Qt::AlignCenter, QStringLiteral("Aa"));
            },
            this);
        tile->setObjectName(raw);
        m_tiles.append(tile);
        row->addWidget(tile);
    }
    row->addStretch(1);
}

TolmColourDot::TolmColourDot(const QColor &colour, bool selected, const QString &help, std::function<void()> action,
                             QWidget *parent)
    : QAbstractButton(parent), m_colour(colour), m_selected(selected)
{
    setToolTip(help);
    setAccessibleName(help);
    if (selected)
        setAccessibleDescription(QStringLiteral("selected"));
    OrvelKit::takeKeyboardFocus(this, 12, Qt::TabFocus);
    setFixedSize(24, 24);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void TolmColourDot::paintEvent(QPaintEvent *)
{
    const Appearance a = of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF dot(3, 3, 18, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(m_colour);
    p.drawEllipse(dot);
    // The faint outline keeps a dot visible when its colour is close to the background.
    p.setPen(QPen(alpha(primary(a), 0.2), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(dot.adjusted(0.25, 0.25, -0.25, -0.25));
    if (m_selected) {
        p.setPen(QPen(accent(a), 1.5));
        // The 1.5 pen runs on a circle inset by 0.75, so the ring fills the outermost 1.5 of the
        // 24 square. The dot starts at 3, which leaves a gap of 1.5 between them.
        p.drawEllipse(QRectF(0.75, 0.75, 22.5, 22.5));
    }
}

TolmSegmented::TolmSegmented(const QString &label, const QList<Option> &options, TolmBinding<QString> selection,
                             bool enabled, Style style, QWidget *parent)
    : QWidget(parent), m_options(options), m_selection(std::move(selection))
{
    setAccessibleName(label);
    QBoxLayout *layout = style == Style::segmented ? static_cast<QBoxLayout *>(new QHBoxLayout(this))
                                                   : static_cast<QBoxLayout *>(new QVBoxLayout(this));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(style == Style::segmented ? 0 : 6);
    const std::optional<int> chosen = selectedIndex();
    const QFont font = PlatformFonts::systemFont(style == Style::segmented ? 11.5 : 13);
    for (int i = 0; i < options.size(); ++i) {
        auto *b = new TolmDrawnButton(this);
        b->setText(options[i].title);
        b->setAccessibleName(options[i].title);
        b->setFont(font);
        b->setCheckable(true);
        // One choice at a time: choosing the chosen segment again leaves it chosen.
        b->setAutoExclusive(true);
        // Comparing an empty optional with an index gives false, so an unknown tag leaves every
        // segment unchecked. This comes before the signals are connected, so the initial state is
        // not written back to the binding.
        b->setChecked(chosen == i);
        b->setEnabled(enabled);
        b->installEventFilter(this);
        const int textWidth = QFontMetrics(font).horizontalAdvance(options[i].title);
        const bool radio = style == Style::radio;
        b->setFixedHint(radio ? QSize(textWidth + 24, 20) : QSize(textWidth + 18, 22));
        const bool first = i == 0;
        const bool last = i == options.size() - 1;
        b->setPainter([radio, first, last](QPainter &p, const QRectF &r, const TolmDrawnButton &button) {
            const Appearance a = of(&button);
            p.setRenderHint(QPainter::Antialiasing);
            p.setOpacity(button.isEnabled() ? 1 : 0.45);
            p.setFont(button.font());
            if (radio) {
                const QRectF circle(r.left() + 1, r.center().y() - 7, 14, 14);
                p.setPen(QPen(button.isChecked() ? accent(a) : alpha(primary(a), 0.3), button.isChecked() ? 4.5 : 0.8));
                p.setBrush(button.isChecked() ? QColor(Qt::white) : alpha(primary(a), 0.04));
                // A checked circle is drawn 2.25 further in with a 4.5 pen. Its outer edge thus
                // stays at 14, the size of the unchecked path, while the thick accent stroke
                // leaves a white centre 5 across.
                p.drawEllipse(button.isChecked() ? circle.adjusted(2.25, 2.25, -2.25, -2.25) : circle);
                p.setPen(primary(a));
                p.drawText(r.adjusted(22, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, button.text());
                return;
            }
            QPainterPath shape;
            // Only the outer ends of the strip are inset; inner edges stay flush so that
            // neighbouring backgrounds meet without a gap.
            const QRectF box = r.adjusted(first ? 0.5 : 0, 0.5, last ? -0.5 : 0, -0.5);
            shape.addRoundedRect(box, 6, 6);
            QPainterPath cut;
            // This rectangle squares off the corners that touch a neighbour. The first segment's
            // starts 6 in, keeping its left corners round; a middle one covers the whole box; a
            // lone segment is cut in at both ends and stays round all over.
            cut.addRect(box.adjusted(first ? 6 : 0, 0, last ? -6 : 0, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(alpha(primary(a), dark(a) ? 0.1 : 0.06));
            // The shapes are united before filling because the brush is translucent: drawn
            // separately, their overlap would come out darker or lighter than the corners.
            p.drawPath(shape.united(cut));
            if (button.isChecked()) {
                p.setBrush(dark(a) ? QColor(100, 100, 100) : QColor(Qt::white));
                p.setPen(QPen(alpha(primary(a), 0.12), 0.5));
                p.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
            } else if (!last) {
                p.setPen(QPen(alpha(primary(a), 0.15), 1));
                p.drawLine(QPointF(box.right(), box.top() + 5), QPointF(box.right(), box.bottom() - 5));
            }
            p.setPen(primary(a));
            p.drawText(r, Qt::AlignCenter, button.text());
        });
        const QString tag = options[i].tag;
        // The binding follows clicked and not toggled, so the segment that is unchecked by a new
        // choice does not write its tag as well.
        connect(b, &QAbstractButton::clicked, this, [this, tag] { m_selection.set(tag); });
        // A new choice toggles both the old and the new segment. placeTabStop works the policies
        // out afresh each time, so running it twice does no harm.
        connect(b, &QAbstractButton::toggled, this, &TolmSegmented::placeTabStop);
        m_segments.append(b);
        layout->addWidget(b, 0, radio ? Qt::AlignLeft : Qt::Alignment());
        OrvelKit::takeKeyboardFocus(b, radio ? 8 : 6, Qt::NoFocus);
    }
    // The loop gives each segment NoFocus, and the toggled connection came after the initial
    // check. Without this call Tab could not reach the control until a choice was made.
    placeTabStop();
}

void TolmSegmented::placeTabStop()
{
    // As radio buttons do: Tab stops on the chosen segment (on each while none is chosen), the
    // arrows move between them.
    const bool none = std::none_of(m_segments.cbegin(), m_segments.cend(), [](auto *b) { return b->isChecked(); });
    for (QAbstractButton *b : std::as_const(m_segments))
        b->setFocusPolicy(none || b->isChecked() ? Qt::TabFocus : Qt::NoFocus);
}

bool TolmSegmented::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    const int step = key == Qt::Key_Left || key == Qt::Key_Up ? -1 : key == Qt::Key_Right || key == Qt::Key_Down ? 1 : 0;
    const int from = int(m_segments.indexOf(static_cast<QAbstractButton *>(watched)));
    // Other keys go on to the button, which keeps Space and Tab working as usual.
    if (!step || from < 0)
        return false;
    // The next enabled segment that way, round from the end; choosing it as a click would.
    const int count = int(m_segments.size());
    // Starting at 1 and stopping before count tries each other segment once and never the current
    // one. If all the others are disabled, nothing changes.
    for (int i = 1; i < count; ++i) {
        // The remainder of a negative number is negative in C++, so count is added before the
        // second remainder. With three segments, going left from 0 gives -1, then 2, the last one.
        QAbstractButton *next = m_segments[((from + step * i) % count + count) % count];
        if (next->isEnabled()) {
            // A NoFocus policy bars Tab and mouse clicks but not a direct call, so the segment can
            // take focus here. The click then checks it, which makes it the tab stop.
            next->setFocus(Qt::TabFocusReason);
            next->click();
            break;
        }
    }
    // The arrow is consumed even when no segment could be chosen. Passed on, it would also reach
    // QAbstractButton's own arrow handling for exclusive buttons.
    return true;
}

// Asks the binding afresh on each call and not the buttons. With duplicate tags the first option
// wins, and a tag that none of the options has gives nullopt.
std::optional<int> TolmSegmented::selectedIndex() const
{
    const QString current = m_selection.get();
    for (int i = 0; i < m_options.size(); ++i)
        if (m_options[i].tag == current)
            return i;
    return std::nullopt;
}
