#pragma once

#include "MarkdownReading/AttributedString.h"

#include "VarneCore/Markdown/MarkdownTable.h"

#include <QColor>
#include <QFont>
#include <QWidget>

#include <functional>

// A pipe table of the reading page: a bordered grid with a shaded header row, thin rules between
// body rows, the cells set from inline Markdown and selectable. The cells of a row share its
// width; a short row shows only its own cells. Main thread.
class MarkdownTableView : public QWidget
{
    Q_OBJECT

public:
    using Restyle = std::function<AttributedString(const AttributedString &)>;
    // Builds the view of a cell whose text holds a link: the text, whether it is a header cell
    // and the column's alignment.
    using LinkedCell = std::function<QWidget *(const AttributedString &, bool, Qt::Alignment)>;

    static constexpr double cellPaddingX = 9;
    static constexpr double cellPaddingY = 6;

    MarkdownTableView(const MarkdownTable &table, const QColor &ink, const QFont &font, Restyle restyle,
                      bool allowsRelativeLinks, LinkedCell linkedCell = {}, QWidget *parent = nullptr);

    // The alignment of a column: none and left leading, centre centred, right trailing; a column
    // beyond the list leading.
    static Qt::Alignment alignment(const MarkdownTable &table, qsizetype column);
    // A cell's reading text: escaped bars unescaped, inline Markdown, then the restyle.
    AttributedString cellText(const QString &markdown) const;

    // The cell views, header row first (empty when there are no header cells).
    const QList<QList<QWidget *>> &cells() const { return m_cells; }
    bool hasHeader() const { return m_hasHeader; }
    // Each row's frame for the current width, header first.
    QList<QRectF> rowFrames() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *cellView(const QString &markdown, bool isHeader, qsizetype column);
    QList<double> rowHeights(double width) const;
    void place();

    MarkdownTable m_table;
    QColor m_ink;
    QFont m_font;
    Restyle m_restyle;
    bool m_allowsRelativeLinks;
    LinkedCell m_linkedCell;
    bool m_hasHeader = false;
    QList<QList<QWidget *>> m_cells;
};
