/*
 * Builds and runs the single settings window: a bar of drawn tab buttons above a stack of panes. A
 * click goes through setCurrentTab(), which keeps the stack, the buttons' checked state, the
 * window title and assistive technology in step. showWindow() creates the window when there is
 * none and places it while it is still hidden. Closing deletes the window, but its position is
 * kept in a static for the next one. The panes' order in the stack must match tabs(), because one
 * index serves both.
 */
#include "Tolm/Settings/TolmSettingsView.h"

#include "Themes/PlatformFonts.h"
#include "Tolm/Controls/TolmDrawnButton.h"
#include "Tolm/Settings/TolmSettingsControls.h"
#include "Tolm/Settings/TolmSettingsPanes.h"
#include "Tolm/Preferences/TolmTheme.h"
#include "Tolm/Settings/TolmWritingAidsTab.h"
#include "Platform/UserDefaults.h"
#include "UIComponents/KeyboardAccess.h"
#include "UIComponents/SymbolImage.h"

#include <QAccessible>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QShortcut>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <mutex>

namespace {

// The QPointer turns null by itself when the closed window is deleted, which is how showWindow()
// knows to build a new one.
QPointer<TolmSettingsView> &theWindow()
{
    static QPointer<TolmSettingsView> window;
    return window;
}

// Empty until the window is first closed. It lives outside the window because the window does not
// survive closing.
std::optional<QPoint> &lastPosition()
{
    static std::optional<QPoint> position;
    return position;
}

// A pane button as assistive technology sees it: one page tab of the window, selected while its
// pane shows.
class AccessiblePaneButton : public OrvelKit::AccessiblePressable
{
public:
    explicit AccessiblePaneButton(TolmDrawnButton *button)
        : AccessiblePressable(button, QAccessible::PageTab, [button] { button->click(); })
    {
    }
    QAccessible::State state() const override
    {
        // The pane's state is reported both as selected and as checked, from the one checked flag
        // of the button, so the two cannot disagree.
        QAccessible::State state = AccessiblePressable::state();
        const bool shown = static_cast<const QAbstractButton *>(widget())->isChecked();
        state.selectable = true;
        state.selected = shown;
        state.checkable = true;
        state.checked = shown;
        return state;
    }
};

const char *const paneButtonProperty = "settingsPaneButton";

// Qt offers this factory other objects too. Null means the object is not a marked pane button, and
// leaves it to the other factories.
QAccessibleInterface *accessiblePaneButton(const QString &, QObject *object)
{
    auto *button = qobject_cast<TolmDrawnButton *>(object);
    if (button && button->property(paneButtonProperty).toBool())
        return new AccessiblePaneButton(button);
    return nullptr;
}

} // namespace

const QList<TolmSettingsView::Tab> &TolmSettingsView::tabs()
{
    static const QList<Tab> all = {{QStringLiteral("Appearance"), QStringLiteral("textformat")},
                                   {QStringLiteral("Writing"), QStringLiteral("paragraphsign")},
                                   {QStringLiteral("Writing Aids"), QStringLiteral("text.badge.checkmark")},
                                   {QStringLiteral("General"), QStringLiteral("gearshape")}};
    return all;
}

TolmSettingsView::TolmSettingsView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsWindow"));
    // The factory serves the whole process, while a window is built anew after each close, so it
    // is installed only the first time.
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(accessiblePaneButton); });
    setWindowTitle(tabs().first().title);
    setFixedWidth(fixedWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 6);
    bar->setSpacing(2);
    bar->addStretch(1);
    for (int i = 0; i < tabs().size(); ++i) {
        auto *button = new TolmDrawnButton(this);
        // Marked before anything asks for its accessible interface, which is made once.
        button->setProperty(paneButtonProperty, true);
        button->setText(tabs()[i].title);
        button->setAccessibleName(tabs()[i].title);
        button->setCheckable(true);
        // Tab reaches each pane's button; Space or Return opens the pane.
        OrvelKit::takeKeyboardFocus(button, 6, Qt::TabFocus);
        button->setFont(PlatformFonts::systemFont(11));
        // Room for the title plus 16, but at least 64: a title 40 wide gives 64, one 70 wide gives
        // 86.
        button->setFixedHint(QSize(std::max(64, QFontMetrics(button->font()).horizontalAdvance(tabs()[i].title) + 16), 48));
        const QString symbol = tabs()[i].symbol;
        // The symbol is captured by value because the painter runs long after this loop iteration
        // has ended.
        button->setPainter([symbol](QPainter &p, const QRectF &r, const TolmDrawnButton &b) {
            const Appearance a = TolmSettingsColours::of(&b);
            p.setRenderHint(QPainter::Antialiasing);
            if (b.isChecked() || b.isHovered()) {
                QColor fill = TolmSettingsColours::primary(a);
                fill.setAlphaF(b.isChecked() ? 0.08 : 0.04);
                p.setPen(Qt::NoPen);
                p.setBrush(fill);
                p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 6, 6);
            }
            const QColor tint = b.isChecked() ? TolmSettingsColours::accent(a) : TolmSettingsColours::secondary(a);
            const QPixmap image = SymbolImage::pixmap(symbol, 18, tint, b.devicePixelRatioF());
            // The image is 18 wide, so starting 9 left of the centre centres it. It covers 6 to 24
            // from the top, and the title's box 28 to 44 of the 48 high button.
            p.drawPixmap(QPointF(r.center().x() - 9, r.top() + 6), image);
            p.setFont(b.font());
            p.setPen(b.isChecked() ? TolmSettingsColours::accent(a) : TolmSettingsColours::primary(a));
            p.drawText(QRectF(r.left(), r.top() + 28, r.width(), 16), Qt::AlignCenter, b.text());
        });
        connect(button, &QAbstractButton::clicked, this, [this, i, button] {
            // A pane chosen by the pointer takes the keyboard from the pane button that had it, so no
            // ring is left on a pane not shown.
            if (auto *focus = qobject_cast<QAbstractButton *>(focusWidget()); focus && focus != button && m_buttons.contains(focus))
                button->setFocus(Qt::MouseFocusReason);
            // A click on a checkable button toggles it, so clicking the pane already shown has
            // just unchecked its button; this call checks it again.
            setCurrentTab(i);
        });
        m_buttons.append(button);
        bar->addWidget(button);
    }
    bar->addStretch(1);
    column->addLayout(bar);
    auto *line = new TolmSeparator(0, this);
    column->addWidget(line);
    m_stack = new QStackedLayout;
    // Added in the order of tabs(): index 0 is Appearance and index 3 General.
    m_stack->addWidget(new TolmAppearanceTab(false));
    m_stack->addWidget(new TolmWritingTab);
    m_stack->addWidget(new TolmWritingAidsTab);
    m_stack->addWidget(new TolmGeneralTab);
    column->addLayout(m_stack);
    // The buttons start unchecked, so this marks the first one. It needs both the buttons and the
    // stack to be complete.
    setCurrentTab(0);
    // Escape and Ctrl+W close the window, as they close a settings window on this platform.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Escape), QKeySequence(QStringLiteral("Ctrl+W"))}) {
        auto *shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
    // One size for every pane, the tallest pane's, so the window never jumps under the pointer
    // when the writer changes panes.
    adjustSize();
    // With no document window open nothing else gives this window the new theme's look.
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        // A hidden window leaves the look alone; showWindow() installs the stored theme whenever
        // it builds a window.
        if (isVisible() && (key == TolmTheme::defaultsKey || key == TolmTheme::matchSystemKey))
            TolmTheme::stored(UserDefaults::standard()).install();
    });
}

TolmSettingsView *TolmSettingsView::showWindow()
{
    QPointer<TolmSettingsView> &w = theWindow();
    if (!w) {
        w = new TolmSettingsView;
        w->setAttribute(Qt::WA_DeleteOnClose);
        // The window takes the theme's appearance and palette as every window does.
        TolmTheme::stored(UserDefaults::standard()).install();
    }
    // A window already on screen stays where the writer put it and is only raised.
    if (!w->isVisible())
        w->placeOnScreen();
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

TolmSettingsView *TolmSettingsView::window()
{
    return theWindow();
}

int TolmSettingsView::currentTab() const
{
    return m_stack->currentIndex();
}

// The index must lie within tabs(), 0 to 3, because the title is looked up with it unchecked.
void TolmSettingsView::setCurrentTab(int index)
{
    m_stack->setCurrentIndex(index);
    for (int i = 0; i < m_buttons.size(); ++i) {
        const bool was = m_buttons[i]->isChecked();
        m_buttons[i]->setChecked(i == index);
        // Only buttons whose state differs from before are announced, so going from pane 0 to pane
        // 2 sends two events, one for each of those buttons. Nothing is sent while no assistive
        // technology is active.
        if (was != (i == index) && QAccessible::isActive()) {
            QAccessible::State changed;
            changed.selected = true;
            QAccessibleStateChangeEvent event(m_buttons[i], changed);
            QAccessible::updateAccessibility(&event);
        }
    }
    setWindowTitle(tabs()[index].title);
}

void TolmSettingsView::placeOnScreen()
{
    // Where it was last this session, else centred; always inside the screen's visible area.
    const std::optional<QPoint> last = lastPosition();
    // The remembered position picks the screen. If that point is on no screen now, such as after a
    // monitor was unplugged, the primary screen is used.
    QScreen *screen = QGuiApplication::screenAt(last ? *last : QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The tallest pane decides the one height, measured once with each pane in front.
    const int shown = currentTab();
    // The stack is switched directly, not through setCurrentTab(), so measuring changes no button
    // or title and sends no accessibility event. The layout is activated before each reading so
    // that the hints belong to the pane in front.
    int tallest = 0;
    for (int i = 0; i < m_stack->count(); ++i) {
        m_stack->setCurrentIndex(i);
        layout()->activate();
        tallest = std::max({tallest, sizeHint().height(), minimumSizeHint().height()});
    }
    m_stack->setCurrentIndex(shown);
    // The height is fixed before the frame is built from size(), since centring and clamping need
    // the final height.
    setFixedHeight(std::min(tallest, area.height()));
    QRect frame(QPoint(), size());
    frame.moveCenter(area.center());
    if (last)
        frame.moveTopLeft(*last);
    // right() is the last pixel inside, hence the + 1: on an area from 0 to 1919 a window 760 wide
    // may start at 1160 at most. The inner max keeps the upper bound from falling below the lower
    // one, which std::clamp requires; on a narrower screen the left edge wins.
    frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - frame.width())));
    frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height())));
    move(frame.topLeft());
}

void TolmSettingsView::closeEvent(QCloseEvent *event)
{
    // pos() includes the window frame, as move() expects, so the stored point puts the next window
    // in the same place.
    lastPosition() = pos();
    QWidget::closeEvent(event);
}

QWidget *TolmSettingsView::pane(int index) const
{
    return m_stack->widget(index);
}

void TolmSettingsView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), TolmSettingsColours::neutral(TolmSettingsColours::of(this)));
}
