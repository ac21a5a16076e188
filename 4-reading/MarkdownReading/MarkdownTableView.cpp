/*
 * Lays out and paints a table as one child widget per cell, all built in the constructor. Heights
 * follow from the width: rowHeights asks the cells, rowFrames stacks the answers with gaps for the
 * rules, and both place and paintEvent work from those frames, so cells and rules agree.
 * heightForWidth makes the same sum for the surrounding layout and has to count the same gaps. No
 * geometry is cached, so a resize or a changed cell height simply runs place again.
 */
#include "MarkdownReading/MarkdownTableView.h"

#include "Themes/Color.h"

#include "MarkdownReading/MarkdownRenderer.h"
#include "MarkdownReading/ReadingText.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Both thicknesses are taken up as space between the rows and painted into it; rowFrames,
// heightForWidth and paintEvent have to use the same values.
constexpr double headerRule = 1;
constexpr double bodyRule = 0.5;

} // namespace

MarkdownTableView::MarkdownTableView(const MarkdownTable &table, const QColor &ink, const QFont &font,
                                     Restyle restyle, bool allowsRelativeLinks, LinkedCell linkedCell,
                                     QWidget *parent)
    : QWidget(parent), m_table(table), m_ink(ink), m_font(font), m_restyle(std::move(restyle)),
      m_allowsRelativeLinks(allowsRelativeLinks), m_linkedCell(std::move(linkedCell))
{
    // Without the height-for-width flag a parent layout would go by sizeHint alone and not ask
    // again when the width changes.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // When this is set, row 0 of m_cells is the header, which the frame, height and paint code
    // rely on. An empty header adds no row, so body rows then start at 0.
    m_hasHeader = !m_table.header.isEmpty();
    if (m_hasHeader) {
        QList<QWidget *> row;
        for (qsizetype c = 0; c < m_table.header.size(); ++c)
            row.append(cellView(m_table.header[c], true, c));
        m_cells.append(row);
    }
    for (const QStringList &cells : m_table.rows) {
        QList<QWidget *> row;
        for (qsizetype c = 0; c < cells.size(); ++c)
            row.append(cellView(cells[c], false, c));
        m_cells.append(row);
    }
}

Qt::Alignment MarkdownTableView::alignment(const MarkdownTable &table, qsizetype column)
{
    if (column < 0 || column >= table.alignments.size())
        return Qt::AlignLeft;
    switch (table.alignments[column]) {
    case MarkdownTable::Alignment::centre: return Qt::AlignHCenter;
    case MarkdownTable::Alignment::right: return Qt::AlignRight;
    default: return Qt::AlignLeft;
    }
}

AttributedString MarkdownTableView::cellText(const QString &markdown) const
{
    // The restyle may be an empty function, and calling one would throw, hence the test below.
    const AttributedString text = MarkdownRenderer::tableCell(markdown, m_allowsRelativeLinks);
    return m_restyle ? m_restyle(text) : text;
}

QWidget *MarkdownTableView::cellView(const QString &markdown, bool isHeader, qsizetype column)
{
    const AttributedString text = cellText(markdown);
    const Qt::Alignment align = alignment(m_table, column);
    // Cells with links or formulas take the page's own text view, which follows links and typesets.
    if (m_linkedCell && (MarkdownRenderer::containsLink(text) || text.containsMath())) {
        if (QWidget *view = m_linkedCell(text, isHeader, align)) {
            // Reparenting hides a widget in Qt, so it has to be shown again. The table owns the
            // view from here on; a null result falls through to the plain text view below.
            view->setParent(this);
            view->show();
            return view;
        }
    }
    QFont font = m_font;
    font.setWeight(isHeader ? QFont::DemiBold : QFont::Normal);
    ReadingText::Style style;
    style.font = font;
    style.textColor = m_ink;
    style.linkColor = m_ink;
    style.alignment = align;
    return new ReadingText(text, style, this);
}

QList<double> MarkdownTableView::rowHeights(double width) const
{
    QList<double> heights;
    for (const QList<QWidget *> &row : m_cells) {
        double tallest = 0;
        if (!row.isEmpty()) {
            // Each row divides the width by its own cell count: at width 400, four cells get 100 -
            // 18 = 82 each and two get 182. Very narrow tables stop at 0 instead of going
            // negative.
            const double cellWidth = std::max(0.0, width / row.size() - 2 * cellPaddingX);
            for (QWidget *cell : row)
                tallest = std::max(tallest, double(cell->heightForWidth(int(cellWidth))));
        }
        heights.append(tallest + 2 * cellPaddingY);
    }
    return heights;
}

// The frames leave out the rules, which lie in the gaps between them. With a header 30 high and
// body rows of 40, the tops are 0, 31 and 71.5.
QList<QRectF> MarkdownTableView::rowFrames() const
{
    QList<QRectF> frames;
    const QList<double> heights = rowHeights(width());
    double y = 0;
    for (qsizetype r = 0; r < heights.size(); ++r) {
        frames.append(QRectF(0, y, width(), heights[r]));
        y += heights[r];
        const bool isHeader = m_hasHeader && r == 0;
        if (isHeader)
            y += headerRule;
        else if (r + 1 < heights.size())
            y += bodyRule;
    }
    return frames;
}

// Has to match where rowFrames ends: a header and three body rows add 1 + 2 * 0.5 = 2 to the row
// heights. The header's rule counts even when no body row follows.
int MarkdownTableView::heightForWidth(int width) const
{
    const QList<double> heights = rowHeights(width);
    double total = 0;
    for (double h : heights)
        total += h;
    if (m_hasHeader)
        total += headerRule;
    const qsizetype bodyRows = m_cells.size() - (m_hasHeader ? 1 : 0);
    if (bodyRows > 1)
        total += bodyRule * double(bodyRows - 1);
    // Rounded up, since half-point rules can leave a fraction that truncation would cut from the
    // last row.
    return int(std::ceil(total));
}

QSize MarkdownTableView::sizeHint() const
{
    // With no width yet, the height is worked out for 400, as cells measured at zero width would
    // give a meaningless hint.
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

void MarkdownTableView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

bool MarkdownTableView::event(QEvent *event)
{
    // A cell found its height (a long one is measured in steps): place again and tell the row above.
    if (event->type() == QEvent::LayoutRequest) {
        // The new height moves the rows below it, so the cells are placed again, the parent layout
        // is told, and the rules are repainted at their new positions.
        place();
        updateGeometry();
        update();
    }
    return QWidget::event(event);
}

// Measures each cell at the same truncated width as rowHeights, so that the tallest cell fills its
// row exactly between the paddings. In a row with cells 20 and 40 high the frame is 52, and they
// start 16 and 6 below its top.
void MarkdownTableView::place()
{
    const QList<QRectF> frames = rowFrames();
    for (qsizetype r = 0; r < m_cells.size() && r < frames.size(); ++r) {
        const QList<QWidget *> &row = m_cells[r];
        if (row.isEmpty())
            continue;
        const double share = frames[r].width() / row.size();
        const double cellWidth = std::max(0.0, share - 2 * cellPaddingX);
        for (qsizetype c = 0; c < row.size(); ++c) {
            QWidget *cell = row[c];
            const double h = cell->heightForWidth(int(cellWidth));
            // Centred vertically in the row.
            const double y = frames[r].top() + (frames[r].height() - h) / 2;
            cell->setGeometry(QRectF(share * c + cellPaddingX, y, cellWidth, h).toRect());
        }
    }
}

void MarkdownTableView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<QRectF> frames = rowFrames();
    const QColor rule = withOpacity(m_ink, 0.12);
    for (qsizetype r = 0; r < frames.size(); ++r) {
        const QRectF &f = frames[r];
        if (m_hasHeader && r == 0) {
            painter.fillRect(f, withOpacity(m_ink, 0.04));
            painter.fillRect(QRectF(0, f.bottom(), width(), headerRule), rule);
        } else if (r + 1 < frames.size()) {
            // The last row gets no rule, as the border closes the table there.
            painter.fillRect(QRectF(0, f.bottom(), width(), bodyRule), rule);
        }
    }
    // The border, stroked inside the bounds.
    painter.setPen(QPen(rule, 0.5));
    painter.setBrush(Qt::NoBrush);
    // The inset of 0.25 is half the pen's width, which keeps the outer half of the stroke from
    // being clipped at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 4, 4);
}
