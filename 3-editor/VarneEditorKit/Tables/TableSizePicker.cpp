/*
 * Lets the user pick a table size from a popup grid and passes the choice to a callback. present
 * builds the grid, sets its two callbacks, places it by the caret and shows it. Pointer and key
 * events then go through select, which keeps the selection as counts starting at 1, and painting
 * and choosing read it from there. The grid deletes itself once it is closed, so the pointer
 * present returns must not be kept beyond that.
 */
#include "VarneEditorKit/Tables/TableSizePicker.h"
#include "VarneEditorKit/TextView/EditorScroll.h"

#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"

#include "Themes/PlatformFonts.h"

#include <QScreen>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

TableSizeGrid::TableSizeGrid(QWidget *parent) : QWidget(parent)
{
    setFixedSize(gridWidth, gridHeight);
    // Without tracking, Qt reports moves only while a button is held, and hovering would select
    // nothing.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Table size"));
    select(3, 3);
}

// A pitch covers a cell and the gap after it, so a point in a gap belongs to the cell before. For
// x = 60, (60 - 12) / 21 is 2.28, which is column 3. The top row answers 2, the smallest row
// count.
std::optional<std::pair<int, int>> TableSizeGrid::cellAt(QPointF point)
{
    const double x = point.x() - margin, y = point.y() - margin;
    // Checked before the casts, which round toward zero and would count a point just inside the
    // margin as column or row 1.
    if (x < 0 || y < 0)
        return std::nullopt;
    const int column = int(x / pitch) + 1, row = int(y / pitch) + 1;
    if (column > count || row > count)
        return std::nullopt;
    return std::pair{column, std::max(row, 2)};
}

QString TableSizeGrid::label(int columns, int rows)
{
    return QStringLiteral("%1 %2 \u00D7 %3 rows").arg(columns).arg(columns == 1 ? tr("column") : tr("columns")).arg(rows);
}

// Does not clamp; callers pass values already in range.
void TableSizeGrid::select(int columns, int rows)
{
    m_columns = columns;
    m_rows = rows;
    setAccessibleDescription(QStringLiteral("%1 columns, %2 rows").arg(columns).arg(rows));
    update();
}

void TableSizeGrid::mouseMoveEvent(QMouseEvent *event)
{
    // Off the cells the last selection stays.
    if (const auto at = cellAt(event->position()))
        select(at->first, at->second);
}

void TableSizeGrid::mousePressEvent(QMouseEvent *event)
{
    const auto at = cellAt(event->position());
    if (!at)
        return;
    // Selects first, since a press can arrive without a move to the same cell before it.
    select(at->first, at->second);
    if (choose)
        choose(m_columns, m_rows);
}

void TableSizeGrid::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (choose)
            choose(m_columns, m_rows);
        return;
    case Qt::Key_Escape:
        if (cancel)
            cancel();
        return;
    case Qt::Key_Left:
        select(std::max(m_columns - 1, 1), m_rows);
        return;
    case Qt::Key_Right:
        select(std::min(m_columns + 1, count), m_rows);
        return;
    case Qt::Key_Down:
        select(m_columns, std::min(m_rows + 1, count));
        return;
    case Qt::Key_Up:
        select(m_columns, std::max(m_rows - 1, 2));
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TableSizeGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const QColor accent = palette().color(QPalette::Highlight);
    QColor empty = palette().color(QPalette::Text);
    empty.setAlphaF(0.1);
    painter.setPen(Qt::NoPen);
    for (int r = 0; r < count; ++r) {
        for (int c = 0; c < count; ++c) {
            QColor fill = empty;
            // The selection holds counts while `r` and `c` start at 0, hence the strict
            // comparisons.
            if (c < m_columns && r < m_rows) {
                fill = accent;
                // The header row is drawn stronger than the body rows.
                fill.setAlphaF(r == 0 ? 0.85 : 0.45);
            }
            painter.setBrush(fill);
            painter.drawRoundedRect(QRectF(margin + pitch * c, margin + pitch * r, cell, cell), 3, 3);
        }
    }
    painter.setFont(PlatformFonts::systemFont(11));
    painter.setPen(palette().color(QPalette::PlaceholderText));
    // The cells end at 12 + 8 × 18 + 7 × 3 = 177, so the label starts 5 below them.
    painter.drawText(QRectF(margin, 182, width() - margin, labelHeight), Qt::AlignLeft | Qt::AlignTop,
                     label(m_columns, m_rows));
}

namespace TableSizePicker {

QRectF caretRect(const EditorTextEdit &view)
{
    if (!view.layoutManager())
        return {0, 0, 1, 1};
    // Keeps a selection that reaches beyond the text from asking for a caret past its end.
    const qsizetype location = std::min(view.selectedRange().location, view.text().size());
    const QRectF caret = view.layoutManager()->caretRect(location);
    const QRectF inViewport = caret.translated(-EditorViewGeometry::scrollOffset(view));
    return {inViewport.left(), inViewport.top(), 1, std::max(16.0, inViewport.height())};
}

// Calls `then` at once and returns null when there is no visible window to show a popup over.
// Otherwise `then` runs when a size is chosen, and not at all on cancel.
TableSizeGrid *present(EditorTextEdit &view, std::function<void(int, int)> then)
{
    if (!view.window() || !view.window()->isVisible()) {
        if (then)
            then(defaultSize.first, defaultSize.second);
        return nullptr;
    }
    auto *grid = new TableSizeGrid(&view);
    // A popup window does not take its parent's colours by itself: without this, the roles the
    // view inherits (the label's placeholder ink among them) would come from the application's
    // palette rather than the theme's (dark on a Black page).
    grid->setAttribute(Qt::WA_WindowPropagation);
    grid->setWindowFlags(Qt::Popup);
    grid->setAttribute(Qt::WA_DeleteOnClose);
    grid->setObjectName(QStringLiteral("tableSizePicker"));
    grid->setPalette(view.palette());
    // The callbacks are stored in the grid itself; a QPointer turns null when the grid is gone,
    // where a plain pointer would dangle.
    QPointer<TableSizeGrid> popup = grid;
    // The popup closes before `then` runs. Qt defers the deletion to the event loop, so this
    // function, owned by the grid, outlives the close.
    grid->choose = [popup, then](int columns, int rows) {
        if (popup)
            popup->close();
        if (then)
            then(columns, rows);
    };
    grid->cancel = [popup] {
        if (popup)
            popup->close();
    };
    // At the caret, which is brought into view first, and inside the window and the screen.
    EditorScroll::toVisible(view, {std::min(view.selectedRange().location, view.text().size()), 0});
    // Read after the scroll, which can change where the caret is in the viewport.
    const QRectF caret = caretRect(view);
    const QPoint below = view.viewport()->mapToGlobal(QPointF(caret.center().x(), caret.bottom()).toPoint());
    QRect frame(QPoint(below.x() - TableSizeGrid::gridWidth / 2, below.y() + 4), grid->sizeHint());
    const QRect window(view.window()->mapToGlobal(QPoint(0, 0)), view.window()->size());
    QRect room = window;
    if (const QScreen *screen = view.screen())
        room = room.intersected(screen->availableGeometry());
    // No room below: the popup goes above the caret instead, with the same distance of 4.
    if (frame.bottom() > room.bottom()) {
        const int above = view.viewport()->mapToGlobal(QPointF(caret.center().x(), caret.top()).toPoint()).y();
        frame.moveBottom(above - 4);
    }
    // QRect::right() is the last pixel inside, hence the + 1: in a room from 0 to 799 a popup 189
    // wide can start at 611 at most. std::clamp needs its upper bound not below its lower one, so
    // max covers a popup wider than the room, which then aligns with the left edge.
    frame.moveLeft(std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() + 1 - frame.width())));
    frame.moveTop(std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() + 1 - frame.height())));
    grid->move(frame.topLeft());
    grid->show();
    grid->setFocus();
    return grid;
}

} // namespace TableSizePicker
