/*
 * Lays a transparent widget over a text edit's viewport and shows table controls on it: row and
 * column handles for the table holding the caret, add buttons for the table near the pointer.
 * layout() turns a text index into a table snapshot, and refresh() and pointerMoved() keep one for
 * the caret and one for the pointer. visibleParts() derives the control rectangles from these
 * snapshots, and the mask, hit testing and painting all use it, so they agree. Clicks and menu
 * items leave as commands through the perform callback.
 */
#include "VarneEditorKit/Tables/TableChrome.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"
#include "VarneEditorKit/Tables/TableGrid.h"
#include "VarneEditorKit/Attributes/TableRowGeometry.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "VarneCore/Editing/MarkdownTableEditing.h"

#include "Platform/TextLines.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>

namespace {

// Margin in pixels by which a part takes the pointer beyond its drawn edge. The mask and partAt()
// must use the same value, or presses in the difference would be swallowed without effect.
constexpr double grow = 3;

QRectF grown(const QRectF &rect, double dx, double dy)
{
    return rect.adjusted(-dx, -dy, dx, dy);
}

bool carriesRow(const AttributeStore &store, qsizetype at)
{
    return store.has(TextAttributeKey::varneTableRow, at);
}

} // namespace

TableChrome::TableChrome(EditorTextEdit &view) : QWidget(view.viewport()), m_view(&view)
{
    setObjectName(QStringLiteral("tableChrome"));
    // Without tracking, Qt sends moves only while a button is held. Both this widget and the
    // viewport need it, because the pointer is over one or the other depending on the mask.
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
    setGeometry(view.viewport()->rect());
    view.viewport()->installEventFilter(this);
    view.viewport()->setMouseTracking(true);
    connect(view.document(), &QTextDocument::contentsChanged, this, &TableChrome::refreshSoon);
    connect(view.verticalScrollBar(), &QScrollBar::valueChanged, this, &TableChrome::refreshSoon);
    if (view.layoutManager())
        connect(view.layoutManager(), &QAbstractTextDocumentLayout::update, this, &TableChrome::refreshSoon);
    hide();
}

TableChrome *TableChrome::install(EditorTextEdit &view)
{
    // The widget is a child of the viewport, which owns it, so a repeated install finds and
    // returns the one already there.
    if (auto *existing = view.viewport()->findChild<TableChrome *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new TableChrome(view);
}

void TableChrome::refreshSoon()
{
    if (m_refreshQueued)
        return;
    // Several signals in one pass of the event loop lead to a single refresh. The flag is cleared
    // before refresh() runs, so a signal raised during it can queue another. The timer has this
    // widget as its context and does not fire once the widget is gone.
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshQueued = false;
        refresh();
    });
}

// Finds the table around index by walking up over lines marked as rows, then down collecting their
// rectangles and cells. Returns nothing if the index is outside the text or on an unmarked line,
// or if no row is laid out. With forCaret set, the row holding index must itself be among the
// collected rows.
std::optional<TableChrome::Layout> TableChrome::layout(qsizetype index, const EditorTextEdit &view, bool forCaret)
{
    const EditorLayoutManager *manager = view.layoutManager();
    if (!manager)
        return std::nullopt;
    const QString &text = view.text();
    const AttributeStore &store = view.attributes();
    const qsizetype n = text.size();
    if (n == 0 || index < 0 || index > n)
        return std::nullopt;
    // After a final newline the caret is on an empty last line, which is no row even if the line
    // above it is.
    if (index == n && text[n - 1] == u'\n')
        return std::nullopt;
    // A table row's mark covers its line's characters: a line whose character here (or before
    // here, at its end) has none is no row, and a long line of text is not read for its start.
    qsizetype probe = std::min(index, n - 1);
    if (probe > 0 && TextLines::isLineTerminator(text[probe].unicode()))
        --probe;
    if (!carriesRow(store, probe))
        return std::nullopt;
    // An index equal to the text's length is allowed when the last line has no terminator, so it
    // is brought back to the last character before the lookup.
    qsizetype start = TextLines::lineBounds(text, std::min(index, n - 1)).start;
    if (!carriesRow(store, start))
        return std::nullopt;
    while (start > 0) {
        // start - 1 is the last character of the line above, so its bounds give that line's start.
        // The walk ends at the first line without the mark.
        const qsizetype above = TextLines::lineBounds(text, start - 1).start;
        if (!carriesRow(store, above))
            break;
        start = above;
    }

    Layout result;
    std::optional<TableRowGeometry> first;
    for (qsizetype v = start; v < n;) {
        if (!carriesRow(store, v))
            break;
        const TextLines::LineBounds line = TextLines::lineBounds(text, v);
        const qsizetype ls = line.start, le = line.end, ce = line.contentsEnd;
        const std::optional<TableRowGeometry> g =
            ce > ls ? store.value<TableRowGeometry>(TextAttributeKey::varneTableRow, ls) : std::nullopt;
        if (g) {
            // The column dividers come from the first row that has geometry, even if that row is
            // not laid out and adds no rectangle.
            if (!first)
                first = g;
            const auto firstFragment = manager->lineFragment(manager->firstLaidOutGlyph(ls));
            const auto lastFragment = manager->lineFragment(ce - 1);
            // A line not laid out yet is left out.
            if (firstFragment && lastFragment) {
                // A row can wrap over several fragments, so its height runs from the top of the
                // first to the bottom of the last.
                const QRectF rect(firstFragment->rect.left() + EditorLayoutManager::lineFragmentPadding,
                                  firstFragment->rect.top(), g->width,
                                  lastFragment->rect.bottom() - firstFragment->rect.top());
                result.frame = result.frame.isNull() ? rect : result.frame.united(rect);
                // The header rule line widens the frame but is not added as a row. A caret on it
                // therefore leaves caretRow unset, and the caret lookup returns nothing.
                if (!store.has(TextAttributeKey::varneTableHeaderRule, ce - 1)) {
                    const QList<TextRange> cells = TableGrid::row({ls, ce - ls}, text).cells;
                    if (forCaret && ls <= index && index <= ce) {
                        // The row is appended further down, so the present size is the index it
                        // will get.
                        result.caretRow = result.rows.size();
                        qsizetype column = cells.isEmpty() ? 0 : cells.size() - 1;
                        for (qsizetype i = 0; i < cells.size(); ++i) {
                            // The first cell ending at or after the caret wins. With cells ending
                            // at 5 and 11, a caret at 6 is in column 1; a caret at 12 matches none
                            // and keeps the last column.
                            if (cells[i].end() >= index) {
                                column = i;
                                break;
                            }
                        }
                        result.caretColumn = column;
                    }
                    result.rows.append({rect, {ls, ce - ls}, cells});
                }
            }
        }
        // Taking at least one step keeps the loop moving whatever bounds come back.
        v = std::max(v + 1, le);
    }
    if (!first || result.rows.isEmpty() || result.frame.isNull() || (forCaret && !result.caretRow))
        return std::nullopt;
    // Dividers are offsets from the table's left edge. With dividers 80 and 150, width 240 and a
    // frame starting at 10, the columns are 10 to 90, 90 to 160 and 160 to 250.
    QList<double> bounds{0};
    bounds += first->dividers;
    bounds.append(first->width);
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i)
        result.columns.append({result.frame.left() + bounds[i], result.frame.left() + bounds[i + 1]});
    return result;
}

void TableChrome::refresh()
{
    if (!m_view)
        return;
    setGeometry(m_view->viewport()->rect());
    const TextRange selection = m_view->selectedRange();
    // The window's first responder, whether or not the window has the keyboard now.
    const bool active = !m_view->isReadOnly() && m_view->window()->focusWidget() == m_view && selection.length == 0;
    m_caretLayout = active ? layout(selection.location, *m_view, true) : std::nullopt;
    // The hovered table is looked up again from the start of its first row, since an edit may have
    // changed its rows or removed it. layout() never returns an empty row list, so first() is
    // valid, and it rejects a location now beyond the text.
    if (m_hoverLayout)
        m_hoverLayout = layout(m_hoverLayout->rows.first().line.location, *m_view, false);
    partsChanged();
}

// Rectangles are in viewport coordinates, which are also this widget's own because its geometry
// follows the viewport's rect. Handles come before add buttons, and partAt() takes the first
// match, so a handle wins where they overlap.
QList<TableChrome::VisiblePart> TableChrome::visibleParts() const
{
    QList<VisiblePart> parts;
    if (!m_view || !m_view->layoutManager())
        return parts;
    const auto toView = [this](const QRectF &r) { return EditorViewGeometry::toViewport(*m_view, r); };
    const QRectF bounds = rect();
    if (m_caretLayout && m_caretLayout->caretRow) {
        const QRectF frame = toView(m_caretLayout->frame);
        const QRectF row = toView(m_caretLayout->rows[*m_caretLayout->caretRow].rect);
        // The handle is placed 18 pixels left of the table but kept inside the widget: a frame
        // starting at 10 would give -8, so the handle goes to 1.
        parts.append({Part::rowHandle, QRectF(std::max(frame.left() - 18, bounds.left() + 1), row.center().y() - 10, 8, 20),
                      *m_caretLayout});
        const qsizetype c = m_caretLayout->caretColumn.value_or(0);
        if (c < m_caretLayout->columns.size()) {
            const auto [minX, maxX] = m_caretLayout->columns[c];
            // Just the horizontal extent of this rectangle is used. frame.top() is already in view
            // coordinates, so the converted y has no meaning.
            const QRectF column = toView(QRectF(minX, frame.top(), maxX - minX, 1));
            parts.append({Part::columnHandle, QRectF(column.center().x() - 10, frame.top() - 15, 20, 12), *m_caretLayout});
        }
    }
    if (m_hoverLayout && !m_view->isReadOnly()) {
        const QRectF frame = toView(m_hoverLayout->frame);
        parts.append({Part::addColumn,
                      QRectF(std::min(frame.right() + 5, bounds.right() - 17), frame.top(), 16, frame.height()),
                      *m_hoverLayout});
        parts.append({Part::addRow, QRectF(frame.left(), frame.bottom() + 4, frame.width(), 16), *m_hoverLayout});
    }
    return parts;
}

std::optional<TableChrome::VisiblePart> TableChrome::partAt(QPointF point) const
{
    for (const VisiblePart &part : visibleParts())
        if (grown(part.rect, grow, grow).contains(point))
            return part;
    return std::nullopt;
}

void TableChrome::partsChanged()
{
    // Only the parts take the pointer; everywhere else it reaches the text underneath.
    QRegion region;
    for (const VisiblePart &part : visibleParts())
        region += grown(part.rect, grow, grow).toAlignedRect();
    if (region.isEmpty()) {
        hide();
    } else {
        setMask(region);
        show();
        raise();
    }
    update();
}

// Takes viewport coordinates, from the event filter when the pointer is over text and from
// mouseMoveEvent() when it is over a part.
void TableChrome::pointerMoved(QPointF p)
{
    if (!m_view || !m_view->layoutManager())
        return;
    std::optional<Layout> next;
    const auto near = [this](const Layout &l) {
        return grown(EditorViewGeometry::toViewport(*m_view, l.frame), 30, 28);
    };
    // The current table is kept while the pointer is within 30 pixels sideways or 28 above and
    // below. The add buttons lie outside the frame, reaching up to 21 pixels to the right and 20
    // below, so a tighter limit could make them vanish as the pointer approaches.
    if (m_hoverLayout && near(*m_hoverLayout).contains(p)) {
        next = m_hoverLayout;
    } else {
        // The hit test works in document coordinates, so the scroll offset is added first. A fuzzy
        // hit can return text far from the pointer, which is why the found table must also pass
        // near().
        const QPointF inDocument = p + EditorViewGeometry::scrollOffset(*m_view);
        const int index = m_view->layoutManager()->hitTest(inDocument, Qt::FuzzyHit);
        if (index >= 0)
            if (std::optional<Layout> found = layout(index, *m_view, false); found && near(*found).contains(p))
                next = found;
    }
    // m_hoverLayout still holds the previous table here, so the part is looked up among those
    // shown before this move.
    const std::optional<VisiblePart> part = partAt(p);
    const std::optional<Part> partKind = part ? std::optional(part->part) : std::nullopt;
    const bool sameTable = (!m_hoverLayout && !next) || (m_hoverLayout && next && m_hoverLayout->frame == next->frame);
    m_hoverLayout = next;
    // Most moves change neither table nor part, and stopping here spares the mask and the repaint.
    if (sameTable && partKind == m_hoverPart)
        return;
    m_hoverPart = partKind;
    partsChanged();
}

void TableChrome::pointerLeft()
{
    if (!m_hoverLayout && !m_hoverPart)
        return;
    m_hoverLayout.reset();
    m_hoverPart.reset();
    partsChanged();
}

bool TableChrome::eventFilter(QObject *watched, QEvent *event)
{
    if (m_view && watched == m_view->viewport()) {
        if (event->type() == QEvent::MouseMove)
            pointerMoved(static_cast<QMouseEvent *>(event)->position());
        else if (event->type() == QEvent::Leave)
            pointerLeft();
        else if (event->type() == QEvent::Resize)
            refreshSoon();
    }
    // The events are watched, not consumed, so the text edit still handles them.
    return QWidget::eventFilter(watched, event);
}

void TableChrome::mouseMoveEvent(QMouseEvent *event)
{
    pointerMoved(event->position());
}

void TableChrome::mousePressEvent(QMouseEvent *event)
{
    // The base handler is not called: it would ignore the press and let it pass on to the viewport
    // under the handle.
    click(event->position());
}

void TableChrome::click(QPointF point)
{
    const std::optional<VisiblePart> part = partAt(point);
    if (!part)
        return;
    const Layout &table = part->layout;
    switch (part->part) {
    case Part::rowHandle:
    case Part::columnHandle: {
        // popup() returns at once, so the menu must outlive this call. It is created on the heap
        // for each click and deletes itself when closed.
        QMenu *menu = part->part == Part::rowHandle ? rowMenu(table, this) : columnMenu(table, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // A menu is a window of its own; it takes the editor window's colours.
        menu->setPalette(window()->palette());
        menu->popup(mapToGlobal(QPointF(part->rect.left(), part->rect.bottom() + 4)).toPoint());
        break;
    }
    case Part::addColumn: {
        const Layout::Row &row = table.rows.first();
        // The end of the first row's last cell puts the command in the last column, so the new
        // column goes to the table's right edge. A row without cells falls back to its line start.
        const qsizetype at = row.cells.isEmpty() ? row.line.location : row.cells.last().end();
        if (perform)
            perform(MarkdownTableCommand::columnRight, at);
        break;
    }
    case Part::addRow: {
        const Layout::Row &row = table.rows.last();
        // Any cell of the last row would do to add a row at the bottom; the first is taken.
        const qsizetype at = row.cells.isEmpty() ? row.line.location : row.cells.first().location;
        if (perform)
            perform(MarkdownTableCommand::rowBelow, at);
        break;
    }
    }
}

QAction *TableChrome::item(QMenu *menu, MarkdownTableCommand command, bool enabled) const
{
    QAction *action = menu->addAction(command.title());
    action->setEnabled(enabled);
    if (command == MarkdownTableCommand::rowBelow)
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    // The guarded pointer turns null if this widget is destroyed before the menu. Menu commands
    // pass no position, unlike the add buttons, which name the cell to act on.
    QPointer<const TableChrome> self = this;
    connect(action, &QAction::triggered, menu, [self, command] {
        if (self && self->perform)
            self->perform(command, std::nullopt);
    });
    return action;
}

QMenu *TableChrome::rowMenu(const Layout &layout, QWidget *parent) const
{
    auto *menu = new QMenu(parent);
    // The moves are worked out from the view's current selection, not from the layout passed in.
    // No result becomes an empty set, which leaves both move items disabled.
    const QSet<MarkdownTableEditing::Reorder> moves =
        m_view ? MarkdownTableEditing::availableReorders(m_view->text(), m_view->selectedRange()).value_or(QSet<MarkdownTableEditing::Reorder>{})
               : QSet<MarkdownTableEditing::Reorder>{};
    // Row 0 is the table's header: nothing can go above it, and it is neither moved nor deleted,
    // so the menu ends after one item.
    if (layout.caretRow == 0) {
        item(menu, MarkdownTableCommand::rowBelow, true);
        return menu;
    }
    item(menu, MarkdownTableCommand::rowAbove, true);
    item(menu, MarkdownTableCommand::rowBelow, true);
    menu->addSeparator();
    item(menu, MarkdownTableCommand::moveRowUp, moves.contains(MarkdownTableEditing::Reorder::moveRowUp));
    item(menu, MarkdownTableCommand::moveRowDown, moves.contains(MarkdownTableEditing::Reorder::moveRowDown));
    menu->addSeparator();
    item(menu, MarkdownTableCommand::deleteRow, true);
    return menu;
}

QMenu *TableChrome::columnMenu(const Layout &layout, QWidget *parent) const
{
    auto *menu = new QMenu(parent);
    const QSet<MarkdownTableEditing::Reorder> moves =
        m_view ? MarkdownTableEditing::availableReorders(m_view->text(), m_view->selectedRange()).value_or(QSet<MarkdownTableEditing::Reorder>{})
               : QSet<MarkdownTableEditing::Reorder>{};
    item(menu, MarkdownTableCommand::columnLeft, true);
    item(menu, MarkdownTableCommand::columnRight, true);
    menu->addSeparator();
    item(menu, MarkdownTableCommand::moveColumnLeft, moves.contains(MarkdownTableEditing::Reorder::moveColumnLeft));
    item(menu, MarkdownTableCommand::moveColumnRight, moves.contains(MarkdownTableEditing::Reorder::moveColumnRight));
    menu->addSeparator();
    item(menu, MarkdownTableCommand::alignLeft, true);
    item(menu, MarkdownTableCommand::alignCentre, true);
    item(menu, MarkdownTableCommand::alignRight, true);
    // Deleting is offered from two columns up, so this menu cannot remove a table's last column.
    if (layout.columns.size() >= 2) {
        menu->addSeparator();
        item(menu, MarkdownTableCommand::deleteColumn, true);
    }
    return menu;
}

// Paints each part at its own rectangle, without the margin added for the pointer, so that border
// stays transparent. Colours come from the text view's palette, so the controls match the text
// beneath.
void TableChrome::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPalette colours = m_view ? m_view->palette() : palette();
    const QColor accent = colours.color(QPalette::Highlight);
    const QColor label = colours.color(QPalette::Text);
    const QColor secondary = colours.color(QPalette::PlaceholderText);
    const auto alpha = [](QColor c, double a) {
        c.setAlphaF(a);
        return c;
    };
    for (const VisiblePart &part : visibleParts()) {
        const bool lit = m_hoverPart == part.part;
        const QRectF r = part.rect;
        if (part.part == Part::addColumn || part.part == Part::addRow) {
            painter.setBrush(lit ? alpha(accent, 0.18) : alpha(label, 0.05));
            painter.drawRoundedRect(r, 4, 4);
            painter.setBrush(lit ? accent : secondary);
            // Two bars of 9 by 1.5 cross at the centre to form a plus sign.
            painter.drawRect(QRectF(r.center().x() - 4.5, r.center().y() - 0.75, 9, 1.5));
            painter.drawRect(QRectF(r.center().x() - 0.75, r.center().y() - 4.5, 1.5, 9));
        } else {
            // Half the shorter side rounds the ends fully: 4 for the 8 by 20 row handle, 6 for the
            // 20 by 12 column handle.
            const double radius = std::min(r.width(), r.height()) / 2;
            painter.setBrush(lit ? accent : alpha(label, 0.16));
            painter.drawRoundedRect(r, radius, radius);
            painter.setBrush(lit ? QColor(Qt::white) : secondary);
            const bool vertical = part.part == Part::rowHandle;
            // Three dots sit at -4.5, 0 and 4.5 from the centre, along the handle's longer side.
            for (int i = -1; i <= 1; ++i) {
                const QPointF centre = vertical ? QPointF(r.center().x(), r.center().y() + 4.5 * i)
                                                : QPointF(r.center().x() + 4.5 * i, r.center().y());
                painter.drawEllipse(centre, 1.25, 1.25);
            }
        }
    }
}
