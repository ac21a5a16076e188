/*
 * Draws the settings navigation column, turns mouse and key input into selection changes, and
 * prepares the title bar of the window around it. Rows are handled by position: painting and hit
 * testing both go through rowRect, so what is drawn and what is clicked agree. A click or an arrow
 * key ends in the subclass's select, and the selection is read back through selectedIndex when
 * needed, so the column keeps no copy of it, just the hovered position. The chrome widget is
 * separate: it defers its work by one turn and may repeat it, so apply has to tolerate a window
 * that is already set up.
 */
#include "InterfaceKit/Settings/OrvelSettingsSidebar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <mutex>

#include "Platform/FontPoints.h"
#include "Platform/MainQueue.h"
#include "Themes/OrvelTheme.h"
#include "InterfaceKit/Window/KitWindow.h"
#include "UIComponents/SymbolImage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolBar>

#include <algorithm>

namespace OrvelKit {

namespace {
constexpr int columnPadding = 8;
constexpr int bottomPadding = 10;
constexpr int rowSpacing = 1;
constexpr int rowRadius = 6;
constexpr double symbolSize = 17;

QFont titleFont(bool selected)
{
    QFont font = FontPoints::sized(QApplication::font(), 13);
    font.setWeight(selected ? QFont::Medium : QFont::Normal);
    return font;
}

// Scales the colour's own alpha instead of replacing it, so a colour already at 0.5 and scaled by
// 0.06 ends at 0.03.
QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}
}

namespace {
// To assistive technology the column is a list whose value is the selected row.
class AccessibleSidebar : public QAccessibleWidget
{
public:
    explicit AccessibleSidebar(OrvelSettingsSidebarColumn *column) : QAccessibleWidget(column, QAccessible::List) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return static_cast<OrvelSettingsSidebarColumn *>(widget())->selectedTitle();
        return QAccessibleWidget::text(t);
    }
};

// Returning null for any other object lets Qt go on to its other factories. The column class has
// no Q_OBJECT macro, so qobject_cast is not available and dynamic_cast does the test.
QAccessibleInterface *accessibleSidebar(const QString &, QObject *object)
{
    if (auto *column = dynamic_cast<OrvelSettingsSidebarColumn *>(object))
        return new AccessibleSidebar(column);
    return nullptr;
}
}

QString OrvelSettingsSidebarColumn::selectedTitle() const
{
    const std::optional<int> index = selectedIndex();
    return index ? titleAt(*index) : QString();
}

OrvelSettingsSidebarColumn::OrvelSettingsSidebarColumn(QColor accent, QColor onAccent, bool floating, QWidget *parent)
    : QWidget(parent), m_accent(accent), m_onAccent(onAccent), m_floatingRequested(floating)
{
    // Accessibility factories are registered for the whole process, so one installation serves
    // every column made later.
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(accessibleSidebar); });
    // Without tracking, Qt sends move events only while a button is held, and rows would not light
    // up under a bare pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setAccessibleName(QStringLiteral("Sidebar"));
}

int OrvelSettingsSidebarColumn::rowHeight() const
{
    const double padding = floatingInUse() ? OrvelSettingsMetrics::floatingRowVerticalPadding
                                           : OrvelSettingsMetrics::rowVerticalPadding;
    // Measures with the selected, heavier font whatever the row's state, so a row keeps its height
    // when the selection moves. With symbols and text no taller than 17, a row is 17 + 2 * 6 = 29
    // high.
    const int text = QFontMetrics(titleFont(true)).height();
    const int content = hasSymbols() ? std::max(text, int(symbolSize)) : text;
    return content + int(2 * padding);
}

QRect OrvelSettingsSidebarColumn::headerRect() const
{
    return {0, 0, int(OrvelSettingsMetrics::sidebarWidth), int(OrvelSettingsMetrics::topInset)};
}

QRect OrvelSettingsSidebarColumn::dividerRect() const
{
    if (footerCount() == 0)
        return {};
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the + 1: the header
    // ends at 45 and the first row starts at 46 + 1 = 47. With three main rows of 29 the divider's
    // block starts at 47 + 3 * 30 = 137 and its line is at 144.
    const int top = headerRect().bottom() + 1 + rowSpacing + mainCount() * (rowHeight() + rowSpacing);
    // A 1-point line with 12 points of padding across and 7 above and below.
    return {columnPadding + 12, top + 7, int(OrvelSettingsMetrics::sidebarWidth) - 2 * columnPadding - 24, 1};
}

QRect OrvelSettingsSidebarColumn::rowRect(int index) const
{
    int top = headerRect().bottom() + 1 + rowSpacing + index * (rowHeight() + rowSpacing);
    // Footer rows make room for the divider's block: 7 above, the 1-point line, 7 below, then the
    // usual spacing. In the example of 29-point rows and three main items, position 3 starts at
    // 137 + 16 = 153. Change this together with dividerRect, or the line and the rows drift apart.
    if (index >= mainCount())
        top += 15 + rowSpacing;
    return {columnPadding, top, int(OrvelSettingsMetrics::sidebarWidth) - 2 * columnPadding, rowHeight()};
}

QSize OrvelSettingsSidebarColumn::sizeHint() const
{
    const int count = mainCount() + footerCount();
    // With no rows at all the height is the header plus the bottom padding, 46 + 10 = 56; rowRect
    // is not asked for position -1.
    const int bottom = count ? rowRect(count - 1).bottom() + 1 : headerRect().bottom() + 1;
    return {int(OrvelSettingsMetrics::sidebarWidth), bottom + bottomPadding};
}

bool OrvelSettingsSidebarColumn::isSelected(int index) const
{
    const auto selected = selectedIndex();
    return selected && sameItem(*selected, index);
}

QColor OrvelSettingsSidebarColumn::rowFill(int index) const
{
    // Selection is tested before hover, so the pointer over the selected row does not change its
    // accent fill.
    if (isSelected(index))
        return m_accent;
    if (m_hovered && sameItem(*m_hovered, index))
        return withAlpha(OrvelTheme::textPrimary().resolved(this), 0.06);
    return Qt::transparent;
}

void OrvelSettingsSidebarColumn::move(int step)
{
    const auto current = selectedIndex();
    if (!current)
        return;
    // Positions run straight through both groups, so a step down from the last main row lands on
    // the first footer row.
    const int target = *current + step;
    if (target < 0 || target >= mainCount() + footerCount())
        return;
    select(target);
}

void OrvelSettingsSidebarColumn::pointerEntered(int index)
{
    m_hovered = index;
    update();
}

void OrvelSettingsSidebarColumn::pointerLeft(int index)
{
    if (m_hovered && sameItem(*m_hovered, index)) {
        m_hovered.reset();
        update();
    }
}

std::optional<int> OrvelSettingsSidebarColumn::rowAt(QPoint point) const
{
    // The gaps between rows, the header and the divider's block belong to no row, so a pointer
    // there gives an empty result.
    for (int i = 0; i < mainCount() + footerCount(); ++i)
        if (rowRect(i).contains(point))
            return i;
    return std::nullopt;
}

void OrvelSettingsSidebarColumn::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), OrvelTheme::windowBg().resolved(this));

    // The application's icon at the header's trailing end, when it has one.
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        painter.setOpacity(0.85);
        const QRect header = headerRect();
        // The icon covers x 158 to 185 in the 190-wide header, which leaves 4 points at the
        // trailing edge.
        icon.paint(&painter, QRect(header.right() - 4 - 28 + 1, header.center().y() - 14, 28, 28),
                   Qt::AlignCenter, QIcon::Normal);
        // Opacity stays on the painter until changed; without this the divider and rows would be
        // drawn faded whenever there is an icon.
        painter.setOpacity(1);
    }

    const QColor textPrimary = OrvelTheme::textPrimary().resolved(this);
    if (footerCount() > 0)
        painter.fillRect(dividerRect(), OrvelTheme::dividerColor().resolved(this));
    for (int i = 0; i < mainCount() + footerCount(); ++i) {
        const QRect row = rowRect(i);
        const bool selected = isSelected(i);
        QPainterPath shape;
        shape.addRoundedRect(row, rowRadius, rowRadius);
        painter.fillPath(shape, rowFill(i));
        int x = row.left() + horizontalPadding();
        if (const auto symbol = symbolAt(i)) {
            const QColor colour = selected ? m_onAccent : withAlpha(textPrimary, 0.8);
            const QPixmap image = SymbolImage::pixmap(*symbol, 14, colour, devicePixelRatioF());
            const QRect frame(x, row.center().y() - int(symbolSize) / 2, int(symbolSize), int(symbolSize));
            const QSizeF imageSize = image.deviceIndependentSize();
            // Centres the image in the 17-point frame at its own logical size, so it is not
            // stretched and stays in place whatever the pixel ratio.
            painter.drawPixmap(QRectF(QPointF(frame.center()) - QPointF(imageSize.width(), imageSize.height()) / 2,
                                      imageSize).toRect(), image);
            x += int(symbolSize) + 8;
        }
        // The font has to be set before the title is shortened, because painter.fontMetrics()
        // measures the current font and the selected weight can be wider.
        painter.setFont(titleFont(selected));
        painter.setPen(selected ? m_onAccent : textPrimary);
        const QRect text(x, row.top(), row.right() - horizontalPadding() - x, row.height());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(titleAt(i), Qt::ElideRight, text.width()));
    }
    // The rail's trailing hairline.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), OrvelTheme::dividerColor().resolved(this));
}

void OrvelSettingsSidebarColumn::mouseMoveEvent(QMouseEvent *event)
{
    const auto row = rowAt(event->position().toPoint());
    // Both sides are optionals, so moving about within one row, or within the area outside all
    // rows, causes no repaint.
    if (row == m_hovered)
        return;
    // The old row is left before the new one is entered; the other way round, m_hovered would
    // already hold the new row and this call would clear it.
    if (m_hovered)
        pointerLeft(*m_hovered);
    if (row)
        pointerEntered(*row);
}

void OrvelSettingsSidebarColumn::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The selection changes on release, and a release that hits no row leaves it as it was.
    if (const auto row = rowAt(event->position().toPoint()))
        select(*row);
}

void OrvelSettingsSidebarColumn::leaveEvent(QEvent *)
{
    if (m_hovered)
        pointerLeft(*m_hovered);
}

void OrvelSettingsSidebarColumn::keyPressEvent(QKeyEvent *event)
{
    // Up and down step; left and right are not the column's.
    const QString before = selectedTitle();
    // An arrow key at either end is still consumed here. Other keys go to QWidget, which ignores
    // them so that a parent can handle them.
    if (event->key() == Qt::Key_Up)
        move(-1);
    else if (event->key() == Qt::Key_Down)
        move(+1);
    else
        QWidget::keyPressEvent(event);
    // The title is read again after the step, so assistive technology hears of a change only if
    // the selection really gave a different title.
    if (selectedTitle() != before) {
        QAccessibleValueChangeEvent changed(this, selectedTitle());
        QAccessible::updateAccessibility(&changed);
    }
}

OrvelSettingsWindowChrome::OrvelSettingsWindowChrome(bool floatingSidebar, QWidget *parent)
    : QWidget(parent), m_floatingSidebar(floatingSidebar)
{
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    scheduleSetUp();
}

void OrvelSettingsWindowChrome::scheduleSetUp()
{
    // One turn later the view has been placed; its window is read when the work runs.
    MainQueue::async(this, [this] {
        // A parentless view is its own window(), so there is nothing to set up yet; the
        // ParentChange event schedules another try.
        if (parentWidget())
            apply(window(), m_floatingSidebar);
    });
}

bool OrvelSettingsWindowChrome::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        scheduleSetUp();
    return QWidget::event(event);
}

void OrvelSettingsWindowChrome::apply(QWidget *window, bool floatingSidebar, bool floatingAvailable)
{
    auto *kitWindow = qobject_cast<KitWindow *>(window);
    if (!kitWindow)
        return;
    // Adds one flag and keeps the window's others, so running this again changes nothing more.
    kitWindow->setStyleMask(kitWindow->styleMask() | KitWindow::fullSizeContentView);
    kitWindow->setTitlebarAppearsTransparent(true);
    kitWindow->setTitleVisible(false);
    if (!floatingSidebar || !floatingAvailable)
        return;
    // The set-up runs again at each showing; finding the toolbar by its name keeps a repeat run
    // from replacing it with a new one.
    if (QToolBar *toolbar = kitWindow->toolbar(); toolbar && toolbar->objectName() == floatingToolbarIdentifier)
        return;
    // An empty, fixed toolbar: the floating card needs the unified title bar's height.
    auto *toolbar = new QToolBar;
    toolbar->setObjectName(floatingToolbarIdentifier);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    kitWindow->setToolbar(toolbar);
}

}
