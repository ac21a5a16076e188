#pragma once

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

// The column of rows inside the Read mode's scroll view: the front-matter panel, one row per
// block and the end marker, stacked without spacing. A row's view is made by the factory when
// the row is first needed; until then its height is an estimate. Rows are only ever placed, never
// laid out by a layout, so a page of many thousand blocks costs what its built rows cost.
class TolmReadingPage : public QWidget
{
    Q_OBJECT

public:
    struct Row {
        int blockID = -1; // -1: the front-matter panel
        double topPad = 0;
        double estimate = 0;
        std::optional<double> measured;
        bool built = false;
        QWidget *widget = nullptr; // none for a block that shows nothing
        double y = 0;              // top of the row, its padding included

        double height() const { return topPad + measured.value_or(estimate); }
    };
    using Factory = std::function<QWidget *(const Row &, QWidget *parent)>;
    using Estimator = std::function<double(const Row &, double width)>;

    TolmReadingPage(Factory factory, Estimator estimator, double topPadding, double bottomPadding,
                    QWidget *parent = nullptr);

    // Replaces the rows; views of the old rows that the new ones do not hold are deleted.
    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return m_rows; }
    // The column's left edge and width; built rows are measured again, the others re-estimated.
    void setColumn(double x, double width);
    double columnX() const { return m_columnX; }
    double columnWidth() const { return m_columnWidth; }

    // Builds the rows that meet [top, bottom) (every row with `all`) and places the views;
    // without `all`, rows more than twice that span away give their views back. Answers
    // whether any row was built.
    bool build(double top, double bottom, bool all);
    // Measures every built view again (one of them changed its size) and places them.
    void remeasure();

    // Index of the row of a block, or -1.
    int indexOf(int blockID) const;
    // The first row whose bottom lies below `y`, or -1.
    int rowAt(double y) const;
    QWidget *rowView(int index);
    double contentHeight() const;
    // The bottom edge of the one-point end marker.
    double endBottom() const;
    qsizetype builtCount() const { return m_built; }

signals:
    // A built view changed its height by itself (a picture arrived, a disclosure opened).
    void rowsResized();

protected:
    bool event(QEvent *event) override;

private:
    int placedWidth() const;
    void buildRow(Row &row);
    void evict(double keepTop, double keepBottom);
    void positions();
    void place();

    Factory m_factory;
    Estimator m_estimator;
    double m_topPadding;
    double m_bottomPadding;
    QList<Row> m_rows;
    double m_columnX = 0;
    double m_columnWidth = 0;
    qsizetype m_built = 0;
    bool m_placing = false;
};
