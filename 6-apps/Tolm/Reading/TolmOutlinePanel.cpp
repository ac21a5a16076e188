/*
 * Filters headings by a typed query, draws the matches as rows and hands the picked one to a
 * callback. A change of the field's text resets the highlight and runs refresh(), which rebuilds
 * m_visible and then the heights, the repaint and the accessibility notice that depend on it.
 * RowList keeps no rows of its own: it paints, measures and hit-tests from the panel's m_visible
 * and m_highlighted. Keyboard focus stays in the field, whose key presses an event filter turns
 * into move(), pick() or the close callback. Assistive technology sees the drawn rows through
 * interfaces that hold a row index and read the current item when asked.
 */
#include "Tolm/Reading/TolmOutlinePanel.h"

#include "Themes/Color.h"

#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"
#include "Themes/PlatformFonts.h"
#include "UIComponents/SymbolImage.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Filtering, painting and marked() all trim through here, so the rows kept and the ranges marked
// come from the same query.
QString trimmedQuery(const QString &query)
{
    return trimmed(query, TrimSet::spacesAndTabs);
}

// Where the folded query first occurs in the title, in the title's own offsets.
std::optional<std::pair<qsizetype, qsizetype>> firstMatch(const QString &title, const QString &query)
{
    // Folding can change the length of the text, so a position in the folded title is no position
    // in the title; the map gives, for each folded unit, the title offset it came from.
    if (query.isEmpty())
        return std::nullopt;
    QList<qsizetype> map;
    const QString folded = TextCompare::foldedForSearch(title, true, true, &map);
    const QString needle = TextCompare::foldedForSearch(query, true, true);
    // A query can be non-empty and still fold to nothing. An empty needle would be found at 0, and
    // lastUnit would then be -1.
    if (needle.isEmpty())
        return std::nullopt;
    const qsizetype at = folded.indexOf(needle);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = map[at];
    const qsizetype lastUnit = at + needle.size() - 1;
    qsizetype end = map[lastUnit] + 1;
    // Take in the whole last character (a surrogate pair, or the marks folded away after it).
    const qsizetype next = lastUnit + 1 < map.size() ? map[lastUnit + 1] : title.size();
    // For "Cafe" plus a combining accent, then " au", and the query "cafe", the last matched unit
    // maps to 3, so end starts at 4; the next folded unit maps to 5, past the accent, and the
    // length becomes 5. If the next unit came from the same title character as the last one, next
    // would not lie past it, and the max keeps that character in.
    end = std::max(end, next);
    return std::pair{start, end - start};
}

} // namespace

// The rows, drawn: one per visible item, 25 points each, clicked to pick.
class TolmOutlinePanel::RowList : public QWidget
{
public:
    explicit RowList(TolmOutlinePanel *panel) : QWidget(panel), m_panel(panel) {}

    // The 8 is 4 points of space above the first row and 4 below the last. The offset 4 + index *
    // rowHeight recurs in rowRect, rowsIn, both the painting and the mouse code, and the panel's
    // scrolling; they must change together.
    QSize sizeHint() const override
    {
        return QSize(int(panelWidth), int(m_panel->m_visible.size() * rowHeight + 8));
    }

    qsizetype rowCount() const { return m_panel->m_visible.size(); }
    const MarkdownOutlineItem &row(qsizetype index) const { return m_panel->m_visible[index]; }
    QRect rowRect(qsizetype index) const { return QRect(0, int(4 + index * rowHeight), width(), int(rowHeight)); }
    // The highlight is set first because pick() reads it to find the item. The callback runs last,
    // so nothing here touches the panel after it.
    void pickRow(qsizetype index)
    {
        m_panel->m_highlighted = int(index);
        update();
        m_panel->pick();
    }

    // The rows that reach into `exposed`: a paint draws what the list shows, however long it is.
    std::pair<qsizetype, qsizetype> rowsIn(const QRect &exposed) const
    {
        // The result is half-open: first row, and one past the last. An exposed area from y 54 to
        // 103 gives floor(50 / 25) = 2 and floor(99 / 25) + 1 = 4, so rows 2 and 3 are drawn.
        // Clamping covers the space above and below the rows and an empty list.
        const qsizetype count = rowCount();
        const auto clampRow = [count](double row) { return qsizetype(std::clamp<double>(row, 0, double(count))); };
        return {clampRow(std::floor((exposed.top() - 4) / rowHeight)),
                clampRow(std::floor((exposed.bottom() - 4) / rowHeight) + 1)};
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const OrvelWritingPalette palette = m_panel->m_theme.palette();
        const QString query = trimmedQuery(m_panel->query());
        const auto [first, last] = rowsIn(event->rect());
        for (qsizetype i = first; i < last; ++i) {
            const MarkdownOutlineItem &item = m_panel->m_visible[i];
            const QRectF row(0, 4 + i * rowHeight, width(), rowHeight);
            if (i == m_panel->m_highlighted) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(withOpacity(palette.accent, 0.16));
                painter.drawRoundedRect(row.adjusted(6, 0, -6, 0), 6, 6);
            }
            const QFont font = PlatformFonts::systemFont(13, m_panel->rowIsSemibold(item) ? QFont::DemiBold : QFont::Normal);
            const QFontMetricsF metrics(font);
            const double left = 12 + m_panel->rowIndent(item);
            const double available = width() - left - 12;
            const QString title = metrics.elidedText(item.title, Qt::ElideRight, available);
            const double baseline = row.top() + (rowHeight - metrics.height()) / 2 + metrics.ascent();
            painter.setFont(font);
            painter.setPen(m_panel->rowColour(item));
            // An elided title is drawn without a mark: offsets found in the full title may point
            // past the cut or into the ellipsis.
            const auto mark = title == item.title ? firstMatch(title, query) : std::nullopt;
            if (!mark) {
                painter.drawText(QPointF(left, baseline), title);
                continue;
            }
            // Before, the match in bold accent, after.
            QFont bold = font;
            bold.setWeight(QFont::Bold);
            const QString before = title.left(mark->first);
            const QString match = title.mid(mark->first, mark->second);
            const QString after = title.mid(mark->first + mark->second);
            double x = left;
            painter.drawText(QPointF(x, baseline), before);
            x += metrics.horizontalAdvance(before);
            painter.setFont(bold);
            painter.setPen(palette.accent);
            painter.drawText(QPointF(x, baseline), match);
            // The match is measured with the bold metrics it was drawn with; the regular ones
            // would put the rest of the title at the wrong x.
            x += QFontMetricsF(bold).horizontalAdvance(match);
            painter.setFont(font);
            painter.setPen(m_panel->rowColour(item));
            painter.drawText(QPointF(x, baseline), after);
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // Rounding down before the cast matters above the first row: y = 2 gives -0.08, which
        // floor turns into -1 and the check rejects, where a bare cast would give row 0. A click
        // at y = 60 gives 2.24, row 2.
        const int index = int(std::floor((event->position().y() - 4) / rowHeight));
        if (index < 0 || index >= m_panel->m_visible.size())
            return;
        pickRow(index);
    }

private:
    TolmOutlinePanel *m_panel;
};

namespace {

// One drawn row for assistive technology: a button named by the heading's title, whose value
// is its level. The level is its description too: the AT-SPI bridge gives a button no value.
class AccessibleOutlineRow : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    AccessibleOutlineRow(QWidget *list, qsizetype index) : m_list(list), m_index(index) {}

    // The guarded pointer turns null when the list is destroyed, and the index can fall outside
    // the list after filtering. The text, rectangle and action check this before they read a row.
    bool isValid() const override { return m_list && m_index < rows()->rowCount(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_list.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = !isValid() || !m_list->isVisible();
        return state;
    }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const MarkdownOutlineItem &item = rows()->row(m_index);
        if (t == QAccessible::Name)
            return item.title;
        if (t == QAccessible::Value || t == QAccessible::Description)
            return QStringLiteral("Heading level ") + QString::number(item.level);
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect row = rows()->rowRect(m_index);
        return QRect(m_list->mapToGlobal(row.topLeft()), row.size());
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The caller gets a void pointer and casts it back to the action interface, so the cast to
        // that base has to happen here: with two base classes, its address can differ from that of
        // this object.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && isValid())
            rows()->pickRow(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    TolmOutlinePanel::RowList *rows() const { return static_cast<TolmOutlinePanel::RowList *>(m_list.data()); }

    QPointer<QWidget> m_list;
    // A position, not a heading: after a new query the same interface speaks for whichever heading
    // now stands in that row.
    qsizetype m_index;
};

} // namespace

// The drawn rows as a list of buttons, one per visible heading.
class TolmOutlinePanel::AccessibleRows : public QAccessibleWidget
{
public:
    explicit AccessibleRows(RowList *list) : QAccessibleWidget(list, QAccessible::List) {}
    ~AccessibleRows() override
    {
        // The registered interfaces belong to Qt's accessibility cache, so they have to be removed
        // from it by id.
        for (const QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(list()->rowCount()); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Rows are registered on first demand and without gaps, so that m_rows[i] stands for row
        // i: asking for child 5 first makes 0 to 5. The list doesn't shrink with the filter; the
        // entries past the end report themselves invalid and serve again when the rows return.
        if (index >= m_rows.size()) {
            for (qsizetype i = m_rows.size(); i <= index; ++i)
                m_rows.append(QAccessible::registerAccessibleInterface(new AccessibleOutlineRow(list(), i)));
        }
        return QAccessible::accessibleInterface(m_rows[index]);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            if (QAccessible::accessibleInterface(m_rows[i]) == child)
                return int(i);
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint local = list()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < childCount(); ++i)
            if (list()->rowRect(i).contains(local))
                return child(i);
        return nullptr;
    }

    static QAccessibleInterface *factory(const QString &, QObject *object)
    {
        // RowList has no Q_OBJECT, so its meta-object and class name are those of QWidget and only
        // a dynamic_cast can tell it apart. Null leaves any other object to the other factories.
        if (auto *rows = dynamic_cast<RowList *>(object))
            return new AccessibleRows(rows);
        return nullptr;
    }

private:
    RowList *list() const { return static_cast<RowList *>(widget()); }

    mutable QList<QAccessible::Id> m_rows;
};

// The widgets are built before the closing refresh(), which uses the divider, the scroll area, the
// list and the field's text.
TolmOutlinePanel::TolmOutlinePanel(QList<MarkdownOutlineItem> items, TolmTheme theme,
                                   std::function<void(const MarkdownOutlineItem &)> onPick,
                                   std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_items(std::move(items)), m_theme(theme), m_onPick(std::move(onPick)),
      m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("TolmOutlinePanel"));
    // Every row's indent, weight and colour read it: taken once, over all the items.
    if (!m_items.isEmpty())
        m_baseLevel = std::ranges::min(m_items, {}, &MarkdownOutlineItem::level).level;
    const OrvelWritingPalette palette = theme.palette();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(shadowMargin, shadowMargin / 2, shadowMargin, shadowMargin);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    auto *icon = new QLabel(header);
    icon->setPixmap(SymbolImage::pixmap(QStringLiteral("list.bullet"), 12, palette.secondary, devicePixelRatioF()));
    row->addWidget(icon);
    m_field = new QLineEdit(header);
    m_field->setFrame(false);
    m_field->setFont(PlatformFonts::systemFont(13));
    m_field->setPlaceholderText(placeholder());
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::Text, palette.ink);
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    fieldPalette.setColor(QPalette::PlaceholderText, palette.secondary);
    m_field->setPalette(fieldPalette);
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);
    column->addWidget(header);

    m_divider = new QWidget(this);
    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);
    QPalette dividerPalette = m_divider->palette();
    dividerPalette.setColor(QPalette::Window, withOpacity(palette.ink, 0.08));
    m_divider->setPalette(dividerPalette);
    column->addWidget(m_divider);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Factories are global to the process, so one installation serves every panel.
    static std::once_flag accessible;
    std::call_once(accessible, [] { QAccessible::installFactory(AccessibleRows::factory); });
    m_list = new RowList(this);
    // The scroll area takes over as the list's parent, which is why RowList keeps its own pointer
    // to the panel.
    m_scroll->setWidget(m_list);
    column->addWidget(m_scroll);

    connect(m_field, &QLineEdit::textChanged, this, [this] {
        // Reset before refresh(), which scrolls to the highlight; the old index could lie past the
        // end of the shorter list.
        m_highlighted = 0;
        refresh();
    });

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 36));
    shadow->setBlurRadius(32);
    shadow->setOffset(0, 6);
    setGraphicsEffect(shadow);
    refresh();
}

QString TolmOutlinePanel::query() const
{
    return m_field->text();
}

void TolmOutlinePanel::setQuery(const QString &query)
{
    m_field->setText(query);
}

QString TolmOutlinePanel::placeholder() const
{
    return m_items.isEmpty() ? QStringLiteral("No headings in this file") : QStringLiteral("Jump to heading");
}

QList<MarkdownOutlineItem> TolmOutlinePanel::visibleRows() const
{
    const QString q = trimmedQuery(query());
    if (q.isEmpty())
        return m_items;
    // Both sides are folded with the same options as in firstMatch. A query that folds to nothing
    // is contained in every title, so all rows stay, unmarked.
    const QString needle = TextCompare::foldedForSearch(q, true, true);
    QList<MarkdownOutlineItem> rows;
    for (const MarkdownOutlineItem &item : m_items) {
        if (TextCompare::foldedForSearch(item.title, true, true).contains(needle))
            rows.append(item);
    }
    return rows;
}

int TolmOutlinePanel::baseLevel() const
{
    return m_baseLevel;
}

double TolmOutlinePanel::rowIndent(const MarkdownOutlineItem &item) const
{
    // With a base level of 2, a level 4 heading is indented by 28 points. The max keeps an item
    // above the base level at 0.
    return 14.0 * std::max(0, item.level - baseLevel());
}

bool TolmOutlinePanel::rowIsSemibold(const MarkdownOutlineItem &item) const
{
    return item.level == baseLevel();
}

QColor TolmOutlinePanel::rowColour(const MarkdownOutlineItem &item) const
{
    const OrvelWritingPalette palette = m_theme.palette();
    // The top two levels get the ink colour: with base 2, levels 2 and 3 do, and 4 onwards is
    // secondary.
    return item.level <= baseLevel() + 1 ? palette.ink : palette.secondary;
}

std::optional<std::pair<qsizetype, qsizetype>> TolmOutlinePanel::marked(const QString &title) const
{
    return firstMatch(title, trimmedQuery(query()));
}

int TolmOutlinePanel::listHeight() const
{
    if (m_visible.isEmpty())
        return 0;
    // Three rows give 83 points; thirteen would give 333 and are held at 320, from where the list
    // scrolls.
    return int(std::min(rowHeight * m_visible.size() + 8, maxListHeight));
}

void TolmOutlinePanel::refresh()
{
    // Comes first, as listHeight() and the row list read m_visible.
    m_visible = visibleRows();
    const bool any = !m_visible.isEmpty();
    m_divider->setVisible(any);
    m_scroll->setVisible(any);
    m_scroll->setFixedHeight(listHeight());
    // The scroll area resizes its widget to the viewport, so this minimum is what gives a long
    // list something to scroll: 20 rows need 508 points in a viewport of 320.
    m_list->setMinimumHeight(int(m_visible.size() * rowHeight + 8));
    m_list->update();
    // The rows read out are the ones shown.
    QAccessibleEvent reordered(m_list, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reordered);
    updateGeometry();
    if (QWidget *p = parentWidget()) {
        // The outline layer sizes itself to the panel.
        p->updateGeometry();
        // Posted rather than sent, so the layout runs from the event loop after refresh() has
        // finished; the event queue owns the event.
        if (p->parentWidget())
            QCoreApplication::postEvent(p->parentWidget(), new QEvent(QEvent::LayoutRequest));
    }
    scrollToHighlighted();
}

void TolmOutlinePanel::scrollToHighlighted()
{
    if (m_highlighted < 0 || m_highlighted >= m_visible.size())
        return;
    const int top = int(4 + m_highlighted * rowHeight);
    // Asks for the middle of the row with a margin of half a row plus 4. For row 0 that is y = 16
    // with margin 16, which reaches 0 and so brings the space above the first row back into view.
    m_scroll->ensureVisible(0, top + int(rowHeight / 2), 0, int(rowHeight / 2) + 4);
}

void TolmOutlinePanel::pick()
{
    // With no matches the highlight is still 0, so the range check is what makes Return do
    // nothing. The callback gets a reference into m_visible, good until the next refresh or the
    // end of the panel.
    if (m_highlighted >= 0 && m_highlighted < m_visible.size() && m_onPick)
        m_onPick(m_visible[m_highlighted]);
}

void TolmOutlinePanel::move(int step)
{
    const qsizetype count = m_visible.size();
    if (count == 0)
        return;
    // Wraps at both ends. The remainder of a negative number is negative in C++, hence the added
    // count: from row 0 of 5, a step of -1 gives -1, then 4. The early return above also prevents
    // a division by zero.
    m_highlighted = int(((m_highlighted + step) % count + count) % count);
    m_list->update();
    scrollToHighlighted();
}

bool TolmOutlinePanel::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps these keys from the line edit; every other key goes on to it as typing.
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: pick(); return true;
        case Qt::Key_Escape:
            if (m_onClose)
                m_onClose();
            return true;
        case Qt::Key_Down: move(1); return true;
        case Qt::Key_Up: move(-1); return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QSize TolmOutlinePanel::sizeHint() const
{
    // The 20 is the header's top and bottom margins, the 1 below it the divider. With a field 20
    // high and three rows the height is 11 + 40 + 84 + 22 = 157, and the width 340 + 44 = 384.
    const int header = m_field->sizeHint().height() + 20;
    const int list = m_visible.isEmpty() ? 0 : 1 + listHeight();
    return QSize(int(panelWidth) + 2 * shadowMargin, shadowMargin / 2 + header + list + shadowMargin);
}

void TolmOutlinePanel::paintEvent(QPaintEvent *)
{
    const OrvelWritingPalette palette = m_theme.palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The same insets as the column layout's margins, so the child widgets lie on the card and the
    // shadow has the rest.
    const QRectF card = QRectF(rect()).adjusted(shadowMargin, shadowMargin / 2, -shadowMargin, -shadowMargin);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.page);
    painter.drawRoundedRect(card, 12, 12);
    painter.setPen(QPen(withOpacity(palette.ink, 0.12), 1));
    painter.setBrush(Qt::NoBrush);
    // Half a point inwards, the one-point line falls wholly inside the card's edge instead of
    // straddling it.
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void TolmOutlinePanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Without focus in the field, neither typing nor the filtered keys would reach the panel.
    m_field->setFocus();
}
