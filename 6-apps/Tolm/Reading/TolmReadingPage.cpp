/*
 * Stacks the rows of a reading page in one column and keeps widgets only for those near the
 * visible range. Rows without a widget stand in with an estimated or earlier measured height, so
 * the page has a full length from the start. After heights change, positions() adds them up into
 * each row's y and place() then moves the widgets there, in that order. build() creates the rows
 * that meet a range and evicts far ones, and a layout request from a row has the built rows
 * measured again.
 */
#include "Tolm/Reading/TolmReadingPage.h"

#include <QEvent>
#include <QSet>

#include <algorithm>
#include <cmath>

TolmReadingPage::TolmReadingPage(Factory factory, Estimator estimator, double topPadding, double bottomPadding,
                                 QWidget *parent)
    : QWidget(parent), m_factory(std::move(factory)), m_estimator(std::move(estimator)), m_topPadding(topPadding),
      m_bottomPadding(bottomPadding)
{
    setObjectName(QStringLiteral("readingPage"));
}

// Rows that bring along a widget already on the page keep it; widgets that no new row holds are
// hidden and deleted. The count of built rows is taken afresh from the new list.
void TolmReadingPage::setRows(QList<Row> rows)
{
    QSet<QWidget *> kept;
    m_built = 0;
    for (Row &row : rows) {
        if (row.widget)
            kept.insert(row.widget);
        if (row.built)
            ++m_built;
        if (!row.built || !row.measured)
            row.estimate = m_estimator(row, m_columnWidth);
    }
    // Later, not now: a row may be handling the event that brought the new rows.
    for (const Row &old : std::as_const(m_rows)) {
        if (old.widget && !kept.contains(old.widget)) {
            old.widget->hide();
            old.widget->deleteLater();
        }
    }
    m_rows = std::move(rows);
    positions();
    place();
}

void TolmReadingPage::setColumn(double x, double width)
{
    // An unchanged column costs nothing. A new x alone only moves the widgets, as the heights
    // depend on the width.
    if (x == m_columnX && width == m_columnWidth)
        return;
    const bool widthChanged = width != m_columnWidth;
    m_columnX = x;
    m_columnWidth = width;
    if (widthChanged) {
        for (Row &row : m_rows) {
            if (row.built) {
                row.measured = row.widget ? double(row.widget->heightForWidth(placedWidth())) : 0.0;
            } else {
                // A height measured at the old width no longer holds, so an unbuilt row goes back
                // to an estimate.
                row.measured.reset();
                row.estimate = m_estimator(row, width);
            }
        }
    }
    positions();
    place();
}

int TolmReadingPage::placedWidth() const
{
    // Measured at the width placing gives, so that a view is never laid out at two widths.
    return QRectF(m_columnX, 0, m_columnWidth, 1).toRect().width();
}

// A row whose factory gives no widget still counts as built, with height 0, so it is not asked for
// again. The factory must not replace the page's rows, because the reference points into m_rows.
void TolmReadingPage::buildRow(Row &row)
{
    row.built = true;
    ++m_built;
    row.widget = m_factory(row, this);
    if (row.widget) {
        row.widget->setParent(this);
        row.measured = double(row.widget->heightForWidth(placedWidth()));
        // Sized before it shows, so that showing lays it out once at its real width.
        row.widget->setGeometry(QRectF(m_columnX, row.y + row.topPad, m_columnWidth, *row.measured).toRect());
        row.widget->show();
    } else {
        row.measured = 0.0;
    }
}

bool TolmReadingPage::build(double top, double bottom, bool all)
{
    bool builtAny = false;
    // Building changes heights, and so which rows meet the range: repeat until it holds.
    for (int round = 0; round < 8; ++round) {
        bool built = false;
        // rowAt() gives -1 when top lies below the last row; the search then starts at row 0.
        const int first = all ? 0 : std::max(0, rowAt(top));
        for (int i = first; i < m_rows.size(); ++i) {
            Row &row = m_rows[i];
            if (!all && row.y >= bottom)
                break;
            if (!row.built) {
                buildRow(row);
                built = true;
            }
        }
        // A row guessed at 100 and measured at 40 pulls all later rows up by 60, which may bring
        // more of them into the range for the next round.
        positions();
        builtAny = builtAny || built;
        if (!built)
            break;
    }
    // Keeps two range heights on either side: for 1000 to 1800, rows touching -600 to 3400 stay.
    // Building everything evicts nothing.
    if (!all)
        evict(top - 2 * (bottom - top), bottom + 2 * (bottom - top));
    place();
    return builtAny;
}

void TolmReadingPage::evict(double keepTop, double keepBottom)
{
    // Far rows give their views back; their measured height stays until the width changes.
    for (Row &row : m_rows) {
        // Overlap is enough to stay; a row that only touches the edge of the range goes.
        if (!row.built || (row.y + row.height() > keepTop && row.y < keepBottom))
            continue;
        if (row.widget) {
            row.widget->hide();
            row.widget->deleteLater();
            row.widget = nullptr;
        }
        row.built = false;
        --m_built;
    }
}

void TolmReadingPage::remeasure()
{
    for (Row &row : m_rows) {
        if (row.built && row.widget)
            row.measured = double(row.widget->heightForWidth(placedWidth()));
    }
    positions();
    place();
}

// Each row starts where the one before ends. rowAt() searches by these values, so this has to run
// after any change in height.
void TolmReadingPage::positions()
{
    double y = m_topPadding;
    for (Row &row : m_rows) {
        row.y = y;
        y += row.height();
    }
}

void TolmReadingPage::place()
{
    // Setting a geometry can make a row send a layout request; the flag has event() ignore it, so
    // placing does not start another round of measuring.
    m_placing = true;
    for (const Row &row : std::as_const(m_rows)) {
        if (!row.widget)
            continue;
        const QRect frame = QRectF(m_columnX, row.y + row.topPad, m_columnWidth, row.measured.value_or(0)).toRect();
        if (row.widget->geometry() != frame)
            row.widget->setGeometry(frame);
    }
    m_placing = false;
}

// Tries the expected place first: with the panel in front (id -1), block 5 should be at index 6.
// If the ids do not line up, it searches all rows, and gives -1 when the block is absent.
int TolmReadingPage::indexOf(int blockID) const
{
    // Rows are in block order with at most the panel before them.
    int guess = blockID + (m_rows.isEmpty() || m_rows.first().blockID != -1 ? 0 : 1);
    if (guess >= 0 && guess < m_rows.size() && m_rows[guess].blockID == blockID)
        return guess;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].blockID == blockID)
            return i;
    }
    return -1;
}

int TolmReadingPage::rowAt(double y) const
{
    // Finds the first row whose bottom lies below y. With bottoms at 100 and 150, y = 100 gives
    // the second row; a y in the top padding gives the first.
    auto it = std::upper_bound(m_rows.begin(), m_rows.end(), y,
                               [](double value, const Row &row) { return value < row.y + row.height(); });
    return it == m_rows.end() ? -1 : int(it - m_rows.begin());
}

// Builds the row on demand, wherever it lies. Null means a bad index or a row that shows nothing.
QWidget *TolmReadingPage::rowView(int index)
{
    if (index < 0 || index >= m_rows.size())
        return nullptr;
    if (!m_rows[index].built) {
        buildRow(m_rows[index]);
        positions();
        place();
    }
    return m_rows[index].widget;
}

// Without rows the end sits just under the top padding: a padding of 20 gives 21.
double TolmReadingPage::endBottom() const
{
    const double rowsBottom = m_rows.isEmpty() ? m_topPadding : m_rows.last().y + m_rows.last().height();
    return rowsBottom + 1;
}

double TolmReadingPage::contentHeight() const
{
    return endBottom() + m_bottomPadding;
}

bool TolmReadingPage::event(QEvent *event)
{
    // A row's content changed its size by itself, so the heights are taken again before listeners
    // are told that the rows moved.
    if (event->type() == QEvent::LayoutRequest && !m_placing) {
        remeasure();
        emit rowsResized();
    }
    return QWidget::event(event);
}
